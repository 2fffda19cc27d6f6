/*
 * Runs each table row through QtProgramRunner, with a fresh temporary directory as the working
 * directory and the row's time limit, then compares how the run ended, its exit code, its standard
 * output and its standard error. Scripts go to /bin/sh by -c, and expected output is compared only
 * after {dir} has been replaced with the temporary directory's path.
 */
#include "adapters/QtProgramRunner.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

// A program run to its end: what it said and how it ended, in its working directory; one that
// does not start, and one that runs past its limit and is killed.
class TestQtProgramRunner : public QObject
{
    Q_OBJECT
private slots:
    void runEndsAsItDid_data();
    void runEndsAsItDid();
};

void TestQtProgramRunner::runEndsAsItDid_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("script"); // for sh -c, {dir} the working directory
    QTest::addColumn<int>("limitMs");
    // The end kind is held as an int, cast from ProgramRunner::Result::End, so rows and result
    // compare as plain numbers.
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("errors");

    using End = ProgramRunner::Result::End;
    const QString sh = QStringLiteral("/bin/sh");
    QTest::newRow("exits") << sh << QStringLiteral("echo out; echo said >&2; exit 3") << 10000
                           << int(End::Exited) << 3 << QStringLiteral("out\n")
                           << QStringLiteral("said\n");
    QTest::newRow("in its working directory")
        << sh << QStringLiteral("pwd") << 10000 << int(End::Exited) << 0
        << QStringLiteral("{dir}\n") << QString();
    // cat ends only when its input reaches end of file, so this row passes within its limit only
    // if the program's standard input is not left open.
    QTest::newRow("reads nothing")
        << sh << QStringLiteral("cat; echo done") << 10000 << int(End::Exited) << 0
        << QStringLiteral("done\n") << QString();
    // A program killed by a signal still counts as Exited here, with exit code -1.
    QTest::newRow("ended by a signal") << sh << QStringLiteral("kill -9 $$") << 10000
                                       << int(End::Exited) << -1 << QString() << QString();
    // When the program cannot start, the reason arrives in the errors text.
    QTest::newRow("does not start")
        << QStringLiteral("/nonexistent/l2") << QString() << 10000 << int(End::NotStarted) << -1
        << QString() << QStringLiteral("execvp: No such file or directory");
    QTest::newRow("past its limit") << sh << QStringLiteral("sleep 30") << 300 << int(End::TooLong)
                                    << -1 << QString() << QString();
}

void TestQtProgramRunner::runEndsAsItDid()
{
    QFETCH(QString, program);
    QFETCH(QString, script);
    QFETCH(int, limitMs);
    QFETCH(int, end);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, errors);

    QTemporaryDir dir;
    QtProgramRunner runner;
    // An empty script gives no arguments at all, so the program that cannot start is run bare.
    const QStringList arguments =
        script.isEmpty() ? QStringList() : QStringList {QStringLiteral("-c"), script};
    const ProgramRunner::Result result =
        runner.run(program, arguments, dir.path(), std::chrono::milliseconds(limitMs));
    QCOMPARE(int(result.end), end);
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.output, QString(output).replace(QStringLiteral("{dir}"), dir.path()));
    QCOMPARE(result.errors, errors);
}

TELVARIN_TEST_MAIN(TestQtProgramRunner)

#include "tst_qtprogramrunner.moc"
