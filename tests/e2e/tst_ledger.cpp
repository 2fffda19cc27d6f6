#include "e2e/DialOutFixture.h"
#include "e2e/HttpGet.h"
#include "support/FreePort.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTcpSocket>

// The call ledger through the whole program, one table of real installations: call records on
// the pseudo-terminal line, line 1 through the real libcapi20 to the CAPI controller simulator
// (or to no controller at all), line 2 through the stand-in dialler l2, the program's clocks sped
// up. Every acknowledged call is on disk before its ACK, each waiting call is dialled before any
// is dialled again, a full memory loses no call, a call is taken when it was answered and only
// then, a controller that swallows a request is registered anew, and calls go over line 2 while
// line 1 cannot dial. What counts is the simulator's log, l2's call log and the program's
// protocol, call-memory and overflow files and status page.

using namespace e2e;

namespace {

// The calls a call memory holds.
constexpr int kSlots = 10;

enum class Scenario {
    KillAfterAck,
    TenWaiting,
    MemoriesFull,
    UnansweredClear,
    AnsweredAndStays,
    SilentController,
    LineOneUnusable,
};

enum class Controller {
    Simulated, // the CAPI controller simulator with the row's call scripts
    NotConfigured, // no libcapi20 configuration at all
    Down, // configured, but nothing listens on its port
};

// A call record for the room (up to three digits) in the profile of ProgramRig.
QByteArray record(int room)
{
    return "12   " + QByteArray::number(room).rightJustified(3, '0') + " Flur 0815";
}

// The rooms waiting in a call file, in the order of its rows.
QStringList waitingRooms(const QString &file)
{
    static const QRegularExpression row(QStringLiteral("^\"(\\d+)\",\\d+"));
    QStringList rooms;
    for (const QString &line : linesOf(file)) {
        if (const auto match = row.match(line); match.hasMatch())
            rooms << match.captured(1);
    }
    return rooms;
}

QString taken(int number, int memory)
{
    return QStringLiteral("%1|Ruf wurde angenommen (Speicher %2)|1").arg(number).arg(memory);
}

QString unanswered(int number)
{
    return QStringLiteral("%1|keine Wahlverbindung|2").arg(number);
}

} // namespace

Q_DECLARE_METATYPE(Scenario)
Q_DECLARE_METATYPE(Controller)

class TestLedger : public QObject, private DialOutFixture
{
    Q_OBJECT
public:
    // ApplIDs 1 to 8: every other block of libcapi20's table belongs to another test.
    TestLedger()
        : DialOutFixture(1, 1)
    {
    }

private slots:
    void init() { DialOutFixture::init(); }
    void cleanup() { DialOutFixture::cleanup(); }

    void acknowledgedCallIsKeptAndSettledByItsOwnOutcome_data();
    void acknowledgedCallIsKeptAndSettledByItsOwnOutcome();

private:
    // The call files a row's installation starts with.
    struct Preload
    {
        QStringList memory1 = {}; // lines of last_Calls.txt
        QStringList memory2 = {}; // lines of last_Calls2.txt
    };

    void start(Controller controller, const QStringList &calls, const QByteArray &lineTwo,
        int speedUp, const Preload &preload);

    void killAfterAck();
    void tenWaiting();
    void memoriesFull();
    void unansweredClear();
    void answeredAndStays();
    void silentController();
    void lineOneUnusable();

    // The record through the nurse-call sender; the program is killed the moment the record's
    // second ACK reaches the sender.
    void sendAndKillAtAck(const QByteArray &callRecord);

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
    // The line of the next CONNECT_REQ from line `from` on, if it dials `number`; -1 otherwise.
    qsizetype nextCallTo(int number, qsizetype from)
    {
        const qsizetype request = nextConnectReq(from);
        if (request >= 0 && calledNumber(request) != QByteArray::number(number)) {
            qWarning() << "dialled" << calledNumber(request) << "instead of" << number;
            return -1;
        }
        return request;
    }
    // The log lines in [from, to) that start with `prefix`.
    qsizetype count(const QByteArray &prefix, qsizetype from, qsizetype to)
    {
        const auto &lines = capi().lines();
        return std::count_if(lines.cbegin() + from, lines.cbegin() + to,
            [&](const auto &line) { return line.text.startsWith(prefix); });
    }
    // The numbers of the next `wanted` CONNECT_REQs in the simulator's log from line `from` on;
    // fewer when no more came in time.
    QByteArrayList dialled(qsizetype from, qsizetype wanted)
    {
        QByteArrayList numbers;
        for (qsizetype line = nextConnectReq(from); line >= 0 && numbers.size() < wanted;
             line = numbers.size() < wanted ? nextConnectReq(line + 1) : -1)
            numbers << calledNumber(line);
        return numbers;
    }
    QStringList outcomes() const { return outcomesOf(m_rig->protocolLines()); }
    QString file(const char *name) const
    {
        return m_rig->programDir() + u'/' + QLatin1String(name);
    }
    QString memory2File() const { return file("last_Calls2.txt"); }
    QString overflowFile() const { return file("last_Calls_Ueberlauf.txt"); }

    quint16 m_statusPort = 0;
};

void TestLedger::acknowledgedCallIsKeptAndSettledByItsOwnOutcome_data()
{
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<Controller>("controller");
    QTest::addColumn<QStringList>("calls"); // the controller's call scripts, in order
    QTest::addColumn<QByteArray>("lineTwo"); // l2_sim.conf; empty: line 2 not configured
    QTest::addColumn<int>("speedUp");

    const QString taken = QStringLiteral("conf=0,active@50,disconnect=0x3490@150");
    const QString rings = QStringLiteral("conf=0,disconnect=none");
    // Five times: room 12 rings for 9 s, long enough for room 34's record on a slow machine.
    QTest::newRow("acknowledged while line 1 rings: on disk before a kill")
        << Scenario::KillAfterAck << Controller::Simulated << QStringList {rings, taken}
        << QByteArray() << 5;
    QTest::newRow("ten waiting, nobody answers: one attempt each before any second")
        << Scenario::TenWaiting << Controller::Simulated
        << QStringList {QStringLiteral("conf=0,disconnect=0x3493@100")} << QByteArray() << 20;
    // Nobody answers on either line until the test lets line 2's handsets answer.
    QTest::newRow("both memories full: overflow, no call lost")
        << Scenario::MemoriesFull << Controller::Simulated << QStringList {rings}
        << QByteArray("delay_ms=0\nreason=none\n") << 20;
    QTest::newRow("cleared with 0x3490 unanswered: not taken, rung again")
        << Scenario::UnansweredClear << Controller::Simulated
        << QStringList {QStringLiteral("conf=0,info,disconnect=0x3490@200"), taken} << QByteArray()
        << 20;
    QTest::newRow("answered, on the line past the ring time: taken once")
        << Scenario::AnsweredAndStays << Controller::Simulated
        << QStringList {QStringLiteral("conf=0,active@100,disconnect=none"), taken} << QByteArray()
        << 20;
    QTest::newRow("CONNECT_REQ never confirmed: controller lost, registered again")
        << Scenario::SilentController << Controller::Simulated
        << QStringList {QStringLiteral("conf=none"), taken} << QByteArray() << 20;
    const QByteArray lineTwoTakes("delay_ms=100\nreason=Normal call clearing\n");
    QTest::newRow("no controller configured: calls go over line 2")
        << Scenario::LineOneUnusable << Controller::NotConfigured << QStringList() << lineTwoTakes
        << 20;
    QTest::newRow("controller down: calls go over line 2")
        << Scenario::LineOneUnusable << Controller::Down << QStringList() << lineTwoTakes << 20;
}

void TestLedger::acknowledgedCallIsKeptAndSettledByItsOwnOutcome()
{
    QFETCH(Scenario, scenario);
    QFETCH(Controller, controller);
    QFETCH(QStringList, calls);
    QFETCH(QByteArray, lineTwo);
    QFETCH(int, speedUp);

    Preload preload;
    switch (scenario) {
    case Scenario::TenWaiting:
        // Rooms 101 to 110 in slots 0 to 9, admitted in the reverse order: the identities, not
        // the slots, give the order.
        for (int slot = 0; slot < kSlots; ++slot)
            preload.memory1 << QStringLiteral("\"%1\",0,%2").arg(101 + slot).arg(10 - slot);
        break;
    case Scenario::MemoriesFull:
        // Files as written before calls had identities.
        for (int slot = 0; slot < kSlots; ++slot) {
            preload.memory1 << QStringLiteral("\"%1\",0").arg(101 + slot);
            preload.memory2 << QStringLiteral("\"%1\",0").arg(201 + slot);
        }
        break;
    case Scenario::LineOneUnusable:
        preload.memory1 = memoryWithFirstSlot(QStringLiteral("12"), 3);
        break;
    default: break;
    }
    start(controller, calls, lineTwo, speedUp, preload);
    if (QTest::currentTestFailed())
        return;

    switch (scenario) {
    case Scenario::KillAfterAck: killAfterAck(); break;
    case Scenario::TenWaiting: tenWaiting(); break;
    case Scenario::MemoriesFull: memoriesFull(); break;
    case Scenario::UnansweredClear: unansweredClear(); break;
    case Scenario::AnsweredAndStays: answeredAndStays(); break;
    case Scenario::SilentController: silentController(); break;
    case Scenario::LineOneUnusable: lineOneUnusable(); break;
    }
}

void TestLedger::start(Controller controller, const QStringList &calls, const QByteArray &lineTwo,
    int speedUp, const Preload &preload)
{
    Installation installation;
    installation.MSN1 = 21;
    installation.MSN2 = lineTwo.isEmpty() ? 0 : 22;
    installation.Watchdog_Minuten = 999; // no fault report
    installation.lastCalls = fileOf(preload.memory1);
    QString failure = m_rig->install(installation);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    if (!preload.memory2.isEmpty()) {
        QFile memory2(memory2File());
        QVERIFY(memory2.open(QIODevice::WriteOnly));
        QVERIFY(memory2.write(fileOf(preload.memory2)) > 0);
    }
    if (!lineTwo.isEmpty()) {
        failure = m_rig->installLineTwoDialler(QStringLiteral(TELVARIN_L2_SIM), lineTwo);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    m_statusPort = freeTcpPort();
    QVERIFY(m_statusPort != 0);
    failure = m_rig->addToStore("[Status]\nPort=" + QByteArray::number(m_statusPort) + '\n');
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    m_rig->setClockSpeedUp(speedUp);

    if (controller == Controller::NotConfigured) {
        failure = m_rig->startProgram();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QTRY_VERIFY2_WITH_TIMEOUT(m_rig->ready(), qPrintable(m_rig->programOutput()), kWaitMs);
        return;
    }
    failure = m_rig->startCapiSimulator(QStringLiteral(TELVARIN_CAPI_SIM), m_firstApplId, calls);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    if (controller == Controller::Down) {
        // Its .capi20rc stays: libcapi20 finds the port closed.
        capi().stop();
        failure = m_rig->startProgram();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QTRY_VERIFY2_WITH_TIMEOUT(m_rig->ready(), qPrintable(m_rig->programOutput()), kWaitMs);
        return;
    }
    startProgram();
}

void TestLedger::sendAndKillAtAck(const QByteArray &callRecord)
{
    QTRY_VERIFY_WITH_TIMEOUT(m_rig->holdsLine(), kWaitMs);
    QProcess sender;
    sender.start(QStringLiteral(TELVARIN_SIM_SENDER),
        {QStringLiteral("--device"), m_rig->callSystemEnd(), QStringLiteral("--ack-timeout-ms"),
            QStringLiteral("2000"), QStringLiteral("--retries"), QStringLiteral("10"),
            QStringLiteral("--second-ack-ms"), QString::number(kWaitMs), QStringLiteral("--record"),
            QString::fromLatin1(callRecord)});
    // Blocking reads: the kill follows the sender's report at once.
    QByteArray events;
    QElapsedTimer timer;
    timer.start();
    while (!events.contains("second-ack record=1\n") && !events.contains("no-")
           && !timer.hasExpired(kWaitMs)) {
        sender.waitForReadyRead(static_cast<int>(std::max<qint64>(1, kWaitMs - timer.elapsed())));
        events += sender.readAllStandardOutput();
    }
    m_rig->program().kill();
    QVERIFY(m_rig->program().waitForFinished(kWaitMs));
    if (!sender.waitForFinished(kWaitMs))
        sender.kill();
    QVERIFY2(events.contains("second-ack record=1\n"), events);
}

// Room 12 rings on line 1 when room 34 comes: room 34 waits. The program is killed the moment
// the nurse-call side has room 34's ACK: the call is in the memory file, and the program,
// started again, dials and settles both calls.
void TestLedger::killAfterAck()
{
    send(record(12));
    if (QTest::currentTestFailed())
        return;
    const qsizetype first = nextCallTo(12, 0);
    QVERIFY2(first >= 0, "room 12 was not dialled");
    sendAndKillAtAck(record(34));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(waitingRooms(memory1File()), QStringList({"12", "34"}));
    // Up to the kill, line 1 rang room 12 alone.
    const qsizetype closed = capi().waitForLine("close conn=" + field(first, "conn"), {}, first);
    QVERIFY(closed >= 0);
    QVERIFY2(count("recv CONNECT_REQ ", first + 1, closed) == 0
                 && count("recv DISCONNECT_REQ ", first, closed) == 0,
        "line 1 no longer rang room 12 when room 34 came");

    const qsizetype from = capi().lines().size();
    startProgram(kWaitMs * 3);
    if (QTest::currentTestFailed())
        return;
    const qsizetype again = nextCallTo(12, from);
    QVERIFY2(again >= 0, "room 12 was not dialled after the restart");
    QVERIFY2(nextCallTo(34, again + 1) >= 0, "room 34 was not dialled after the restart");
    QTRY_COMPARE_WITH_TIMEOUT(outcomes(), QStringList({taken(12, 1), taken(34, 1)}), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(memory1File()), kWaitMs);
}

// Ten calls wait and the network clears every attempt unanswered: each is dialled once, in the
// order of admission, before any is dialled again; the protocol file tells the same.
void TestLedger::tenWaiting()
{
    QByteArrayList round;
    QStringList ends;
    for (int number = 110; number >= 101; --number) {
        round << QByteArray::number(number);
        ends << unanswered(number);
    }
    const QByteArrayList twoRounds = round + round;
    QCOMPARE(dialled(0, twoRounds.size()), twoRounds);
    QTRY_VERIFY_WITH_TIMEOUT(outcomes().size() >= 2 * ends.size(), kWaitMs);
    QCOMPARE(outcomes().mid(0, 2 * ends.size()), ends + ends);
}

// Both memories hold ten calls, and nobody answers on either line while two more records come:
// both are acknowledged and wait in the overflow file, in order, with one red "Rufspeicher voll"
// line; the status page and /metrics show them. Then line 2's handsets answer: the overflow calls
// move up into memory 2 as its slots free, and every call is accounted for: line 2's and the
// overflow's taken, each once, line 1's still waiting.
void TestLedger::memoriesFull()
{
    QVERIFY2(nextCallTo(101, 0) >= 0, "room 101 was not dialled");
    QTRY_VERIFY_WITH_TIMEOUT(!contentOf(file("l2_calls.log")).isEmpty(), kWaitMs);
    send(QByteArrayList {record(301), record(302)});
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(waitingRooms(overflowFile()), QStringList({"301", "302"}));
    QCOMPARE(waitingRooms(memory1File()).size(), qsizetype {kSlots});
    QCOMPARE(waitingRooms(memory2File()).size(), qsizetype {kSlots});
    const QJsonObject status =
        QJsonDocument::fromJson(httpGet(m_statusPort, "/status.json")).object();
    QStringList overflow;
    for (const QJsonValue &row : status[QStringLiteral("overflow")].toArray())
        overflow << row[QStringLiteral("room")].toString();
    QCOMPARE(overflow, QStringList({"301", "302"}));
    QStringList full;
    for (const QJsonValue &row : status[QStringLiteral("records")].toArray()) {
        if (row[QStringLiteral("text")].toString().contains(QStringLiteral("Rufspeicher voll")))
            full << row[QStringLiteral("text")].toString() + u'|'
                        + row[QStringLiteral("colour")].toString();
    }
    QCOMPARE(full, QStringList {QStringLiteral("Rufspeicher voll|red")});
    QVERIFY(httpGet(m_statusPort, "/metrics").contains("\ntelvarin_calls_overflow 2\n"));

    // l2 reads its settings at each start.
    QSaveFile settings(file("l2_sim.conf"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("delay_ms=50\nreason=Normal call clearing\n");
    QVERIFY(settings.commit());
    QStringList expected;
    for (int number = 201; number <= 210; ++number)
        expected << taken(number, 2);
    expected << taken(301, 2) << taken(302, 2);
    const auto takenCalls = [this] {
        QStringList calls = outcomes().filter(QStringLiteral("angenommen"));
        calls.sort();
        return calls;
    };
    QTRY_COMPARE_WITH_TIMEOUT(takenCalls(), expected, kWaitMs * 2);
    QVERIFY(!QFileInfo::exists(overflowFile()));
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(memory2File()), kWaitMs);
    QStringList lineOne = waitingRooms(memory1File());
    lineOne.sort();
    QStringList expectedLineOne;
    for (int number = 101; number <= 110; ++number)
        expectedLineOne << QString::number(number);
    QCOMPARE(lineOne, expectedLineOne);
}

// The network clears the first attempt with 0x3490 before anybody answered: not taken, rung
// again after the pause, and taken when a handset answers.
void TestLedger::unansweredClear()
{
    send(record(12));
    if (QTest::currentTestFailed())
        return;
    const qsizetype first = nextCallTo(12, 0);
    QVERIFY2(first >= 0, "room 12 was not dialled");
    const qsizetype end = capi().waitForLine("send DISCONNECT_IND ", " reason=0x3490", first);
    QVERIFY(end >= 0);
    QVERIFY2(nextCallTo(12, end) >= 0, "room 12 was not rung again");
    QTRY_COMPARE_WITH_TIMEOUT(outcomes(), QStringList({unanswered(12), taken(12, 1)}), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(memory1File()), kWaitMs);
}

// A nurse answers and stays on the line: at the ring time the program hangs up, and the call is
// taken, once, and never rung again; the next call (room 34) is the next one dialled.
void TestLedger::answeredAndStays()
{
    send(record(12));
    if (QTest::currentTestFailed())
        return;
    const qsizetype first = nextCallTo(12, 0);
    QVERIFY2(first >= 0, "room 12 was not dialled");
    const qsizetype active = capi().waitForLine("send CONNECT_ACTIVE_IND ", {}, first);
    QVERIFY(active >= 0);
    const qsizetype hangUp =
        capi().waitForLine("recv DISCONNECT_REQ ", " plci=" + field(active, "plci"), active);
    QVERIFY2(hangUp >= 0, "the program did not end the answered call at the ring time");
    QTRY_COMPARE_WITH_TIMEOUT(outcomes(), QStringList {taken(12, 1)}, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(memory1File()), kWaitMs);

    send(record(34));
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(nextCallTo(34, hangUp) >= 0, "room 34 was not the next call");
    QTRY_COMPARE_WITH_TIMEOUT(outcomes(), QStringList({taken(12, 1), taken(34, 1)}), kWaitMs);
}

// The controller takes the CONNECT_REQ and never confirms it: after 4 ticks the program gives
// the controller up (its connection closed), registers anew and dials the call there.
void TestLedger::silentController()
{
    send(record(12));
    if (QTest::currentTestFailed())
        return;
    const qsizetype first = nextCallTo(12, 0);
    QVERIFY2(first >= 0, "room 12 was not dialled");
    const QByteArray connection = field(first, "conn");
    const qsizetype closed = capi().waitForLine("close conn=" + connection, {}, first);
    QVERIFY2(closed >= 0, "the silent controller's connection was not closed");
    QCOMPARE(text(closed), "close conn=" + connection);
    const qsizetype registration = capi().waitForLine("register ", {}, closed);
    QVERIFY2(registration >= 0, "the program did not register again");
    const qsizetype second = nextCallTo(12, registration);
    QVERIFY2(second >= 0, "room 12 was not dialled through the new registration");
    QCOMPARE(field(second, "applid"), field(registration, "applid"));
    QTRY_VERIFY_WITH_TIMEOUT(outcomes().contains(taken(12, 1)), kWaitMs);
    QCOMPARE(outcomes().filter(QStringLiteral("angenommen")), QStringList {taken(12, 1)});
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(memory1File()), kWaitMs);
}

// Line 1 cannot dial: room 12, waiting in memory 1 from before, moves to memory 2, room 34 is
// admitted there, and l2 dials both, each with its identity; both are taken on line 2.
void TestLedger::lineOneUnusable()
{
    send(record(34));
    if (QTest::currentTestFailed())
        return;
    const auto takenRooms = [this] {
        QStringList rooms = outcomes();
        rooms.sort();
        return rooms;
    };
    QTRY_COMPARE_WITH_TIMEOUT(takenRooms(), QStringList({taken(12, 2), taken(34, 2)}), kWaitMs);
    QStringList runs =
        QString::fromLatin1(contentOf(file("l2_calls.log"))).split(u'\n', Qt::SkipEmptyParts);
    runs.replaceInStrings(QRegularExpression(QStringLiteral("-id\\d+$")), QStringLiteral("-id"));
    runs.sort();
    QCOMPARE(runs, QStringList({"-22 -12 -45 -id", "-22 -34 -45 -id"}));
    QTRY_VERIFY_WITH_TIMEOUT(
        !QFileInfo::exists(memory1File()) && !QFileInfo::exists(memory2File()), kWaitMs);
}

TELVARIN_TEST_MAIN(TestLedger)

#include "tst_ledger.moc"
