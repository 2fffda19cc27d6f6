/*
 * Tests the settings dialog built over a SettingsRig's editor. The rig holds the Settings, a
 * temporary directory with the ini path, a SettingsFile, recorded prompts, a profile and a
 * watchdog. Opening adjusts some values without writing. Controls update the in-memory settings as
 * soon as they change, and only OK writes the ini file, emitting committed once. Helpers find a
 * control with a warning when it is missing, read its form label, and render a setting by name as
 * text, so data-driven rows can compare any setting as a string.
 */
#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "fakes/FakePrompts.h"
#include "gui/SettingsDialog.h"
#include "intake/ActiveProfile.h"
#include "intake/DuplicateWindow.h"
#include "supervision/WatchdogCounter.h"
#include "support/SettingsRig.h"
#include "support/TestMain.h"
#include "tools/SettingsEditor.h"

#include <QCheckBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// A profile whose record length is 20.
const QByteArray kProfile =
    "5,,,,,0,,,,0,,,,,0,1,10,\r\n4,,,,,0,,,,0,,,,,0,2,8,\r\n\"\",\"12\",,\"\",20\r\n";

using Fixture = SettingsRig;

template<typename T> T *child(const QWidget &dialog, const QString &name)
{
    T *found = dialog.findChild<T *>(name);
    // The warning names the control, so a misspelt name shows in the log before the check that
    // fails on null.
    if (!found)
        qWarning("no control %s", qPrintable(name));
    return found;
}

// The label in front of a control in its form; empty when it has none.
QString labelOf(QWidget *control)
{
    // Searches every form layout in the window, not only the control's own, and returns the first
    // label found.
    for (QFormLayout *form : control->window()->findChildren<QFormLayout *>()) {
        if (auto *label = qobject_cast<QLabel *>(form->labelForField(control)))
            return label->text();
    }
    return {};
}

QString field(const Settings &s, const QString &name)
{
    if (name == u"Zimmernr_min")
        return QString::number(s.Zimmernr_min);
    if (name == u"Zimmernr_max")
        return QString::number(s.Zimmernr_max);
    if (name == u"MSN1")
        return QString::number(s.MSN1);
    if (name == u"MSN2")
        return QString::number(s.MSN2);
    if (name == u"Stoer_Ziel")
        return s.Stoer_Ziel;
    if (name == u"Watchdog_Minuten")
        return QString::number(s.Watchdog_Minuten);
    if (name == u"Doppelt_Minuten")
        return QString::number(s.Doppelt_Minuten);
    if (name == u"Wahl_Zusatz")
        return s.Wahl_Zusatz;
    if (name == u"Backup_bak")
        return QString::number(s.Backup_bak ? 1 : 0);
    if (name == u"LL_Quittung")
        return QString::number(s.LL_Quittung);
    if (name == u"Doppelt_Sperre")
        return QString::number(s.Doppelt_Sperre);
    if (name == u"Null_vorne")
        return QString::number(s.Null_vorne);
    if (name == u"Watchdog_Ein")
        return QString::number(s.Watchdog_Ein);
    if (name == u"Neustart_Ein")
        return QString::number(s.Neustart_Ein);
    // An unknown name gives "?", which matches no expected value, so a row with a misspelt setting
    // fails.
    return QStringLiteral("?");
}

} // namespace

class TestSettingsDialog : public QObject
{
    Q_OBJECT
private slots:
    void framesAndCaptions_data();
    void framesAndCaptions();
    void buttonsAndBorder();
    void openingWithoutSettingsFile();
    void openingAppliesShownValues();
    void entries_data();
    void entries();
    void checkBoxes_data();
    void checkBoxes();
    void okWritesTheFileAndCloses();
    void closeBoxKeepsChangesUnwritten();
    void profileChoice_data();
    void profileChoice();
    void restartTest_data();
    void restartTest();
};

// Each row names a control, the group box expected as its direct parent, and its caption: the text
// of a check box or button, otherwise its form label. Doubled blanks belong to the expected text
// and must match exactly.
void TestSettingsDialog::framesAndCaptions_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Backup_check") << "Backup_check"
                                  << "Erfassung"
                                  << ".bak von Daten  speichern";
    QTest::newRow("LL_Bestaetigung_") << "LL_Bestaetigung_"
                                      << "Erfassung"
                                      << "der Lichtrufanlage Bestätigung senden";
    QTest::newRow("Doppelte_R_") << "Doppelte_R_"
                                 << "Erfassung"
                                 << "doppelte Rufe verhindern";
    QTest::newRow("Doppelt_T_") << "Doppelt_T_"
                                << "Erfassung"
                                << "Timer für Ruf wieder annehmen";
    QTest::newRow("k_zimmernr") << "k_zimmernr"
                                << "Erfassung"
                                << "kleinste Zimmernummer";
    QTest::newRow("g_zimmernr") << "g_zimmernr"
                                << "Erfassung"
                                << "größte   Zimmernummer";
    QTest::newRow("wahlstring_plus") << "wahlstring_plus"
                                     << "ISDN"
                                     << "zur wählende Nummer addieren";
    QTest::newRow("MSN1_") << "MSN1_"
                           << "ISDN"
                           << "MSN 1";
    QTest::newRow("MSN2_") << "MSN2_"
                           << "ISDN"
                           << "MSN 2";
    QTest::newRow("Stoe_Ziel_") << "Stoe_Ziel_"
                                << "ISDN"
                                << "Rufziel bei Störung";
    QTest::newRow("Null_vorne_") << "Null_vorne_"
                                 << "ISDN"
                                 << "Führende Null zulassen";
    QTest::newRow("Check_watchdog") << "Check_watchdog"
                                    << "Watchdog"
                                    << "Watchdog  Ein/Aus";
    QTest::newRow("Watchdog_Timer_") << "Watchdog_Timer_"
                                     << "Watchdog"
                                     << "Watchdog abgelaufen";
    QTest::newRow("Check_restart") << "Check_restart"
                                   << "Watchdog"
                                   << "autom. PC Neustart (Win95 48Tage Prob.)";
    QTest::newRow("Command2") << "Command2"
                              << "Watchdog"
                              << "Neustart testen";
}

void TestSettingsDialog::framesAndCaptions()
{
    QFETCH(QString, control);
    QFETCH(QString, caption);
    Fixture f;
    SettingsDialog dialog(f.editor);
    auto *widget = child<QWidget>(dialog, control);
    QVERIFY(widget);
    auto *frame = qobject_cast<QGroupBox *>(widget->parentWidget());
    QVERIFY(frame);
    QTEST(frame->title(), "frame");
    // Buttons with text compare that text; line edits, and buttons without text, compare the form
    // label instead.
    if (auto *button = qobject_cast<QAbstractButton *>(widget); button && !button->text().isEmpty())
        QCOMPARE(button->text(), caption);
    else
        QCOMPARE(labelOf(widget), caption);
}

void TestSettingsDialog::buttonsAndBorder()
{
    Fixture f;
    SettingsDialog dialog(f.editor);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Einstellungen"));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(child<QPushButton>(dialog, "ok")->text(), QStringLiteral("OK"));
    QVERIFY(child<QPushButton>(dialog, "ok")->isDefault());
    QCOMPARE(child<QPushButton>(dialog, "neues_prf")->text(), QStringLiteral(".."));
    auto *shown = child<QLineEdit>(dialog, "Text_aktives_prf");
    // The active profile's field is disabled and has no form label; its caption is found among all
    // the dialog's labels instead.
    QVERIFY(!shown->isEnabled());
    QCOMPARE(labelOf(shown), QString());
    bool profileLabel = false;
    for (QLabel *label : dialog.findChildren<QLabel *>())
        profileLabel = profileLabel || label->text() == u"aktives Profile -->";
    QVERIFY(profileLabel);
    // The length limits allow two digits for the duplicate window and three for the watchdog
    // period.
    QCOMPARE(child<QLineEdit>(dialog, "Doppelt_T_")->maxLength(), 2);
    QCOMPARE(child<QLineEdit>(dialog, "Watchdog_Timer_")->maxLength(), 3);
}

void TestSettingsDialog::openingWithoutSettingsFile()
{
    Fixture f;
    SettingsDialog dialog(f.editor);
    // Without a settings file the data path is the fixture directory and the duplicate window is
    // 2, shown but disabled because duplicate suppression is off.
    QCOMPARE(f.settings.Daten_Pfad, f.dir.path());
    QCOMPARE(child<QLineEdit>(dialog, "Doppelt_T_")->text(), QStringLiteral("2"));
    QCOMPARE(f.settings.Doppelt_Minuten, qint16(2));
    QVERIFY(!child<QLineEdit>(dialog, "Doppelt_T_")->isEnabled());
    QCOMPARE(child<QLineEdit>(dialog, "Stoe_Ziel_")->text(), QStringLiteral("499"));
    QCOMPARE(f.settings.Passwort, QStringLiteral("8163"));
    // Opening writes nothing.
    QVERIFY(!QFile::exists(f.iniPath()));
}

void TestSettingsDialog::openingAppliesShownValues()
{
    Fixture f;
    // Out-of-range values are replaced on opening: a window of 25 minutes becomes 10, a
    // suppression count of 5 becomes 1 with its box checked, and "0499" loses its leading zero. A
    // restart flag of 2 shows unchecked but stays 2.
    f.settings.Doppelt_Minuten = 25;
    f.settings.Doppelt_Sperre = 5; // a running count
    f.settings.Neustart_Ein = 2; // a restart under way
    f.settings.Stoer_Ziel = QStringLiteral("0499");
    f.settings.aktives_Profil = QStringLiteral("anlage.prf");
    f.settings.MSN1 = 11;
    SettingsDialog dialog(f.editor);
    QCOMPARE(child<QLineEdit>(dialog, "Doppelt_T_")->text(), QStringLiteral("10"));
    QCOMPARE(f.settings.Doppelt_Minuten, qint16(10));
    QVERIFY(child<QCheckBox>(dialog, "Doppelte_R_")->isChecked());
    QVERIFY(child<QLineEdit>(dialog, "Doppelt_T_")->isEnabled());
    QCOMPARE(f.settings.Doppelt_Sperre, qint16(1));
    QVERIFY(!child<QCheckBox>(dialog, "Check_restart")->isChecked());
    QCOMPARE(f.settings.Neustart_Ein, qint16(2));
    QCOMPARE(f.settings.Stoer_Ziel, QStringLiteral("499"));
    QCOMPARE(child<QLineEdit>(dialog, "Text_aktives_prf")->text(), QStringLiteral("anlage.prf"));
    QCOMPARE(child<QLineEdit>(dialog, "MSN1_")->text(), QStringLiteral("11"));

    // A second dialog over the same editor adjusts again: 1 minute becomes 2.
    f.settings.Doppelt_Minuten = 1;
    SettingsDialog again(f.editor);
    QCOMPARE(f.settings.Doppelt_Minuten, qint16(2));
}

void TestSettingsDialog::entries_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("value");
    QTest::newRow("smallest room") << "k_zimmernr"
                                   << "100"
                                   << "Zimmernr_min"
                                   << "100";
    // 12.5 becomes 12: rounded to even, as the row's name says.
    QTest::newRow("largest room, halves to even") << "g_zimmernr"
                                                  << "12.5"
                                                  << "Zimmernr_max"
                                                  << "12";
    // Only leading digits count, so "11abc" gives 11.
    QTest::newRow("MSN 1 with letters after") << "MSN1_"
                                              << "11abc"
                                              << "MSN1"
                                              << "11";
    QTest::newRow("MSN 2 empty is 0") << "MSN2_"
                                      << ""
                                      << "MSN2"
                                      << "0";
    // 40000 does not fit 16 bits, so MSN1 keeps the 7 set by the fixture.
    QTest::newRow("MSN 1 beyond 16 bits keeps its value") << "MSN1_"
                                                          << "40000"
                                                          << "MSN1"
                                                          << "7";
    QTest::newRow("fault target without leading zero") << "Stoe_Ziel_"
                                                       << "0499"
                                                       << "Stoer_Ziel"
                                                       << "499";
    QTest::newRow("fault target empty is 0") << "Stoe_Ziel_"
                                             << ""
                                             << "Stoer_Ziel"
                                             << "0";
    QTest::newRow("watchdog period") << "Watchdog_Timer_"
                                     << "13"
                                     << "Watchdog_Minuten"
                                     << "13";
    QTest::newRow("duplicate window") << "Doppelt_T_"
                                      << "5"
                                      << "Doppelt_Minuten"
                                      << "5";
    QTest::newRow("dial prefix as typed") << "wahlstring_plus"
                                          << " 0,9"
                                          << "Wahl_Zusatz"
                                          << " 0,9";
}

void TestSettingsDialog::entries()
{
    QFETCH(QString, control);
    QFETCH(QString, text);
    QFETCH(QString, setting);
    Fixture f;
    // MSN1 starts at 7 so the overflow row can show the old value kept; suppression is on so
    // Doppelt_T_ is enabled.
    f.settings.MSN1 = 7;
    f.settings.Doppelt_Sperre = 1;
    SettingsDialog dialog(f.editor);
    child<QLineEdit>(dialog, control)->setText(text);
    QTEST(field(f.settings, setting), "value");
}

void TestSettingsDialog::checkBoxes_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("setting");
    QTest::newRow("backup") << "Backup_check"
                            << "Backup_bak";
    QTest::newRow("acknowledgement") << "LL_Bestaetigung_"
                                     << "LL_Quittung";
    QTest::newRow("duplicate suppression") << "Doppelte_R_"
                                           << "Doppelt_Sperre";
    QTest::newRow("leading zero") << "Null_vorne_"
                                  << "Null_vorne";
    QTest::newRow("watchdog") << "Check_watchdog"
                              << "Watchdog_Ein";
    QTest::newRow("restart") << "Check_restart"
                             << "Neustart_Ein";
}

void TestSettingsDialog::checkBoxes()
{
    QFETCH(QString, control);
    QFETCH(QString, setting);
    Fixture f;
    SettingsDialog dialog(f.editor);
    auto *box = child<QCheckBox>(dialog, control);
    // Every box starts unchecked over the fixture's defaults, so one click gives 1 and a second
    // gives 0; the duplicate box also enables and then disables the window field.
    box->click();
    QCOMPARE(field(f.settings, setting), QStringLiteral("1"));
    if (control == u"Doppelte_R_")
        QVERIFY(child<QLineEdit>(dialog, "Doppelt_T_")->isEnabled());
    box->click();
    QCOMPARE(field(f.settings, setting), QStringLiteral("0"));
    if (control == u"Doppelte_R_")
        QVERIFY(!child<QLineEdit>(dialog, "Doppelt_T_")->isEnabled());
}

void TestSettingsDialog::okWritesTheFileAndCloses()
{
    Fixture f;
    SettingsDialog dialog(f.editor);
    // The spy is attached before any change, so exactly one commit from OK is counted.
    QSignalSpy committed(&f.settingsFile, &SettingsFile::committed);
    dialog.show();
    child<QLineEdit>(dialog, "k_zimmernr")->setText(QStringLiteral("100"));
    child<QLineEdit>(dialog, "g_zimmernr")->setText(QStringLiteral("499"));
    child<QPushButton>(dialog, "ok")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(committed.size(), 1);
    Settings read;
    QFile file(f.iniPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Reading the file back into a fresh Settings shows the typed rooms, the data path and the
    // default window of 2 were all written.
    SettingsFile::read(file.readAll(), read);
    QCOMPARE(read.Zimmernr_min, qint16(100));
    QCOMPARE(read.Zimmernr_max, qint16(499));
    QCOMPARE(read.Daten_Pfad, f.dir.path());
    QCOMPARE(read.Doppelt_Minuten, qint16(2));
}

void TestSettingsDialog::closeBoxKeepsChangesUnwritten()
{
    Fixture f;
    SettingsDialog dialog(f.editor);
    dialog.show();
    child<QLineEdit>(dialog, "MSN2_")->setText(QStringLiteral("12"));
    // The change remains in memory but no ini file appears.
    dialog.close();
    QCOMPARE(f.settings.MSN2, qint16(12));
    QVERIFY(!QFile::exists(f.iniPath()));
}

void TestSettingsDialog::profileChoice_data()
{
    QTest::addColumn<QString>("active");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("activeAfter");
    QTest::addColumn<int>("recordLength");
    // The answered file lies elsewhere, but the profile is loaded under its name from the program
    // directory. With no active profile the dialog starts at "*.prf", otherwise at the active
    // name. When cancelled, the name is kept and no profile is loaded, so the record length is 0.
    QTest::newRow("chosen elsewhere, loaded from the program directory")
        << ""
        << "/somewhere/else/anlage.prf"
        << "*.prf"
        << "anlage.prf" << 20;
    QTest::newRow("cancelled") << "alt.prf"
                               << ""
                               << "alt.prf"
                               << "alt.prf" << 0;
}

void TestSettingsDialog::profileChoice()
{
    QFETCH(QString, active);
    QFETCH(QString, answer);
    QFETCH(QString, preset);
    QFETCH(QString, activeAfter);
    QFETCH(int, recordLength);
    Fixture f;
    // anlage.prf with record length 20 is written to the fixture directory, where the chosen name
    // is looked up.
    QFile profile(f.dir.filePath(QStringLiteral("anlage.prf")));
    QVERIFY(profile.open(QIODevice::WriteOnly));
    profile.write(kProfile);
    profile.close();
    f.settings.aktives_Profil = active;
    f.prompts.fileAnswers.enqueue(answer);
    SettingsDialog dialog(f.editor);
    child<QPushButton>(dialog, "neues_prf")->click();
    // Each request is recorded as start path and filter joined by "|"; the start path is the
    // fixture directory plus the preset.
    QCOMPARE(f.prompts.fileDialogs,
        QStringList {
            f.dir.path() + u'/' + preset + QStringLiteral("|Profile (*.prf);;Alle Dateien (*.*)")});
    QCOMPARE(f.settings.aktives_Profil, activeAfter);
    QCOMPARE(child<QLineEdit>(dialog, "Text_aktives_prf")->text(), activeAfter);
    QCOMPARE(int(f.profile.values().Datensatz_Laenge), recordLength);
    // The new name reaches the file only with the next commit.
    QVERIFY(!QFile::exists(f.iniPath()));
}

void TestSettingsDialog::restartTest_data()
{
    QTest::addColumn<OperatorPrompts::Button>("answer");
    QTest::addColumn<int>("counter");
    QTest::newRow("Yes: the watchdog counter just below expiry")
        << OperatorPrompts::Button::Yes << 29;
    QTest::newRow("No: nothing changes") << OperatorPrompts::Button::No << 3;
}

void TestSettingsDialog::restartTest()
{
    QFETCH(OperatorPrompts::Button, answer);
    Fixture f;
    // The counter starts at 3, so the No row can show it untouched; Yes sets it to 29.
    f.watchdog.add(3);
    f.prompts.buttonAnswers.enqueue(answer);
    SettingsDialog dialog(f.editor);
    child<QPushButton>(dialog, "Command2")->click();
    // The confirmation text must match exactly, line breaks included.
    QCOMPARE(f.prompts.messages,
        QStringList {"Diese Funktion testet in ca. 2 Minuten den autom. Neustart !\n"
                     "(Für den Test muß Watchdog aktiv sein und es darf in den 2 Min. kein "
                     "Gebührensatz anfallen.)\n"
                     "Wählen Sie Ja um dieses zu bestätigen,\n"
                     "Nein um die Funktion abzubrechen."});
    QTEST(f.watchdog.Watchdog_Zaehler(), "counter");
}

TELVARIN_TEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
