#pragma once

#include <QObject>
#include <QString>

#include <array>

class ActiveProfile;
class OperatorPrompts;
class ReceiveEngine;
class SettingsFile;
struct Settings;

// What the teaching dialog (frmProfile_learn) does, without its widgets: three rows of a start
// and a length slider over the sample record (room number, information text, recognition), the
// cut that each row shows, the recognition string and the record length as the operator types
// them, and the save that makes the profile the active one. Every change reaches the profile
// in force at once.
class ProfileTeaching : public QObject
{
    Q_OBJECT
public:
    // The rows from top to bottom.
    enum Row { RoomNumber = 0, InfoText = 1, Recognition = 2 };
    static constexpr int kRows = 3;
    static constexpr int kPositionMinimum = 1;
    static constexpr int kPositionMaximum = 180;
    static constexpr int kInitialPosition = 1;
    static constexpr int kInitialLength = 4;
    static int lengthMaximum(Row row) { return row == InfoText ? 20 : 10; }

    struct Services
    {
        QString App_Pfad;
        ActiveProfile &profile;
        ReceiveEngine &engine;
        Settings &settings;
        SettingsFile &settingsFile;
        OperatorPrompts &prompts;
    };

    explicit ProfileTeaching(Services services, QObject *parent = nullptr);

    // The menu step before the dialog opens: makes sure that a sample exists.
    void prepareSample();
    // The dialog opens: the sliders start at their initial values, the profile is loaded
    // again (the dialog follows it) and the sample, the recognition string and the record
    // length are shown.
    void Form_Load();
    // The dialog closes, by OK, by its close box or after a cancelled save.
    void Form_Unload();
    // Sets the sliders from the profile and shows the three cuts again.
    void Profil_anzeigen();

    // The operator moves a slider; a value outside its range is not taken.
    void setPosition(Row row, int value);
    void setLength(Row row, int value);
    // The operator types the recognition string or the record length.
    void setText21(const QString &text);
    void setDatensatzl(const QString &text);
    // OK: the slider values go into the profile, the operator chooses the file, the settings
    // name it as the active profile and the profile is written; the dialog closes in any case.
    void ok_Click();

    int position(Row row) const { return m_rows.at(row).position; }
    int length(Row row) const { return m_rows.at(row).length; }
    // What the room-number and information-text rows show (List2, List18).
    QString cut(Row row) const { return m_rows.at(row).cut; }
    // The recognition row's box: its text, and whether it shows the stored recognition string
    // (blue, no sample) rather than a cut (black).
    QString Text21() const { return m_Text21; }
    bool Text21Blue() const { return m_Text21Blue; }
    // The sample line (List1) and the record-length box.
    QString sampleLine() const { return m_sampleLine; }
    QString Datensatzl() const { return m_Datensatzl; }

signals:
    // A row's sliders or its cut changed.
    void rowChanged(ProfileTeaching::Row row);
    void text21Changed();
    void sampleLineChanged();
    void datensatzlChanged();
    // The dialog is to close.
    void closeRequested();

private:
    struct RowState
    {
        int position = kInitialPosition;
        int length = kInitialLength;
        QString cut;
        // The profile holds values this row's sliders cannot show: they stay in the profile
        // until the operator moves a slider of the row or presses OK.
        bool keepsStored = false;
    };

    void cutRow(Row row);
    void writeRow(Row row);
    void showText21(const QString &text);
    // Sets a slider as the refresh step does: a new value runs the row's cut.
    void refreshSlider(Row row, int value, bool isPosition);

    Services m_s;
    std::array<RowState, kRows> m_rows {};
    QString m_Text21 = QStringLiteral("Text21");
    bool m_Text21Blue = false;
    QString m_sampleLine;
    QString m_Datensatzl;
};
