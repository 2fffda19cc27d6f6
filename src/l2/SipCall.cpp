#include "l2/SipCall.h"

#include "l2/CallOutcome.h"
#include "l2/MinimalSdp.h"
#include "l2/ReleaseCause.h"
#include "l2/SofiaLog.h"
#include "l2/TlsCheck.h"
#include "l2/TlsTrust.h"

// The loop, its timers and the user agent carry the call itself as their context.
namespace {
class Call;
}
#define SU_ROOT_MAGIC_T Call
#define SU_TIMER_ARG_T Call
#define NUA_MAGIC_T Call
#define NUA_HMAGIC_T Call

#include <sofia-sip/msg_header.h>
#include <sofia-sip/nua.h>
#include <sofia-sip/nua_tag.h>
#include <sofia-sip/sip_status.h>
#include <sofia-sip/su_tag_io.h>
#include <sofia-sip/su_wait.h>
#include <sofia-sip/tport_tag.h>
#include <sofia-sip/url.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <strings.h>
#include <utility>

namespace {

using std::chrono::milliseconds;

// Bounds of the steps around the ringing and the talking; each is cut short where it would run
// past the end of the attempt, less what the steps after it need.
constexpr milliseconds kRegisterTime {4000};
// After the CANCEL, the INVITE's final response may take as long as RFC 3261's Timer B
// (64 * T1): a 200 that comes then is a taken call.
constexpr milliseconds kFinalResponsePatience {32000};
constexpr milliseconds kFinalResponseTime {2000}; // after BYE
constexpr milliseconds kUnregisterTime {1000};
constexpr milliseconds kShutdownTime {1500};
// Kept free at the end of the ringing for the CANCEL's outcome, and at the end of the waiting
// for the ACK and BYE of a late answer.
constexpr milliseconds kCancelReserve {1500};
constexpr milliseconds kByeReserve {1000};
constexpr milliseconds kTlsCheckTime {3000};
constexpr int kMaxRedirects = 3;

constexpr std::string_view kSdpType = "application/sdp";

// The address we send from, as our Via in a response names it; 0.0.0.0 (nothing to send to)
// before any response.
std::string sendingAddress(sip_t const *response)
{
    if (!response || !response->sip_via || !response->sip_via->v_host)
        return "0.0.0.0";
    std::string host = response->sip_via->v_host;
    if (host.starts_with('[') && host.ends_with(']'))
        host = host.substr(1, host.size() - 2);
    return host;
}

class Call
{
public:
    Call(const CallPlan &plan, CallOutcome &outcome, const std::function<void()> &callOver)
        : m_plan(plan)
        , m_outcome(outcome)
        , m_callOver(callOver)
        , m_requestUri(plan.settings.requestUri(plan.number))
        , m_from(plan.settings.fromAddress(plan.ownNumber))
    {
    }
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;
    ~Call();

    bool run();

private:
    enum class Phase { Registering, Ringing, Cancelling, Talking, Hanging, Unregistering, Closing };

    static void onEvent(nua_event_t event, int status, char const *phrase, nua_t *nua, Call *call,
        nua_handle_t *nh, Call *handleCall, sip_t const *sip, tagi_t tags[]);
    static void onTimer(Call *call, su_timer_t *timer, Call *argument);

    void event(nua_event_t event, int status, char const *phrase, nua_handle_t *nh,
        sip_t const *sip, tagi_t tags[]);
    void timeUp();
    // Enters the phase for at most the bound, and no longer than leaves `reserve` before the
    // end of the attempt.
    void enter(Phase phase, milliseconds bound, milliseconds reserve = milliseconds(0));

    void registerLine();
    void registerResponse(int status, char const *phrase, sip_t const *sip);
    // A new INVITE, with our offer (from the address the stack sends from, as far as known), to
    // the target (empty: the request URI).
    void invite(bool withOffer, sip_t const *sip = nullptr, const std::string &target = {});
    void inviteResponse(int status, char const *phrase, sip_t const *sip);
    // Follows a 3xx to its first contact where that stays within the domain.
    bool followRedirect(int status, sip_t const *sip);
    void acknowledge(sip_t const *sip);
    // Answers the Digest challenge of a 401 or 407 with the credentials, once per request;
    // false when it may not: no credentials, no Digest challenge, answered before.
    bool answerChallenge(nua_handle_t *nh, int status, sip_t const *sip, bool &answered);
    // An INVITE to us: a re-INVITE of the answered call gets the same session again, any other
    // call is turned down.
    void incomingInvite(nua_handle_t *nh, sip_t const *sip);
    // The outcome is final: callOver runs now (once).
    void settle();
    void callEnded();
    void unregisterResponse(int status, sip_t const *sip);
    void close();

    const CallPlan &m_plan;
    CallOutcome &m_outcome;
    const std::function<void()> &m_callOver;
    const std::string m_requestUri;
    const std::string m_from;

    su_root_t *m_root = nullptr;
    su_timer_t *m_timer = nullptr;
    nua_t *m_nua = nullptr;
    nua_handle_t *m_register = nullptr;
    nua_handle_t *m_call = nullptr;
    Phase m_phase = Phase::Registering;
    std::string m_address = "0.0.0.0"; // ours, as the answer's Via names it
    int m_redirects = 0;
    bool m_registered = false;
    bool m_registerChallenged = false;
    bool m_inviteChallenged = false;
    bool m_unregisterChallenged = false;
    bool m_offered = false; // the current INVITE carries our SDP offer
    bool m_settled = false;
    bool m_ended = false;
    bool m_closed = false;
};

Call::~Call()
{
    // The user agent takes its handles with it; one that did not finish its shutdown in time
    // is left to the end of the process.
    if (m_nua && m_closed)
        nua_destroy(m_nua);
    if (m_timer)
        su_timer_destroy(m_timer);
    if (m_root)
        su_root_destroy(m_root);
}

bool Call::run()
{
    const SipSettings &settings = m_plan.settings;
    if (settings.usesTls()) {
        const std::string problem =
            untrustedServer(settings.serverHost(), settings.caFile, kTlsCheckTime);
        if (!problem.empty()) {
            std::fprintf(stderr, "l2: the TLS server %s is not trusted: %s\n",
                settings.serverHost().c_str(), problem.c_str());
            m_outcome.transportFailed();
            settle();
            return false;
        }
    }
    m_root = su_root_create(this);
    if (!m_root)
        return false;
    // Everything on this thread: the user agent gets no thread of its own.
    su_root_threading(m_root, 0);
    m_timer = su_timer_create(su_root_task(m_root), 0);

    const std::string proxy = settings.outboundProxy(settings.lookedUp(settings.serverHost()));
    const std::string registrar =
        settings.registrarUri(settings.lookedUp(settings.registrarHost()));
    const bool tls = settings.usesTls();
    const TlsTrust trust(tls ? settings.caFile : std::string());
    if (tls && trust.directory().empty())
        std::fputs("l2: no directory for the TLS trust store\n", stderr);
    // INVITE and non-INVITE transactions outlive the attempt instead of timing out inside the
    // stack; the phases below bound them.
    const auto transactionTime = static_cast<unsigned>(std::max<long long>(
        std::chrono::duration_cast<milliseconds>(m_plan.endBy - std::chrono::steady_clock::now())
            .count(),
        1000));
    m_nua = nua_create(m_root, &Call::onEvent, this, NUTAG_URL("sip:*:*"),
        TAG_IF(tls, NUTAG_SIPS_URL("sips:*:*")),
        // Over TLS, only a server whose certificate comes from a trusted CA, is valid today and
        // names the host connected to.
        TAG_IF(tls, TPTAG_CERTIFICATE(trust.directory().c_str())),
        TAG_IF(tls, TPTAG_TLS_VERIFY_POLICY(TPTLS_VERIFY_SUBJECTS_OUT)),
        TAG_IF(tls, TPTAG_TLS_VERIFY_DATE(1)), TAG_IF(!proxy.empty(), NUTAG_PROXY(proxy.c_str())),
        TAG_IF(!registrar.empty(), NUTAG_REGISTRAR(registrar.c_str())),
        SIPTAG_FROM_STR(m_from.c_str()), NUTAG_MEDIA_ENABLE(0), NUTAG_AUTOACK(0),
        NUTAG_AUTOANSWER(0), NUTAG_ENABLEINVITE(1),
        // Redirects are followed here, within the domain only; a 503's Retry-After is not
        // waited for (the program repeats the call after its own pause).
        NUTAG_AUTO302(0), NUTAG_AUTO305(0), NUTAG_MAX_RETRY_AFTER(0),
        NTATAG_SIP_T1X64(transactionTime),
        // No STUN server on our ports: sofia's writes a line to standard error by itself for
        // every datagram that looks like STUN, which a far end could send by the thousand.
        TPTAG_STUN_SERVER(0),
        // A registration that lives for one call needs no keep-alive and no OPTIONS to check
        // its contact.
        NUTAG_OUTBOUND("no-validate no-options-keepalive"), NUTAG_KEEPALIVE(0),
        SIPTAG_USER_AGENT_STR("Telvarin-l2"), TAG_END());
    if (!m_nua || !m_timer) {
        std::fprintf(
            stderr, "l2: the SIP user agent did not start (server %s)\n", settings.server.c_str());
        m_outcome.transportFailed();
        settle();
        return false;
    }
    if (registrar.empty())
        invite(settings.offerSdp);
    else
        registerLine();
    su_root_run(m_root);
    return true;
}

void Call::onEvent(nua_event_t event, int status, char const *phrase, nua_t *, Call *call,
    nua_handle_t *nh, Call *, sip_t const *sip, tagi_t tags[])
{
    call->event(event, status, phrase, nh, sip, tags);
}

void Call::onTimer(Call *call, su_timer_t *, Call *)
{
    call->timeUp();
}

void Call::enter(Phase phase, milliseconds bound, milliseconds reserve)
{
    m_phase = phase;
    const auto left =
        std::chrono::duration_cast<milliseconds>(m_plan.endBy - std::chrono::steady_clock::now())
        - reserve;
    bound = std::max(milliseconds(0), std::min(bound, left));
    su_timer_set_interval(m_timer, &Call::onTimer, this, static_cast<su_duration_t>(bound.count()));
}

void Call::event(nua_event_t event, int status, char const *phrase, nua_handle_t *nh,
    sip_t const *sip, tagi_t tags[])
{
    switch (event) {
    case nua_r_register: registerResponse(status, phrase, sip); break;
    case nua_r_invite:
        if (nh == m_call)
            inviteResponse(status, phrase, sip);
        break;
    case nua_i_invite: incomingInvite(nh, sip); break;
    case nua_r_unregister: unregisterResponse(status, sip); break;
    case nua_i_state: {
        int state = nua_callstate_init;
        tl_gets(tags, NUTAG_CALLSTATE_REF(state), TAG_END());
        if (nh == m_call && state == nua_callstate_terminated && m_phase != Phase::Ringing)
            callEnded();
        break;
    }
    case nua_i_bye: std::fprintf(stderr, "l2: the far end hung up\n"); break;
    case nua_r_bye: callEnded(); break;
    case nua_r_shutdown:
        if (status >= 200) {
            m_closed = true;
            su_root_break(m_root);
        }
        break;
    default: break;
    }
}

void Call::timeUp()
{
    switch (m_phase) {
    case Phase::Registering:
        std::fprintf(stderr, "l2: no answer from the registrar\n");
        m_outcome.transportFailed();
        callEnded();
        break;
    case Phase::Ringing:
        m_outcome.ringTimedOut();
        nua_cancel(m_call, TAG_END());
        enter(Phase::Cancelling, kFinalResponsePatience, kByeReserve);
        break;
    case Phase::Talking:
        nua_bye(m_call, TAG_END());
        enter(Phase::Hanging, kFinalResponseTime);
        break;
    case Phase::Cancelling:
        std::fprintf(stderr, "l2: no final response to the INVITE after the CANCEL\n");
        callEnded();
        break;
    case Phase::Hanging: callEnded(); break;
    case Phase::Unregistering: close(); break;
    case Phase::Closing: su_root_break(m_root); break;
    }
}

void Call::registerLine()
{
    m_register = nua_handle(m_nua, this, SIPTAG_TO_STR(m_from.c_str()), TAG_END());
    // A slow registrar may take the time of the call, but not more than half the ring time.
    enter(Phase::Registering, kRegisterTime, m_plan.ringTime / 2);
    nua_register(m_register, TAG_END());
}

void Call::registerResponse(int status, char const *phrase, sip_t const *sip)
{
    if (status < 200 || m_phase != Phase::Registering)
        return;
    if (status < 300) {
        m_registered = true;
        invite(m_plan.settings.offerSdp);
        return;
    }
    if ((status == 401 || status == 407)
        && answerChallenge(m_register, status, sip, m_registerChallenged))
        return;
    std::fprintf(stderr, "l2: registration refused: %d %s\n", status, phrase ? phrase : "");
    if (sip)
        m_outcome.rejected(status);
    else
        m_outcome.transportFailed();
    callEnded();
}

void Call::invite(bool withOffer, sip_t const *sip, const std::string &target)
{
    m_offered = withOffer;
    m_inviteChallenged = false;
    if (!m_call) {
        const std::string to = m_plan.settings.toAddress(m_plan.number);
        m_call = nua_handle(
            m_nua, this, NUTAG_URL(m_requestUri.c_str()), SIPTAG_TO_STR(to.c_str()), TAG_END());
    }
    // Ringing starts with the first INVITE; a second one takes what is left.
    if (m_phase != Phase::Ringing)
        enter(Phase::Ringing, m_plan.ringTime, kCancelReserve);
    const std::string offer = withOffer ? sdpOffer(sendingAddress(sip)) : std::string();
    // The second INVITE belongs to the same call as the first: same Call-ID.
    const sip_call_id_t *callId = sip ? sip->sip_call_id : nullptr;
    nua_invite(m_call, TAG_IF(!target.empty(), NUTAG_URL(target.c_str())),
        TAG_IF(callId, SIPTAG_CALL_ID(callId)),
        TAG_IF(withOffer, SIPTAG_CONTENT_TYPE_STR(kSdpType.data())),
        TAG_IF(withOffer, SIPTAG_PAYLOAD_STR(offer.c_str())), TAG_END());
}

void Call::inviteResponse(int status, char const *phrase, sip_t const *sip)
{
    if (status < 200) {
        m_outcome.provisional(status);
        return;
    }
    if (status < 300) {
        m_outcome.answered();
        // Taken is taken, whoever hangs up and whenever: the program learns it now, not after
        // the call, which may last longer than the program waits for it.
        settle();
        m_address = sendingAddress(sip);
        acknowledge(sip);
        if (m_phase == Phase::Cancelling) {
            // The answer crossed our CANCEL: the handset took it, the call ends at once.
            nua_bye(m_call, TAG_END());
            enter(Phase::Hanging, kFinalResponseTime);
        } else if (m_phase == Phase::Ringing) {
            enter(Phase::Talking, m_plan.ringTime, kByeReserve);
        }
        return;
    }
    if (m_phase == Phase::Ringing) {
        if ((status == 401 || status == 407)
            && answerChallenge(m_call, status, sip, m_inviteChallenged))
            return;
        if ((status == 488 || status == 606) && !m_offered) {
            // The far end wants an offer in the INVITE: a new one with the minimal session.
            invite(true, sip);
            return;
        }
        if (status < 400 && followRedirect(status, sip))
            return;
    }
    std::fprintf(stderr, "l2: %d %s\n", status, phrase ? phrase : "");
    if (!sip && status != 408) {
        m_outcome.transportFailed();
    } else if (sip) {
        std::optional<int> cause;
        for (const sip_reason_t *reason = sip->sip_reason; reason && !cause;
             reason = reason->re_next)
            cause = q850Cause(reason->re_protocol ? reason->re_protocol : "",
                reason->re_cause ? reason->re_cause : "");
        m_outcome.rejected(status, cause);
    }
    callEnded();
}

bool Call::followRedirect(int status, sip_t const *sip)
{
    const sip_contact_t *contact = sip ? sip->sip_contact : nullptr;
    if (!contact || !contact->m_url->url_host
        || (contact->m_url->url_type != url_sip && contact->m_url->url_type != url_sips))
        return false;
    const std::string host = contact->m_url->url_host;
    const std::string port = contact->m_url->url_port ? contact->m_url->url_port : "";
    if (!m_plan.settings.mayRedirectTo(host, port)) {
        std::fprintf(stderr, "l2: %d to %s not followed: outside the configured domain\n", status,
            host.c_str());
        return false;
    }
    if (++m_redirects > kMaxRedirects)
        return false;
    char *text = url_as_string(nullptr, contact->m_url);
    if (!text)
        return false;
    const std::string target = text;
    su_free(nullptr, text);
    invite(m_offered, sip, target);
    return true;
}

void Call::acknowledge(sip_t const *sip)
{
    // An INVITE without an offer gets the offer in the 2xx; the answer goes in the ACK.
    const bool answerDue = !m_offered && sip && sip->sip_payload && sip->sip_payload->pl_data;
    if (!answerDue) {
        nua_ack(m_call, TAG_END());
        return;
    }
    const std::string offer(sip->sip_payload->pl_data, sip->sip_payload->pl_len);
    const std::string answer = sdpAnswer(offer, m_address);
    nua_ack(m_call, SIPTAG_CONTENT_TYPE_STR(kSdpType.data()), SIPTAG_PAYLOAD_STR(answer.c_str()),
        TAG_END());
}

bool Call::answerChallenge(nua_handle_t *nh, int status, sip_t const *sip, bool &answered)
{
    const SipSettings &settings = m_plan.settings;
    if (answered || !sip || settings.user.empty() || settings.password.empty())
        return false;
    const msg_auth_t *challenges =
        status == 401 ? sip->sip_www_authenticate : sip->sip_proxy_authenticate;
    const msg_auth_t *digest = challenges;
    while (digest && !(digest->au_scheme && ::strcasecmp(digest->au_scheme, "Digest") == 0))
        digest = digest->au_next;
    const char *realm = digest ? msg_header_find_param(digest->au_common, "realm=") : nullptr;
    if (!realm) {
        // Basic would send the password itself, readable by anyone on the way.
        std::fprintf(stderr, "l2: %d with a %s challenge not answered: only Digest is\n", status,
            challenges && challenges->au_scheme ? challenges->au_scheme : "missing");
        return false;
    }
    answered = true;
    std::string credentials =
        "Digest:" + std::string(realm) + ':' + settings.user + ':' + settings.password;
    nua_authenticate(nh, NUTAG_AUTH(credentials.c_str()), TAG_END());
    explicit_bzero(credentials.data(), credentials.size());
    return true;
}

void Call::incomingInvite(nua_handle_t *nh, sip_t const *sip)
{
    if (nh != m_call || (m_phase != Phase::Talking && m_phase != Phase::Hanging)) {
        nua_respond(nh, SIP_480_TEMPORARILY_UNAVAILABLE, TAG_END());
        if (nh != m_call)
            nua_handle_destroy(nh);
        return;
    }
    const bool offered = sip && sip->sip_payload && sip->sip_payload->pl_data;
    const std::string session =
        offered
            ? sdpAnswer(std::string(sip->sip_payload->pl_data, sip->sip_payload->pl_len), m_address)
            : sdpOffer(m_address);
    nua_respond(nh, SIP_200_OK, SIPTAG_CONTENT_TYPE_STR(kSdpType.data()),
        SIPTAG_PAYLOAD_STR(session.c_str()), TAG_END());
}

void Call::settle()
{
    if (!std::exchange(m_settled, true))
        m_callOver();
}

void Call::callEnded()
{
    if (std::exchange(m_ended, true))
        return;
    settle();
    if (m_registered) {
        enter(Phase::Unregistering, kUnregisterTime);
        nua_unregister(m_register, TAG_END());
    } else {
        close();
    }
}

void Call::unregisterResponse(int status, sip_t const *sip)
{
    if (status < 200 || m_phase != Phase::Unregistering)
        return;
    if ((status == 401 || status == 407)
        && answerChallenge(m_register, status, sip, m_unregisterChallenged))
        return;
    close();
}

void Call::close()
{
    // The call is over for us: its handle goes first, so the shutdown waits for nothing
    // a far end still owes it.
    if (m_call)
        nua_handle_destroy(std::exchange(m_call, nullptr));
    enter(Phase::Closing, kShutdownTime);
    nua_shutdown(m_nua);
}

} // namespace

bool placeCall(const CallPlan &plan, CallOutcome &outcome, const std::function<void()> &callOver)
{
    if (su_init() != 0) {
        std::fprintf(stderr, "l2: sofia-sip did not start\n");
        outcome.transportFailed();
        callOver();
        return false;
    }
    const SipSettings &settings = plan.settings;
    const SofiaLogFilter logFilter(settings.password.empty()
                                       ? std::vector<std::string> {}
                                       : std::vector<std::string> {settings.password,
                                           base64(settings.user + ':' + settings.password)});
    bool placed = false;
    {
        Call call(plan, outcome, callOver);
        placed = call.run();
    }
    su_deinit();
    return placed;
}
