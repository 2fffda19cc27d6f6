/*
 * Tests the waiting helpers. TimeStamp counts days with seconds as fractions of a day, Pause keeps
 * events running for a time unless the program has ended, and FileExist matches plain names and
 * wildcard patterns but not folders or empty names.
 */
#include "supervision/ProgramEnd.h"
#include "supervision/Waiting.h"
#include "support/TestMain.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

class TestWaiting : public QObject
{
    Q_OBJECT
private slots:
    void timeStampCountsDaysAndSeconds();
    void pauseLetsEventsRun();
    void pauseStopsWhenTheProgramEnds();
    void fileExistMatchesNamesAndPatterns_data();
    void fileExistMatchesNamesAndPatterns();
};

void TestWaiting::timeStampCountsDaysAndSeconds()
{
    const double now = TimeStamp(0);
    // The whole part of TimeStamp(0) is today's Julian day; 86400 seconds later must add exactly
    // one day, within a thousandth.
    QCOMPARE(static_cast<qint64>(now), QDate::currentDate().toJulianDay());
    QVERIFY(qAbs(TimeStamp(86400) - now - 1.0) < 1e-3);
}

void TestWaiting::pauseLetsEventsRun()
{
    bool ran = false;
    // A zero-delay timer can fire only if Pause processes events while it waits.
    QTimer::singleShot(0, this, [&] { ran = true; });
    QElapsedTimer elapsed;
    elapsed.start();
    const ProgramEnd end;
    QVERIFY(Pause(0.05, 0, end));
    QVERIFY(ran);
    QVERIFY(elapsed.elapsed() >= 40);
}

void TestWaiting::pauseStopsWhenTheProgramEnds()
{
    ProgramEnd end;
    // The end is signalled from the event loop, so Pause returns false only because it kept
    // processing events, long before 60 s.
    QTimer::singleShot(0, &end, &ProgramEnd::end);
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(!Pause(60, 0, end));
    QVERIFY(elapsed.elapsed() < 30000);
    // Asked to wait once the program is ending, it does not wait at all.
    QVERIFY(!Pause(60, 0, end));
}

void TestWaiting::fileExistMatchesNamesAndPatterns_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::newRow("plain name") << "L2_ok.dat" << true;
    QTest::newRow("pattern") << "*.dat" << true;
    QTest::newRow("missing") << "disconnect.dat" << false;
    QTest::newRow("missing pattern") << "*.prf" << false;
    QTest::newRow("folder is no file") << "sub" << false;
    QTest::newRow("no name") << "" << false;
}

void TestWaiting::fileExistMatchesNamesAndPatterns()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    QTemporaryDir dir;
    QFile file(dir.filePath("L2_ok.dat"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // A folder named sub exists beside the matching file, so the "sub" row checks that a folder is
    // not taken for a file.
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    QCOMPARE(FileExist(dir.path() + u'/' + name), exists);
}

TELVARIN_TEST_MAIN(TestWaiting)
#include "tst_waiting.moc"
