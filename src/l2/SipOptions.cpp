/*
 * Sends one SIP OPTIONS request to the configured server and reports whether and how it answered,
 * with sofia-sip's user agent running in a loop of its own on the calling thread. askServer starts
 * the library, keeps the password out of its log, and runs a Request. Its run() first checks TLS
 * trust, then creates the loop, timer and user agent, sends the OPTIONS and arms the limit timer.
 * Whichever comes first, a final response or the timer, fills m_answer and calls close(), which
 * shuts the user agent down under a second timer; the end of the shutdown or that timer breaks the
 * loop, and run() returns the answer.
 */
#include "l2/SipOptions.h"

#include "l2/SofiaLog.h"
#include "l2/TlsCheck.h"
#include "l2/TlsTrust.h"

// The loop, its timer and the user agent carry the request as their context.
namespace {
class Request;
}
#define SU_ROOT_MAGIC_T Request
#define SU_TIMER_ARG_T Request
#define NUA_MAGIC_T Request
#define NUA_HMAGIC_T Request

#include <sofia-sip/nua.h>
#include <sofia-sip/nua_tag.h>
#include <sofia-sip/sip.h>
#include <sofia-sip/su_tag_io.h>
#include <sofia-sip/su_wait.h>
#include <sofia-sip/tport_tag.h>

#include <utility>
#include <vector>

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kTlsCheckTime {3000};
// Time the shutdown gets after close(); when it runs out, onTimer breaks the loop with m_closed
// still false.
constexpr milliseconds kShutdownTime {1500};
// The flag of a response that sofia-sip's transaction layer made itself rather than received
// (NTA_INTERNAL_MSG of its nta_internal.h, which is not installed).
constexpr int kMadeByTheStack = 1 << 15;

class Request
{
public:
    Request(const SipSettings &settings, milliseconds limit)
        : m_settings(settings)
        , m_limit(limit)
    {
    }
    Request(const Request &) = delete;
    Request &operator=(const Request &) = delete;
    ~Request();

    OptionsAnswer run();

private:
    static void onEvent(nua_event_t event, int status, char const *phrase, nua_t *nua,
        Request *request, nua_handle_t *nh, Request *handleRequest, sip_t const *sip,
        tagi_t tags[]);
    static void onTimer(Request *request, su_timer_t *timer, Request *argument);

    // The request is over, with or without an answer: the user agent shuts down.
    void close();

    const SipSettings &m_settings;
    const milliseconds m_limit;
    OptionsAnswer m_answer;
    su_root_t *m_root = nullptr;
    su_timer_t *m_timer = nullptr;
    nua_t *m_nua = nullptr;
    nua_handle_t *m_handle = nullptr;
    // m_closing is set by close(), after which no response or timer changes m_answer; m_closed is
    // set only by a finished nua_r_shutdown.
    bool m_closing = false;
    bool m_closed = false;
};

Request::~Request()
{
    // The user agent is destroyed only after a finished shutdown; one still shutting down is left
    // to the end of the process.
    if (m_nua && m_closed)
        nua_destroy(m_nua);
    if (m_timer)
        su_timer_destroy(m_timer);
    if (m_root)
        su_root_destroy(m_root);
}

OptionsAnswer Request::run()
{
    const bool tls = m_settings.usesTls();
    const std::string server = m_settings.serverHost();
    if (tls) {
        const std::string untrusted = untrustedServer(server, m_settings.caFile, kTlsCheckTime);
        if (!untrusted.empty()) {
            m_answer.problem = "the TLS server " + server + " is not trusted: " + untrusted;
            return m_answer;
        }
    }
    m_root = su_root_create(this);
    if (!m_root) {
        m_answer.problem = "sofia-sip did not start";
        return m_answer;
    }
    // Everything runs on this thread: the user agent gets no thread of its own.
    su_root_threading(m_root, 0);
    m_timer = su_timer_create(su_root_task(m_root), 0);
    const std::string proxy = m_settings.outboundProxy(m_settings.lookedUp(server));
    const TlsTrust trust(tls ? m_settings.caFile : std::string());
    const std::string from = m_settings.fromAddress("telvarin");
    // The transaction's 64*T1 is the limit itself, so a time-out made by the stack and the limit
    // timer both fall near the limit; whichever comes first decides the answer.
    m_nua = nua_create(m_root, &Request::onEvent, this, NUTAG_URL("sip:*:*"),
        TAG_IF(tls, NUTAG_SIPS_URL("sips:*:*")),
        TAG_IF(tls, TPTAG_CERTIFICATE(trust.directory().c_str())),
        TAG_IF(tls, TPTAG_TLS_VERIFY_POLICY(TPTLS_VERIFY_SUBJECTS_OUT)),
        TAG_IF(tls, TPTAG_TLS_VERIFY_DATE(1)), TAG_IF(!proxy.empty(), NUTAG_PROXY(proxy.c_str())),
        SIPTAG_FROM_STR(from.c_str()), NUTAG_MEDIA_ENABLE(0),
        NTATAG_SIP_T1X64(static_cast<unsigned>(m_limit.count())), TPTAG_STUN_SERVER(0),
        NUTAG_OUTBOUND("no-validate no-options-keepalive"), NUTAG_KEEPALIVE(0),
        SIPTAG_USER_AGENT_STR("Telvarin-l2"), TAG_END());
    if (!m_nua || !m_timer) {
        m_answer.problem = "the SIP user agent did not start (server " + m_settings.server + ')';
        return m_answer;
    }
    const std::string target = m_settings.serverUri();
    m_handle = nua_handle(
        m_nua, this, NUTAG_URL(target.c_str()), SIPTAG_TO_STR(target.c_str()), TAG_END());
    nua_options(m_handle, TAG_END());
    // Armed only now, so the TLS check's time comes on top of the limit.
    su_timer_set_interval(
        m_timer, &Request::onTimer, this, static_cast<su_duration_t>(m_limit.count()));
    su_root_run(m_root);
    return m_answer;
}

void Request::onEvent(nua_event_t event, int status, char const *phrase, nua_t *, Request *request,
    nua_handle_t *, Request *, sip_t const *sip, tagi_t[])
{
    // Provisional responses are skipped, and after close() any late final response is ignored, so
    // only the first one counts.
    if (event == nua_r_options && status >= 200 && !request->m_closing) {
        // A response the stack made itself (a time-out, a transport failure) is no answer.
        if (sip && (sip->sip_flags & kMadeByTheStack) == 0) {
            // Any status the server sent, 404 or 503 as much as 200, counts as an answer.
            request->m_answer.answered = true;
            request->m_answer.status = status;
            request->m_answer.phrase = phrase ? phrase : "";
        } else {
            request->m_answer.problem = "no answer from " + request->m_settings.server
                                        + " (sofia-sip: " + std::to_string(status) + ' '
                                        + (phrase ? phrase : "") + ')';
        }
        request->close();
    } else if (event == nua_r_shutdown && status >= 200) {
        request->m_closed = true;
        su_root_break(request->m_root);
    }
}

void Request::onTimer(Request *request, su_timer_t *, Request *)
{
    // The second firing means the shutdown outlasted kShutdownTime; the loop ends without
    // nua_destroy in the destructor.
    if (request->m_closing) {
        su_root_break(request->m_root);
        return;
    }
    request->m_answer.problem = "no answer from " + request->m_settings.server + " within "
                                + std::to_string(request->m_limit.count() / 1000) + " s";
    request->close();
}

void Request::close()
{
    m_closing = true;
    // The handle goes first, as in SipCall.cpp's close(), so the shutdown does not wait on this
    // request's transaction.
    if (m_handle)
        nua_handle_destroy(std::exchange(m_handle, nullptr));
    // Re-arming the one timer replaces the limit with the shutdown bound.
    su_timer_set_interval(
        m_timer, &Request::onTimer, this, static_cast<su_duration_t>(kShutdownTime.count()));
    nua_shutdown(m_nua);
}

} // namespace

OptionsAnswer askServer(const SipSettings &settings, std::chrono::milliseconds limit)
{
    // A failed start yields an unanswered result with status 0 and only a problem text, and no
    // su_deinit follows.
    if (su_init() != 0)
        return {false, 0, {}, "sofia-sip did not start"};
    OptionsAnswer answer;
    {
        // Scoped to cover the whole request until before su_deinit; it holds the password and the
        // base64 of user:password.
        const SofiaLogFilter logFilter(settings.password.empty()
                                           ? std::vector<std::string> {}
                                           : std::vector<std::string> {settings.password,
                                               base64(settings.user + ':' + settings.password)});
        // The Request is destroyed at the end of this block, before su_deinit runs.
        Request request(settings, limit);
        answer = request.run();
    }
    su_deinit();
    return answer;
}
