/*
 * Lets the operator teach a record profile on a sample record (Lern_Satz). Each of three rows has
 * a 1-based position and a length. Setting either one cuts the sample and writes the pair into the
 * active profile, unless the row keepsStored. Profil_anzeigen loads the sliders from the profile.
 * ok_Click writes every row and saves the profile under a name the operator chooses. The
 * recognition row's cut becomes Text21, which is also the profile's Erkennungszeichen.
 */
#include "intake/ProfileTeaching.h"

#include "common/TextValue.h"
#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "intake/ActiveProfile.h"
#include "intake/ReceiveEngine.h"
#include "platform/OperatorPrompts.h"

#include <QFileInfo>

namespace {

using Row = ProfileTeaching::Row;

int startOf(const RecordProfile &p, Row row)
{
    switch (row) {
    case Row::RoomNumber: return numberOr0(p.Nst_);
    case Row::InfoText: return numberOr0(p.Kostenstelle_);
    case Row::Recognition: return numberOr0(p.Erkennung_Pos);
    }
    // Reached only for a value outside the three enumerators.
    return 0;
}

int lengthOf(const RecordProfile &p, Row row)
{
    switch (row) {
    case Row::RoomNumber: return numberOr0(p.Nst_E);
    case Row::InfoText: return numberOr0(p.Kostenstelle_E);
    case Row::Recognition: return p.Erkennung_Len;
    }
    return 0;
}

void store(RecordProfile &p, Row row, int start, int length)
{
    switch (row) {
    case Row::RoomNumber:
        p.Nst_ = start;
        p.Nst_E = length;
        return;
    case Row::InfoText:
        p.Kostenstelle_ = start;
        p.Kostenstelle_E = length;
        return;
    case Row::Recognition:
        p.Erkennung_Pos = start;
        // Narrowed to qint16, the type of Erkennung_Len.
        p.Erkennung_Len = static_cast<qint16>(length);
        return;
    }
}

bool positionInRange(int value)
{
    return value >= ProfileTeaching::kPositionMinimum && value <= ProfileTeaching::kPositionMaximum;
}

bool lengthInRange(Row row, int value)
{
    return value >= 0 && value <= ProfileTeaching::lengthMaximum(row);
}

// Refreshes run in this order: room number, then recognition, then info text.
constexpr std::array kRefreshOrder {Row::RoomNumber, Row::Recognition, Row::InfoText};

const QString kProfileFilter =
    QStringLiteral("Geb.SatzProfile (*.prf)|*.prf|Alle Dateien (*.*)|*.*");

} // namespace

ProfileTeaching::ProfileTeaching(Services services, QObject *parent)
    : QObject(parent)
    , m_s(std::move(services))
{
}

void ProfileTeaching::prepareSample()
{
    m_s.engine.prepareSample();
}

void ProfileTeaching::Form_Load()
{
    // Every load starts with default slider state for all rows.
    m_rows = {};
    m_Text21 = QStringLiteral("Text21");
    m_Text21Blue = false;
    // The refresh hook and the profile load run only while the profile is not in learning mode.
    if (!m_s.profile.Lernen_aktiv()) {
        m_s.profile.setRefreshHook([this] { Profil_anzeigen(); });
        m_s.profile.load_click();
    }
    // Without a current record, Text21 shows the stored recognition mark in blue; writing it back
    // leaves the profile unchanged.
    if (m_s.engine.Datensatz().isEmpty()) {
        m_Text21Blue = true;
        showText21(m_s.profile.values().Erkennungszeichen);
    }
    m_sampleLine = m_s.engine.letzter_Datensatz();
    emit sampleLineChanged();
    m_Datensatzl = QString::number(m_s.profile.values().Datensatz_Laenge);
    emit datensatzlChanged();
}

void ProfileTeaching::Form_Unload()
{
    m_s.profile.setRefreshHook({});
}

void ProfileTeaching::Profil_anzeigen()
{
    m_Text21Blue = false;
    emit text21Changed();
    const RecordProfile &p = m_s.profile.values();
    for (const Row row : kRefreshOrder) {
        // Marks rows whose stored position or length no slider can show. Such rows are cut for
        // display but not written back, so the stored out-of-range values survive the refresh.
        m_rows.at(row).keepsStored =
            !positionInRange(startOf(p, row)) || !lengthInRange(row, lengthOf(p, row));
    }
    // All positions are set before any length. Each slider that actually changes cuts its row at
    // once.
    for (const Row row : kRefreshOrder)
        refreshSlider(row, startOf(p, row), true);
    for (const Row row : kRefreshOrder)
        refreshSlider(row, lengthOf(p, row), false);
    // Without a sample yet, the current record becomes the sample.
    if (m_s.engine.Lern_Satz().isEmpty())
        m_s.engine.setLern_Satz(m_s.engine.Datensatz());
    // A final cut of every row covers rows whose sliders did not move and so were not cut above.
    for (const Row row : kRefreshOrder)
        cutRow(row);
}

void ProfileTeaching::refreshSlider(Row row, int value, bool isPosition)
{
    RowState &state = m_rows.at(row);
    // A slider cannot show a value outside its range: it stays where it is.
    if (isPosition ? !positionInRange(value) : !lengthInRange(row, value))
        return;
    int &slider = isPosition ? state.position : state.length;
    // An unchanged value neither cuts nor writes.
    if (slider == value)
        return;
    slider = value;
    cutRow(row);
}

void ProfileTeaching::setPosition(Row row, int value)
{
    RowState &state = m_rows.at(row);
    if (!positionInRange(value) || value == state.position)
        return;
    state.position = value;
    // An operator change releases the hold, so from then on the row writes into the profile.
    state.keepsStored = false;
    cutRow(row);
}

void ProfileTeaching::setLength(Row row, int value)
{
    RowState &state = m_rows.at(row);
    if (!lengthInRange(row, value) || value == state.length)
        return;
    state.length = value;
    state.keepsStored = false;
    cutRow(row);
}

void ProfileTeaching::cutRow(Row row)
{
    RowState &state = m_rows.at(row);
    // Position 3 with length 4 on "ABCDEFGH" gives "CDEF".
    const QString cut = m_s.engine.Lern_Satz().mid(state.position - 1, state.length);
    if (row == Row::Recognition)
        showText21(cut);
    else
        state.cut = cut;
    if (!state.keepsStored)
        writeRow(row);
    emit rowChanged(row);
}

void ProfileTeaching::writeRow(Row row)
{
    const RowState &state = m_rows.at(row);
    store(m_s.profile.values(), row, state.position, state.length);
}

void ProfileTeaching::showText21(const QString &text)
{
    m_Text21 = text;
    // Every change to Text21 also changes the profile's recognition mark.
    m_s.profile.values().Erkennungszeichen = text;
    emit text21Changed();
}

void ProfileTeaching::setText21(const QString &text)
{
    if (text != m_Text21)
        showText21(text);
}

void ProfileTeaching::setDatensatzl(const QString &text)
{
    m_Datensatzl = text;
    // The typed text is kept as entered even when the rounded length does not fit qint16 and is
    // not taken.
    const double length = roundHalfEven(textValue(text));
    // A length the profile cannot hold is not taken.
    if (fitsInt16(length))
        m_s.profile.values().Datensatz_Laenge = static_cast<qint16>(length);
}

void ProfileTeaching::ok_Click()
{
    // OK releases every hold, so slider values overwrite any out-of-range stored values.
    for (int row = 0; row < kRows; ++row) {
        m_rows.at(static_cast<std::size_t>(row)).keepsStored = false;
        writeRow(static_cast<Row>(row));
    }
    OperatorPrompts::FileRequest request;
    request.mode = OperatorPrompts::FileMode::Save;
    if (!m_s.settings.aktives_Profil.isEmpty())
        request.presetPath = m_s.App_Pfad + u'/' + m_s.settings.aktives_Profil;
    request.filter = kProfileFilter;
    const QString path = m_s.prompts.fileName(request);
    const QString name = QFileInfo(path).fileName();
    // Cancelling the dialog gives an empty name, which leaves the settings and the profile file
    // unwritten. The in-memory profile still holds the values written above, and the form closes
    // all the same.
    if (!name.isEmpty()) {
        // Only the file name goes into the settings; the next preset path is rebuilt from
        // App_Pfad.
        m_s.settings.aktives_Profil = name;
        m_s.settingsFile.commit();
        m_s.profile.Profil_schreiben(path);
    }
    Form_Unload();
    emit closeRequested();
}
