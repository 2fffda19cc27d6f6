#include "common/Files.h"
#include "support/FileSizeLimit.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

class TestFiles : public QObject
{
    Q_OBJECT
private slots:
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
};

// A call memory is replaced on every change: a disk that fills up must leave the last good
// content, and the caller must hear of the failure, whether Qt buffers the content or writes
// it straight through.
void TestFiles::fullDiskKeepsTheOldFile_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::newRow("buffered, smaller than Qt's buffer") << qsizetype(200);
    QTest::newRow("larger than Qt's buffer") << qsizetype(64 * 1024);
}

void TestFiles::fullDiskKeepsTheOldFile()
{
    QFETCH(qsizetype, size);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("last_Calls.txt"));
    const QByteArray old("\"12\",0,1\r\n");
    QVERIFY(replaceFile(path, old));

    QString error;
    bool replaced = true;
    {
        const FileSizeLimit limit(100);
        QVERIFY(limit.set());
        replaced = replaceFile(path, QByteArray(size, 'x'), FileAccess::Default, &error);
    }
    QVERIFY(!replaced);
    QVERIFY(!error.isEmpty());
    QCOMPARE(readWholeFile(path).value_or(QByteArray()), old);
    QCOMPARE(
        QDir(dir.path()).entryList(QDir::Files), QStringList {QStringLiteral("last_Calls.txt")});
}

TELVARIN_TEST_MAIN(TestFiles)
#include "tst_files.moc"
