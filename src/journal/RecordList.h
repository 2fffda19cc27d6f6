#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

// The running display of everything intake and dial-out do: one text column, row 0 an empty
// header row, the newest line inserted as row 1.
class RecordList : public QAbstractListModel
{
    Q_OBJECT
public:
    enum class Colour { None, Yellow, Red, Grey };
    enum class Trim { No, Yes };
    // The back colour of a row, as RGB (0 for none), under this role.
    static constexpr int ColourRole = Qt::UserRole + 1;
    static constexpr int kMaxRows = 400;

    explicit RecordList(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Inserts the line as row 1 in the colour; with trimming, a list of more than kMaxRows rows
    // (header included) then loses its bottom row. Emits lineAdded.
    void addLine(const QString &text, Colour colour, Trim trim);
    // An analysis line: "label (padded to 45)   ---->value<----" in grey, trimmed. A label
    // longer than the column keeps all its characters.
    void Analyse_Ausgabe(const QString &label, const QString &value);
    void setColour(int row, Colour colour);
    void removeBottomRow();
    // Back to the header row alone.
    void clear();

    QString text(int row) const { return m_rows.at(row).text; }
    Colour colour(int row) const { return m_rows.at(row).colour; }
    static unsigned rgbOf(Colour colour);

signals:
    // Row 1 has become the current row.
    void lineAdded();

private:
    struct Row
    {
        QString text;
        Colour colour = Colour::None;
    };
    QList<Row> m_rows;
};
