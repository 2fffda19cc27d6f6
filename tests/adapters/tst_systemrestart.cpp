#include "adapters/CommandRestart.h"
#include "adapters/LogindRestart.h"
#include "adapters/SystemBusQueries.h"
#include "support/TestMain.h"
#include "support/TextFiles.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <optional>

// The restart adapters and the questions to the system's services, never against the real
// system: logind's and timedated's sides are played by objects on a private message bus of the
// test's own, and the restart command is a script that writes down its arguments.

namespace {

constexpr int kWaitMs = 20000;

// org.freedesktop.login1.Manager with its Reboot, as far as the adapter uses it. Each Reboot
// takes the next of its answers: granted (also when none is left), refused as polkit refuses,
// or never answered.
class FakeLogind : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    enum Answer { Grant, Refuse, Silence };
    using QObject::QObject;

    QList<Answer> answers;

public slots:
    void Reboot(bool interactive)
    {
        emit rebootAsked(message().path(), interactive);
        switch (answers.isEmpty() ? Grant : answers.takeFirst()) {
        case Grant: break;
        case Refuse:
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Permission denied"));
            break;
        case Silence: setDelayedReply(true); break;
        }
    }
    QString CanReboot() { return canReboot; }

signals:
    void rebootAsked(const QString &path, bool interactive);

public:
    QString canReboot = QStringLiteral("yes");
};

// org.freedesktop.timedate1 with its property NTPSynchronized.
class FakeTimedated : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.timedate1")
    Q_PROPERTY(bool NTPSynchronized READ ntpSynchronized)
public:
    using QObject::QObject;
    bool ntpSynchronized() const { return synchronised; }

    bool synchronised = true;
};

// A bus that accepts every connection and never says a word, as a wedged dbus-daemon does.
// Its connections stay open until it goes.
class SilentBus
{
public:
    explicit SilentBus(const QString &path)
    {
        QLocalServer::removeServer(path);
        m_server.listen(path);
        QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] {
            while (m_server.hasPendingConnections())
                m_server.nextPendingConnection()->setParent(&m_server);
        });
    }
    bool listening() const { return m_server.isListening(); }
    QString address() const { return QStringLiteral("unix:path=") + m_server.fullServerName(); }
    int connections() const { return int(m_server.findChildren<QLocalSocket *>().size()); }

private:
    QLocalServer m_server;
};

} // namespace

class TestSystemRestart : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void logindIsAskedWithoutInteraction_data();
    void logindIsAskedWithoutInteraction();
    void logindErrorIsReported_data();
    void logindErrorIsReported();
    void silentBusIsRefused();
    void silentBusOutlivesTheAdapter();
    void commandStartsWithoutShell();
    void commandThatDoesNotStartIsReported();
    void systemServicesAreAsked_data();
    void systemServicesAreAsked();

private:
    // Starts a private bus at the address; returns why that failed.
    QString startBus(const QString &address);
    // Puts the fake logind on the bus at the address, under logind's name and path.
    bool serveLogind(const QString &address, FakeLogind &logind);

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

bool TestSystemRestart::serveLogind(const QString &address, FakeLogind &logind)
{
    QDBusConnection logindSide = QDBusConnection::connectToBus(address, QStringLiteral("logind"));
    return logindSide.isConnected()
           && logindSide.registerObject(
               QStringLiteral("/org/freedesktop/login1"), &logind, QDBusConnection::ExportAllSlots)
           && logindSide.registerService(QStringLiteral("org.freedesktop.login1"));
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
    FakeLogind logind;
    QVERIFY(serveLogind(address, logind));
    QSignalSpy asked(&logind, &FakeLogind::rebootAsked);

    restart.requestRestart();
    QVERIFY(asked.wait(kWaitMs));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0).at(0).toString(), QStringLiteral("/org/freedesktop/login1"));
    QCOMPARE(asked.at(0).at(1).toBool(), false);
}

// Nothing waits for logind's answer; an error answer arrives later and is reported with the
// D-Bus error's name and message, a granted request says nothing, a bus that cannot be reached
// is reported at once. Each row asks once for each of logind's answers, in turn; only the last
// one may be reported.
void TestSystemRestart::logindErrorIsReported_data()
{
    QTest::addColumn<QList<FakeLogind::Answer>>("answers");
    QTest::addColumn<bool>("logindThere");
    QTest::addColumn<bool>("busThere");
    QTest::addColumn<int>("replyTimeoutMs");
    QTest::addColumn<QString>("reason");
    using A = FakeLogind::Answer;
    const QString denied =
        QStringLiteral("org.freedesktop.DBus.Error.AccessDenied: Permission denied");
    QTest::newRow("refused") << QList<A> {A::Refuse} << true << true << kWaitMs << denied;
    QTest::newRow("granted, then refused")
        << QList<A> {A::Grant, A::Refuse} << true << true << kWaitMs << denied;
    // The answer's time limit passes at once: the test waits only for its report.
    QTest::newRow("no answer") << QList<A> {A::Silence} << true << true << 1
                               << QStringLiteral("org.freedesktop.DBus.Error.NoReply: ");
    QTest::newRow("no logind") << QList<A> {A::Grant} << false << true << kWaitMs
                               << QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown: ");
    QTest::newRow("no bus") << QList<A> {A::Grant} << false << false << kWaitMs
                            << QStringLiteral("org.freedesktop.DBus.Error.FileNotFound: ");
}

void TestSystemRestart::logindErrorIsReported()
{
    QFETCH(QList<FakeLogind::Answer>, answers);
    QFETCH(bool, logindThere);
    QFETCH(bool, busThere);
    QFETCH(int, replyTimeoutMs);
    QFETCH(QString, reason);
    const QTemporaryDir busDir;
    QVERIFY(busDir.isValid());
    const QString address = QStringLiteral("unix:path=") + busDir.filePath(QStringLiteral("bus"));
    if (busThere) {
        const QString failure = startBus(address);
        if (!failure.isEmpty())
            QSKIP(qPrintable(failure));
    }
    FakeLogind logind;
    logind.answers = answers;
    if (logindThere)
        QVERIFY(serveLogind(address, logind));
    LogindRestart restart(address, replyTimeoutMs);
    QSignalSpy refused(&restart, &SystemRestart::refused);

    for (qsizetype i = 0; i < answers.size(); ++i)
        restart.requestRestart();
    QTRY_VERIFY_WITH_TIMEOUT(!refused.isEmpty(), kWaitMs);
    QCOMPARE(refused.size(), 1);
    const QString reported = refused.at(0).at(0).toString();
    QVERIFY2(reported.startsWith(reason), qPrintable(reported));
}

// A bus that accepts the connection and never answers is a refusal once the reply limit and
// the time for connecting have passed; the event loop runs all the while (the spy waits in
// it). While that request still waits for its bus, a further one is refused at once.
void TestSystemRestart::silentBusIsRefused()
{
    SilentBus bus(m_dir.filePath(QStringLiteral("silent-restart")));
    QVERIFY(bus.listening());
    LogindRestart restart(bus.address(), 1);
    QSignalSpy refused(&restart, &SystemRestart::refused);

    restart.requestRestart();
    QVERIFY(refused.isEmpty());
    QVERIFY(refused.wait(kWaitMs));
    QCOMPARE(bus.connections(), 1);
    QCOMPARE(refused.at(0).at(0).toString(),
        QStringLiteral("Systembus antwortet nicht innerhalb von 5 s"));

    restart.requestRestart();
    QCOMPARE(refused.size(), 2);
    QCOMPARE(refused.at(1).at(0).toString(),
        QStringLiteral("Systembus antwortet noch nicht auf die vorige Anfrage"));
    QCOMPARE(bus.connections(), 1);
}

// The adapter may go (the program quits) while its request waits for a silent bus: nothing
// waits for the request's thread, and its answer, when the bus finally goes, reaches nobody.
// The events that follow run in the loop of the next test.
void TestSystemRestart::silentBusOutlivesTheAdapter()
{
    auto bus = std::make_unique<SilentBus>(m_dir.filePath(QStringLiteral("silent-quit")));
    QVERIFY(bus->listening());
    auto restart = std::make_unique<LogindRestart>(bus->address());
    restart->requestRestart();
    QTRY_COMPARE_WITH_TIMEOUT(bus->connections(), 1, kWaitMs);
    restart.reset();
    bus.reset();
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

// A command that cannot start is a refusal, with the program's name.
void TestSystemRestart::commandThatDoesNotStartIsReported()
{
    CommandRestart restart(QStringLiteral("/nonexistent/reboot now"));
    QSignalSpy refused(&restart, &SystemRestart::refused);
    restart.requestRestart();
    QCOMPARE(refused.size(), 1);
    const QString reported = refused.at(0).at(0).toString();
    QVERIFY2(
        reported.startsWith(QStringLiteral("Neustartbefehl /nonexistent/reboot startet nicht: ")),
        qPrintable(reported));
}

// logind's CanReboot and timedated's NTPSynchronized as they answer; a service that is not on
// the bus, or a bus that is not there, gives the reason instead; a bus that accepts the
// connection and never answers gives its reason within the limit for each question (the
// second is refused at once while the first still waits for the bus). The services answer
// from a thread of their own, since the questions block.
void TestSystemRestart::systemServicesAreAsked_data()
{
    QTest::addColumn<bool>("bus");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("services");
    QTest::addColumn<QString>("canReboot");
    QTest::addColumn<bool>("synchronised");
    QTest::addColumn<QString>("failure"); // the start of the reason when there is no answer

    QTest::newRow("allowed, synchronised")
        << true << false << true << QStringLiteral("yes") << true << QString();
    QTest::newRow("with a password, not synchronised")
        << true << false << true << QStringLiteral("challenge") << false << QString();
    QTest::newRow("no services") << true << false << false << QString() << false
                                 << QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown");
    QTest::newRow("no bus") << false << false << false << QString() << false
                            << QStringLiteral("org.freedesktop.DBus.Error");
    QTest::newRow("bus that never answers")
        << false << true << false << QString() << false << QStringLiteral("Systembus antwortet n");
}

void TestSystemRestart::systemServicesAreAsked()
{
    QFETCH(bool, bus);
    QFETCH(bool, silent);
    QFETCH(bool, services);
    QFETCH(QString, canReboot);
    QFETCH(bool, synchronised);
    QFETCH(QString, failure);

    // A socket of its own for each row, named without the characters of an address's syntax.
    const QString socket = m_dir.filePath(QStringLiteral("queries-%1")
                                              .arg(QString::fromLatin1(QTest::currentDataTag())
                                                       .replace(QRegularExpression("\\W"), "-")));
    const QString address = QStringLiteral("unix:path=") + socket;
    std::optional<SilentBus> silentBus;
    if (silent) {
        silentBus.emplace(socket);
        QVERIFY(silentBus->listening());
    }
    if (bus) {
        const QString started = startBus(address);
        if (!started.isEmpty())
            QSKIP(qPrintable(started));
    }
    FakeLogind logind;
    logind.canReboot = canReboot;
    FakeTimedated timedated;
    timedated.synchronised = synchronised;
    QThread serviceThread;
    serviceThread.start();
    const auto stopThread = qScopeGuard([&serviceThread] {
        serviceThread.quit();
        serviceThread.wait();
    });
    if (services) {
        logind.moveToThread(&serviceThread);
        timedated.moveToThread(&serviceThread);
        QDBusConnection serviceSide =
            QDBusConnection::connectToBus(address, QStringLiteral("logind"));
        QVERIFY(serviceSide.isConnected());
        QVERIFY(serviceSide.registerObject(
            QStringLiteral("/org/freedesktop/login1"), &logind, QDBusConnection::ExportAllSlots));
        QVERIFY(serviceSide.registerService(QStringLiteral("org.freedesktop.login1")));
        QVERIFY(serviceSide.registerObject(QStringLiteral("/org/freedesktop/timedate1"), &timedated,
            QDBusConnection::ExportAllProperties));
        QVERIFY(serviceSide.registerService(QStringLiteral("org.freedesktop.timedate1")));
    }

    SystemBusQueries queries(address, std::chrono::seconds(5));
    const auto reboot = queries.canReboot();
    const auto clock = queries.clockSynchronised();
    if (failure.isEmpty()) {
        QCOMPARE(reboot.value, std::optional<QString>(canReboot));
        QCOMPARE(clock.value, std::optional<bool>(synchronised));
    } else {
        QVERIFY(!reboot.value && !clock.value);
        QVERIFY2(reboot.failure.startsWith(failure), qPrintable(reboot.failure));
        QVERIFY2(clock.failure.startsWith(failure), qPrintable(clock.failure));
    }
}

TELVARIN_TEST_MAIN(TestSystemRestart)

#include "tst_systemrestart.moc"
