#include "adapters/Libcapi20.h"
#include "e2e/ProgramRig.h"
#include "support/CapiControllerPorts.h"
#include "support/TestMain.h"

#include <QElapsedTimer>

#include <capi20.h>
// What libcapi20's modules use to write its table; it declares no C linkage of its own.
extern "C" {
#include <capi_mod.h>
}

#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned kNotOurs = 0x1101;

// libcapi20 keeps its ApplID table in memory shared by all processes: this test takes its own
// ten from 10 to 59, apart from the other tests and other runs.
quint16 firstApplId()
{
    return static_cast<quint16>(10 + QCoreApplication::applicationPid() % 5 * 10);
}

// A simulator whose registrations are answered `delayMs` late, and a home pointing at it.
struct Controller
{
    explicit Controller(quint16 applId, int delayMs = 0)
    {
        failure = simulator.start(QStringLiteral(TELVARIN_CAPI_SIM), applId, {}, 0,
            {QStringLiteral("--register-delay-ms"), QString::number(delayMs)});
        if (!failure.isEmpty())
            return;
        home = std::make_unique<CapiHome>(simulator.port());
        use();
    }
    // libcapi20 reads its configuration once per process: later registrations are pointed
    // here anew.
    void use() const { ::capi20ext_set_port(simulator.port()); }
    bool ready() const { return failure.isEmpty() && home && home->ready(); }
    // The connection of the registration with this ApplID, as conn=N.
    QByteArray connectionOf(quint16 applId)
    {
        const qsizetype line = simulator.waitForLine("register ", " applid=" + number(applId));
        return line < 0 ? QByteArray() : "conn=" + field(line, "conn");
    }
    QByteArray field(qsizetype line, const QByteArray &name)
    {
        return e2e::CapiSimulator::field(simulator.lines()[line].text, name);
    }
    // Whether the simulator saw the connection (conn=N) closed.
    bool closed(const QByteArray &connection)
    {
        for (qsizetype line = simulator.waitForLine("close "); line >= 0;
             line = simulator.waitForLine("close ", {}, line + 1)) {
            if (simulator.lines()[line].text == "close " + connection)
                return true;
        }
        return false;
    }
    static QByteArray number(quint16 value) { return QByteArray::number(value); }

    e2e::CapiSimulator simulator;
    QString failure;
    std::unique_ptr<CapiHome> home;
};

// The identity of whatever a descriptor names in this process; empty when it is closed.
QByteArray identity(int fd)
{
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0)
        return {};
    return QByteArray::number(status.st_dev) + ':' + QByteArray::number(status.st_ino);
}

} // namespace

// The libcapi20 adapter against the controller simulator: registrations that get no answer in
// time, and libcapi20's machine-wide table naming a descriptor that is not our connection.
class TestLibcapi20 : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void registrationWithoutAnswerEndsWhenGivenUp();
    void registrationAnsweredAfterItWasGivenUpIsReleased();
    void tableNamingAnotherDescriptorIsNeverFollowed();
    void registrationTakesOnlyAConnectionItOpened_data();
    void registrationTakesOnlyAConnectionItOpened();
};

void TestLibcapi20::initTestCase()
{
    // A put to a remote controller that has gone raises SIGPIPE; the program ignores it too.
    std::signal(SIGPIPE, SIG_IGN);
}

// A controller that accepts the connection and never answers the registration: giving it up
// neither waits nor leaves libcapi20 blocked in its read, and the next attempt goes out.
void TestLibcapi20::registrationWithoutAnswerEndsWhenGivenUp()
{
    const quint16 applId = firstApplId();
    Controller controller(applId, 86'400'000);
    QVERIFY2(controller.ready(), qPrintable(controller.failure));
    Libcapi20 library;
    unsigned id = 77;
    QCOMPARE(library.capi20_register(2, 7, 2048, id), CapiLibrary::kRegistrationPending);
    QCOMPARE(id, 0U);
    const QByteArray first = controller.connectionOf(applId);
    QVERIFY(!first.isEmpty());

    QElapsedTimer timer;
    timer.start();
    library.abandonRegistration();
    // A hang detector, not a measure: libcapi20 alone would wait for ever.
    QVERIFY(timer.elapsed() < 5000);
    QVERIFY2(controller.closed(first), "the registration given up still holds its connection");

    QCOMPARE(library.capi20_register(2, 7, 2048, id), CapiLibrary::kRegistrationPending);
    QVERIFY2(!controller.connectionOf(applId + 1).isEmpty(), "no new registration went out");
    library.abandonRegistration();
}

// The answer comes just before the registration is given up: it is released at the controller,
// and the application id is never handed out.
void TestLibcapi20::registrationAnsweredAfterItWasGivenUpIsReleased()
{
    const quint16 applId = firstApplId() + 2;
    Controller controller(applId, 800);
    QVERIFY2(controller.ready(), qPrintable(controller.failure));
    Libcapi20 library;
    unsigned id = 77;
    QCOMPARE(library.capi20_register(2, 7, 2048, id), CapiLibrary::kRegistrationPending);
    QVERIFY(controller.simulator.waitForLine("answer-register ") >= 0);
    // The answer is on its way: the run takes it within microseconds. Nothing can be awaited.
    QTest::qWait(300);
    library.abandonRegistration();

    // Any later call settles what was given up.
    QByteArray message;
    QTRY_VERIFY_WITH_TIMEOUT((library.capi20_get_message(applId, message) == kNotOurs
                                 && controller.simulator.waitForLine(
                                        "release ", " applid=" + Controller::number(applId), 0, 50)
                                        >= 0),
        e2e::kWaitMs);
    QVERIFY(message.isEmpty());
    QCOMPARE(library.capi20_release(applId), kNotOurs);
}

// Another program of the machine registers at another controller and gets our application
// id: libcapi20's table now names its descriptor number, which in this process is another
// file (the serial port; here a pipe with a byte waiting). Nothing of the adapter reads or
// closes that descriptor; it reports the id as no longer ours, closes its own connection
// itself and leaves the other program's registration alone.
void TestLibcapi20::tableNamingAnotherDescriptorIsNeverFollowed()
{
    const quint16 applId = firstApplId() + 4;
    Controller ours(applId);
    QVERIFY2(ours.ready(), qPrintable(ours.failure));
    Libcapi20 library;
    unsigned id = 0;
    QCOMPARE(library.capi20_register(2, 7, 2048, id), 0U);
    QCOMPARE(id, unsigned {applId});
    const QByteArray ourConnection = ours.connectionOf(applId);

    std::array<int, 2> pipe {-1, -1};
    QVERIFY(::pipe2(pipe.data(), O_CLOEXEC) == 0);
    QVERIFY(::write(pipe[1], "x", 1) == 1);
    const QByteArray file = identity(pipe[0]);
    Controller theirs(applId);
    QVERIFY2(theirs.ready(), qPrintable(theirs.failure));
    QProcess other;
    other.start(QStringLiteral(TELVARIN_CAPI_TABLE_CLIENT),
        {QStringLiteral("--fd"), QString::number(pipe[0])});
    QVERIFY2(other.waitForReadyRead(e2e::kWaitMs), other.readAllStandardError());
    QCOMPARE(other.readLine().trimmed(),
        "registered applid=" + Controller::number(applId) + " fd=" + QByteArray::number(pipe[0]));
    QCOMPARE(::capi20_fileno(applId), pipe[0]);

    QByteArray message;
    QCOMPARE(library.capi20_get_message(applId, message), kNotOurs);
    QCOMPARE(
        library.capi20_put_message(applId, QByteArray::fromHex("0c00 0000 08 83 0100 01010000")),
        kNotOurs);
    QCOMPARE(library.capi20_release(applId), 0U);
    QVERIFY2(ours.closed(ourConnection), "our own connection was not closed");
    QCOMPARE(identity(pipe[0]), file);
    char byte = 0;
    QCOMPARE(::read(pipe[0], &byte, 1), 1);

    // The other program's registration is intact: it releases it itself.
    other.closeWriteChannel();
    QVERIFY(other.waitForFinished(e2e::kWaitMs));
    QCOMPARE(other.exitCode(), 0);
    QVERIFY(theirs.simulator.waitForLine("release ", " applid=" + Controller::number(applId)) >= 0);
    QVERIFY(ours.simulator.waitForLine("release ", {}, 0, 200) < 0);
    for (const int fd : pipe)
        ::close(fd);
}

// Anybody may write libcapi20's table, also while a registration is under way: the descriptor
// it names right after the registration is taken only when the registration opened it and it
// is a socket (or a CAPI device), never a file this process had open already, such as the
// serial port.
void TestLibcapi20::registrationTakesOnlyAConnectionItOpened_data()
{
    QTest::addColumn<QString>("named");
    QTest::addColumn<bool>("taken");
    QTest::newRow("a socket opened by the registration") << QStringLiteral("new socket") << true;
    QTest::newRow("a socket open before") << QStringLiteral("old socket") << false;
    QTest::newRow("a pipe opened meanwhile") << QStringLiteral("new pipe") << false;
    QTest::newRow("no descriptor") << QStringLiteral("none") << false;
}

void TestLibcapi20::registrationTakesOnlyAConnectionItOpened()
{
    QFETCH(QString, named);
    QFETCH(bool, taken);
    const unsigned applId = firstApplId() + 6u;
    const int old = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const std::vector<int> openBefore = CapiConnection::openDescriptors();
    QVERIFY(std::find(openBefore.cbegin(), openBefore.cend(), old) != openBefore.cend());
    std::array<int, 2> pipe {-1, -1};
    QVERIFY(::pipe2(pipe.data(), O_CLOEXEC) == 0);
    const int fresh = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int fd = named == u"new socket"   ? fresh
                   : named == u"old socket" ? old
                   : named == u"new pipe"   ? pipe[0]
                                            : -1;
    // What a registration, or a program writing the table, leaves there.
    QCOMPARE(::capi_remember_applid(applId, fd), 0);
    const std::optional<CapiConnection> connection = CapiConnection::registered(applId, openBefore);
    ::capi_freeapplid(applId);

    QCOMPARE(connection.has_value(), taken);
    if (connection) {
        QCOMPARE(connection->fd, fresh);
        QVERIFY(connection->open());
    }
    for (const int descriptor : {old, fresh, pipe[0], pipe[1]})
        ::close(descriptor);
}

TELVARIN_TEST_MAIN(TestLibcapi20)
#include "tst_libcapi20.moc"
