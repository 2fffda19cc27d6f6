// The comma-list reader on arbitrary content, with the reads chosen by the input.
//
// Input: byte 0 is the number n of reads; bytes 1 to n choose them (bits 0-1: text, 16-bit
// number, optional number, Boolean; bit 2: the Boolean target's value before the read); the
// rest of the input is the content.
//
// Properties: a failed read leaves its target unchanged, stops the reader for good and leaves
// it at its end; with only blanks and line ends left, a read succeeds only with an empty item;
// the values read are written by the comma-list writer and read back unchanged.

#include "FuzzCheck.h"
#include "RoundTrip.h"
#include "common/CommaList.h"

#include <QList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <variant>

namespace {

// In the order of the bits that choose a read.
using Value = std::variant<QString, qint16, OptionalNumber, bool>;

Value unreadValue(std::uint8_t choice)
{
    switch (choice & 3) {
    case 0: return QStringLiteral("(unread)");
    case 1: return qint16 {-12345};
    case 2: return OptionalNumber {-123456789};
    default: return (choice & 4) != 0;
    }
}

bool read(CommaListReader &reader, QString &target)
{
    return reader.readText(target);
}
bool read(CommaListReader &reader, qint16 &target)
{
    return reader.readInt16(target);
}
bool read(CommaListReader &reader, OptionalNumber &target)
{
    return reader.readOptionalNumber(target);
}
bool read(CommaListReader &reader, bool &target)
{
    return reader.readBool(target);
}

void write(CommaListWriter &writer, const QString &value)
{
    writer.text(value);
}
void write(CommaListWriter &writer, qint16 value)
{
    writer.number(value);
}
void write(CommaListWriter &writer, const OptionalNumber &value)
{
    writer.optionalNumber(value);
}
void write(CommaListWriter &writer, bool value)
{
    writer.boolean(value);
}

// What an empty item reads as; a Boolean cannot be read from one.
bool isEmptyItem(const Value &value)
{
    if (const auto *text = std::get_if<QString>(&value))
        return text->isEmpty();
    if (const auto *number = std::get_if<qint16>(&value))
        return *number == 0;
    if (const auto *optional = std::get_if<OptionalNumber>(&value))
        return !optional->has_value();
    return false;
}

bool readInto(CommaListReader &reader, Value &target)
{
    const Value before = target;
    const bool ok = std::visit([&reader](auto &value) { return read(reader, value); }, target);
    if (!ok)
        FUZZ_CHECK(target == before);
    return ok;
}

void checkWrittenAndReadBack(const QList<Value> &values)
{
    CommaListWriter writer;
    for (const Value &value : values)
        std::visit([&writer](const auto &v) { write(writer, v); }, value);
    writer.endLine();

    CommaListReader reader(writer.content());
    for (const Value &value : values) {
        Value again = unreadValue(static_cast<std::uint8_t>(value.index()));
        FUZZ_CHECK(readInto(reader, again));
        FUZZ_CHECK(again == value);
    }
    FUZZ_CHECK(reader.atEnd());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t reads = std::min<std::size_t>(data[0], size - 1);
    const std::uint8_t *choices = data + 1;
    const QByteArray content(
        reinterpret_cast<const char *>(choices + reads), static_cast<qsizetype>(size - 1 - reads));

    CommaListReader reader(content);
    QList<Value> values;
    bool failed = false;
    bool textsSurvive = true;
    for (std::size_t i = 0; i < reads; ++i) {
        Value value = unreadValue(choices[i]);
        const bool onlyBlanksLeft = reader.atEnd();
        const bool ok = readInto(reader, value);
        if (!ok) {
            failed = true;
            FUZZ_CHECK(reader.atEnd());
            continue;
        }
        FUZZ_CHECK(!failed);
        if (onlyBlanksLeft)
            FUZZ_CHECK(isEmptyItem(value));
        if (const auto *text = std::get_if<QString>(&value))
            textsSurvive = textsSurvive && survivesWriting({text});
        values.append(value);
    }
    // Every item but a last empty one after a final comma takes at least one character.
    FUZZ_CHECK(values.size() <= content.size() + 1);

    if (textsSurvive)
        checkWrittenAndReadBack(values);
    return 0;
}
