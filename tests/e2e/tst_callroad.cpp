#include "e2e/DialOutFixture.h"
#include "support/TestMain.h"

// The road of a call on line 1 when nobody answers, through the whole program with its clocks
// sped up twenty times (a tick of 1000 ms every 50 ms, 45 ticks of ringing in 2.25 s): busy
// and unanswered attempts, the hang-up's own end and a late one, the give-up at 30, the fault
// report and a restarting controller. Line 1 goes through the real libcapi20 to the CAPI
// controller simulator, which keeps the real time; what counts is the simulator's log and the
// program's protocol and call-memory files.

using namespace e2e;

namespace {

constexpr int kSpeedUp = 20;

} // namespace

class TestCallRoad : public QObject, private DialOutFixture
{
    Q_OBJECT
public:
    // ApplIDs 500 to 899.
    TestCallRoad()
        : DialOutFixture(500, 50)
    {
    }

private slots:
    void init() { DialOutFixture::init(); }
    void cleanup() { DialOutFixture::cleanup(); }

    void busyCallIsDialledAgain();
    void unansweredCallIsRungAgain_data();
    void unansweredCallIsRungAgain();
    void lateEndOfATimedOutCallLeavesTheNextCallRinging();
    void callIsGivenUpAtThirty_data();
    void callIsGivenUpAtThirty();
    void faultReportWaitsForTheRunningCall();
    void waitingCallIsDialledAfterAControllerRestart_data();
    void waitingCallIsDialledAfterAControllerRestart();

private:
    // Starts the program sped up, with call memory 1 holding these lines if any.
    void startSpedUp(
        Installation installation, const QStringList &calls, const QStringList &memory1 = {})
    {
        installation.lastCalls = fileOf(memory1);
        start(installation, calls, {.speedUp = kSpeedUp});
    }

    // Starts with no call waiting, sends a call for room 12 and returns the line of its
    // CONNECT_REQ; -1 after a failure.
    qsizetype startAndCallRoom12(const QStringList &calls)
    {
        startSpedUp(lineOne(), calls);
        if (!QTest::currentTestFailed())
            send(kRoom12);
        return QTest::currentTestFailed() ? -1 : nextCallTo("12", 0);
    }
    // Starts with rooms 12 and 34 waiting in slots 0 and 1 and returns the line of the first
    // CONNECT_REQ, for room 12; -1 after a failure.
    qsizetype startWithTwoWaiting(const Installation &installation, const QStringList &calls)
    {
        startSpedUp(installation, calls,
            callMemory({{QStringLiteral("12"), 0}, {QStringLiteral("34"), 0}}));
        return QTest::currentTestFailed() ? -1 : nextCallTo("12", 0);
    }
    // The line of the next CONNECT_REQ from line `from` on, if it dials `room`; -1 otherwise.
    qsizetype nextCallTo(const QByteArray &room, qsizetype from)
    {
        const qsizetype request = nextConnectReq(from);
        if (request >= 0 && calledNumber(request) != room) {
            qWarning() << "dialled" << calledNumber(request) << "instead of" << room;
            return -1;
        }
        return request;
    }

    CapiSimulator &capi() { return m_rig->capi(); }
    QByteArray text(qsizetype line) { return capi().lines()[line].text; }
    QByteArray field(qsizetype line, const QByteArray &name)
    {
        return CapiSimulator::field(text(line), name);
    }
    QByteArray calledNumber(qsizetype line)
    {
        return CapiSimulator::calledNumber(CapiSimulator::message(text(line)));
    }
    // The PLCI that the CONNECT_CONF gave the CONNECT_REQ at line `request`, as 0x........
    QByteArray plciOf(qsizetype request)
    {
        const qsizetype conf = capi().waitForLine("send CONNECT_CONF ", {}, request);
        return conf < 0 ? QByteArray("none") : field(conf, "plci");
    }
    // The log lines in [from, to) that start with `prefix` and hold `part`.
    qsizetype count(const QByteArray &prefix, const QByteArray &part, qsizetype from, qsizetype to)
    {
        const auto &lines = capi().lines();
        return std::count_if(lines.cbegin() + from, lines.cbegin() + to, [&](const auto &line) {
            return line.text.startsWith(prefix) && line.text.contains(part);
        });
    }
    QStringList outcomes() const { return outcomesOf(m_rig->protocolLines()); }
};

// A busy handset ends the attempt at once: one "keine Wahlverbindung" for the room, and the
// call stays in the memory and is dialled again after the pause.
void TestCallRoad::busyCallIsDialledAgain()
{
    const qsizetype first = startAndCallRoom12(
        {QStringLiteral("conf=0,disconnect=0x3491@200"), QStringLiteral("conf=0,disconnect=none")});
    QVERIFY2(first >= 0, "no CONNECT_REQ for room 12");
    const QByteArray plci = plciOf(first);
    QVERIFY2(capi().waitForLine("recv DISCONNECT_RESP ", " plci=" + plci, first) >= 0,
        "the busy end was not confirmed");
    const qsizetype second = nextConnectReq(first + 1);
    QVERIFY2(second >= 0, "the busy call was not dialled again");
    QCOMPARE(
        CapiSimulator::message(text(second)).toHex(), connectReq(m_applId, 2, "12", "21").toHex());
    QCOMPARE(outcomes(), QStringList {"12|keine Wahlverbindung|2"});
    QCOMPARE(
        withoutIdentities(linesOf(memory1File())), memoryWithFirstSlot(QStringLiteral("12"), 1));
}

// Nobody answers: after 45 ticks the program hangs up itself. The controller's DISCONNECT_IND
// for that hang-up, with Reason 0 or 0x3490, is only confirmed: it is not a second end of the
// call, and 0x3490 there does not mean a handset took it.
void TestCallRoad::unansweredCallIsRungAgain_data()
{
    QTest::addColumn<QString>("reason");
    QTest::newRow("hang-up answered with Reason 0") << QStringLiteral("0x0000");
    QTest::newRow("hang-up answered with Reason 0x3490") << QStringLiteral("0x3490");
}

void TestCallRoad::unansweredCallIsRungAgain()
{
    QFETCH(QString, reason);
    const qsizetype first =
        startAndCallRoom12({QStringLiteral("conf=0,disconnect=none,hangup=") + reason});
    QVERIFY2(first >= 0, "no CONNECT_REQ for room 12");
    const QByteArray plci = plciOf(first);
    const qsizetype hangUp = capi().waitForLine("recv DISCONNECT_REQ ", " plci=" + plci, first);
    QVERIFY2(hangUp >= 0, "the program did not hang up the unanswered call");
    const qsizetype end = capi().waitForLine(
        "send DISCONNECT_IND ", " plci=" + plci + " reason=" + reason.toLatin1(), hangUp);
    QVERIFY(end >= 0);
    QVERIFY2(capi().waitForLine(
                 "recv DISCONNECT_RESP ", " msgnr=" + field(end, "msgnr") + " plci=" + plci, end)
                 >= 0,
        "the end of the hang-up was not confirmed with its PLCI");

    const qsizetype second = nextConnectReq(end);
    QVERIFY2(second >= 0, "the unanswered call was not rung again");
    QCOMPARE(
        CapiSimulator::message(text(second)).toHex(), connectReq(m_applId, 2, "12", "21").toHex());
    QCOMPARE(count("recv DISCONNECT_REQ ", {}, first, second), 1);
    QCOMPARE(outcomes(), QStringList {"12|keine Wahlverbindung|0"});
    QCOMPARE(
        withoutIdentities(linesOf(memory1File())), memoryWithFirstSlot(QStringLiteral("12"), 1));
}

// Two calls wait. The first times out; the second is dialled at once; only then does the
// controller's DISCONNECT_IND for the first one's hang-up come. It must not end the second
// call, which rings on until its own DISCONNECT_IND (taken) and is settled on its own room.
void TestCallRoad::lateEndOfATimedOutCallLeavesTheNextCallRinging()
{
    const qsizetype first = startWithTwoWaiting(
        lineOne(), {QStringLiteral("conf=0,disconnect=none,hangup=0@1000"),
                       QStringLiteral("conf=0,active@500,disconnect=0x3490@1500"),
                       QStringLiteral("conf=0,disconnect=none")});
    QVERIFY2(first >= 0, "no CONNECT_REQ for room 12");
    const QByteArray firstPlci = plciOf(first);
    const qsizetype hangUp =
        capi().waitForLine("recv DISCONNECT_REQ ", " plci=" + firstPlci, first);
    QVERIFY2(hangUp >= 0, "the first call did not time out");
    const qsizetype second = nextCallTo("34", hangUp);
    QVERIFY2(second >= 0, "room 34 was not dialled next");
    const QByteArray secondPlci = plciOf(second);
    const qsizetype lateEnd =
        capi().waitForLine("send DISCONNECT_IND ", " plci=" + firstPlci, hangUp);
    QVERIFY(lateEnd >= 0);
    QVERIFY2(second < lateEnd, "the late end came before the second call: no interleaving");
    const qsizetype ownEnd = capi().waitForLine(
        "send DISCONNECT_IND ", " plci=" + secondPlci + " reason=0x3490", lateEnd);
    QVERIFY2(ownEnd >= 0, "the second call did not ring until its own end");

    QVERIFY2(capi().waitForLine("recv DISCONNECT_RESP ",
                 " msgnr=" + field(lateEnd, "msgnr") + " plci=" + firstPlci, lateEnd)
                 >= 0,
        "the late end was not confirmed with its PLCI");
    const qsizetype secondHangUp =
        capi().waitForLine("recv DISCONNECT_REQ ", " plci=" + secondPlci, second);
    QVERIFY2(secondHangUp > ownEnd, "the second call was hung up before its own end");
    const qsizetype third = nextCallTo("12", ownEnd);
    QVERIFY2(third >= 0, "room 12 was not dialled again");
    QCOMPARE(count("recv DISCONNECT_REQ ", " plci=" + firstPlci, hangUp + 1, third), 0);

    QCOMPARE(outcomes(),
        QStringList({"12|keine Wahlverbindung|0", "34|Ruf wurde angenommen (Speicher 1)|1"}));
    QCOMPARE(
        withoutIdentities(linesOf(memory1File())), memoryWithFirstSlot(QStringLiteral("12"), 1));
}

// A call whose counter stands at 30 at a hang-up leaves the memory as given up, also when a
// handset took it at that attempt; the file goes with the last call.
void TestCallRoad::callIsGivenUpAtThirty_data()
{
    QTest::addColumn<int>("counter");
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<QStringList>("expected");

    const QString busy = QStringLiteral("conf=0,disconnect=0x3491@200");
    QTest::newRow("at 30, busy") << 30 << busy << 1
                                 << QStringList {
                                        "12|Ruf 30 x wiederholt|2", "12|keine Wahlverbindung|2"};
    QTest::newRow("at 29, busy twice")
        << 29 << busy << 2
        << QStringList {"12|keine Wahlverbindung|2", "12|Ruf 30 x wiederholt|2",
               "12|keine Wahlverbindung|2"};
    QTest::newRow("at 30, taken") << 30 << QStringLiteral("conf=0,active@100,disconnect=0x3490@300")
                                  << 1 << QStringList {"12|Ruf 30 x wiederholt|1"};
}

void TestCallRoad::callIsGivenUpAtThirty()
{
    QFETCH(int, counter);
    QFETCH(QString, call);
    QFETCH(int, attempts);
    QFETCH(QStringList, expected);
    startSpedUp(lineOne(), {call}, memoryWithFirstSlot(QStringLiteral("12"), counter));
    if (QTest::currentTestFailed())
        return;

    qsizetype request = -1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        request = nextCallTo("12", request + 1);
        QVERIFY2(request >= 0, "too few attempts for room 12");
    }
    QVERIFY(capi().waitForLine("recv DISCONNECT_RESP ", " plci=" + plciOf(request), request) >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(outcomes(), expected, kWaitMs);
    QVERIFY(!QFileInfo::exists(memory1File()));
    QCOMPARE(count("recv CONNECT_REQ ", {}, 0, capi().lines().size()), attempts);
}

// An unanswered end raises the fault counter to one below the watchdog period just as the
// next waiting call starts ringing: the fault report must leave that call alone, which ends
// by its own indication on its own room, and the target is dialled when the line is free.
void TestCallRoad::faultReportWaitsForTheRunningCall()
{
    Installation installation = lineOne();
    installation.Watchdog_Minuten = 4; // the report at 3: one unanswered end adds 3
    installation.Stoer_Ziel = "77";
    const qsizetype first = startWithTwoWaiting(
        installation, {QStringLiteral("conf=0,disconnect=0x3491@200"),
                          QStringLiteral("conf=0,active@500,disconnect=0x3490@1500"),
                          QStringLiteral("conf=0,disconnect=none")});
    QVERIFY2(first >= 0, "no CONNECT_REQ for room 12");
    const qsizetype second = nextCallTo("34", first + 1);
    QVERIFY2(second >= 0, "room 34 was not dialled next");
    const QByteArray plci = plciOf(second);
    const qsizetype ownEnd = capi().waitForLine("send DISCONNECT_IND ", " plci=" + plci, second);
    QVERIFY(ownEnd >= 0);
    const qsizetype target = nextCallTo("77", second + 1);
    QVERIFY2(target >= 0, "the fault target was not dialled next");
    QVERIFY2(target > ownEnd, "the fault target was dialled while the second call rang");
    const qsizetype hangUp = capi().waitForLine("recv DISCONNECT_REQ ", " plci=" + plci, second);
    QVERIFY2(hangUp > ownEnd, "the second call was hung up before its own end");

    QCOMPARE(outcomes(),
        QStringList({"12|keine Wahlverbindung|2", "34|Ruf wurde angenommen (Speicher 1)|1"}));
    QStringList waiting = withoutIdentities(linesOf(memory1File()))
                              .filter(QRegularExpression(QStringLiteral("^\"\\d")));
    waiting.sort();
    QCOMPARE(waiting, QStringList({"\"12\",1", "\"77\",0"}));
}

// The controller goes away for 1.5 s and comes back on the same port, while a call waits for
// its repetition or rings: the program registers anew and dials the waiting call through the
// new registration at once. A ringing call that the restart cut off ends as an unanswered
// attempt ("CAPI-Verbindung verloren"): counted, so that a call whose attempts keep losing the
// controller cannot keep the other calls from their turn.
void TestCallRoad::waitingCallIsDialledAfterAControllerRestart_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("counter");
    QTest::newRow("waiting for its repetition")
        << QStringLiteral("conf=0,disconnect=0x3491@100,restart=1500@300")
        << QStringList {"12|keine Wahlverbindung|2"} << 1;
    QTest::newRow("ringing") << QStringLiteral("conf=0,disconnect=none,restart=1500@300")
                             << QStringList {"12|keine Wahlverbindung|2"} << 1;
}

void TestCallRoad::waitingCallIsDialledAfterAControllerRestart()
{
    QFETCH(QString, call);
    QFETCH(QStringList, expected);
    QFETCH(int, counter);
    const qsizetype first = startAndCallRoom12({call, QStringLiteral("conf=0,disconnect=none")});
    QVERIFY2(first >= 0, "no CONNECT_REQ for room 12");
    const qsizetype restart = capi().waitForLine("restart ", {}, first);
    QVERIFY(restart >= 0);
    const qsizetype back = capi().waitForLine("listening ", {}, restart);
    QVERIFY(back >= 0);
    const qsizetype registration = capi().waitForLine("register ", {}, back);
    QVERIFY2(registration >= 0, "the program did not register again");
    const quint16 applId = static_cast<quint16>(field(registration, "applid").toUInt());
    QVERIFY(applId != m_applId);

    const qsizetype again = nextCallTo("12", registration);
    QVERIFY2(again >= 0, "the waiting call was not dialled again");
    QCOMPARE(field(again, "conn"), field(registration, "conn"));
    QCOMPARE(CapiSimulator::message(text(again)).mid(2, 2).toHex(), le16(applId).toHex());
    QCOMPARE(outcomes(), expected);
    QCOMPARE(withoutIdentities(linesOf(memory1File())),
        memoryWithFirstSlot(QStringLiteral("12"), counter));
}

TELVARIN_TEST_MAIN(TestCallRoad)

#include "tst_callroad.moc"
