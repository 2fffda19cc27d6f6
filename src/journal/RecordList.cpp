/*
 * Holds the rows of the display list. Row 0 is a blank header, present from construction and
 * restored by clear, and each new line is inserted as row 1 so that the newest line stays just
 * under the header. Views read the text under DisplayRole and the back colour as RGB under
 * ColourRole. setColour reports a change to that role alone.
 */
#include "journal/RecordList.h"

namespace {

constexpr int kAnalysisLabelWidth = 45;

} // namespace

RecordList::RecordList(QObject *parent)
    : QAbstractListModel(parent)
    , m_rows(1)
{
}

int RecordList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

unsigned RecordList::rgbOf(Colour colour)
{
    switch (colour) {
    case Colour::Yellow: return 0xFFFF80;
    case Colour::Red: return 0xFF8080;
    case Colour::Grey: return 0xE3E3E3; // the 3-D light colour of the desktop
    case Colour::None: break;
    }
    return 0;
}

QVariant RecordList::data(const QModelIndex &index, int role) const
{
    // An invalid or out-of-range index gives an empty variant for every role.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Row &row = m_rows.at(index.row());
    if (role == Qt::DisplayRole)
        return row.text;
    if (role == ColourRole)
        return rgbOf(row.colour);
    return {};
}

void RecordList::addLine(const QString &text, Colour colour, Trim trim)
{
    beginInsertRows({}, 1, 1);
    m_rows.insert(1, Row {text, colour});
    endInsertRows();
    // The size is checked after the insert, so trimmed adds hold the list at kMaxRows: inserting
    // into 400 rows makes 401, and one bottom row goes, leaving 400. Lines added without trimming
    // can push the list past the limit, and each later trimmed add removes only one row.
    if (trim == Trim::Yes && m_rows.size() > kMaxRows)
        removeBottomRow();
    emit lineAdded();
}

void RecordList::Analyse_Ausgabe(const QString &label, const QString &value)
{
    addLine(label.leftJustified(kAnalysisLabelWidth) + QStringLiteral("   ---->") + value
                + QStringLiteral("<----"),
        Colour::Grey, Trim::Yes);
}

void RecordList::setColour(int row, Colour colour)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].colour = colour;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {ColourRole});
}

void RecordList::removeBottomRow()
{
    const int last = static_cast<int>(m_rows.size()) - 1;
    // With only the header left, last is 0 and nothing is removed, so the header row is never
    // removed.
    if (last < 1)
        return;
    beginRemoveRows({}, last, last);
    m_rows.removeLast();
    endRemoveRows();
}

void RecordList::clear()
{
    beginResetModel();
    // QList<Row>(1) holds one default row: empty text and no colour.
    m_rows = QList<Row>(1);
    endResetModel();
}
