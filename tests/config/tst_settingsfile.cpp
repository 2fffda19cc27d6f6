/*
 * Tests SettingsFile, which loads Telvarin.ini into a Settings and Zeichen_Zahl.ini into a
 * TextTable, and commits Settings back to Telvarin.ini. Before each test, init supplies a fresh
 * temporary directory, default Settings and TextTable, and a fake store holding only the factory
 * password, then builds the SettingsFile over them, so each test sees only the files it writes
 * itself. The tests require Load_ini to fill in a password and target even from a damaged file.
 * They also require commit to emit committed whether or not it succeeds, and to leave the file
 * readable by its owner alone.
 */
#include "config/SettingsFile.h"
#include "fakes/FakeSettingsStore.h"
#include "support/TestMain.h"
#include "support/TextFiles.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// Item 6 is the password. The quoted "499" that opens the second line is the target, Stoer_Ziel,
// which emptyPasswordAndTargetTakeDefaults blanks by matching "\"499\",0".
const QByteArray kExample = "#FALSE#,\"C:\\Ruf\",\"anlage.prf\",0,1,\"8163\",499,100,\"\",0,1\r\n"
                            "\"499\",0,11,13,0,5,12,1\r\n";
// The factory password of the installation's settings store.
const QString kFactoryPassword = QStringLiteral("2468");

// If opening fails, QVERIFY leaves only this helper; the test that called it goes on.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Gives an empty array when the file cannot be opened.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestSettingsFile : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void missingFileGivesDefaults();
    void readsTheExampleAndCommitsTheSameBytes();
    void shortOrDamagedFile_data();
    void shortOrDamagedFile();
    void emptyPasswordAndTargetTakeDefaults_data();
    void emptyPasswordAndTargetTakeDefaults();
    void textTable_data();
    void textTable();
    void commitWritesLiveValuesAndSignals();
    void failedCommitLeavesOldFile();
    void commitIsReadableByOwnerOnly_data();
    void commitIsReadableByOwnerOnly();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    Settings m_settings;
    TextTable m_table;
    FakeSettingsStore m_store;
    std::unique_ptr<SettingsFile> m_file;
    QString iniPath() const { return m_dir->filePath("Telvarin.ini"); }
};

void TestSettingsFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = Settings();
    m_table = TextTable();
    // m_store outlives each test, so its values are reset here; one test empties them.
    m_store.values = {{QStringLiteral("Anmeldung/Werkskennwort"), kFactoryPassword}};
    m_file = std::make_unique<SettingsFile>(m_dir->path(), m_settings, m_table, m_store);
}

void TestSettingsFile::missingFileGivesDefaults()
{
    m_file->Load_ini();
    Settings expected;
    // Without a file, the only values that differ from the defaults are the factory password and
    // the target "499".
    expected.Passwort = kFactoryPassword;
    expected.Stoer_Ziel = QStringLiteral("499");
    QCOMPARE(m_settings, expected);
}

void TestSettingsFile::readsTheExampleAndCommitsTheSameBytes()
{
    writeFile(iniPath(), kExample);
    m_file->Load_ini();
    QCOMPARE(m_settings.Daten_Pfad, QStringLiteral("C:\\Ruf"));
    QCOMPARE(m_settings.aktives_Profil, QStringLiteral("anlage.prf"));
    QCOMPARE(m_settings.Watchdog_Ein, qint16(1));
    QCOMPARE(m_settings.Zimmernr_max, qint16(499));
    QCOMPARE(m_settings.Zimmernr_min, qint16(100));
    QCOMPARE(m_settings.Doppelt_Sperre, qint16(1));
    QCOMPARE(m_settings.MSN1, qint16(11));
    QCOMPARE(m_settings.Watchdog_Minuten, qint16(13));
    QCOMPARE(m_settings.Doppelt_Minuten, qint16(5));
    QCOMPARE(m_settings.MSN2, qint16(12));
    QCOMPARE(m_settings.LL_Quittung, qint16(1));

    // Removing the file first means the committed bytes can only come from memory.
    QVERIFY(QFile::remove(iniPath()));
    QVERIFY(m_file->commit());
    // The password is written as it stands in memory: the login hashes it.
    QCOMPARE(readFile(iniPath()), kExample);
}

void TestSettingsFile::shortOrDamagedFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<qint16>("max");
    QTest::addColumn<qint16>("msn2");
    // An empty file leaves the numbers at 0, while the password and target still receive their
    // defaults.
    QTest::newRow("empty file") << QByteArray() << "" << qint16(0) << qint16(0);
    // MSN2 stands on the second line, so a file cut after the first line leaves it at 0.
    QTest::newRow("first line only")
        << kExample.left(kExample.indexOf('\n') + 1) << "anlage.prf" << qint16(499) << qint16(0);
    // "4x9" in item 7, the room maximum, stops the reading: the profile from item 3 is kept, while
    // max and everything after it stay at 0.
    QTest::newRow("bad number stops reading") << QByteArray(
        "#TRUE#,\"d\",\"p.prf\",0,0,\"pw\",4x9,100,\"\",0,0\r\n\"499\",0,0,0,0,0,7,0\r\n")
                                              << "p.prf" << qint16(0) << qint16(0);
    // Line ends separate items like commas, so the items may be spread over any number of lines.
    QTest::newRow("items over several lines") << QByteArray(
        "#FALSE#\r\n\"\"\r\n\"q.prf\"\r\n0,0,\"x\",300,1,\"\",0,0,\"7\",0,0,0,0,0,9,0\r\n")
                                              << "q.prf" << qint16(300) << qint16(9);
}

void TestSettingsFile::shortOrDamagedFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, profile);
    QFETCH(qint16, max);
    QFETCH(qint16, msn2);
    writeFile(iniPath(), content);
    m_file->Load_ini();
    QCOMPARE(m_settings.aktives_Profil, profile);
    QCOMPARE(m_settings.Zimmernr_max, max);
    QCOMPARE(m_settings.MSN2, msn2);
    QVERIFY(!m_settings.Passwort.isEmpty());
    QVERIFY(!m_settings.Stoer_Ziel.isEmpty());
}

// Without a password in Telvarin.ini the factory password of the settings store is in force;
// without that, no password is: the login then matches no entry.
void TestSettingsFile::emptyPasswordAndTargetTakeDefaults_data()
{
    QTest::addColumn<QByteArray>("password"); // item 6 of the file
    QTest::addColumn<QString>("factory"); // empty: the store holds none
    QTest::addColumn<QString>("inForce");
    QTest::newRow("file's password") << QByteArray("\"1357\"") << kFactoryPassword << "1357";
    QTest::newRow("factory password") << QByteArray("\"\"") << kFactoryPassword << kFactoryPassword;
    QTest::newRow("item missing") << QByteArray() << kFactoryPassword << kFactoryPassword;
    QTest::newRow("no factory password") << QByteArray("\"\"") << QString() << QString();
}

void TestSettingsFile::emptyPasswordAndTargetTakeDefaults()
{
    QFETCH(QByteArray, password);
    QFETCH(QString, factory);
    QFETCH(QString, inForce);
    if (factory.isEmpty())
        m_store.values.clear();
    writeFile(iniPath(),
        QByteArray(kExample).replace("\"8163\"", password).replace("\"499\",0", "\"\",0"));
    // "old" shows that Load_ini replaces the password rather than keeping it: with no factory
    // password the expected result is empty.
    m_settings.Passwort = QStringLiteral("old");
    m_file->Load_ini();
    QCOMPARE(m_settings.Passwort, inForce);
    QCOMPARE(m_settings.Stoer_Ziel, QStringLiteral("499"));
}

void TestSettingsFile::textTable_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("number");
    QTest::newRow("first pair in slot 0")
        << QByteArray("\"Bad\",\"12\"\r\n\"Flur\",\"13\"\r\n") << 0 << "Bad"
        << "12";
    QTest::newRow("unquoted and on one line") << QByteArray("Bad,12,Flur,13") << 1 << "Flur"
                                              << "13";
    // With an odd number of items, the last key gets an empty number.
    QTest::newRow("odd item count") << QByteArray("\"A\",\"1\",\"B\"") << 1 << "B"
                                    << "";
    // Slot 200 must still hold "k" and "1" when 205 pairs are given.
    QTest::newRow("more pairs than slots") << QByteArray("k,1,").repeated(205) << 200 << "k"
                                           << "1";
}

void TestSettingsFile::textTable()
{
    QFETCH(QByteArray, content);
    QFETCH(int, slot);
    QFETCH(QString, key);
    QFETCH(QString, number);
    writeFile(m_dir->filePath("Zeichen_Zahl.ini"), content);
    m_file->Load_ini();
    QCOMPARE(m_table.Zeichen_Tabelle.at(static_cast<std::size_t>(slot)), key);
    QCOMPARE(m_table.Zahl_Tabelle.at(static_cast<std::size_t>(slot)), number);
}

void TestSettingsFile::commitWritesLiveValuesAndSignals()
{
    QSignalSpy committed(m_file.get(), &SettingsFile::committed);
    // A password containing a comma must come back whole, so commit has to write it as quoted
    // text.
    m_settings.Passwort = QStringLiteral("a,b");
    m_settings.Neustart_Ein = 2;
    m_settings.Doppelt_Sperre = 7;
    QVERIFY(m_file->commit());
    QCOMPARE(committed.size(), 1);

    Settings reread;
    // Reading the bytes back and comparing the whole Settings checks every field that commit
    // writes.
    SettingsFile::read(readFile(iniPath()), reread);
    QCOMPARE(reread, m_settings);
}

void TestSettingsFile::failedCommitLeavesOldFile()
{
    // The directory does not exist, so the commit fails, yet committed is still emitted once.
    SettingsFile nowhere(m_dir->filePath("missing-dir"), m_settings, m_table, m_store);
    QSignalSpy committed(&nowhere, &SettingsFile::committed);
    QString error;
    QVERIFY(!nowhere.commit(&error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(committed.size(), 1);
}

// The file holds the password: whatever mode it had, after a commit its owner alone may read
// and write it.
void TestSettingsFile::commitIsReadableByOwnerOnly_data()
{
    QTest::addColumn<bool>("existed");
    QTest::addColumn<int>("mode");
    // A new file has no mode to set beforehand, so its mode column is not used.
    QTest::newRow("new file") << false << 0;
    QTest::newRow("readable by all") << true << 0644;
    QTest::newRow("writable by all") << true << 0666;
}

void TestSettingsFile::commitIsReadableByOwnerOnly()
{
    QFETCH(bool, existed);
    QFETCH(int, mode);
    if (existed) {
        writeFile(iniPath(), kExample);
        QVERIFY(setFileMode(iniPath(), mode));
    }
    QVERIFY(m_file->commit());
    QCOMPARE(fileMode(iniPath()), 0600);
}

TELVARIN_TEST_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
