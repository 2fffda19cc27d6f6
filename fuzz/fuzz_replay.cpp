// The log transfer of an arbitrary capture file through the receive engine with the real
// decoder, call memories, record list and protocol files.
//
// Input: a header of two bytes, then the capture file.
//   byte 0     the block size (the port's output buffer size), 1 to 256
//   byte 1     flags: bit 0 LL_Quittung, bit 1 Null_vorne, bit 2 output is pending at every
//              other tick, bit 3 cancel after the first tick

#include "FuzzCheck.h"
#include "FuzzProgramDirectory.h"
#include "IntakeRig.h"
#include "fakes/FakeLoginGate.h"
#include "tools/LogReplay.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t kHeaderSize = 2;

bool flag(std::uint8_t flags, int bit)
{
    return ((flags >> bit) & 1U) != 0;
}

bool writeCapture(const QString &path, const std::uint8_t *data, std::size_t size)
{
    QFile file(path);
    const auto length = static_cast<qint64>(size);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(reinterpret_cast<const char *>(data), length) == length;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < kHeaderSize)
        return 0;
    const QString &App_Pfad = fuzzProgramDirectory();
    const QString capturePath = App_Pfad + QStringLiteral("/replay.log");
    if (!writeCapture(capturePath, data + kHeaderSize, size - kHeaderSize))
        fuzzCheckFailed("capture file not written", __FILE__, __LINE__);

    IntakeRig rig(App_Pfad);
    const int blockSize = data[0] + 1;
    const std::uint8_t flags = data[1];
    rig.settings.LL_Quittung = flag(flags, 0) ? 1 : 0;
    rig.settings.Null_vorne = flag(flags, 1) ? 1 : 0;
    FakeLoginGate login;
    login.loggedIn = true;
    LogReplay replay({App_Pfad, rig.engine, rig.port, login, rig.prompts, blockSize});
    rig.prompts.fileAnswers.enqueue(capturePath);
    replay.mnuSendText_Click();
    FUZZ_CHECK(replay.running());

    const auto blocks =
        static_cast<int>((size - kHeaderSize) / static_cast<std::size_t>(blockSize));
    // Each block takes a tick (two while output is pending), and one more ends the transfer.
    const int mostTicks = 2 * (blocks + 1) + 1;
    for (int tick = 0; replay.running(); ++tick) {
        FUZZ_CHECK(tick <= mostTicks);
        rig.port.pendingOutput = flag(flags, 2) && tick % 2 == 1 ? 1 : 0;
        replay.tick();
        if (flag(flags, 3))
            replay.cancel();
        FUZZ_CHECK(rig.engine.Empf_Puffer().isEmpty());
        FUZZ_CHECK(rig.engine.Datensatz().size() <= ReceiveEngine::kKeptCharacters);
        FUZZ_CHECK(rig.recordList.rowCount() <= RecordList::kMaxRows);
        FUZZ_CHECK(rig.port.sent.count(ReceiveEngine::kAck) == rig.port.sent.size());
    }
    FUZZ_CHECK(!rig.engine.Wiedergabe_aktiv());
    FUZZ_CHECK(replay.sendTextEnabled());
    FUZZ_CHECK(replay.Uebertragung_Abbruch() == -1);
    // No selection is ever answered: at most one second ACK per block.
    FUZZ_CHECK(rig.port.sent.size() <= blocks + 1);
    FUZZ_CHECK(rig.prompts.messages.isEmpty());
    return 0;
}
