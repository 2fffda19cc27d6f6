/*
 * Checks how ActiveProfile reads the profile file named by the settings from its directory into a
 * RecordProfile, and how Profil_schreiben writes one out. Each test gets a fresh temporary
 * directory, reset settings and a new ActiveProfile on that directory, so load_click reads
 * whatever aktives_Profil holds when it is called. The cases cover a byte-exact round trip, the
 * record length default, keeping old values when a file is missing or damaged, the refresh hook,
 * raw texts and the directory used for reading.
 */
#include "config/Settings.h"
#include "intake/ActiveProfile.h"
#include "support/TestMain.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// The first number line holds start values and the second holds lengths. The third holds the
// quoted texts and the record length 15. Empty items read back as nullopt.
const QByteArray kExample = "5,,,,,0,,,,0,,,,,0,1,10,\r\n"
                            "4,,,,,0,,,,0,,,,,0,2,8,\r\n"
                            "\"\",\"12\",,\"\",15\r\n";

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // QVERIFY here returns only from this helper, not from the calling test, but the failure is
    // still recorded.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TestRecordProfile : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void loadsAndWritesBackTheSameBytes();
    void recordLengthDefaults_data();
    void recordLengthDefaults();
    void missingSecondProfileKeepsTheFirst();
    void damagedFileKeepsValuesFromTheFirstBadItem();
    void refreshHookFollowsBothNumberLines();
    void textsAreWrittenRaw();
    void savedElsewhereIsLookedForInProgramDirectory();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Reset by assignment in init, so later changes to aktives_Profil reach the ActiveProfile that
    // was built with it.
    Settings m_settings;
    std::unique_ptr<ActiveProfile> m_profile;
    QString path(const QString &name) const { return m_dir->filePath(name); }
};

void TestRecordProfile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = Settings();
    m_profile = std::make_unique<ActiveProfile>(m_dir->path(), m_settings);
}

void TestRecordProfile::loadsAndWritesBackTheSameBytes()
{
    writeFile(path("anlage.prf"), kExample);
    m_settings.aktives_Profil = QStringLiteral("anlage.prf");
    m_profile->load_click();

    const RecordProfile &p = m_profile->values();
    QCOMPARE(p.Nst_, OptionalNumber(5));
    QCOMPARE(p.Nst_E, OptionalNumber(4));
    QCOMPARE(p.Einheiten_, std::nullopt);
    QCOMPARE(p.Erkennung_Pos, OptionalNumber(1));
    QCOMPARE(p.Erkennung_Len, qint16(2));
    QCOMPARE(p.Kostenstelle_, OptionalNumber(10));
    QCOMPARE(p.Kostenstelle_E, OptionalNumber(8));
    QCOMPARE(p.Erkenn_ankom_, std::nullopt);
    QCOMPARE(p.Erkennungszeichen, QStringLiteral("12"));
    QCOMPARE(p.Profil_Option, std::nullopt);
    QCOMPARE(p.Datensatz_Laenge, qint16(15));

    // Equal bytes mean the writer reproduces the empty items, the quotes and the CRLF endings of
    // kExample.
    QVERIFY(m_profile->Profil_schreiben(path("copy.prf")));
    QFile copy(path("copy.prf"));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), kExample);
}

void TestRecordProfile::recordLengthDefaults_data()
{
    QTest::addColumn<QString>("profileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint16>("length");
    // Only an empty profile name leaves the length at 0. A named profile that is missing, or whose
    // length is 0 or empty, ends with 15.
    QTest::newRow("no profile named") << "" << QByteArray() << qint16(0);
    QTest::newRow("record length 0")
        << "a.prf" << QByteArray(",,\r\n,,\r\n\"\",\"12\",,\"\",0\r\n") << qint16(15);
    QTest::newRow("file missing") << "missing.prf" << QByteArray() << qint16(15);
    QTest::newRow("record length set") << "a.prf" << kExample << qint16(15);
    // Dropping the 15 leaves the last item empty.
    QTest::newRow("16-bit empty item")
        << "a.prf" << QByteArray(kExample).replace(",15\r\n", ",\r\n") << qint16(15);
}

void TestRecordProfile::recordLengthDefaults()
{
    QFETCH(QString, profileName);
    QFETCH(QByteArray, content);
    QFETCH(qint16, length);
    // Rows with no content write no file, so the named profile is not there.
    if (!content.isEmpty())
        writeFile(path(profileName), content);
    m_settings.aktives_Profil = profileName;
    m_profile->load_click();
    QCOMPARE(m_profile->values().Datensatz_Laenge, length);
}

void TestRecordProfile::missingSecondProfileKeepsTheFirst()
{
    writeFile(path("a.prf"), kExample);
    m_settings.aktives_Profil = QStringLiteral("a.prf");
    m_profile->load_click();
    const RecordProfile first = m_profile->values();

    m_settings.aktives_Profil = QStringLiteral("b.prf");
    m_profile->load_click();
    // b.prf does not exist, so the values loaded from a.prf stay unchanged.
    QCOMPARE(m_profile->values(), first);
}

void TestRecordProfile::damagedFileKeepsValuesFromTheFirstBadItem()
{
    writeFile(path("a.prf"), kExample);
    m_settings.aktives_Profil = QStringLiteral("a.prf");
    m_profile->load_click();

    // The sixth start value overflows 16 bits: the five before it are taken, the rest stay.
    writeFile(path("a.prf"), "7,8,,,,99999,3,3,3\r\n");
    m_profile->load_click();
    const RecordProfile &p = m_profile->values();
    QCOMPARE(p.Nst_, OptionalNumber(7));
    QCOMPARE(p.Einheiten_, OptionalNumber(8));
    QCOMPARE(p.Zeit_Std_, qint16(0));
    QCOMPARE(p.Zeit_Min_, std::nullopt);
    // Erkennung_Pos comes after the bad item and Nst_E sits on the second line, which is never
    // reached. Both keep the values from the first load.
    QCOMPARE(p.Erkennung_Pos, OptionalNumber(1));
    QCOMPARE(p.Nst_E, OptionalNumber(4));
    QCOMPARE(p.Erkennungszeichen, QStringLiteral("12"));
}

void TestRecordProfile::refreshHookFollowsBothNumberLines()
{
    writeFile(path("a.prf"), kExample);
    m_settings.aktives_Profil = QStringLiteral("a.prf");
    QList<OptionalNumber> roomLengthsSeen;
    // The hook runs after each number line is read. The first call still sees the fresh profile's
    // nullopt, and the second call sees 4.
    m_profile->setRefreshHook([&] { roomLengthsSeen << m_profile->values().Nst_E; });
    QVERIFY(m_profile->Lernen_aktiv());
    m_profile->load_click();
    QCOMPARE(roomLengthsSeen, (QList<OptionalNumber> {std::nullopt, 4}));

    m_profile->setRefreshHook({});
    // Lernen_aktiv follows whether a hook is set. After clearing it, load_click adds no more
    // entries.
    QVERIFY(!m_profile->Lernen_aktiv());
    m_profile->load_click();
    QCOMPARE(roomLengthsSeen.size(), 2);
}

void TestRecordProfile::textsAreWrittenRaw()
{
    RecordProfile &p = m_profile->values();
    // A comma inside a text survives the round trip, unlike the double quote below.
    p.Erkennungszeichen = QStringLiteral("a,b");
    p.Ankommend_Z = QStringLiteral("x\"y");
    QVERIFY(m_profile->Profil_schreiben(path("t.prf")));

    RecordProfile loaded;
    // Reads the file directly, without going through the settings or ActiveProfile.
    ProfileFile::load(path("t.prf"), loaded);
    QCOMPARE(loaded.Erkennungszeichen, QStringLiteral("a,b"));
    // A double quote ends the text: it cannot be read back in one piece.
    QCOMPARE(loaded.Ankommend_Z, QStringLiteral("x"));
}

void TestRecordProfile::savedElsewhereIsLookedForInProgramDirectory()
{
    QTemporaryDir elsewhere;
    m_profile->values().Nst_ = 9;
    QVERIFY(m_profile->Profil_schreiben(elsewhere.filePath("n.prf")));
    QVERIFY(QFile::exists(elsewhere.filePath("n.prf")));

    m_profile->values().Nst_ = 1;
    m_settings.aktives_Profil = QStringLiteral("n.prf");
    // load_click looks only in the ActiveProfile's own directory, so the copy written elsewhere is
    // not found and Nst_ keeps 1.
    m_profile->load_click();
    QCOMPARE(m_profile->values().Nst_, OptionalNumber(1));
    // Writing into a directory that does not exist makes Profil_schreiben return false.
    QVERIFY(!m_profile->Profil_schreiben(m_dir->filePath("no/such/dir/n.prf")));
}

TELVARIN_TEST_MAIN(TestRecordProfile)
#include "tst_recordprofile.moc"
