#include "adapters/Libcapi20.h"
#include "dialout/CapiBinding.h"
#include "e2e/ProgramRig.h"
#include "fakes/FakeCapiLibrary.h"
#include "support/CapiControllerPorts.h"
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
// The identity of the call dialled.
constexpr CallId kCall = 7;
constexpr unsigned kNotInstalled = 0x1009;
// CONNECT_CONF for the call with message number 1: PLCI 0x0101.
const QByteArray kConnectConf = hex("0e00 0300 02 81 0100 01010000 0000");
const QString kLost = QStringLiteral("CAPI-Verbindung verloren ->|");
const QString kBack = QStringLiteral("CAPI-Verbindung wieder hergestellt ->|");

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
    void unconfirmedConnectReq_data();
    void unconfirmedConnectReq();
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
    // Events that the line would get, told as "answered 7", "end 7 3490", "refused 7 2003",
    // "lost 7"; the end of a call hangs up, as the line does, so the order of the messages sent
    // shows that it ran first.
    CapiBinding::Events events();
    // Started, with the current call (message number 1) confirmed with PLCI 0x0101; nothing
    // sent so far counts.
    void startWithCall();
    // The CONNECT_REQ of call kCall; whether it reached the controller.
    bool dial();

    FakeCapiLibrary m_library;
    QStringList m_events;
    QStringList m_analysis; // "label|value"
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
    const auto hex4 = [](unsigned value) {
        return QStringLiteral("%1").arg(value, 4, 16, QChar(u'0'));
    };
    return {[this](CallId call) { m_events << QStringLiteral("answered %1").arg(call); },
        [this, hex4](CallId call, qint16 Reason) {
            m_events << QStringLiteral("end %1 ").arg(call) + hex4(quint16(Reason));
            m_current->sendDisconnectReq();
        },
        [this, hex4](CallId call, quint16 Info) {
            m_events << QStringLiteral("refused %1 ").arg(call) + hex4(Info);
        },
        [this](CallId call) { m_events << QStringLiteral("lost %1").arg(call); },
        [this](const QString &label, const QString &value) { m_analysis << label + u'|' + value; }};
}

void TestCapiBinding::init()
{
    m_binding.reset();
    m_library = FakeCapiLibrary();
    m_library.nextApplId = kApplId;
    m_events.clear();
    m_analysis.clear();
    m_binding = std::make_unique<CapiBinding>(m_library, events());
    m_current = m_binding.get();
}

bool TestCapiBinding::dial()
{
    m_binding->nextMessageNumber();
    return m_binding->sendConnectReq(kCall, QStringLiteral("0123"), QStringLiteral("21"));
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

// Messages go nowhere and none are fetched; one analysis line says why. A call is not dialled
// into nothing: its CONNECT_REQ is refused at once, and it never becomes the current call.
void TestCapiBinding::registrationFailsAtStart()
{
    m_library.registerResult = kNotInstalled;
    m_binding->start();
    QCOMPARE(m_binding->Capi_ApplID(), 0U);
    // Told at the first tick, when the start-up has prepared the record list.
    QVERIFY(m_analysis.isEmpty());
    m_library.received << hex("0e00 0300 04 82 0100 01010000 9034");
    QVERIFY(!dial());
    m_binding->tick();
    QCOMPARE(m_analysis, QStringList {"CAPI-Anmeldung fehlgeschlagen ->|CAPI not installed"});
    QVERIFY(m_library.sent.isEmpty());
    QVERIFY(m_events.isEmpty());
    QCOMPARE(m_library.received.size(), 1);
    QCOMPARE(m_binding->currentCall(), CallId(0));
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
        QVERIFY(!dial());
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
    QCOMPARE(m_binding->currentCall(), kCall);
    QVERIFY(m_library.sent.isEmpty());
    QVERIFY(m_events.isEmpty());
}

// One message while the current call (PLCI 0x0101) rings.
void TestCapiBinding::receivedMessage_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<qint32>("callPlci"); // afterwards
    const QStringList noEnd;
    QTest::newRow("INFO_IND answered with its own PLCI")
        << hex("1000 0300 08 82 0700 01020000 1e00 0200")
        << QStringList {"0c 00 03 00 08 83 07 00 01 02 00 00"} << noEnd << qint32(0x0101);
    QTest::newRow("CONNECT_ACTIVE_IND answered: the call was taken")
        << hex("0f00 0300 03 82 3412 01010000 00 00 00")
        << QStringList {"0c 00 03 00 03 83 34 12 01 01 00 00"} << QStringList {"answered 7"}
        << qint32(0x0101);
    QTest::newRow("CONNECT_ACTIVE_IND of another PLCI: answered, nothing taken")
        << hex("0c00 0300 03 82 3512 01020000")
        << QStringList {"0c 00 03 00 03 83 35 12 01 02 00 00"} << noEnd << qint32(0x0101);
    QTest::newRow("DISCONNECT_IND: end of call, its DISCONNECT_REQ, then DISCONNECT_RESP")
        << hex("0e00 0300 04 82 0800 01010000 9034")
        << QStringList {"0d 00 03 00 04 80 00 00 01 01 00 00 00",
               "0c 00 03 00 04 83 08 00 01 01 00 00"}
        << QStringList {"end 7 3490"} << qint32(0);
    QTest::newRow("DISCONNECT_IND user busy")
        << hex("0e00 0300 04 82 0900 01010000 9134")
        << QStringList {"0d 00 03 00 04 80 00 00 01 01 00 00 00",
               "0c 00 03 00 04 83 09 00 01 01 00 00"}
        << QStringList {"end 7 3491"} << qint32(0);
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
    QFETCH(QStringList, events);
    QFETCH(qint32, callPlci);
    startWithCall();
    m_library.received << message;
    m_binding->tick();
    QCOMPARE(hexList(m_library.sent), sent);
    QCOMPARE(m_events, events);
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
    QTest::addColumn<QStringList>("events");
    const QString request = QStringLiteral("0d 00 03 00 04 80 00 00 01 02 00 00 00");
    QTest::newRow("Info 0: the call's PLCI")
        << false << hex("0e00 0300 02 81 0100 01020000 0000") << qint32(0x0201) << qint32(0x0201)
        << QStringList {request} << QStringList();
    QTest::newRow("without its Info word: the call's PLCI")
        << false << hex("0c00 0300 02 81 0100 01020000") << qint32(0x0201) << qint32(0x0201)
        << QStringList {request} << QStringList();
    QTest::newRow("refused (Out of PLCI): the call ends at once, no hang-up request")
        << false << hex("0e00 0300 02 81 0100 01000000 0320") << qint32(0) << qint32(0)
        << QStringList() << QStringList {"refused 7 2003"};
    QTest::newRow("another call's: cleared at once")
        << false << hex("0e00 0300 02 81 0700 01020000 0000") << qint32(0) << qint32(0x0201)
        << QStringList {request} << QStringList();
    QTest::newRow("after the call was hung up: cleared at once")
        << true << hex("0e00 0300 02 81 0100 01020000 0000") << qint32(0) << qint32(0x0201)
        << QStringList {request} << QStringList();
    QTest::newRow("refused after the call was hung up: nothing")
        << true << hex("0e00 0300 02 81 0100 01000000 0120") << qint32(0) << qint32(0)
        << QStringList() << QStringList();
}

void TestCapiBinding::connectConf()
{
    QFETCH(bool, hungUpFirst);
    QFETCH(QByteArray, message);
    QFETCH(qint32, callPlci);
    QFETCH(qint32, latestPlci);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, events);
    m_binding->start();
    QVERIFY(dial());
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
    QCOMPARE(m_events, events);
}

// A CONNECT_REQ without its CONNECT_CONF for 4 silent ticks: the controller has gone silent.
// The registration ends with one analysis line, and the call is lost with it. A tick that works
// off an indication queued before the request (one a tick) is not silent.
void TestCapiBinding::unconfirmedConnectReq_data()
{
    QTest::addColumn<QByteArrayList>("backlog"); // waiting before the first tick
    QTest::addColumn<QByteArray>("confirmation"); // queued with the 4th tick; empty: none
    QTest::addColumn<int>("lostAt"); // the tick that gives the controller up; 0: none
    const QByteArray otherInfo = hex("1000 0300 08 82 0700 01020000 1e00 0200");
    QTest::newRow("confirmed at the 4th tick") << QByteArrayList() << kConnectConf << 0;
    QTest::newRow("refused at the 4th tick")
        << QByteArrayList() << hex("0e00 0300 02 81 0100 01000000 0320") << 0;
    QTest::newRow("never confirmed") << QByteArrayList() << QByteArray() << 5;
    QTest::newRow("only another request confirmed")
        << QByteArrayList() << hex("0e00 0300 02 81 0700 01020000 0000") << 6;
    QTest::newRow("confirmed behind 8 indications of the last call")
        << QByteArrayList(8, otherInfo) << kConnectConf << 0;
    QTest::newRow("3 indications, then silence")
        << QByteArrayList(3, otherInfo) << QByteArray() << 8;
}

void TestCapiBinding::unconfirmedConnectReq()
{
    QFETCH(QByteArrayList, backlog);
    QFETCH(QByteArray, confirmation);
    QFETCH(int, lostAt);
    m_binding->start();
    QVERIFY(dial());
    m_library.received << backlog;
    int lostTick = 0;
    // Long enough to see the registration come back after the usual pause.
    for (int tick = 1; tick <= 14; ++tick) {
        if (tick == 4 && !confirmation.isEmpty())
            m_library.received << confirmation;
        m_binding->tick();
        if (lostTick == 0 && !m_library.releases.isEmpty())
            lostTick = tick;
    }

    QCOMPARE(lostTick, lostAt);
    const bool lost = lostAt != 0;
    QCOMPARE(m_library.releases, lost ? QList<unsigned> {kApplId} : QList<unsigned>());
    QCOMPARE(m_analysis.value(0), lost ? kLost + "keine CONNECT_CONF" : QString());
    if (lost)
        QCOMPARE(m_events, QStringList {"lost 7"});
    QCOMPARE(m_library.registrations.size(), lost ? 2 : 1);
    QCOMPARE(m_binding->Capi_ApplID(), kApplId);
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

    QCOMPARE(m_events,
        networkEnd ? QStringList {QStringLiteral("end 7 %1").arg(networkReason, 4, 16, QChar(u'0'))}
                   : QStringList());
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
    QVERIFY(m_events.isEmpty());
    m_binding->tick();
    QCOMPARE(m_library.sent.size(), 3);
    QCOMPARE(m_events, QStringList {"end 7 3490"});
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
    QVERIFY(m_binding->sendConnectReq(kCall, QStringLiteral("0123"), QStringLiteral("21")));
    QCOMPARE(hexList(m_library.sent),
        QStringList {"29 00 03 00 02 80 01 7d 01 00 00 00 01 00 05 80 30 31 32 33 04 01 80 "
                     "32 31 00 00 09 01 00 01 00 00 00 00 00 00 00 00 00 00"});
    QCOMPARE(m_binding->currentCall(), kCall);
}

void TestCapiBinding::tooLongNumberSendsNothing()
{
    m_binding->start();
    m_binding->nextMessageNumber();
    QVERIFY(!m_binding->sendConnectReq(kCall, QString(219, u'1'), QStringLiteral("21")));
    QVERIFY(m_library.sent.isEmpty());
    // No call began.
    QCOMPARE(m_binding->currentCall(), CallId(0));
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
    // The ringing call went with the controller.
    QCOMPARE(m_binding->currentCall(), lost ? CallId(0) : kCall);
    QCOMPARE(m_events, lost ? QStringList {"lost 7"} : QStringList());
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
    // The current call is lost with the controller, at once.
    QCOMPARE(m_events, QStringList {"lost 7"});
    QCOMPARE(m_binding->currentCall(), CallId(0));

    QList<int> attempts; // ticks after the loss
    for (int tick = 1; tick <= 300; ++tick) {
        const qsizetype before = m_library.registrations.size();
        m_binding->tick();
        if (m_library.registrations.size() > before)
            attempts << tick;
    }
    QCOMPARE(attempts, (QList<int> {5, 15, 35, 75, 135, 195, 255}));
    QCOMPARE(m_analysis.size(), 1);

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
    QCOMPARE(m_events, QStringList {"lost 7"});

    // A second loss starts from 5 ticks again.
    m_library.getResults << 0x1109;
    m_binding->tick();
    const qsizetype registrations = m_library.registrations.size();
    for (int tick = 0; tick < 5; ++tick)
        m_binding->tick();
    QCOMPARE(m_library.registrations.size(), registrations + 1);
    QCOMPARE(m_analysis.size(), 4);
}

// A registration that is still connecting is looked at again every tick, without a line and
// without counting as a failure, until it has a result.
void TestCapiBinding::registrationStillConnecting_data()
{
    QTest::addColumn<bool>("afterLoss");
    QTest::addColumn<unsigned>("result");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("at start, then registered") << false << 0U << QStringList();
    QTest::newRow("at start, then failed")
        << false << kNotInstalled
        << QStringList {"CAPI-Anmeldung fehlgeschlagen ->|CAPI not installed"};
    QTest::newRow("after a loss, then registered")
        << true << 0U << QStringList {kLost + "CAPI not installed", kBack + "1"};
    QTest::newRow("after a loss, then failed")
        << true << kNotInstalled << QStringList {kLost + "CAPI not installed"};
}

void TestCapiBinding::registrationStillConnecting()
{
    QFETCH(bool, afterLoss);
    QFETCH(unsigned, result);
    QFETCH(QStringList, lines);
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
    QVERIFY(!binding.sendConnectReq(kCall, QStringLiteral("0123"), QStringLiteral("21")));
    for (int tick = 0; tick < 20; ++tick)
        binding.tick();
    binding.sendDisconnectReq();
    binding.release();
    QVERIFY(m_events.isEmpty());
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
    QVERIFY(binding.sendConnectReq(kCall, QStringLiteral("0123"), QStringLiteral("21")));
    QVERIFY(tickUntil([&] { return binding.callPlci() != 0; }));
    QVERIFY(tickUntil([&] { return binding.Capi_ApplID() == 0; }));
    QCOMPARE(m_analysis, QStringList {kLost + "CAPI not installed"});
    QCOMPARE(m_events, QStringList {"lost 7"});
    QVERIFY(simulator.waitForLine("drop ") >= 0);

    for (int tick = 0; tick < 5; ++tick)
        binding.tick();
    QCOMPARE(binding.Capi_ApplID(), unsigned {applId} + 1);
    QCOMPARE(m_analysis.last(), kBack + QString::number(applId + 1));
    binding.nextMessageNumber();
    QVERIFY(binding.sendConnectReq(kCall + 1, QStringLiteral("0123"), QStringLiteral("21")));
    QVERIFY(tickUntil([&] { return binding.callPlci() != 0; }));

    // The controller stops: noticed, and while it is away the attempts fail quietly.
    const quint16 port = simulator.port();
    simulator.stop();
    QVERIFY(tickUntil([&] { return binding.Capi_ApplID() == 0; }));
    QCOMPARE(m_events, (QStringList {"lost 7", "lost 8"}));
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
