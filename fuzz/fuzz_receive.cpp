// The receive engine with the real decoder, call memories, record list and protocol files,
// fed with arbitrary serial deliveries.
//
// Input: a header of five bytes, then deliveries.
//   byte 0     flags: bit 0 Null_vorne, bit 1 LL_Quittung, bits 2-3 Doppelt_Sperre,
//              bit 4 month from the record, bit 5 line 1 busy, bit 6 line 2 in use,
//              bit 7 last ended call was room 101
//   bytes 1-2  Zimmernr_min, bytes 3-4 Zimmernr_max (16-bit, little-endian)
//   then per delivery a lead byte: bit 7 runs the selection test input (Command1) first,
//   bits 0-6 the delivery's length; that many bytes follow (fewer at the end of the input).

#include "FuzzCheck.h"
#include "FuzzProgramDirectory.h"
#include "IntakeRig.h"
#include "common/TextValue.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t kHeaderSize = 5;
constexpr std::uint8_t kSelectionFirst = 0x80;
constexpr std::uint8_t kLengthMask = 0x7f;

bool flag(std::uint8_t flags, int bit)
{
    return ((flags >> bit) & 1U) != 0;
}

qint16 int16At(const std::uint8_t *bytes)
{
    return static_cast<qint16>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

void applyHeader(IntakeRig &rig, const std::uint8_t *header)
{
    const std::uint8_t flags = header[0];
    rig.settings.Null_vorne = flag(flags, 0) ? 1 : 0;
    rig.settings.LL_Quittung = flag(flags, 1) ? 1 : 0;
    rig.settings.Doppelt_Sperre = static_cast<qint16>((flags >> 2) & 3);
    if (flag(flags, 4))
        rig.profile.Monat_E = 2;
    if (flag(flags, 5))
        rig.dialOut.activeCall1 = QStringLiteral("7");
    if (flag(flags, 6))
        rig.settings.MSN2 = 12;
    if (flag(flags, 7))
        rig.dialOut.lastCall = QStringLiteral("101");
    rig.settings.Zimmernr_min = int16At(header + 1);
    rig.settings.Zimmernr_max = int16At(header + 3);
}

bool admissible(const IntakeRig &rig, const QString &room)
{
    const double value = textValue(room);
    return value > 0 && value < 10000 && value >= rig.settings.Zimmernr_min
           && value <= rig.settings.Zimmernr_max;
}

void checkAfterDelivery(const IntakeRig &rig)
{
    FUZZ_CHECK(rig.engine.Empf_Puffer().size() <= ReceiveEngine::kKeptCharacters);
    FUZZ_CHECK(rig.engine.Datensatz().size() <= ReceiveEngine::kKeptCharacters);
    FUZZ_CHECK(rig.recordList.rowCount() <= RecordList::kMaxRows);
    FUZZ_CHECK(rig.port.sent.count(ReceiveEngine::kAck) == rig.port.sent.size());
    FUZZ_CHECK(rig.port.portOpen());
    for (int slot = 0; slot <= CallMemory::kSlots; ++slot) {
        for (const CallMemory *memory : {&rig.memory1, &rig.memory2}) {
            const QString &room = memory->Rufspeicher(slot);
            FUZZ_CHECK(room.isEmpty() || admissible(rig, room));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < kHeaderSize)
        return 0;
    const QString &App_Pfad = fuzzProgramDirectory();

    IntakeRig rig(App_Pfad);
    applyHeader(rig, data);
    for (std::size_t pos = kHeaderSize; pos < size;) {
        const std::uint8_t lead = data[pos++];
        if ((lead & kSelectionFirst) != 0)
            rig.engine.Command1_Click();
        const std::size_t length = std::min<std::size_t>(lead & kLengthMask, size - pos);
        rig.engine.geb_to_learn(QString::fromLatin1(
            reinterpret_cast<const char *>(data + pos), static_cast<qsizetype>(length)));
        pos += length;
        checkAfterDelivery(rig);
    }
    return 0;
}
