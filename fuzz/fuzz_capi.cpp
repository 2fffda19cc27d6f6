// Arbitrary bytes as messages from the CAPI controller: each one through the message reader,
// and one per tick through the binding on a fake library, between the dial attempts and
// hang-ups of line 1 and losses of the controller. The end-of-call handling hangs up, as the
// line-1 dialer does.
//
// Input: steps, each a lead byte. Below 0xF0 it is the length of a message whose bytes follow
// (fewer at the end), which arrives and is fetched in one tick; 0xFF dials (next message
// number, CONNECT_REQ), 0xFE hangs the current call up, 0xFD makes the next fetch fail as
// when the connection closed, and ticks until the registration stands again; other values
// tick once with nothing to fetch.

#include "FuzzCheck.h"
#include "dialout/CapiBinding.h"
#include "dialout/CapiMessages.h"
#include "fakes/FakeCapiLibrary.h"

#include <QtEndian>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

using CapiMessages::Received;

constexpr std::uint8_t kFirstOperation = 0xF0;
constexpr std::uint8_t kDial = 0xFF;
constexpr std::uint8_t kHangUp = 0xFE;
constexpr std::uint8_t kLoseController = 0xFD;
constexpr unsigned kApplId = 1;
// Ticks from a loss to the registration made again.
constexpr int kRetryTicks = 5;

bool readsAsDefault(const Received &r)
{
    return r.kind == Received::Kind::Unknown && r.totalLength == 0 && r.applId == 0
           && r.command == 0 && r.subcommand == 0 && r.messageNumber == 0 && r.plci == 0
           && r.info == 0 && r.reason == 0;
}

quint16 wordAt(const QByteArray &bytes, qsizetype offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

// The reader takes the header as it stands, names a kind only for a message long enough for its
// fields, and reads the PLCI of every kind it names, the Info word of a CONNECT_CONF when the
// message holds it, the Reason of a DISCONNECT_IND.
Received checkRead(const QByteArray &message)
{
    const Received r = CapiMessages::read(message);
    if (message.size() < CapiMessages::kHeaderBytes) {
        FUZZ_CHECK(readsAsDefault(r));
        return r;
    }
    FUZZ_CHECK(r.totalLength == wordAt(message, 0));
    FUZZ_CHECK(r.applId == wordAt(message, 2));
    FUZZ_CHECK(r.command == quint8(message.at(4)) && r.subcommand == quint8(message.at(5)));
    FUZZ_CHECK(r.messageNumber == wordAt(message, 6));
    const qsizetype length = std::min(message.size(), qsizetype(r.totalLength));
    if (r.kind == Received::Kind::Unknown) {
        FUZZ_CHECK(r.plci == 0 && r.info == 0 && r.reason == 0);
        return r;
    }
    FUZZ_CHECK(length >= 12);
    FUZZ_CHECK(r.plci == qFromLittleEndian<qint32>(message.constData() + 8));
    switch (r.kind) {
    case Received::Kind::ConnectConf:
        FUZZ_CHECK(r.command == CapiMessages::Connect && r.subcommand == CapiMessages::Conf);
        FUZZ_CHECK(r.info == (length >= 14 ? wordAt(message, 12) : 0) && r.reason == 0);
        break;
    case Received::Kind::DisconnectInd:
        FUZZ_CHECK(r.command == CapiMessages::Disconnect && r.subcommand == CapiMessages::Ind);
        FUZZ_CHECK(length >= 14 && r.info == 0 && r.reason == qint16(wordAt(message, 12)));
        break;
    case Received::Kind::ConnectActiveInd:
    case Received::Kind::InfoInd:
        FUZZ_CHECK(r.subcommand == CapiMessages::Ind && r.info == 0 && r.reason == 0);
        break;
    case Received::Kind::Unknown: break;
    }
    return r;
}

// The binding and what the harness knows of line 1: whether a call is in progress (dialled,
// not yet hung up), the number of its CONNECT_REQ while its CONNECT_CONF may still come, and
// the PLCI that CONNECT_CONF gave it.
struct Rig
{
    Rig()
        : binding(library,
            {[this](qint16 Reason) {
                 ended = Reason;
                 hangUp();
             },
                [this] { ++backs; }, [this](const QString &, const QString &) { ++lines; }})
    {
        library.nextApplId = kApplId;
        binding.start();
    }

    void dial()
    {
        binding.nextMessageNumber();
        binding.sendConnectReq(QStringLiteral("0123"), QStringLiteral("21"));
        callOpen = true;
        awaited = quint16(binding.Msg_Nummer());
        plci.reset();
    }

    void hangUp()
    {
        const qsizetype before = library.sent.size();
        binding.sendDisconnectReq();
        // A request only for a call with a PLCI, and for that PLCI.
        const QByteArrayList sent = library.sent.mid(before);
        FUZZ_CHECK(sent.size() == (plci ? 1 : 0));
        FUZZ_CHECK(!plci || sent.first() == CapiMessages::disconnectReq(kApplId, *plci));
        FUZZ_CHECK(binding.callPlci() == 0);
        callOpen = false;
        awaited.reset();
        plci.reset();
    }

    // One tick with the message: it is taken and handled alone.
    void receive(const QByteArray &message)
    {
        const Received r = checkRead(message);
        const qint32 plciBefore = binding.Capi_PLCI();
        FUZZ_CHECK(binding.callPlci() == plci.value_or(0));
        const bool current = plci && r.plci == *plci;
        const qsizetype sentBefore = library.sent.size();
        ended.reset();
        library.received << message;
        binding.tick();
        FUZZ_CHECK(library.received.isEmpty());

        using Kind = Received::Kind;
        const bool accepted = r.kind == Kind::ConnectConf && r.info == 0;
        FUZZ_CHECK(binding.Capi_PLCI() == (accepted ? r.plci : plciBefore));
        const QByteArrayList sent = library.sent.mid(sentBefore);
        switch (r.kind) {
        case Kind::ConnectConf:
            if (awaited == r.messageNumber) {
                awaited.reset();
                if (accepted)
                    plci = r.plci;
                FUZZ_CHECK(sent.isEmpty());
            } else {
                // Another call's, hung up already: cleared at once.
                const bool clear = accepted && !current;
                FUZZ_CHECK(sent.size() == (clear ? 1 : 0));
                FUZZ_CHECK(!clear || sent.first() == CapiMessages::disconnectReq(kApplId, r.plci));
            }
            FUZZ_CHECK(binding.callPlci() == plci.value_or(0));
            FUZZ_CHECK(!ended);
            return;
        case Kind::DisconnectInd:
            // Only the current call's end runs the end-of-call handling, which hangs up first.
            FUZZ_CHECK(ended.has_value() == current);
            FUZZ_CHECK(!ended || *ended == r.reason);
            FUZZ_CHECK(sent.size() == (current ? 2 : 1));
            FUZZ_CHECK(!current || !callOpen);
            break;
        case Kind::InfoInd:
        case Kind::ConnectActiveInd: FUZZ_CHECK(!ended && sent.size() == 1); break;
        case Kind::Unknown: FUZZ_CHECK(!ended && sent.isEmpty()); return;
        }
        FUZZ_CHECK(binding.callPlci() == plci.value_or(0));
        // Each indication is answered once, with its own command, number and PLCI.
        FUZZ_CHECK(
            sent.last() == CapiMessages::response(kApplId, r.command, r.messageNumber, r.plci));
    }

    // The connection closes: the registration ends with one analysis line, and is made again
    // with one more; the call in progress went with the old one.
    void loseController()
    {
        const int linesBefore = lines;
        library.getResults << FakeCapiLibrary::kNotInstalled;
        binding.tick();
        FUZZ_CHECK(binding.Capi_ApplID() == 0 && lines == linesBefore + 1);
        FUZZ_CHECK(binding.callPlci() == 0);
        FUZZ_CHECK(binding.callAwaitsController() == callOpen);
        // The open call went with the registration: no confirmation or end of it can come.
        awaited.reset();
        plci.reset();
        const qsizetype sent = library.sent.size();
        for (int tick = 1; tick < kRetryTicks; ++tick)
            binding.tick();
        FUZZ_CHECK(binding.Capi_ApplID() == 0 && library.sent.size() == sent);
        const int backsBefore = backs;
        binding.tick();
        FUZZ_CHECK(binding.Capi_ApplID() == kApplId && lines == linesBefore + 2);
        FUZZ_CHECK(backs == backsBefore + 1);
        FUZZ_CHECK(binding.callAwaitsController() == callOpen);
    }

    FakeCapiLibrary library;
    CapiBinding binding;
    std::optional<qint16> ended;
    int lines = 0;
    int backs = 0;
    bool callOpen = false;
    std::optional<quint16> awaited; // the message number of the open call's CONNECT_REQ
    std::optional<qint32> plci;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Rig rig;
    for (std::size_t pos = 0; pos < size;) {
        const std::uint8_t lead = data[pos++];
        if (lead < kFirstOperation) {
            const std::size_t length = std::min(std::size_t {lead}, size - pos);
            rig.receive(QByteArray(
                reinterpret_cast<const char *>(data + pos), static_cast<qsizetype>(length)));
            pos += length;
        } else if (lead == kDial) {
            rig.dial();
        } else if (lead == kHangUp) {
            rig.hangUp();
        } else if (lead == kLoseController) {
            rig.loseController();
        } else {
            // An empty queue changes nothing.
            const qint32 plci = rig.binding.Capi_PLCI();
            const qsizetype sent = rig.library.sent.size();
            rig.binding.tick();
            FUZZ_CHECK(rig.binding.Capi_PLCI() == plci && rig.library.sent.size() == sent);
        }
    }
    return 0;
}
