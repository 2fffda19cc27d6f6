#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The comma-list text format of Telvarin's configuration and state files: items separated by
// one comma, text items in double quotes without escaping, numbers as bare decimal integers,
// Booleans as #TRUE#/#FALSE#, an unset item as nothing, CR LF at the end of every line.
// Bytes and characters map one to one (ISO-8859-1).

// A whole number that a file may leave unset; unset counts as 0 wherever a number is needed.
using OptionalNumber = std::optional<int>;

inline int numberOr0(const OptionalNumber &n)
{
    return n.value_or(0);
}

// Reads items in order; a comma or a line end (CR LF, CR or LF) ends an item, so line ends
// count only as item separators. An item that cannot
// be read leaves its target unchanged and stops the reader: every later read fails as well, so
// values up to the first unreadable item are taken and the rest keep what they had.
class CommaListReader
{
public:
    explicit CommaListReader(QByteArray content);

    bool readText(QString &target);
    bool readInt16(qint16 &target); // empty item reads as 0
    bool readOptionalNumber(OptionalNumber &target); // empty item reads as unset
    bool readBool(bool &target);

    // True when nothing but blanks and line ends is left, or after a failed read.
    bool atEnd() const;

private:
    struct Item
    {
        QByteArray text;
        bool quoted = false;
    };
    std::optional<Item> nextItem();
    void skipBlanks();

    QByteArray m_content;
    qsizetype m_pos = 0;
    bool m_failed = false;
    bool m_afterComma = false;
};

// Builds comma-list lines; each endLine() closes the current line with CR LF.
class CommaListWriter
{
public:
    CommaListWriter &text(const QString &value);
    CommaListWriter &number(int value);
    CommaListWriter &optionalNumber(const OptionalNumber &value);
    CommaListWriter &boolean(bool value);
    CommaListWriter &endLine();

    const QByteArray &content() const { return m_content; }

private:
    void separate();

    QByteArray m_content;
    bool m_lineStarted = false;
};
