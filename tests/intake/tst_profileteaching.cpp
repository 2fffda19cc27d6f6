/*
 * Tests the profile-teaching dialog through a TeachingRig that holds the profile, settings,
 * receive engine, operator prompts and the dialog. init writes the stored profile into a new
 * temporary application directory and builds a rig there before each test. Each test follows the
 * same order: a record goes in through receive, prepareSample picks the sample, and Form_Load
 * opens the dialog. The test then moves sliders or types values and checks both the dialog's cuts
 * and the RecordProfile fields. Form_Unload or ok_Click end teaching, and the checks cover opening
 * with and without a sample or active profile, slider limits, typed record length, following
 * profile loads and saving.
 */
#include "support/TeachingRig.h"
#include "support/TestMain.h"
#include "support/TextFiles.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {

using Row = ProfileTeaching::Row;
using Teaching = TeachingRig;

// Serialized form of the stored profile; comparing against it shows that opening the dialog wrote
// nothing into the profile.
const QByteArray kProfile = TeachingRig::kProfile;
// With the stored positions, room number 5 with length 4 cuts "0456", information text 10 with
// length 8 cuts "Station3", and recognition 1 with length 2 cuts "12".
const QString kRecord = QStringLiteral("12  0456 Station3 Bett");

} // namespace

// QtTest runs the private slots in declaration order and calls init before each one.
class TestProfileTeaching : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void openingShowsTheStoredProfileOverTheSample_data();
    void openingShowsTheStoredProfileOverTheSample();
    void openingWithoutActiveProfileKeepsInitialSliders();
    void sliderCutsReachTheProfileAtOnce_data();
    void sliderCutsReachTheProfileAtOnce();
    void typedRecognitionStringAndRecordLength_data();
    void typedRecognitionStringAndRecordLength();
    void dialogFollowsEveryLoadWhileOpen();
    void recordProcessedWhileOpenEmptiesTheSample();
    void storedValuesOutsideTheSlidersStayUntilMoved();
    void okSavesAndMakesTheProfileActive();
    void cancelledSaveWritesNothingAndKeepsChanges();

private:
    // Replaced in every init, so each test gets a fresh directory; the QTemporaryDir being
    // replaced removes its directory as it is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_appPath;
    // Built only after the stored profile file has been written into m_appPath.
    std::unique_ptr<Teaching> m_t;
};

void TestProfileTeaching::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_appPath = m_dir->path();
    // A failed QVERIFY here fails the current test before the rig is built.
    QVERIFY(TeachingRig::writeProfile(m_appPath));
    m_t = std::make_unique<Teaching>(m_appPath);
}

// With a sample, the recognition box shows in black what the sample holds at the stored
// position; without one it shows the stored string in blue. The stored recognition string
// stays in force either way.
void TestProfileTeaching::openingShowsTheStoredProfileOverTheSample_data()
{
    QTest::addColumn<bool>("withSample");
    QTest::addColumn<QString>("Text21");
    QTest::addColumn<bool>("blue");
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("info");
    // The sample from kRecord is cut at the stored positions: characters 5 to 8 give "0456" and 10
    // to 17 give "Station3".
    QTest::newRow("sample from the last record") << true << "12" << false << "0456"
                                                 << "Station3";
    // Without a sample the cuts are empty, but positions, lengths and the recognition string still
    // come from the stored profile.
    QTest::newRow("no sample") << false << "12" << true << ""
                               << "";
}

void TestProfileTeaching::openingShowsTheStoredProfileOverTheSample()
{
    QFETCH(bool, withSample);
    QFETCH(QString, Text21);
    QFETCH(bool, blue);
    QFETCH(QString, room);
    QFETCH(QString, info);
    Teaching &t = *m_t;
    if (withSample)
        t.receive(kRecord);
    // Must run before Form_Load; the dialog opens with whatever sample is prepared at that point.
    t.teaching.prepareSample();
    t.teaching.Form_Load();

    // Teaching is active only while the dialog is open; Form_Unload at the end clears it again.
    QVERIFY(t.profile.Lernen_aktiv());
    QCOMPARE(t.teaching.position(Row::RoomNumber), 5);
    QCOMPARE(t.teaching.length(Row::RoomNumber), 4);
    QCOMPARE(t.teaching.position(Row::InfoText), 10);
    QCOMPARE(t.teaching.length(Row::InfoText), 8);
    QCOMPARE(t.teaching.position(Row::Recognition), 1);
    QCOMPARE(t.teaching.length(Row::Recognition), 2);
    QCOMPARE(t.teaching.cut(Row::RoomNumber), room);
    QCOMPARE(t.teaching.cut(Row::InfoText), info);
    QCOMPARE(t.teaching.Text21(), Text21);
    QCOMPARE(t.teaching.Text21Blue(), blue);
    QCOMPARE(t.teaching.sampleLine(), withSample ? kRecord : QString());
    // The stored record length of 15 is shown, not the 22 characters of kRecord.
    QCOMPARE(t.teaching.Datensatzl(), QStringLiteral("15"));
    QCOMPARE(t.profile.values().Erkennungszeichen, QStringLiteral("12"));
    // Opening leaves every stored value as it was, whether or not a sample was present.
    QCOMPARE(ProfileFile::serialize(t.profile.values()), kProfile);

    t.teaching.Form_Unload();
    QVERIFY(!t.profile.Lernen_aktiv());
}

void TestProfileTeaching::openingWithoutActiveProfileKeepsInitialSliders()
{
    Teaching &t = *m_t;
    // With no active profile nothing is loaded. Even with a sample, the sliders keep position 1
    // and length 4 and cut nothing: the sample would give "12  " there, but the cut stays empty.
    t.settings.aktives_Profil.clear();
    t.receive(kRecord);
    t.teaching.prepareSample();
    t.teaching.Form_Load();
    for (const Row row : {Row::RoomNumber, Row::InfoText, Row::Recognition}) {
        QCOMPARE(t.teaching.position(row), 1);
        QCOMPARE(t.teaching.length(row), 4);
    }
    QCOMPARE(t.teaching.cut(Row::RoomNumber), QString());
    QCOMPARE(t.teaching.Text21(), QStringLiteral("Text21"));
    QCOMPARE(t.teaching.sampleLine(), kRecord);
}

// Each row: the slider row, the position and length the operator sets, and the cut shown.
void TestProfileTeaching::sliderCutsReachTheProfileAtOnce_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("cut");
    // The sample is "0123456789", counted from 1, so position 5 with length 4 gives "4567".
    QTest::newRow("room number") << int(Row::RoomNumber) << 5 << 4 << "4567";
    QTest::newRow("length 0 cuts nothing") << int(Row::RoomNumber) << 5 << 0 << "";
    // Position 11 starts past the ten-character sample, so the cut is empty.
    QTest::newRow("beyond the sample") << int(Row::InfoText) << 11 << 4 << "";
    // Length 20 runs past the end and is clipped: from position 2 only "123456789" is left.
    QTest::newRow("information text, long") << int(Row::InfoText) << 2 << 20 << "123456789";
    // Position 9 with length 3 is also clipped to the two characters "89".
    QTest::newRow("recognition") << int(Row::Recognition) << 9 << 3 << "89";
}

void TestProfileTeaching::sliderCutsReachTheProfileAtOnce()
{
    QFETCH(int, row);
    QFETCH(int, position);
    QFETCH(int, length);
    QFETCH(QString, cut);
    Teaching &t = *m_t;
    // No profile to load: the sliders start at their initial values.
    t.settings.aktives_Profil.clear();
    t.teaching.Form_Load();
    // The sample is set after opening; each slider move cuts from the engine's Lern_Satz as it
    // stands at that moment.
    t.engine.setLern_Satz(QStringLiteral("0123456789"));
    const auto r = static_cast<Row>(row);
    // The spy is created after Form_Load, so it counts only the two moves below.
    QSignalSpy changed(&t.teaching, &ProfileTeaching::rowChanged);
    t.teaching.setPosition(r, position);
    t.teaching.setLength(r, length);
    QVERIFY(!changed.isEmpty());

    const RecordProfile &p = t.profile.values();
    // Each row writes its own fields: room number goes to Nst_ and Nst_E, and information text
    // goes to Kostenstelle_ and Kostenstelle_E. The recognition cut becomes both Text21 and
    // Erkennungszeichen.
    switch (r) {
    case Row::RoomNumber:
        QCOMPARE(t.teaching.cut(r), cut);
        QCOMPARE(p.Nst_, position);
        QCOMPARE(p.Nst_E, length);
        break;
    case Row::InfoText:
        QCOMPARE(t.teaching.cut(r), cut);
        QCOMPARE(p.Kostenstelle_, position);
        QCOMPARE(p.Kostenstelle_E, length);
        break;
    case Row::Recognition:
        QCOMPARE(t.teaching.Text21(), cut);
        QCOMPARE(p.Erkennungszeichen, cut);
        QCOMPARE(p.Erkennung_Pos, position);
        QCOMPARE(p.Erkennung_Len, qint16(length));
        break;
    }
    // A value outside the slider's range is not taken.
    t.teaching.setPosition(r, 181);
    t.teaching.setLength(r, 21);
    QCOMPARE(t.teaching.position(r), position);
    QCOMPARE(t.teaching.length(r), length);
}

// The recognition string can be typed: the positions stay. The record length is the value of
// the text, rounded with halves to the even neighbour.
void TestProfileTeaching::typedRecognitionStringAndRecordLength_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint16>("length");
    QTest::newRow("number") << "20" << qint16(20);
    // Leading blanks are skipped, and the number ends at the first character that is not part of
    // it.
    QTest::newRow("blanks and text after it") << "  17 Zeichen" << qint16(17);
    // 20.5 lies halfway and goes to the even 20; 21.5 goes to 22.
    QTest::newRow("half to even, down") << "20.5" << qint16(20);
    QTest::newRow("half to even, up") << "21.5" << qint16(22);
    // Text that does not start with a number gives a length of 0.
    QTest::newRow("no number") << "x" << qint16(0);
}

void TestProfileTeaching::typedRecognitionStringAndRecordLength()
{
    QFETCH(QString, typed);
    QFETCH(qint16, length);
    Teaching &t = *m_t;
    // Loads the active profile, so Erkennung_Pos 1 and Erkennung_Len 2 come from the stored file.
    t.teaching.Form_Load();
    // The typed string is stored unchanged, even though it is longer than Erkennung_Len; typing
    // does not move the positions.
    t.teaching.setText21(QStringLiteral("*RUF"));
    t.teaching.setDatensatzl(typed);
    const RecordProfile &p = t.profile.values();
    QCOMPARE(p.Erkennungszeichen, QStringLiteral("*RUF"));
    QCOMPARE(p.Erkennung_Pos, 1);
    QCOMPARE(p.Erkennung_Len, qint16(2));
    QCOMPARE(p.Datensatz_Laenge, length);
}

void TestProfileTeaching::dialogFollowsEveryLoadWhileOpen()
{
    Teaching &t = *m_t;
    t.receive(kRecord);
    t.teaching.prepareSample();
    t.teaching.Form_Load();
    // The profile is rewritten while the dialog is open. Against kRecord, room number position 3
    // with length 2 cuts two blanks, and information text with length 3 from position 1 cuts "12
    // ".
    QVERIFY(TeachingRig::writeProfile(m_appPath,
        "3,,,,,0,,,,0,,,,,0,5,1,\r\n2,,,,,0,,,,0,,,,,0,1,3,\r\n\"\",\"0\",,\"\",20\r\n"));
    // The dialog picks up the reloaded values at once and recuts the sample it opened with.
    t.profile.load_click();
    QCOMPARE(t.teaching.cut(Row::RoomNumber), QStringLiteral("  "));
    QCOMPARE(t.teaching.cut(Row::InfoText), QStringLiteral("12 "));
    QCOMPARE(t.teaching.Text21(), QStringLiteral("0"));
    QCOMPARE(t.profile.values().Nst_, 3);
    QCOMPARE(t.profile.values().Kostenstelle_E, 3);

    // Closed, the dialog no longer follows.
    t.teaching.Form_Unload();
    QSignalSpy changed(&t.teaching, &ProfileTeaching::rowChanged);
    t.profile.load_click();
    QVERIFY(changed.isEmpty());
}

// The serial link keeps working while the dialog is open: a processed record empties the
// sample, so later slider moves cut nothing, while the sample line still shows the old one.
void TestProfileTeaching::recordProcessedWhileOpenEmptiesTheSample()
{
    Teaching &t = *m_t;
    t.receive(kRecord);
    t.teaching.prepareSample();
    t.teaching.Form_Load();
    QCOMPARE(t.teaching.cut(Row::RoomNumber), QStringLiteral("0456"));
    // The default decoder result processes this record, which empties the engine's Lern_Satz.
    t.receive(QStringLiteral("12  0457 Station4 Bett"));
    t.teaching.setPosition(Row::RoomNumber, 6);
    // The slider now cuts from the emptied sample.
    QCOMPARE(t.teaching.cut(Row::RoomNumber), QString());
    // The line shown is the one taken at opening.
    QCOMPARE(t.teaching.sampleLine(), kRecord);
}

// A stored start the sliders cannot show stays in the profile through the opening; moving a
// slider of its row, or OK, writes the slider values.
void TestProfileTeaching::storedValuesOutsideTheSlidersStayUntilMoved()
{
    Teaching &t = *m_t;
    // 200 is beyond the position range that setPosition accepts.
    t.profile.values().Nst_ = 200;
    // The file named here does not exist, so Form_Load loads nothing and the values already in
    // memory stay.
    t.settings.aktives_Profil = QStringLiteral("missing.prf");
    t.teaching.Form_Load();
    QCOMPARE(t.profile.values().Nst_, 200);
    QCOMPARE(t.profile.values().Nst_E, 4);
    // Moving the length also writes the slider's position, so Nst_ drops from 200 to what the
    // slider shows.
    t.teaching.setLength(Row::RoomNumber, 3);
    QCOMPARE(t.profile.values().Nst_, t.teaching.position(Row::RoomNumber));
    QCOMPARE(t.profile.values().Nst_E, 3);
}

void TestProfileTeaching::okSavesAndMakesTheProfileActive()
{
    Teaching &t = *m_t;
    // The target lies outside the application directory, yet aktives_Profil ends up holding only
    // the file name.
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("neu.prf"));
    // Answer for the one save prompt that ok_Click raises.
    t.prompts.fileAnswers.enqueue(target);
    t.receive(kRecord);
    t.teaching.prepareSample();
    t.teaching.Form_Load();
    t.teaching.setPosition(Row::RoomNumber, 3);
    QSignalSpy closing(&t.teaching, &ProfileTeaching::closeRequested);
    // ok_Click requests a close, ends teaching and asks for a save path preset to the active
    // profile. It then writes the profile there, makes the file active and writes the new name
    // into Telvarin.ini.
    t.teaching.ok_Click();

    QCOMPARE(closing.size(), 1);
    QVERIFY(!t.profile.Lernen_aktiv());
    QCOMPARE(t.prompts.fileRequests.size(), 1);
    const OperatorPrompts::FileRequest &request = t.prompts.fileRequests.first();
    QCOMPARE(request.mode, OperatorPrompts::FileMode::Save);
    QCOMPARE(request.presetPath, m_appPath + QStringLiteral("/anlage.prf"));
    QCOMPARE(
        request.filter, QStringLiteral("Geb.SatzProfile (*.prf)|*.prf|Alle Dateien (*.*)|*.*"));
    QCOMPARE(t.settings.aktives_Profil, QStringLiteral("neu.prf"));
    const QStringList ini = linesOf(m_appPath + QStringLiteral("/Telvarin.ini"));
    QVERIFY(!ini.isEmpty());
    QVERIFY2(ini.first().contains(QStringLiteral("\"neu.prf\"")), qPrintable(ini.first()));
    // The first field is the room number position: 3 as set by the slider, against 5 in the stored
    // file.
    QCOMPARE(linesOf(target).value(0), QStringLiteral("3,,,,,0,,,,0,,,,,0,1,10,"));
    // The old file is left as it was.
    QCOMPARE(linesOf(m_appPath + QStringLiteral("/anlage.prf")).value(0),
        QStringLiteral("5,,,,,0,,,,0,,,,,0,1,10,"));
}

void TestProfileTeaching::cancelledSaveWritesNothingAndKeepsChanges()
{
    Teaching &t = *m_t;
    t.teaching.Form_Load();
    t.teaching.setPosition(Row::InfoText, 12);
    QSignalSpy closing(&t.teaching, &ProfileTeaching::closeRequested);
    // No answer is queued, so the save prompt is cancelled, but the dialog still closes and
    // teaching ends.
    t.teaching.ok_Click();
    QCOMPARE(closing.size(), 1);
    QVERIFY(!t.profile.Lernen_aktiv());
    QCOMPARE(t.settings.aktives_Profil, QStringLiteral("anlage.prf"));
    QVERIFY(!QFile::exists(m_appPath + QStringLiteral("/Telvarin.ini")));
    // The slider change stays in memory; only reloading the stored file brings back 10.
    QCOMPARE(t.profile.values().Kostenstelle_, 12);
    t.profile.load_click();
    QCOMPARE(t.profile.values().Kostenstelle_, 10);
}

TELVARIN_TEST_MAIN(TestProfileTeaching)
#include "tst_profileteaching.moc"
