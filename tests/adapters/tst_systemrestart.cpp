#include "adapters/CommandRestart.h"
#include "adapters/LogindRestart.h"
#include "support/TestMain.h"
#include "support/TextFiles.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

// The restart adapters, never against the real system: logind's side is played by an object
// on a private message bus of the test's own, and the restart command is a script that writes
// down its arguments.

namespace {

constexpr int kWaitMs = 20000;

// org.freedesktop.login1.Manager with its Reboot, as far as the adapter uses it.
class FakeLogind : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    using QObject::QObject;

public slots:
    void Reboot(bool interactive) { emit rebootAsked(message().path(), interactive); }

signals:
    void rebootAsked(const QString &path, bool interactive);
};

} // namespace

class TestSystemRestart : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void logindIsAskedWithoutInteraction_data();
    void logindIsAskedWithoutInteraction();
    void commandStartsWithoutShell();

private:
    // Starts a private bus at the address; returns why that failed.
    QString startBus(const QString &address);

    QTemporaryDir m_dir;
    QProcess m_bus;
};

void TestSystemRestart::cleanup()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
    if (m_bus.state() != QProcess::NotRunning) {
        m_bus.kill();
        m_bus.waitForFinished(kWaitMs);
    }
}

QString TestSystemRestart::startBus(const QString &address)
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        return QStringLiteral("no dbus-daemon (Debian package dbus-daemon)");
    m_bus.start(daemon,
        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
            QStringLiteral("--address=") + address, QStringLiteral("--print-address=1")});
    if (!m_bus.waitForStarted(kWaitMs))
        return QStringLiteral("dbus-daemon did not start");
    while (!m_bus.canReadLine()) {
        if (!m_bus.waitForReadyRead(kWaitMs))
            return QStringLiteral("dbus-daemon did not start listening");
    }
    return {};
}

// Logind's Reboot at its path, not interactive; the bus is connected when the restart is
// asked for, so a bus that was not there at an earlier request is used at the next.
void TestSystemRestart::logindIsAskedWithoutInteraction_data()
{
    QTest::addColumn<bool>("busLate");
    QTest::newRow("bus there") << false;
    QTest::newRow("bus missing at the first request") << true;
}

void TestSystemRestart::logindIsAskedWithoutInteraction()
{
    QFETCH(bool, busLate);
    // A socket of its own for each row: one left behind by the killed daemon stays.
    const QString address =
        QStringLiteral("unix:path=")
        + m_dir.filePath(busLate ? QStringLiteral("late") : QStringLiteral("bus"));
    LogindRestart restart(address);
    if (busLate)
        restart.requestRestart();
    const QString failure = startBus(address);
    if (!failure.isEmpty())
        QSKIP(qPrintable(failure));
    QDBusConnection logindSide = QDBusConnection::connectToBus(address, QStringLiteral("logind"));
    QVERIFY(logindSide.isConnected());
    FakeLogind logind;
    QVERIFY(logindSide.registerObject(
        QStringLiteral("/org/freedesktop/login1"), &logind, QDBusConnection::ExportAllSlots));
    QVERIFY(logindSide.registerService(QStringLiteral("org.freedesktop.login1")));
    QSignalSpy asked(&logind, &FakeLogind::rebootAsked);

    restart.requestRestart();
    QVERIFY(asked.wait(kWaitMs));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0).at(0).toString(), QStringLiteral("/org/freedesktop/login1"));
    QCOMPARE(asked.at(0).at(1).toBool(), false);
}

// Quoted words stay one argument, and shell syntax means nothing: no shell sees the command.
void TestSystemRestart::commandStartsWithoutShell()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString script = dir.filePath(QStringLiteral("neustart"));
    const QString record = dir.filePath(QStringLiteral("called"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\r\\n' \"$a\"; done > \"$(dirname "
               "\"$0\")/called.tmp\"\nmv \"$(dirname \"$0\")/called.tmp\" \"$(dirname "
               "\"$0\")/called\"\n");
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    CommandRestart restart(u'"' + script + QStringLiteral("\" reboot \"in 1 min\" ';' $HOME"));
    restart.requestRestart();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), kWaitMs);
    QCOMPARE(linesOf(record), QStringList({"reboot", "in 1 min", "';'", "$HOME"}));
}

TELVARIN_TEST_MAIN(TestSystemRestart)

#include "tst_systemrestart.moc"
