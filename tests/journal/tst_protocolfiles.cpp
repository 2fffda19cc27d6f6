/*
 * Checks the journal files ProtocolFiles writes: the monthly protocol file under the Protokolle
 * folder, and the ESPA record file and rejected-record logs in the root folder. Each test gets a
 * fresh temporary folder and a fake clock set to 11.12.2026 21:08:13. Files are read back byte for
 * byte, CR LF line ends included.
 */
#include "fakes/FakeClock.h"
#include "journal/ProtocolFiles.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Returns "<missing>" when the file cannot be opened, so a failed comparison tells an absent file
// apart from an empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestProtocolFiles : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void lineLayouts_data();
    void lineLayouts();
    void recordFileLine();
    void monthChangeStartsNewFile();
    void rejectedRecordLog();
    void missingFolderIsReported();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    FakeClock m_clock;
    std::unique_ptr<ProtocolFiles> m_files;
};

void TestProtocolFiles::init()
{
    // Runs before every test; Protokolle must exist, since missingFolderIsReported shows protocol
    // appends fail without it.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Protokolle")));
    m_clock.current = QDateTime(QDate(2026, 12, 11), QTime(21, 8, 13));
    m_files = std::make_unique<ProtocolFiles>(m_dir->path(), m_clock);
}

void TestProtocolFiles::lineLayouts_data()
{
    // Each row lists the items of one protocol line and the exact bytes expected: date and time,
    // then each item in its zone, with integers followed by a blank. The file name 122026.csv
    // comes from month 12 and year 2026 of the fake clock.
    QTest::addColumn<QList<ProtocolFiles::Item>>("items");
    QTest::addColumn<QByteArray>("line");
    using I = ProtocolFiles::Item;
    QTest::newRow("start") << QList<I> {QStringLiteral(" Telvarin gestartet")}
                           << QByteArray("11.12.2026    21:08:13       Telvarin gestartet\r\n");
    QTest::newRow("new call, empty cost centre keeps its zone")
        << QList<I> {QStringLiteral("12"), QString(), QStringLiteral("Neuer Ruf")}
        << QByteArray("11.12.2026    21:08:13      12                          Neuer Ruf\r\n");
    QTest::newRow("long item pushes the next zone")
        << QList<I> {QStringLiteral("Ruf wurde angenommen (Speicher 1)"), 1}
        << QByteArray(
               "11.12.2026    21:08:13      Ruf wurde angenommen (Speicher 1)          1 \r\n");
    QTest::newRow("negative integer")
        << QList<I> {-2} << QByteArray("11.12.2026    21:08:13      -2 \r\n");
    // The 0xe4 character is expected as that single byte, not as a UTF-8 pair.
    QTest::newRow("Latin-1 text") << QList<I> {QString::fromLatin1("M\xe4rz")}
                                  << QByteArray("11.12.2026    21:08:13      M\xe4rz\r\n");
}

void TestProtocolFiles::lineLayouts()
{
    QFETCH(QList<ProtocolFiles::Item>, items);
    QFETCH(QByteArray, line);
    QVERIFY(m_files->protokol_append(items));
    QCOMPARE(readFile(m_dir->filePath("Protokolle/122026.csv")), line);
}

void TestProtocolFiles::recordFileLine()
{
    // The first field is padded so the record text starts in the same column for 123 and for 7.
    // The file sits in the root folder and is named after month and year.
    QVERIFY(m_files->espa_append(QStringLiteral("123"), QStringLiteral("12  0123 Bad")));
    QVERIFY(m_files->espa_append(QStringLiteral("7"), QStringLiteral("12")));
    QCOMPARE(readFile(m_dir->filePath("ESPA_122026.csv")),
        QByteArray("11.12.2026    21:08:13      123           12  0123 Bad\r\n"
                   "11.12.2026    21:08:13      7             12\r\n"));
}

void TestProtocolFiles::monthChangeStartsNewFile()
{
    // The same object picks the file on each append from the clock: one second before midnight on
    // 30 November goes to 112026.csv, and one second after goes to 122026.csv.
    m_clock.current = QDateTime(QDate(2026, 11, 30), QTime(23, 59, 59));
    QVERIFY(m_files->protokol_append({QStringLiteral("a")}));
    m_clock.current = QDateTime(QDate(2026, 12, 1), QTime(0, 0, 1));
    QVERIFY(m_files->protokol_append({QStringLiteral("b")}));
    QVERIFY(readFile(m_dir->filePath("Protokolle/112026.csv")).endsWith("a\r\n"));
    QVERIFY(readFile(m_dir->filePath("Protokolle/122026.csv")).endsWith("b\r\n"));
}

void TestProtocolFiles::rejectedRecordLog()
{
    // A leading line feed becomes a blank, while one inside the text is kept. The second argument
    // prefixes the log name, and an empty one leaves just _nicht.log.
    QVERIFY(m_files->nicht_append(QStringLiteral("\nabcdef"), QStringLiteral("11")));
    QVERIFY(m_files->nicht_append(QStringLiteral("x\ny"), QStringLiteral("11")));
    QVERIFY(m_files->nicht_append(QStringLiteral("first"), QString()));
    QCOMPARE(readFile(m_dir->filePath("11_nicht.log")), QByteArray(" abcdef\r\nx\ny\r\n"));
    QCOMPARE(readFile(m_dir->filePath("_nicht.log")), QByteArray("first\r\n"));
}

void TestProtocolFiles::missingFolderIsReported()
{
    // Without the folder only the protocol append fails, and the ESPA file in the root still gets
    // its line. Recreating the folder lets the same object write there again.
    QVERIFY(QDir(m_dir->filePath("Protokolle")).removeRecursively());
    QVERIFY(!m_files->protokol_append({QStringLiteral("lost")}));
    QVERIFY(m_files->espa_append(QStringLiteral("1"), QStringLiteral("r")));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Protokolle")));
    QVERIFY(m_files->protokol_append({QStringLiteral("back")}));
}

TELVARIN_TEST_MAIN(TestProtocolFiles)
#include "tst_protocolfiles.moc"
