// Arbitrary bytes as messages from the CAPI controller: each one through the message reader,
// and all of them, in order, through the binding's Get_Capi_Message on a fake library, with an
// end-of-call handling that sends its DISCONNECT_REQ as the line-1 dialer does.
//
// Input: messages, each a lead byte with its length and that many bytes (fewer at the end).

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

bool readsAsDefault(const Received &r)
{
    return r.kind == Received::Kind::Unknown && r.totalLength == 0 && r.applId == 0
           && r.command == 0 && r.subcommand == 0 && r.messageNumber == 0 && r.plci == 0
           && r.reason == 0;
}

quint16 wordAt(const QByteArray &bytes, qsizetype offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

// The reader takes the header as it stands, reads a PLCI or Reason only for the kinds that
// have them, and names a kind only for a message long enough for its fields.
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
    switch (r.kind) {
    case Received::Kind::ConnectConf:
        FUZZ_CHECK(r.command == CapiMessages::Connect && r.subcommand == CapiMessages::Conf);
        FUZZ_CHECK(length >= 12 && r.reason == 0);
        break;
    case Received::Kind::DisconnectInd:
        FUZZ_CHECK(r.command == CapiMessages::Disconnect && r.subcommand == CapiMessages::Ind);
        FUZZ_CHECK(length >= 14);
        break;
    case Received::Kind::ConnectActiveInd:
    case Received::Kind::InfoInd:
        FUZZ_CHECK(r.subcommand == CapiMessages::Ind && length >= CapiMessages::kHeaderBytes);
        FUZZ_CHECK(r.plci == 0 && r.reason == 0);
        break;
    case Received::Kind::Unknown: FUZZ_CHECK(r.plci == 0 && r.reason == 0); break;
    }
    return r;
}

// One tick's fetch: exactly one message is taken; an indication is answered with one response
// carrying its command and number and the binding's PLCI, after the end-of-call handling's
// DISCONNECT_REQ; anything else sends nothing; only a CONNECT_CONF changes the PLCI.
void checkTick(FakeCapiLibrary &library, CapiBinding &binding, std::optional<qint16> &ended)
{
    const QByteArray message = library.received.first();
    const Received r = checkRead(message);
    const qint32 plciBefore = binding.Capi_PLCI();
    const qsizetype sentBefore = library.sent.size();
    ended.reset();
    binding.Get_Capi_Message();

    using Kind = Received::Kind;
    FUZZ_CHECK(binding.Capi_PLCI() == (r.kind == Kind::ConnectConf ? r.plci : plciBefore));
    FUZZ_CHECK(ended.has_value() == (r.kind == Kind::DisconnectInd));
    FUZZ_CHECK(!ended || *ended == r.reason);
    const QByteArrayList sent = library.sent.mid(sentBefore);
    const bool answered = r.kind == Kind::InfoInd || r.kind == Kind::ConnectActiveInd
                          || r.kind == Kind::DisconnectInd;
    FUZZ_CHECK(sent.size() == (r.kind == Kind::DisconnectInd ? 2 : answered ? 1 : 0));
    if (!answered)
        return;
    const auto expected = CapiMessages::response(
        quint16(binding.Capi_ApplID()), r.command, r.messageNumber, binding.Capi_PLCI());
    FUZZ_CHECK(sent.last() == expected);
    if (r.kind == Kind::DisconnectInd)
        FUZZ_CHECK(
            sent.first()
            == CapiMessages::disconnectReq(quint16(binding.Capi_ApplID()), binding.Capi_PLCI()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FakeCapiLibrary library;
    library.nextApplId = 1;
    std::optional<qint16> ended;
    CapiBinding binding(library, [&](qint16 Reason) {
        ended = Reason;
        binding.sendDisconnectReq();
    });
    binding.registerApplication();

    for (std::size_t pos = 0; pos < size;) {
        const std::size_t lead = data[pos++];
        const std::size_t length = std::min(lead, size - pos);
        library.received << QByteArray(
            reinterpret_cast<const char *>(data + pos), static_cast<qsizetype>(length));
        pos += length;
    }
    while (!library.received.isEmpty()) {
        const qsizetype waiting = library.received.size();
        checkTick(library, binding, ended);
        FUZZ_CHECK(library.received.size() == waiting - 1);
    }
    // An empty queue changes nothing.
    const qint32 plci = binding.Capi_PLCI();
    const qsizetype sent = library.sent.size();
    binding.Get_Capi_Message();
    FUZZ_CHECK(binding.Capi_PLCI() == plci && library.sent.size() == sent);
    return 0;
}
