#include "adapters/Libcapi20.h"
#include "dialout/CapiBinding.h"
#include "e2e/ProgramRig.h"
#include "fakes/FakeCapiLibrary.h"
#include "support/TestMain.h"

#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QByteArray hex(const char *bytes)
{
    return QByteArray::fromHex(bytes);
}

QStringList hexList(const QByteArrayList &messages)
{
    QStringList list;
    for (const QByteArray &message : messages)
        list << QString::fromLatin1(message.toHex(' '));
    return list;
}

constexpr unsigned kApplId = 3;
constexpr unsigned kNotInstalled = 0x1009;
// CONNECT_CONF for the call with message number 1: PLCI 0x0101.
const QByteArray kConnectConf = hex("0e00 0300 02 81 0100 01010000 0000");
const QString kLost = QStringLiteral("CAPI-Verbindung verloren ->|");
const QString kBack = QStringLiteral("CAPI-Verbindung wieder hergestellt ->|");

// HOME points at a directory of its own whose .capi20rc names a remote controller on a port of
// 127.0.0.1, for the life of one test.
class CapiHome
{
public:
    explicit CapiHome(quint16 port)
        : m_oldHome(qgetenv("HOME"))
    {
        QFile config(m_home.filePath(QStringLiteral(".capi20rc")));
        if (port == 0 || !config.open(QIODevice::WriteOnly))
            return;
        config.write(QByteArray("REMOTE fritzbox 127.0.0.1 ") + QByteArray::number(port)
                     + "\nTRACELEVEL 0\n");
        qputenv("HOME", QFile::encodeName(m_home.path()));
        m_ready = true;
    }
    ~CapiHome() { qputenv("HOME", m_oldHome); }
    CapiHome(const CapiHome &) = delete;
    CapiHome &operator=(const CapiHome &) = delete;
    bool ready() const { return m_ready; }

private:
    QByteArray m_oldHome;
    QTemporaryDir m_home;
    bool m_ready = false;
};

// A TCP socket bound to a free port of 127.0.0.1, listening with the backlog when one is given;
// closed when it goes.
class LocalPort
{
public:
    explicit LocalPort(std::optional<int> backlog)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(kLoopback);
        socklen_t size = sizeof address;
        auto *generic = reinterpret_cast<sockaddr *>(&address);
        if (m_socket >= 0 && ::bind(m_socket, generic, size) == 0
            && (!backlog || ::listen(m_socket, *backlog) == 0)
            && ::getsockname(m_socket, generic, &size) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~LocalPort()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    LocalPort(const LocalPort &) = delete;
    LocalPort &operator=(const LocalPort &) = delete;
    quint16 port() const { return m_port; }

private:
    static constexpr in_addr_t kLoopback = 0x7f000001;
    int m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    quint16 m_port = 0;
};

// A local port that is bound but never listens, so every connection is refused at once.
class RefusingPort : public LocalPort
{
public:
    RefusingPort()
        : LocalPort(std::nullopt)
    {
    }
};

// A local port that listens but never accepts, with its queue already full: a connection
// request gets no answer at all, as from an address where nothing is switched on.
class SilentPort : public LocalPort
{
public:
    SilentPort()
        : LocalPort(0)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port());
        address.sin_addr.s_addr = htonl(0x7f000001);
        // The queue of a listener with backlog 0 holds one connection; the second waits.
        for (int &filler : m_fillers) {
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address);
        }
        QThread::msleep(100);
    }
    ~SilentPort()
    {
        for (int filler : m_fillers)
            ::close(filler);
    }
    SilentPort(const SilentPort &) = delete;
    SilentPort &operator=(const SilentPort &) = delete;
    bool ready() const { return port() != 0; }

private:
    std::array<int, 2> m_fillers {-1, -1};
};

// libcapi20 keeps its ApplID table in memory shared by all processes: this test takes its own
// three from 1000 to 1023, apart from the other tests and other runs.
quint16 simulatorApplId()
{
    return static_cast<quint16>(1000 + QCoreApplication::applicationPid() % 8 * 3);
}

} // namespace

class TestCapiBinding : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void registration();
    void registrationFailsAtStart();
    void notConfiguredCallsNothing();
    void releaseOnce();
    void emptyQueueChangesNothing();
    void receivedMessage_data();
    void receivedMessage();
    void connectConf_data();
    void connectConf();
    void hangUpAnsweredByController_data();
    void hangUpAnsweredByController();
    void oneMessagePerCall();
    void messageNumbersWrapAfter32001();
    void connectReqCarriesRegistrationAndNumber();
    void tooLongNumberSendsNothing();
    void controllerLost_data();
    void controllerLost();
    void registersAgainWithGrowingPause();
    void registrationStillConnecting_data();
    void registrationStillConnecting();
    void libcapi20WithoutController();
    void libcapi20Configuration();
    void libcapi20RefusesMalformedMessage_data();
    void libcapi20RefusesMalformedMessage();
    void libcapi20NoticesDropAndRestart();
    void libcapi20SilentControllerIsNotWaitedFor();

private:
    // Events that the dialer would get; the end of a call hangs up, as the dialer does, so
    // the order of the messages sent shows that it ran first.
    CapiBinding::Events events();
    // Started, with the current call (message number 1) confirmed with PLCI 0x0101; nothing
    // sent so far counts.
    void startWithCall();
    void dial();

    FakeCapiLibrary m_library;
    QList<qint16> m_reasons; // the Reasons the end-of-call handling was given
    QStringList m_analysis; // "label|value"
    int m_backs = 0;
    CapiBinding *m_current = nullptr; // the binding under test
    std::unique_ptr<CapiBinding> m_binding;
};

void TestCapiBinding::initTestCase()
{
    // A put to a remote controller that has gone raises SIGPIPE; the program ignores it too.
    std::signal(SIGPIPE, SIG_IGN);
}

CapiBinding::Events TestCapiBinding::events()
{
    return {[this](qint16 Reason) {
                m_reasons << Reason;
                m_current->sendDisconnectReq();
            },
        [this] { ++m_backs; },
        [this](const QString &label, const QString &value) { m_analysis << label + u'|' + value; }};
}

void TestCapiBinding::init()
{
    m_binding.reset();
    m_library = FakeCapiLibrary();
    m_library.nextApplId = kApplId;
    m_reasons.clear();
    m_analysis.clear();
    m_backs = 0;
    m_binding = std::make_unique<CapiBinding>(m_library, events());
    m_current = m_binding.get();
}

void TestCapiBinding::dial()
{
    m_binding->nextMessageNumber();
    m_binding->sendConnectReq(QStringLiteral("0123"), QStringLiteral("21"));
}

void TestCapiBinding::startWithCall()
{
    m_binding->start();
    dial();
    m_library.received << kConnectConf;
    m_binding->tick();
    m_library.sent.clear();
}

void TestCapiBinding::registration()
{
    m_binding->nextMessageNumber();
    m_binding->start();
    QCOMPARE(m_library.registrations, (QList<QList<unsigned>> {{2, 7, 2048}}));
    QCOMPARE(m_binding->Capi_ApplID(), kApplId);
    QCOMPARE(m_binding->Msg_Nummer(), 0);
    QCOMPARE(m_binding->Capi_PLCI(), 0);
    QVERIFY(m_analysis.isEmpty());
}

// Messages go nowhere and none are fetched; one analysis line says why.
void TestCapiBinding::registrationFailsAtStart()
{
    m_library.registerResult = kNotInstalled;
    m_binding->start();
    QCOMPARE(m_binding->Capi_ApplID(), 0U);
    // Told at the first tick, when the start-up has prepared the record list.
    QVERIFY(m_analysis.isEmpty());
    m_library.received << hex("0e00 0300 04 82 0100 01010000 9034");
    dial();
    m_binding->tick();
    QCOMPARE(m_analysis, QStringList {"CAPI-Anmeldung fehlgeschlagen ->|CAPI not installed"});
    QVERIFY(m_library.sent.isEmpty());
    QVERIFY(m_reasons.isEmpty());
    QCOMPARE(m_library.received.size(), 1);
    QVERIFY(m_binding->callAwaitsController());
}

// Without any controller configured the library is never called, not even to retry.
void TestCapiBinding::notConfiguredCallsNothing()
{
    m_library.missing = QStringList {"/home/a/.capi20rc", "/etc/capi20.conf"};
    m_binding->start();
    QVERIFY(m_analysis.isEmpty());
    m_binding->tick();
    QCOMPARE(m_analysis,
        QStringList {"CAPI nicht eingerichtet, es fehlen ->|/home/a/.capi20rc, /etc/capi20.conf"});
    m_library.received << kConnectConf;
    for (int tick = 0; tick < 500; ++tick) {
        dial();
        m_binding->tick();
        m_binding->sendDisconnectReq();
    }
    m_binding->release();
    QVERIFY(m_library.registrations.isEmpty());
    QVERIFY(m_library.sent.isEmpty());
    QVERIFY(m_library.releases.isEmpty());
    QCOMPARE(m_library.received.size(), 1);
    QCOMPARE(m_analysis.size(), 1);
}

void TestCapiBinding::releaseOnce()
{
    m_binding->start();
    m_binding->release();
    m_binding->release();
    QCOMPARE(m_library.releases, QList<unsigned> {kApplId});
    QCOMPARE(m_binding->Capi_ApplID(), 0U);
    // Released for good: no attempt to register again.
    for (int tick = 0; tick < 100; ++tick)
        m_binding->tick();
    QCOMPARE(m_library.registrations.size(), 1);
}

void TestCapiBinding::emptyQueueChangesNothing()
{
    startWithCall();
    m_binding->tick();
    QCOMPARE(m_binding->Capi_PLCI(), 0x0101);
    QCOMPARE(m_binding->callPlci(), 0x0101);
    QCOMPARE(m_binding->Capi_ApplID(), kApplId);
    QCOMPARE(m_binding->Msg_Nummer(), 1);
    QVERIFY(m_library.sent.isEmpty());
    QVERIFY(m_reasons.isEmpty());
}

// One message while the current call (PLCI 0x0101) rings.
void TestCapiBinding::receivedMessage_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QList<qint16>>("reasons");
    QTest::addColumn<qint32>("callPlci"); // afterwards
    const QList<qint16> noEnd;
    QTest::newRow("INFO_IND answered with its own PLCI")
        << hex("1000 0300 08 82 0700 01020000 1e00 0200")
        << QStringList {"0c 00 03 00 08 83 07 00 01 02 00 00"} << noEnd << qint32(0x0101);
    QTest::newRow("CONNECT_ACTIVE_IND answered")
        << hex("0f00 0300 03 82 3412 01010000 00 00 00")
        << QStringList {"0c 00 03 00 03 83 34 12 01 01 00 00"} << noEnd << qint32(0x0101);
    QTest::newRow("DISCONNECT_IND: end of call, its DISCONNECT_REQ, then DISCONNECT_RESP")
        << hex("0e00 0300 04 82 0800 01010000 9034")
        << QStringList {"0d 00 03 00 04 80 00 00 01 01 00 00 00",
               "0c 00 03 00 04 83 08 00 01 01 00 00"}
        << QList<qint16> {0x3490} << qint32(0);
    QTest::newRow("DISCONNECT_IND user busy")
        << hex("0e00 0300 04 82 0900 01010000 9134")
        << QStringList {"0d 00 03 00 04 80 00 00 01 01 00 00 00",
               "0c 00 03 00 04 83 09 00 01 01 00 00"}
        << QList<qint16> {0x3491} << qint32(0);
    QTest::newRow("DISCONNECT_IND of another PLCI: answered, nothing ends")
        << hex("0e00 0300 04 82 0900 01020000 9034")
        << QStringList {"0c 00 03 00 04 83 09 00 01 02 00 00"} << noEnd << qint32(0x0101);
    QTest::newRow("DISCONNECT_CONF ignored")
        << hex("0e00 0300 04 81 0000 01010000 0000") << QStringList() << noEnd << qint32(0x0101);
    QTest::newRow("DISCONNECT_IND without its Reason ignored")
        << hex("0c00 0300 04 82 0800 01010000") << QStringList() << noEnd << qint32(0x0101);
    QTest::newRow("INFO_IND without its PLCI ignored")
        << hex("0a00 0300 08 82 0800 0101") << QStringList() << noEnd << qint32(0x0101);
    QTest::newRow("empty message ignored")
        << QByteArray() << QStringList() << noEnd << qint32(0x0101);
}

void TestCapiBinding::receivedMessage()
{
    QFETCH(QByteArray, message);
    QFETCH(QStringList, sent);
    QFETCH(QList<qint16>, reasons);
    QFETCH(qint32, callPlci);
    startWithCall();
    m_library.received << message;
    m_binding->tick();
    QCOMPARE(hexList(m_library.sent), sent);
    QCOMPARE(m_reasons, reasons);
    QCOMPARE(m_binding->callPlci(), callPlci);
    QCOMPARE(m_binding->Capi_PLCI(), 0x0101);
}

// The CONNECT_CONF that comes for a call: the call's own, matched by its message number,
// gives it the PLCI unless its Info refuses the request; any other that gives a PLCI belongs
// to a call already hung up, which is cleared at once.
void TestCapiBinding::connectConf_data()
{
    QTest::addColumn<bool>("hungUpFirst"); // the call ends before the CONNECT_CONF comes
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<qint32>("callPlci");
    QTest::addColumn<qint32>("latestPlci"); // shown by the next call's start line
    QTest::addColumn<QStringList>("sent"); // at the CONNECT_CONF and at the hang-up after it
    const QString request = QStringLiteral("0d 00 03 00 04 80 00 00 01 02 00 00 00");
    QTest::newRow("Info 0: the call's PLCI")
        << false << hex("0e00 0300 02 81 0100 01020000 0000") << qint32(0x0201) << qint32(0x0201)
        << QStringList {request};
    QTest::newRow("without its Info word: the call's PLCI")
        << false << hex("0c00 0300 02 81 0100 01020000") << qint32(0x0201) << qint32(0x0201)
        << QStringList {request};
    QTest::newRow("refused (Out of PLCI): no PLCI, no hang-up request")
        << false << hex("0e00 0300 02 81 0100 01000000 0320") << qint32(0) << qint32(0)
        << QStringList();
    QTest::newRow("another call's: cleared at once")
        << false << hex("0e00 0300 02 81 0700 01020000 0000") << qint32(0) << qint32(0x0201)
        << QStringList {request};
    QTest::newRow("after the call was hung up: cleared at once")
        << true << hex("0e00 0300 02 81 0100 01020000 0000") << qint32(0) << qint32(0x0201)
        << QStringList {request};
    QTest::newRow("refused after the call was hung up: nothing")
        << true << hex("0e00 0300 02 81 0100 01000000 0120") << qint32(0) << qint32(0)
        << QStringList();
}

void TestCapiBinding::connectConf()
{
    QFETCH(bool, hungUpFirst);
    QFETCH(QByteArray, message);
    QFETCH(qint32, callPlci);
    QFETCH(qint32, latestPlci);
    QFETCH(QStringList, sent);
    m_binding->start();
    dial();
    m_library.sent.clear();
    if (hungUpFirst)
        m_binding->sendDisconnectReq();
    QVERIFY(m_library.sent.isEmpty());

    m_library.received << message;
    m_binding->tick();
    QCOMPARE(m_binding->callPlci(), callPlci);
    QCOMPARE(m_binding->Capi_PLCI(), latestPlci);
    m_binding->sendDisconnectReq();
    QCOMPARE(hexList(m_library.sent), sent);
    QVERIFY(m_reasons.isEmpty());
}

// A controller answers every DISCONNECT_REQ with a DISCONNECT_CONF and then a DISCONNECT_IND
// for that PLCI, whatever its Reason: both are worked off, the indication is answered, and
// no call ends a second time.
void TestCapiBinding::hangUpAnsweredByController_data()
{
    QTest::addColumn<int>("networkReason"); // -1: this side hangs up (time-out)
    QTest::addColumn<quint16>("answer"); // the Reason of the controller's answer
    QTest::newRow("hung up, answered with Reason 0") << -1 << quint16(0);
    QTest::newRow("hung up, answered with normal call clearing") << -1 << quint16(0x3490);
    QTest::newRow("network end without cause, answered with Reason 0") << 0 << quint16(0);
    QTest::newRow("network end busy, answered with normal call clearing")
        << 0x3491 << quint16(0x3490);
}

void TestCapiBinding::hangUpAnsweredByController()
{
    QFETCH(int, networkReason);
    QFETCH(quint16, answer);
    m_library.answerHangUp = answer;
    startWithCall();
    const bool networkEnd = networkReason >= 0;
    if (networkEnd)
        m_library.received << FakeCapiLibrary::disconnectInd(
            kApplId, 9, 0x0101, quint16(networkReason));
    else
        m_binding->sendDisconnectReq();
    while (!m_library.received.isEmpty())
        m_binding->tick();

    QCOMPARE(m_reasons, networkEnd ? QList<qint16> {qint16(networkReason)} : QList<qint16>());
    QStringList expected {QStringLiteral("0d 00 03 00 04 80 00 00 01 01 00 00 00")};
    if (networkEnd)
        expected << QStringLiteral("0c 00 03 00 04 83 09 00 01 01 00 00");
    expected << QStringLiteral("0c 00 03 00 04 83 01 00 01 01 00 00");
    QCOMPARE(hexList(m_library.sent), expected);
    QCOMPARE(m_binding->callPlci(), 0);
}

void TestCapiBinding::oneMessagePerCall()
{
    startWithCall();
    m_library.received << hex("0c00 0300 08 82 0100 01010000")
                       << hex("0e00 0300 04 82 0200 01010000 9034");
    m_binding->tick();
    QCOMPARE(m_library.sent.size(), 1);
    QVERIFY(m_reasons.isEmpty());
    m_binding->tick();
    QCOMPARE(m_library.sent.size(), 3);
    QCOMPARE(m_reasons, QList<qint16> {0x3490});
    m_binding->tick();
    QCOMPARE(m_library.sent.size(), 3);
}

void TestCapiBinding::messageNumbersWrapAfter32001()
{
    m_binding->start();
    QList<qint32> numbers;
    for (int attempt = 1; attempt <= 32003; ++attempt) {
        m_binding->nextMessageNumber();
        if (attempt <= 2 || attempt >= 32000)
            numbers << m_binding->Msg_Nummer();
    }
    QCOMPARE(numbers, (QList<qint32> {1, 2, 32000, 32001, 1, 2}));
}

void TestCapiBinding::connectReqCarriesRegistrationAndNumber()
{
    m_binding->start();
    for (int attempt = 0; attempt < 32001; ++attempt)
        m_binding->nextMessageNumber();
    m_binding->sendConnectReq(QStringLiteral("0123"), QStringLiteral("21"));
    QCOMPARE(hexList(m_library.sent),
        QStringList {"29 00 03 00 02 80 01 7d 01 00 00 00 01 00 05 80 30 31 32 33 04 01 80 "
                     "32 31 00 00 09 01 00 01 00 00 00 00 00 00 00 00 00 00"});
    QVERIFY(!m_binding->callAwaitsController());
}

void TestCapiBinding::tooLongNumberSendsNothing()
{
    m_binding->start();
    m_binding->nextMessageNumber();
    m_binding->sendConnectReq(QString(219, u'1'), QStringLiteral("21"));
    QVERIFY(m_library.sent.isEmpty());
    // No call began, so none waits for a controller.
    QVERIFY(!m_binding->callAwaitsController());
}

// The results that say the controller has gone end the registration once, with one analysis
// line; the ringing call went with it. Results that refuse one message only do not.
void TestCapiBinding::controllerLost_data()
{
    QTest::addColumn<QList<unsigned>>("getResults");
    QTest::addColumn<QList<unsigned>>("putResults"); // for the INFO_RESP
    QTest::addColumn<QString>("line"); // empty: not lost
    QTest::newRow("fetch: connection closed")
        << QList<unsigned> {0x1109} << QList<unsigned>() << kLost + "CAPI not installed";
    QTest::newRow("fetch: queue overflow")
        << QList<unsigned> {0x1105} << QList<unsigned>()
        << kLost
               + "Queue overflow, a message was lost !! This indicates a configuration error. The "
                 "only recovery from this error is to perform a CAPI_RELEASE";
    QTest::newRow("put: connection gone") << QList<unsigned>() << QList<unsigned> {0x1108}
                                          << kLost + "OS Resource error (no memory ?)";
    QTest::newRow("put: queue full is no loss")
        << QList<unsigned>() << QList<unsigned> {0x1103} << QString();
    QTest::newRow("put: busy is no loss")
        << QList<unsigned>() << QList<unsigned> {0x1107} << QString();
}

void TestCapiBinding::controllerLost()
{
    QFETCH(QList<unsigned>, getResults);
    QFETCH(QList<unsigned>, putResults);
    QFETCH(QString, line);
    startWithCall();
    m_library.getResults = getResults;
    m_library.putResults = putResults;
    m_library.received << hex("0c00 0300 08 82 0100 01010000");
    m_binding->tick();
    m_binding->tick();

    const bool lost = !line.isEmpty();
    QCOMPARE(m_analysis, lost ? QStringList {line} : QStringList());
    QCOMPARE(m_library.releases, lost ? QList<unsigned> {kApplId} : QList<unsigned>());
    QCOMPARE(m_binding->Capi_ApplID(), lost ? 0U : kApplId);
    QCOMPARE(m_binding->callPlci(), lost ? 0 : 0x0101);
    QCOMPARE(m_binding->callAwaitsController(), lost);
    // Nothing is put while unregistered: the hang-up goes nowhere.
    m_library.sent.clear();
    m_binding->sendDisconnectReq();
    QCOMPARE(m_library.sent.size(), lost ? 0 : 1);
}

// Away, the registration is tried again after 5 ticks, then after 10, 20, 40 and from then on
// every 60; failed attempts add no line, the one that succeeds adds one.
void TestCapiBinding::registersAgainWithGrowingPause()
{
    startWithCall();
    m_library.getResults << 0x1109;
    m_library.registerResult = kNotInstalled;
    m_binding->tick();
    QCOMPARE(m_analysis, QStringList {kLost + "CAPI not installed"});

    QList<int> attempts; // ticks after the loss
    for (int tick = 1; tick <= 300; ++tick) {
        const qsizetype before = m_library.registrations.size();
        m_binding->tick();
        if (m_library.registrations.size() > before)
            attempts << tick;
    }
    QCOMPARE(attempts, (QList<int> {5, 15, 35, 75, 135, 195, 255}));
    QCOMPARE(m_analysis.size(), 1);
    QCOMPARE(m_backs, 0);

    m_library.registerResult = 0;
    m_library.nextApplId = 7;
    int ticks = 0;
    while (m_binding->Capi_ApplID() == 0 && ticks < 100) {
        m_binding->tick();
        ++ticks;
    }
    QCOMPARE(ticks, 315 - 300);
    QCOMPARE(m_binding->Capi_ApplID(), 7U);
    QCOMPARE(m_analysis.last(), kBack + "7");
    QCOMPARE(m_backs, 1);
    // The current call never reached the new registration.
    QVERIFY(m_binding->callAwaitsController());

    // A second loss starts from 5 ticks again.
    m_library.getResults << 0x1109;
    m_binding->tick();
    const qsizetype registrations = m_library.registrations.size();
    for (int tick = 0; tick < 5; ++tick)
        m_binding->tick();
    QCOMPARE(m_library.registrations.size(), registrations + 1);
    QCOMPARE(m_analysis.size(), 4);
    QCOMPARE(m_backs, 2);
}

// A registration that is still connecting is looked at again every tick, without a line and
// without counting as a failure, until it has a result.
void TestCapiBinding::registrationStillConnecting_data()
{
    QTest::addColumn<bool>("afterLoss");
    QTest::addColumn<unsigned>("result");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("backs");
    QTest::newRow("at start, then registered") << false << 0U << QStringList() << 1;
    QTest::newRow("at start, then failed")
        << false << kNotInstalled
        << QStringList {"CAPI-Anmeldung fehlgeschlagen ->|CAPI not installed"} << 0;
    QTest::newRow("after a loss, then registered")
        << true << 0U << QStringList {kLost + "CAPI not installed", kBack + "1"} << 1;
    QTest::newRow("after a loss, then failed")
        << true << kNotInstalled << QStringList {kLost + "CAPI not installed"} << 0;
}

void TestCapiBinding::registrationStillConnecting()
{
    QFETCH(bool, afterLoss);
    QFETCH(unsigned, result);
    QFETCH(QStringList, lines);
    QFETCH(int, backs);
    if (afterLoss) {
        startWithCall();
        m_library.getResults << 0x1109;
        m_binding->tick();
    }
    m_library.pendingRegistrations = 3;
    m_library.registerResult = result;
    m_library.nextApplId = 1;
    if (!afterLoss)
        m_binding->start();
    const qsizetype before = m_library.registrations.size();
    // One attempt (at start, or 5 ticks after the loss), then a look at every tick until its
    // result is there.
    const int ticksToFirstAttempt = afterLoss ? 5 : 0;
    for (int tick = 0; tick < ticksToFirstAttempt + 3; ++tick)
        m_binding->tick();
    QCOMPARE(m_library.registrations.size(), before + (afterLoss ? 4 : 3));
    QCOMPARE(m_binding->Capi_ApplID(), result == 0 ? 1U : 0U);
    QCOMPARE(m_analysis, lines);
    QCOMPARE(m_backs, backs);
    if (result == 0)
        return;
    // A failure waits the usual pause before the next attempt.
    const int pause = afterLoss ? 10 : 5;
    const qsizetype failed = m_library.registrations.size();
    for (int tick = 1; tick < pause; ++tick)
        m_binding->tick();
    QCOMPARE(m_library.registrations.size(), failed);
    m_binding->tick();
    QCOMPARE(m_library.registrations.size(), failed + 1);
}

// As on a PC whose controller is not reachable: nothing is registered, nothing blocks, and the
// ticks go on without messages.
void TestCapiBinding::libcapi20WithoutController()
{
    const RefusingPort port;
    const CapiHome home(port.port());
    QVERIFY(home.ready());
    Libcapi20 library;
    QVERIFY(library.missingConfiguration().isEmpty());
    unsigned applId = 77;
    QCOMPARE(library.capi20_register(2, 7, 2048, applId), kNotInstalled);
    QCOMPARE(applId, 0U);

    CapiBinding binding(library, events());
    m_current = &binding;
    binding.start();
    QCOMPARE(binding.Capi_ApplID(), 0U);
    binding.nextMessageNumber();
    binding.sendConnectReq(QStringLiteral("0123"), QStringLiteral("21"));
    for (int tick = 0; tick < 20; ++tick)
        binding.tick();
    binding.sendDisconnectReq();
    binding.release();
    QVERIFY(m_reasons.isEmpty());
    QCOMPARE(m_analysis, QStringList {"CAPI-Anmeldung fehlgeschlagen ->|CAPI not installed"});
}

// libcapi20 looks for $HOME/.capi20rc, /etc/capi20.conf and the local devices.
void TestCapiBinding::libcapi20Configuration()
{
    for (const char *place : {"/etc/capi20.conf", "/dev/capi20", "/dev/isdn/capi20"}) {
        if (QFile::exists(QString::fromLatin1(place)))
            QSKIP("this machine has a CAPI configuration of its own");
    }
    const QByteArray oldHome = qgetenv("HOME");
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    const Libcapi20 library;
    const QString rc = home.filePath(QStringLiteral(".capi20rc"));
    const QStringList missing = library.missingConfiguration();
    QFile config(rc);
    const bool written = config.open(QIODevice::WriteOnly) && config.write("TRACELEVEL 0\n") > 0;
    config.close();
    const QStringList withRc = library.missingConfiguration();
    qputenv("HOME", oldHome);

    QCOMPARE(missing, (QStringList {rc, "/etc/capi20.conf", "/dev/capi20", "/dev/isdn/capi20"}));
    QVERIFY(written);
    QCOMPARE(withRc, QStringList());
}

// libcapi20 trusts a message's length field and copies a fixed block from it; a message that
// would mislead it never reaches it.
void TestCapiBinding::libcapi20RefusesMalformedMessage_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<unsigned>("result");
    QByteArray oversized(2177, '\0');
    oversized[0] = char(0x81);
    oversized[1] = char(0x08);
    QTest::newRow("empty") << QByteArray() << 0x1102U;
    QTest::newRow("shorter than a header") << hex("0700 0100 04 80 00") << 0x1102U;
    QTest::newRow("length field above its size")
        << hex("ffff 0100 04 80 0000 01010000 00") << 0x1102U;
    QTest::newRow("length field below its size")
        << hex("0c00 0100 04 80 0000 01010000 00") << 0x1102U;
    QTest::newRow("larger than the send buffer") << oversized << 0x1108U;
}

void TestCapiBinding::libcapi20RefusesMalformedMessage()
{
    QFETCH(QByteArray, message);
    QFETCH(unsigned, result);
    Libcapi20 library;
    QCOMPARE(library.capi20_put_message(1, message), result);
}

// Through the real libcapi20 to the controller simulator: a connection the controller closes,
// and a controller that stops and comes back on the same port, are noticed, and the
// registration is made again.
void TestCapiBinding::libcapi20NoticesDropAndRestart()
{
    const quint16 applId = simulatorApplId();
    e2e::CapiSimulator simulator;
    QString failure = simulator.start(QStringLiteral(TELVARIN_CAPI_SIM), applId,
        {QStringLiteral("conf=0,drop@100"), QStringLiteral("conf=0,disconnect=none")});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const CapiHome home(simulator.port());
    QVERIFY(home.ready());
    Libcapi20 library;
    CapiBinding binding(library, events());
    m_current = &binding;
    // Ticks at a fast pace until the condition holds; false when it never did.
    const auto tickUntil = [&binding](const std::function<bool()> &done) {
        return e2e::waitFor([&] {
            binding.tick();
            return done();
        });
    };

    binding.start();
    QCOMPARE(binding.Capi_ApplID(), unsigned {applId});
    binding.nextMessageNumber();
    binding.sendConnectReq(QStringLiteral("0123"), QStringLiteral("21"));
    QVERIFY(tickUntil([&] { return binding.callPlci() != 0; }));
    QVERIFY(tickUntil([&] { return binding.Capi_ApplID() == 0; }));
    QCOMPARE(m_analysis, QStringList {kLost + "CAPI not installed"});
    QVERIFY(binding.callAwaitsController());
    QVERIFY(simulator.waitForLine("drop ") >= 0);

    for (int tick = 0; tick < 5; ++tick)
        binding.tick();
    QCOMPARE(binding.Capi_ApplID(), unsigned {applId} + 1);
    QCOMPARE(m_analysis.last(), kBack + QString::number(applId + 1));
    QCOMPARE(m_backs, 1);
    binding.nextMessageNumber();
    binding.sendConnectReq(QStringLiteral("0123"), QStringLiteral("21"));
    QVERIFY(tickUntil([&] { return binding.callPlci() != 0; }));

    // The controller stops: noticed, and while it is away the attempts fail quietly.
    const quint16 port = simulator.port();
    simulator.stop();
    QVERIFY(tickUntil([&] { return binding.Capi_ApplID() == 0; }));
    for (int tick = 0; tick < 5; ++tick)
        binding.tick();
    QCOMPARE(binding.Capi_ApplID(), 0U);
    QCOMPARE(m_analysis.size(), 3);

    e2e::CapiSimulator restarted;
    failure = restarted.start(QStringLiteral(TELVARIN_CAPI_SIM), applId + 2, {}, port);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    for (int tick = 0; tick < 10; ++tick)
        binding.tick();
    QCOMPARE(binding.Capi_ApplID(), unsigned {applId} + 2);
    QCOMPARE(m_analysis.last(), kBack + QString::number(applId + 2));
    QVERIFY(restarted.waitForLine("register ") >= 0);
    binding.release();
    QVERIFY(restarted.waitForLine("release ") >= 0);
}

// A controller address that swallows the connection request (a box that is off, a cable
// pulled): libcapi20 would wait minutes in its connect; the registration is left running and
// looked at again later, never waited for.
void TestCapiBinding::libcapi20SilentControllerIsNotWaitedFor()
{
    const SilentPort port;
    QVERIFY(port.ready());
    const CapiHome home(port.port());
    QVERIFY(home.ready());
    Libcapi20 library;
    QElapsedTimer timer;
    timer.start();
    unsigned applId = 77;
    QCOMPARE(library.capi20_register(2, 7, 2048, applId), CapiLibrary::kRegistrationPending);
    QCOMPARE(applId, 0U);
    QCOMPARE(library.capi20_register(2, 7, 2048, applId), CapiLibrary::kRegistrationPending);
    // A hang detector, not a measure: the kernel would wait two minutes.
    QVERIFY(timer.elapsed() < 5000);
}

TELVARIN_TEST_MAIN(TestCapiBinding)
#include "tst_capibinding.moc"
