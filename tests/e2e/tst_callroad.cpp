#include "e2e/DialOutFixture.h"
#include "support/TestMain.h"

// The road of a call on line 1 when nobody answers, through the whole program with its clocks
// sped up twenty times (a tick of 1000 ms every 50 ms, 45 ticks of ringing in 2.25 s): busy
// attempts and the give-up at 30. Line 1 goes through the real libcapi20 to the CAPI
// controller simulator, which keeps the real time; what counts is the simulator's log and the
// program's protocol and call-memory files.

using namespace e2e;

namespace {

constexpr int kSpeedUp = 20;

// Line 1 with MSN 21, no dial prefix, no fault report.
Installation lineOne()
{
    Installation installation;
    installation.MSN1 = 21;
    installation.Watchdog_Minuten = 999;
    return installation;
}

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
    void callIsGivenUpAtThirty_data();
    void callIsGivenUpAtThirty();

private:
    void startSpedUp(
        const Installation &installation, const QStringList &calls, const QStringList &memory1 = {})
    {
        start(installation, calls, {.memory1 = memory1, .speedUp = kSpeedUp});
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
    QCOMPARE(linesOf(memory1File()), memoryWithFirstSlot(QStringLiteral("12"), 1));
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

TELVARIN_TEST_MAIN(TestCallRoad)

#include "tst_callroad.moc"
