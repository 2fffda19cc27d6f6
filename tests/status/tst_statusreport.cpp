#include "status/StatusGateway.h"
#include "support/TestMain.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSysInfo>

using namespace gateway;

namespace {

QJsonObject counters(quint64 admitted, quint64 attempts, quint64 taken, quint64 givenUp = 0,
    quint64 faultReports = 0)
{
    const auto number = [](quint64 n) { return static_cast<qint64>(n); };
    return {{QStringLiteral("admitted"), number(admitted)},
        {QStringLiteral("dialAttempts"), number(attempts)},
        {QStringLiteral("taken"), number(taken)}, {QStringLiteral("givenUp"), number(givenUp)},
        {QStringLiteral("faultReports"), number(faultReports)}};
}

// "room:attempts" of the ten slots, "-" for a free one.
QStringList slotsOf(const QJsonObject &memory)
{
    QStringList texts;
    for (const QJsonValue &slot : memory.value(QStringLiteral("slots")).toArray()) {
        const QString room = slot[QStringLiteral("room")].toString();
        texts << (room.isEmpty()
                      ? QStringLiteral("-")
                      : room + u':' + QString::number(slot[QStringLiteral("attempts")].toInt()));
    }
    return texts;
}

QStringList freeSlotsBut(int slot, const QString &text)
{
    QStringList texts(CallMemory::kSlots, QStringLiteral("-"));
    texts[slot] = text;
    return texts;
}

} // namespace

class TestStatusReport : public QObject
{
    Q_OBJECT
private slots:
    void idleGateway();
    void gatewayNamesItselfAndItsTime();
    void callOnItsWayThroughLineOne();
    void lineStates_data();
    void lineStates();
    void controller_data();
    void controller();
    void port_data();
    void port();
    void lastTransmission_data();
    void lastTransmission();
    void newestFiftyRecordRowsWithTheirColours();
    void metricsAfterScriptedCalls();
    void metricsAreWellFormed();
    void overflowIsShown();
};

void TestStatusReport::idleGateway()
{
    Gateway g;
    const QJsonObject status = g.status();

    QCOMPARE(status.keys(), (QStringList {"gateway", "lines", "memories", "overflow", "port",
                                "records", "sinceTransmission", "watchdog"}));
    QVERIFY(status[QStringLiteral("sinceTransmission")].isNull());
    QVERIFY(status[QStringLiteral("overflow")].toArray().isEmpty());
    QCOMPARE(status[QStringLiteral("watchdog")].toInt(-1), 0);
    QCOMPARE(status[QStringLiteral("port")].toString(), QStringLiteral("open"));
    QVERIFY(status[QStringLiteral("records")].toArray().isEmpty());
    for (int number = 1; number <= 2; ++number) {
        const QJsonObject memory = g.memory(number);
        QCOMPARE(memory[QStringLiteral("memory")].toInt(), number);
        QCOMPARE(memory[QStringLiteral("waiting")].toInt(-1), 0);
        QCOMPARE(memory[QStringLiteral("writePosition")].toInt(), -1);
        QVERIFY(memory[QStringLiteral("dialling")].isNull());
        QCOMPARE(slotsOf(memory), QStringList(CallMemory::kSlots, QStringLiteral("-")));
        QJsonObject expected {{QStringLiteral("line"), number},
            {QStringLiteral("state"), QStringLiteral("idle")},
            {QStringLiteral("counters"), counters(0, 0, 0)}};
        if (number == 1)
            expected.insert(QStringLiteral("controller"), QStringLiteral("registered"));
        QCOMPARE(g.line(number), expected);
    }
}

// The machine's host name, the program's version and the time of the gateway's clock, with its
// offset from UTC.
void TestStatusReport::gatewayNamesItselfAndItsTime()
{
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("4.7.11"));
    Gateway g;
    QCoreApplication::setApplicationVersion(version);
    g.clock.current = QDateTime(QDate(2027, 1, 4), QTime(6, 5, 4));
    const QJsonObject gateway = g.status()[QStringLiteral("gateway")].toObject();

    QCOMPARE(gateway.keys(), (QStringList {"host", "time", "version"}));
    QCOMPARE(gateway[QStringLiteral("host")].toString(), QSysInfo::machineHostName());
    QCOMPARE(gateway[QStringLiteral("version")].toString(), QStringLiteral("4.7.11"));
    const QString time = gateway[QStringLiteral("time")].toString();
    QVERIFY2(time.startsWith(QStringLiteral("2027-01-04T06:05:04")), qPrintable(time));
    QCOMPARE(QDateTime::fromString(time, Qt::ISODate), g.clock.current);
    QVERIFY2(QRegularExpression(QStringLiteral("(Z|[+-]\\d\\d:\\d\\d)$")).match(time).hasMatch(),
        qPrintable(time));
}

// A call from the serial line into call memory 1, ringing on line 1 and taken by a handset.
void TestStatusReport::callOnItsWayThroughLineOne()
{
    Gateway g;
    g.call(QStringLiteral("105"));

    QCOMPARE(slotsOf(g.memory(1)), freeSlotsBut(0, QStringLiteral("105:0")));
    QCOMPARE(g.memory(1)[QStringLiteral("dialling")].toInt(-1), 0);
    QCOMPARE(g.memory(1)[QStringLiteral("waiting")].toInt(), 1);
    QCOMPARE(
        g.line(1), (QJsonObject {{QStringLiteral("line"), 1}, {QStringLiteral("state"), "ringing"},
                       {QStringLiteral("room"), "105"}, {QStringLiteral("slot"), 0},
                       {QStringLiteral("ticks"), 1}, {QStringLiteral("attempts"), 0},
                       {QStringLiteral("controller"), "registered"},
                       {QStringLiteral("counters"), counters(1, 1, 0)}}));
    const QJsonArray records = g.status()[QStringLiteral("records")].toArray();
    QCOMPARE(records.at(0)[QStringLiteral("text")].toString(), QStringLiteral(" 12 105 abcd"));
    QCOMPARE(records.at(0)[QStringLiteral("colour")].toString(), QStringLiteral("yellow"));
    QCOMPARE(records.at(0)[QStringLiteral("rgb")].toString(), QStringLiteral("#ffff80"));
    QCOMPARE(records.at(1)[QStringLiteral("text")].toString(),
        QStringLiteral("Anruf begonnen (1, 0):  0105"));

    g.dialOut.line1().tick();
    QCOMPARE(g.line(1)[QStringLiteral("ticks")].toInt(), 2);
    g.endLineOne(kTaken);
    QCOMPARE(slotsOf(g.memory(1)), QStringList(CallMemory::kSlots, QStringLiteral("-")));
    QVERIFY(g.memory(1)[QStringLiteral("dialling")].isNull());
    QCOMPARE(g.line(1)[QStringLiteral("state")].toString(), QStringLiteral("idle"));
    QCOMPARE(g.line(1)[QStringLiteral("counters")].toObject(), counters(1, 1, 1));
    QCOMPARE(g.line(2)[QStringLiteral("counters")].toObject(), counters(0, 0, 0));
}

// What each line is doing: ringing for a call, waiting to repeat an unanswered one, or free.
void TestStatusReport::lineStates_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QJsonObject>("expected"); // the line's fields but its number and counts
    QTest::addColumn<QStringList>("ring");
    const QString room = QStringLiteral("212");
    const QJsonObject ringing {{QStringLiteral("state"), "ringing"}, {QStringLiteral("room"), room},
        {QStringLiteral("slot"), 0}, {QStringLiteral("ticks"), 1}, {QStringLiteral("attempts"), 0}};
    // The tick that hangs up counts as the first tick of the pause.
    const QJsonObject repeating {{QStringLiteral("state"), "repeating"},
        {QStringLiteral("room"), room}, {QStringLiteral("slot"), 0}, {QStringLiteral("ticks"), 1},
        {QStringLiteral("attempts"), 1}};
    const QJsonObject idle {{QStringLiteral("state"), "idle"}};
    const QStringList waiting = freeSlotsBut(0, room + QStringLiteral(":0"));
    const QStringList unanswered = freeSlotsBut(0, room + QStringLiteral(":1"));
    const QStringList none(CallMemory::kSlots, QStringLiteral("-"));
    for (const int line : {1, 2}) {
        const QByteArray name = "line " + QByteArray::number(line);
        // Line 2 dials inside its tick, which counts the call's first tick at once.
        QJsonObject ringingHere = ringing;
        ringingHere.insert(QStringLiteral("ticks"), line);
        QTest::newRow(name + " ringing") << line << false << false << ringingHere << waiting;
        QTest::newRow(name + " busy: repetition")
            << line << true << false << repeating << unanswered;
        QTest::newRow(name + " taken: free") << line << true << true << idle << none;
    }
}

void TestStatusReport::lineStates()
{
    QFETCH(int, line);
    QFETCH(bool, ended);
    QFETCH(bool, taken);
    QFETCH(QJsonObject, expected);
    QFETCH(QStringList, ring);
    Gateway g;
    const QString room = QStringLiteral("212");
    if (line == 1) {
        g.ledger.admitTo(1, room, g.dialOut.lines());
        g.dialOut.line1().call_now();
        if (ended)
            g.endLineOne(taken ? kTaken : kBusy);
    } else {
        g.startLineTwo(room);
        if (ended)
            g.endLineTwo(taken ? "Normal call clearing" : "User busy");
    }

    QJsonObject state = g.line(line);
    state.remove(QStringLiteral("line"));
    state.remove(QStringLiteral("controller"));
    state.remove(QStringLiteral("counters"));
    QCOMPARE(state, expected);
    QCOMPARE(slotsOf(g.memory(line)), ring);
    QCOMPARE(g.memory(line)[QStringLiteral("dialling")].toInt(-1), ended ? -1 : 0);
    const QJsonObject other = g.line(3 - line);
    QCOMPARE(other[QStringLiteral("state")].toString(), QStringLiteral("idle"));
    QCOMPARE(g.line(line)[QStringLiteral("counters")].toObject(), counters(0, 1, taken ? 1 : 0));
}

void TestStatusReport::controller_data()
{
    QTest::addColumn<QStringList>("missing"); // places of a configuration, none of them there
    QTest::addColumn<unsigned>("registerResult");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("registered");
    QTest::newRow("registered") << QStringList() << 0u << "registered" << 1;
    QTest::newRow("controller away") << QStringList() << 0x1009u << "away" << 0;
    QTest::newRow("not configured")
        << QStringList {"/etc/capi20.conf"} << 0x1009u << "not configured" << 0;
}

void TestStatusReport::controller()
{
    QFETCH(QStringList, missing);
    QFETCH(unsigned, registerResult);
    QFETCH(QString, state);
    QFETCH(int, registered);
    FakeCapiLibrary controller;
    controller.missing = missing;
    controller.registerResult = registerResult;
    Gateway g(controller);
    QCOMPARE(g.line(1)[QStringLiteral("controller")].toString(), state);
    QVERIFY(g.report.metrics().contains(
        "telvarin_controller_registered{line=\"1\"} " + QByteArray::number(registered) + '\n'));
}

void TestStatusReport::port_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("open");
    QTest::newRow("open") << ""
                          << "open" << 1;
    QTest::newRow("closed by the operator") << "close"
                                            << "closed" << 0;
    QTest::newRow("lost while open") << "lose"
                                     << "lost" << 0;
}

void TestStatusReport::port()
{
    QFETCH(QString, change);
    QFETCH(QString, state);
    QFETCH(int, open);
    Gateway g;
    if (change == QStringLiteral("close"))
        g.link.Open_com();
    if (change == QStringLiteral("lose"))
        g.port.lose(QStringLiteral("Gerät entfernt"));

    QCOMPARE(g.status()[QStringLiteral("port")].toString(), state);
    QVERIFY(g.report.metrics().contains(
        "\ntelvarin_serial_port_open " + QByteArray::number(open) + '\n'));
}

// Each row: seconds from the start of the gateway until bytes arrive (-1: none arrive), seconds
// from then until the report is read (the clock may have been set back meanwhile), and what
// the page's document, the service's status line and the metrics say.
void TestStatusReport::lastTransmission_data()
{
    QTest::addColumn<int>("arriveAfter");
    QTest::addColumn<int>("readAfter");
    QTest::addColumn<QJsonValue>("since");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("timestamp");
    const qint64 start =
        QDateTime(QDate(2026, 12, 11), QTime(21, 8, 13), Qt::UTC).toSecsSinceEpoch();
    QTest::newRow("nothing arrived yet")
        << -1 << 0 << QJsonValue() << "noch keine Übertragung" << qint64(0);
    QTest::newRow("bytes arrived just now")
        << 5 << 0 << QJsonValue(0) << "letzte Übertragung vor 0 s" << start + 5;
    QTest::newRow("bytes arrived 42 s ago")
        << 5 << 42 << QJsonValue(42) << "letzte Übertragung vor 42 s" << start + 5;
    QTest::newRow("an hour of silence")
        << 0 << 3600 << QJsonValue(3600) << "letzte Übertragung vor 3600 s" << start;
    QTest::newRow("clock set back since")
        << 5 << -60 << QJsonValue(0) << "letzte Übertragung vor 0 s" << start + 5;
}

void TestStatusReport::lastTransmission()
{
    QFETCH(int, arriveAfter);
    QFETCH(int, readAfter);
    QFETCH(QJsonValue, since);
    QFETCH(QString, text);
    QFETCH(qint64, timestamp);
    Gateway g;
    g.clock.current = QDateTime(QDate(2026, 12, 11), QTime(21, 8, 13), Qt::UTC);
    if (arriveAfter >= 0) {
        g.clock.current = g.clock.current.addSecs(arriveAfter);
        g.port.deliver("");
    }
    g.port.deliver({}); // a notification with nothing waiting is no transmission
    g.clock.current = g.clock.current.addSecs(readAfter);

    QCOMPARE(g.status()[QStringLiteral("sinceTransmission")], since);
    QVERIFY2(g.report.summary().startsWith(QStringLiteral("port open, ") + text + u','),
        qPrintable(g.report.summary()));
    QVERIFY(g.report.metrics().contains(
        "\ntelvarin_last_transmission_timestamp_seconds " + QByteArray::number(timestamp) + '\n'));
}

void TestStatusReport::newestFiftyRecordRowsWithTheirColours()
{
    Gateway g;
    const QList<RecordList::Colour> colours {RecordList::Colour::None, RecordList::Colour::Yellow,
        RecordList::Colour::Red, RecordList::Colour::Grey};
    for (int n = 1; n <= 60; ++n)
        g.recordList.addLine(
            QStringLiteral("Zeile %1").arg(n), colours.at(n % 4), RecordList::Trim::Yes);

    const QJsonArray records = g.status()[QStringLiteral("records")].toArray();
    QCOMPARE(records.size(), StatusReport::kRecordRows);
    QCOMPARE(records.first()[QStringLiteral("text")].toString(), QStringLiteral("Zeile 60"));
    QCOMPARE(records.last()[QStringLiteral("text")].toString(), QStringLiteral("Zeile 11"));
    const QStringList names {"none", "yellow", "red", "grey"};
    const QStringList rgbs {QString(), "#ffff80", "#ff8080", "#e3e3e3"};
    for (int i = 0; i < 4; ++i) {
        const QJsonObject row = records.at(i).toObject();
        const int n = 60 - i;
        QCOMPARE(row[QStringLiteral("colour")].toString(), names.at(n % 4));
        QCOMPARE(row[QStringLiteral("rgb")].toString(), rgbs.at(n % 4));
    }
}

// Two calls on line 1, one taken, one busy and waiting for its repetition; a fault report on
// line 2.
void TestStatusReport::metricsAfterScriptedCalls()
{
    Gateway g;
    g.clock.current = QDateTime(QDate(2026, 12, 11), QTime(21, 8, 13), Qt::UTC);
    g.call(QStringLiteral("105"));
    g.endLineOne(kTaken);
    g.call(QStringLiteral("106"));
    g.endLineOne(kBusy);
    g.settings.Stoer_Ziel = QStringLiteral("4711");
    g.settings.Watchdog_Minuten = 4;
    g.dialOut.line2().tick();

    const QByteArray expected =
        R"(# HELP telvarin_calls_admitted_total Calls admitted into the call memory of the line since the program started.
# TYPE telvarin_calls_admitted_total counter
telvarin_calls_admitted_total{line="1"} 2
telvarin_calls_admitted_total{line="2"} 0
# HELP telvarin_dial_attempts_total Dial attempts begun on the line since the program started.
# TYPE telvarin_dial_attempts_total counter
telvarin_dial_attempts_total{line="1"} 2
telvarin_dial_attempts_total{line="2"} 1
# HELP telvarin_calls_taken_total Calls taken by a handset on the line since the program started.
# TYPE telvarin_calls_taken_total counter
telvarin_calls_taken_total{line="1"} 1
telvarin_calls_taken_total{line="2"} 0
# HELP telvarin_calls_given_up_total Calls given up after 30 unanswered attempts (Ruf 30 x wiederholt) since the program started.
# TYPE telvarin_calls_given_up_total counter
telvarin_calls_given_up_total{line="1"} 0
telvarin_calls_given_up_total{line="2"} 0
# HELP telvarin_fault_reports_total Fault reports placed to the fault target by the line since the program started.
# TYPE telvarin_fault_reports_total counter
telvarin_fault_reports_total{line="1"} 0
telvarin_fault_reports_total{line="2"} 1
# HELP telvarin_calls_waiting Calls waiting in the call memory of the line.
# TYPE telvarin_calls_waiting gauge
telvarin_calls_waiting{line="1"} 1
telvarin_calls_waiting{line="2"} 1
# HELP telvarin_calls_overflow Calls that found both call memories full and wait for a free slot.
# TYPE telvarin_calls_overflow gauge
telvarin_calls_overflow 0
# HELP telvarin_watchdog_level The watchdog counter (Watchdog_Zaehler): unanswered calls and silent minutes raise it, a taken call resets it.
# TYPE telvarin_watchdog_level gauge
telvarin_watchdog_level 3
# HELP telvarin_serial_port_open 1 while the serial port to the nurse-call system is open, else 0.
# TYPE telvarin_serial_port_open gauge
telvarin_serial_port_open 1
# HELP telvarin_last_transmission_timestamp_seconds When the last byte arrived from the nurse-call system, in seconds since the epoch; 0 while nothing has arrived since the program started.
# TYPE telvarin_last_transmission_timestamp_seconds gauge
telvarin_last_transmission_timestamp_seconds 1797023293
# HELP telvarin_selections_total Selections of the nurse-call system answered with ACK since the program started.
# TYPE telvarin_selections_total counter
telvarin_selections_total 2
# HELP telvarin_records_total Records received from the nurse-call system since the program started.
# TYPE telvarin_records_total counter
telvarin_records_total 2
# HELP telvarin_controller_registered 1 while line 1 is registered with its CAPI controller, else 0.
# TYPE telvarin_controller_registered gauge
telvarin_controller_registered{line="1"} 1
)";
    QCOMPARE(g.report.metrics(), expected);
    QCOMPARE(g.line(2)[QStringLiteral("counters")].toObject(), counters(0, 1, 0, 0, 1));
}

// Whatever the state, every family has its help and type lines before its samples, every
// sample names a family, and each sample's line label is 1 or 2.
void TestStatusReport::metricsAreWellFormed()
{
    Gateway g;
    g.call(QStringLiteral("105"));
    g.port.lose(QStringLiteral("weg"));
    const QRegularExpression sample(
        QStringLiteral(R"(^(telvarin_[a-z_]+)(\{line="[12]"\})? (\d+)$)"));
    const QRegularExpression comment(QStringLiteral(R"(^# (HELP|TYPE) (telvarin_[a-z_]+) (.+)$)"));
    QString family;
    QStringList seen;
    const QString text = QString::fromUtf8(g.report.metrics());
    QVERIFY(text.endsWith(u'\n'));
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
        if (const auto match = comment.match(line); match.hasMatch()) {
            if (match.captured(1) == QStringLiteral("HELP")) {
                family = match.captured(2);
                QVERIFY2(!seen.contains(family), qPrintable(family));
                seen << family;
            } else {
                QCOMPARE(match.captured(2), family);
                const QString type = match.captured(3);
                QVERIFY(type == QStringLiteral("counter") || type == QStringLiteral("gauge"));
                QCOMPARE(family.endsWith(QStringLiteral("_total")), type == "counter");
            }
            continue;
        }
        const auto match = sample.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        QCOMPARE(match.captured(1), family);
    }
    QCOMPARE(seen.size(), 13);
}

// Calls that find both memories full are on the page, in the metrics and in the service's
// status line, first to move up first.
void TestStatusReport::overflowIsShown()
{
    Gateway g;
    for (int room = 100; room < 122; ++room)
        g.ledger.admit(QString::number(room), g.dialOut.lines());
    const QJsonArray overflow = g.status()[QStringLiteral("overflow")].toArray();
    QCOMPARE(overflow.size(), 2);
    QCOMPARE(overflow.at(0).toObject()[QStringLiteral("room")].toString(), QStringLiteral("120"));
    QCOMPARE(overflow.at(1).toObject()[QStringLiteral("attempts")].toInt(-1), 0);
    QVERIFY(g.report.metrics().contains("\ntelvarin_calls_overflow 2\n"));
    QVERIFY(g.report.summary().contains(QStringLiteral("overflow: 2 waiting")));
}

TELVARIN_TEST_MAIN(TestStatusReport)
#include "tst_statusreport.moc"
