/*
 * Reads and writes comma-separated lists of text, numbers and booleans, with items separated by
 * commas or line ends. The reader keeps a position and a failed flag: once any read fails, every
 * later read fails too and atEnd() reports true, so a caller can read a whole record and check
 * once. The writer produces the same format: quoted text, bare numbers, #TRUE#/#FALSE#, nothing
 * for an absent number, and CRLF at each line's end.
 */
#include "common/CommaList.h"

#include "common/TextValue.h"

#include <utility>

namespace {

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Items are decoded as Latin-1 before parsing, matching the writer's toLatin1().
std::optional<double> numberOf(const QByteArray &item)
{
    return strictNumber(QString::fromLatin1(item));
}

} // namespace

CommaListReader::CommaListReader(QByteArray content)
    : m_content(std::move(content))
{
}

void CommaListReader::skipBlanks()
{
    while (m_pos < m_content.size() && isBlank(m_content.at(m_pos)))
        ++m_pos;
}

// Trailing blanks and line ends count as the end, so a file that ends in "\r\n" is at its end
// after its last item.
bool CommaListReader::atEnd() const
{
    if (m_failed)
        return true;
    for (qsizetype i = m_pos; i < m_content.size(); ++i) {
        const char c = m_content.at(i);
        if (!isBlank(c) && !isLineEnd(c))
            return false;
    }
    return true;
}

// At the end of content, only a preceding comma yields one more, empty item: "1," reads "1" and
// then "", and the next read fails. std::exchange clears the flag, so that empty item is given
// only once.
std::optional<CommaListReader::Item> CommaListReader::nextItem()
{
    if (m_failed)
        return std::nullopt;
    skipBlanks();
    if (m_pos >= m_content.size()) {
        // A comma right before the end of the file still ends an (empty) item.
        if (!std::exchange(m_afterComma, false))
            m_failed = true;
        return m_failed ? std::nullopt : std::optional<Item>(Item {});
    }

    Item item;
    // A quoted item runs to the next quote, with no escaping; a quote that is never closed takes
    // the rest of the content as the text.
    if (m_content.at(m_pos) == '"') {
        const qsizetype close = m_content.indexOf('"', m_pos + 1);
        const qsizetype end = close < 0 ? m_content.size() : close;
        item.text = m_content.mid(m_pos + 1, end - m_pos - 1);
        item.quoted = true;
        // The position is left on the closing quote; the scan below then passes over it and
        // anything up to the separator.
        m_pos = end;
    }
    // An unquoted item runs to the separator; after a quoted one, whatever stands between the
    // closing quote and the separator is passed over.
    const qsizetype start = m_pos;
    while (
        m_pos < m_content.size() && m_content.at(m_pos) != ',' && !isLineEnd(m_content.at(m_pos)))
        ++m_pos;
    if (!item.quoted)
        item.text = m_content.mid(start, m_pos - start).trimmed();

    // A line end separates items as a comma does, and "\r\n" is taken as one separator, so no
    // empty item appears between them.
    m_afterComma = false;
    if (m_pos < m_content.size()) {
        const char separator = m_content.at(m_pos++);
        m_afterComma = separator == ',';
        if (separator == '\r' && m_pos < m_content.size() && m_content.at(m_pos) == '\n')
            ++m_pos;
    }
    return item;
}

bool CommaListReader::readText(QString &target)
{
    const auto item = nextItem();
    if (!item)
        return false;
    target = QString::fromLatin1(item->text);
    return true;
}

// An unquoted empty item reads as 0, while "" goes to the number parse; a value that does not
// parse or lies outside qint16 fails the reader before rounding.
bool CommaListReader::readInt16(qint16 &target)
{
    const auto item = nextItem();
    if (!item)
        return false;
    if (!item->quoted && item->text.isEmpty()) {
        target = 0;
        return true;
    }
    const auto value = numberOf(item->text);
    if (!value || !fitsInt16(*value)) {
        m_failed = true;
        return false;
    }
    target = static_cast<qint16>(roundHalfEven(*value));
    return true;
}

// An unquoted empty item clears the number, which is how optionalNumber() writes an absent one.
bool CommaListReader::readOptionalNumber(OptionalNumber &target)
{
    const auto item = nextItem();
    if (!item)
        return false;
    if (!item->quoted && item->text.isEmpty()) {
        target.reset();
        return true;
    }
    const auto value = numberOf(item->text);
    if (!value || !fitsInt32(*value)) {
        m_failed = true;
        return false;
    }
    target = static_cast<int>(roundHalfEven(*value));
    return true;
}

// #TRUE# and #FALSE# are matched in any case; otherwise any number other than zero is true, so
// "-1" and "2" both read as true.
bool CommaListReader::readBool(bool &target)
{
    const auto item = nextItem();
    if (!item)
        return false;
    const QByteArray word = item->text.toUpper();
    if (word == "#TRUE#") {
        target = true;
        return true;
    }
    if (word == "#FALSE#") {
        target = false;
        return true;
    }
    const auto value = numberOf(item->text);
    if (!value) {
        m_failed = true;
        return false;
    }
    target = *value != 0.0;
    return true;
}

// Writes a comma before every field but a line's first; endLine() resets this for the next line.
void CommaListWriter::separate()
{
    if (m_lineStarted)
        m_content.append(',');
    m_lineStarted = true;
}

CommaListWriter &CommaListWriter::text(const QString &value)
{
    separate();
    m_content.append('"').append(value.toLatin1()).append('"');
    return *this;
}

CommaListWriter &CommaListWriter::number(int value)
{
    separate();
    m_content.append(QByteArray::number(value));
    return *this;
}

CommaListWriter &CommaListWriter::optionalNumber(const OptionalNumber &value)
{
    separate();
    // An absent number writes nothing, leaving an empty field between the commas.
    if (value)
        m_content.append(QByteArray::number(*value));
    return *this;
}

CommaListWriter &CommaListWriter::boolean(bool value)
{
    separate();
    m_content.append(value ? "#TRUE#" : "#FALSE#");
    return *this;
}

CommaListWriter &CommaListWriter::endLine()
{
    // Lines end in CRLF, which the reader takes as a single separator.
    m_content.append("\r\n");
    m_lineStarted = false;
    return *this;
}
