#include "app/ProtocolFiles.h"
#include "app/RecordList.h"
#include "app/WatchdogCounter.h"
#include "config/Settings.h"
#include "dialout/CapiMessages.h"
#include "dialout/DialOutRecords.h"
#include "dialout/LineOneDialer.h"
#include "fakes/FakeCapiLibrary.h"
#include "fakes/FakeClock.h"
#include "intake/CallMemory.h"
#include "support/TestMain.h"
#include "support/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

constexpr unsigned kApplId = 3;
// Date and time that ausgabe appends, as the fake clock reads.
const QString kStamp = QStringLiteral("   11.12.2026   21:08:13");
// No attempt rings or pauses this long.
constexpr int kTickLimit = 500;

QByteArray hex(const char *bytes)
{
    return QByteArray::fromHex(bytes);
}

// CONNECT_CONF for PLCI 0x0101 (257).
const QByteArray kConnectConf = hex("0e00 0300 02 81 0100 01010000 0000");

QByteArray disconnectInd(quint16 reason)
{
    QByteArray message = hex("0e00 0300 04 82 0800 01010000");
    message.append(char(reason & 0xff)).append(char(reason >> 8));
    return message;
}

QString stamped(const QString &line)
{
    return line + kStamp;
}

// Everything the dialer works with, over one program directory.
struct Rig
{
    Rig(const QString &App_Pfad, FakeCapiLibrary &capi)
        : protocol(App_Pfad, clock)
        , trace(list, protocol, clock)
        , file(App_Pfad + QStringLiteral("/last_Calls.txt"), memory)
        , dialer({capi, memory, file, trace, settings, watchdog, letzter_Ruf})
    {
        settings.Wahl_Zusatz = QStringLiteral("0");
        settings.MSN1 = 21;
        settings.Stoer_Ziel = QStringLiteral("0");
    }

    FakeClock clock;
    ProtocolFiles protocol;
    RecordList list;
    DialOutTrace trace;
    CallMemory memory;
    CallMemoryFile file;
    Settings settings;
    WatchdogCounter watchdog;
    QString letzter_Ruf;
    LineOneDialer dialer;
};

} // namespace

class TestLineOneDialer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void toLegalNumber_data();
    void toLegalNumber();
    void dialString_data();
    void dialString();
    void noDialableDigitsRingsUntilTimeOut();
    void takenCall_data();
    void takenCall();
    void networkEndNotTaken_data();
    void networkEndNotTaken();
    void unansweredCallRepeatedThenGivenUpAt30();
    void fileHoldsCounterOneLowerUntilNextAttempt();
    void restartDialsWaitingCallAgain();
    void lateDisconnectAfterTimeOut_data();
    void lateDisconnectAfterTimeOut();
    void searchFollowsMovedWritePosition_data();
    void searchFollowsMovedWritePosition();
    void lastWaitingCallPausesAgain();
    void emptyMemoryDialsNothing_data();
    void emptyMemoryDialsNothing();
    void watchdogRisesWhileLineFaultSuspected_data();
    void watchdogRisesWhileLineFaultSuspected();
    void faultReport_data();
    void faultReport();
    void faultReportSlot_data();
    void faultReportSlot();
    void faultReportDuringCallKeepsTheCall();
    void faultReportLineIsNotTrimmed();

private:
    // The dialer as the program starts it: registered, call memory 1 restored from its file.
    void restart();
    // A new call as admission stores it: line 1 dials at once while idle.
    void admit(const QString &room);
    void tick(int count = 1);
    // Ticks until done() holds; how many it took, -1 when it never did.
    int ticksUntil(const std::function<bool()> &done);
    // Ticks from the tick that hangs up to the tick that dials the next call.
    int hangUpToNextDial();
    int sent(quint8 command, quint8 subcommand) const;
    bool idle() const { return m_rig->dialer.aktiver_Ruf1().isEmpty(); }
    // The record list, oldest line first.
    QStringList traceLines() const;
    // The dial-out lines of the protocol file as "room|outcome text|outcome number".
    QStringList outcomes() const;
    QStringList memoryFileLines() const;
    // "room:counter" of the slots.
    QStringList slotsOf(const QList<int> &which) const;
    // The back colour of the newest row holding the text.
    RecordList::Colour colourOf(const QString &text) const;

    FakeCapiLibrary m_capi;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Rig> m_rig;
};

void TestLineOneDialer::init()
{
    m_rig.reset();
    m_capi = FakeCapiLibrary();
    m_capi.nextApplId = kApplId;
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Protokolle")));
    restart();
}

void TestLineOneDialer::restart()
{
    m_rig.reset();
    m_rig = std::make_unique<Rig>(m_dir->path(), m_capi);
    m_rig->dialer.start();
}

void TestLineOneDialer::admit(const QString &room)
{
    m_rig->memory.Ruf_speichern(room);
    if (idle())
        m_rig->dialer.call_now();
}

void TestLineOneDialer::tick(int count)
{
    for (int i = 0; i < count; ++i)
        m_rig->dialer.tick();
}

int TestLineOneDialer::ticksUntil(const std::function<bool()> &done)
{
    for (int ticks = 1; ticks <= kTickLimit; ++ticks) {
        tick();
        if (done())
            return ticks;
    }
    return -1;
}

int TestLineOneDialer::hangUpToNextDial()
{
    using namespace CapiMessages;
    const int hangUps = sent(Disconnect, Req);
    const int dials = sent(Connect, Req);
    int hangUpTick = -1;
    for (int ticks = 1; ticks <= kTickLimit; ++ticks) {
        tick();
        if (hangUpTick < 0 && sent(Disconnect, Req) > hangUps)
            hangUpTick = ticks;
        if (sent(Connect, Req) > dials)
            return hangUpTick < 0 ? -1 : ticks - hangUpTick;
    }
    return -1;
}

int TestLineOneDialer::sent(quint8 command, quint8 subcommand) const
{
    int count = 0;
    for (const QByteArray &message : m_capi.sent)
        if (message.size() > 5 && quint8(message[4]) == command && quint8(message[5]) == subcommand)
            ++count;
    return count;
}

QStringList TestLineOneDialer::traceLines() const
{
    QStringList lines;
    for (int row = m_rig->list.rowCount() - 1; row >= 1; --row)
        lines << m_rig->list.text(row);
    return lines;
}

QStringList TestLineOneDialer::outcomes() const
{
    // Items in print zones of 14: date, time, room at 28, the outcome text at 42, the number.
    QStringList lines;
    for (const QString &line : linesOf(m_rig->protocol.protocolFilePath())) {
        const QString rest = line.mid(42).trimmed();
        lines << line.mid(28, 14).trimmed() + u'|' + rest.section(u' ', 0, -2).trimmed() + u'|'
                     + rest.section(u' ', -1);
    }
    return lines;
}

RecordList::Colour TestLineOneDialer::colourOf(const QString &text) const
{
    for (int row = 1; row < m_rig->list.rowCount(); ++row)
        if (m_rig->list.text(row) == text)
            return m_rig->list.colour(row);
    return RecordList::Colour::None;
}

QStringList TestLineOneDialer::memoryFileLines() const
{
    return linesOf(m_dir->filePath(QStringLiteral("last_Calls.txt")));
}

QStringList TestLineOneDialer::slotsOf(const QList<int> &which) const
{
    QStringList states;
    for (int slot : which)
        states << m_rig->memory.Rufspeicher(slot) + u':'
                      + QString::number(m_rig->memory.Rufwiederholung(slot));
    return states;
}

void TestLineOneDialer::toLegalNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("number");
    QTest::newRow("international with blanks, brackets, dash") << " +49 (30) 123-45 "
                                                               << "00493012345";
    QTest::newRow("+0 becomes 0") << "+0301234"
                                  << "0301234";
    QTest::newRow("# kept, letters dropped") << "12#3a"
                                             << "12#3";
    QTest::newRow("no digits") << "Bad"
                               << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("plus alone") << "+"
                                << "00";
    QTest::newRow("plus after a blank") << "  +1"
                                        << "001";
    QTest::newRow("plus inside is dropped") << "0+1"
                                            << "01";
    QTest::newRow("a tab is no blank, so the plus is dropped") << "\t+49"
                                                               << "49";
    QTest::newRow("star dropped") << "*31#"
                                  << "31#";
    QTest::newRow("digits of other scripts dropped") << QStringLiteral("1\u0662\uFF13") << "1";
}

void TestLineOneDialer::toLegalNumber()
{
    QFETCH(QString, text);
    QFETCH(QString, number);
    QCOMPARE(LineOneDialer::toLegalNumber(text), number);
}

void TestLineOneDialer::dialString_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("room");
    QTest::addColumn<qint16>("msn");
    QTest::addColumn<QByteArray>("numbers"); // called, then calling party number
    QTest::addColumn<QString>("line");
    QTest::newRow("prefix 0, room 123")
        << "0"
        << "123" << qint16(21) << hex("05 80 30 31 32 33  04 01 80 32 31")
        << "Anruf begonnen (3, 0):  0123";
    QTest::newRow("prefix written with + and blanks")
        << "+49 30 "
        << "5" << qint16(21) << hex("08 80 30 30 34 39 33 30 35  04 01 80 32 31")
        << "Anruf begonnen (3, 0):  +49 30 5";
    QTest::newRow("MSN 0") << "0"
                           << "123" << qint16(0) << hex("05 80 30 31 32 33  03 01 80 30")
                           << "Anruf begonnen (3, 0):  0123";
}

void TestLineOneDialer::dialString()
{
    QFETCH(QString, prefix);
    QFETCH(QString, room);
    QFETCH(qint16, msn);
    QFETCH(QByteArray, numbers);
    QFETCH(QString, line);
    m_rig->settings.Wahl_Zusatz = prefix;
    m_rig->settings.MSN1 = msn;
    admit(room);

    QCOMPARE(m_capi.sent.size(), 1);
    const QByteArray request = m_capi.sent.first();
    QCOMPARE(request.mid(2, 6), hex("0300 02 80 0100"));
    QCOMPARE(request.mid(14, numbers.size()), numbers);
    QCOMPARE(traceLines(), QStringList {line});
    QCOMPARE(m_rig->dialer.aktiver_Ruf1(), room);
    QCOMPARE(m_rig->dialer.Rufdauer1(), qint16(1));
}

void TestLineOneDialer::noDialableDigitsRingsUntilTimeOut()
{
    m_rig->settings.Wahl_Zusatz.clear();
    admit(QStringLiteral("Bad"));
    QVERIFY(m_capi.sent.isEmpty());
    QVERIFY(traceLines().isEmpty());
    QCOMPARE(m_rig->dialer.aktiver_Ruf1(), QStringLiteral("Bad"));
    QCOMPARE(m_rig->dialer.capi().Msg_Nummer(), 1);
    QCOMPARE(memoryFileLines().value(0), QStringLiteral("\"Bad\",0"));

    QCOMPARE(ticksUntil([this] { return idle(); }), 45);
    QCOMPARE(traceLines(),
        (QStringList {stamped(QStringLiteral("Ruf  Bad  Timeout - Ruf beendet 46    0")),
            stamped(QStringLiteral("Auflegen  - 3, 0"))}));
    QCOMPARE(sent(CapiMessages::Connect, CapiMessages::Req), 0);
    QCOMPARE(m_rig->memory.Rufwiederholung(0), qint16(1));
}

void TestLineOneDialer::takenCall_data()
{
    QTest::addColumn<qint16>("attempts"); // unanswered attempts before this one
    QTest::addColumn<qint16>("lockBefore");
    QTest::addColumn<qint16>("lockAfter");
    QTest::addColumn<QString>("outcome");
    const QString taken = QStringLiteral("Ruf wurde angenommen (Speicher 1)");
    QTest::newRow("first attempt, duplicate lock running")
        << qint16(0) << qint16(5) << qint16(1) << taken;
    QTest::newRow("first attempt, duplicate lock at 1")
        << qint16(0) << qint16(1) << qint16(1) << taken;
    QTest::newRow("first attempt, no duplicate lock")
        << qint16(0) << qint16(0) << qint16(0) << taken;
    QTest::newRow("counter at 29, line fault suspected")
        << qint16(29) << qint16(5) << qint16(1) << taken;
    QTest::newRow("counter at 30 counts as given up")
        << qint16(30) << qint16(5) << qint16(5) << QStringLiteral("Ruf 30 x wiederholt");
    QTest::newRow("counter above 30, as only a damaged file holds it")
        << qint16(31) << qint16(5) << qint16(5) << QStringLiteral("Ruf 30 x wiederholt");
}

void TestLineOneDialer::takenCall()
{
    QFETCH(qint16, attempts);
    QFETCH(qint16, lockBefore);
    QFETCH(qint16, lockAfter);
    QFETCH(QString, outcome);
    m_rig->settings.Doppelt_Sperre = lockBefore;
    m_rig->watchdog.add(7);
    m_rig->memory.Ruf_speichern(QStringLiteral("123"));
    m_rig->memory.setRufwiederholung(0, attempts);
    m_rig->dialer.call_now();
    m_capi.received << kConnectConf;
    tick();
    m_capi.received << disconnectInd(0x3490);
    tick();

    QCOMPARE(traceLines(),
        (QStringList {QStringLiteral("Anruf begonnen (3, 0):  0123"),
            stamped(QStringLiteral("Ruf  123   Verbindung wurde beendet: Normal call clearing")),
            stamped(QStringLiteral("Auflegen  - 3, 257"))}));
    QCOMPARE(outcomes(), QStringList {QStringLiteral("123|") + outcome + QStringLiteral("|1")});
    QCOMPARE(m_capi.sent.mid(1), (QByteArrayList {hex("0d00 0300 04 80 0000 01010000 00"),
                                     hex("0c00 0300 04 83 0800 01010000")}));
    QCOMPARE(slotsOf({0}), QStringList {QStringLiteral(":0")});
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("last_Calls.txt"))));
    QCOMPARE(m_rig->watchdog.Watchdog_Zaehler(), 0);
    QCOMPARE(m_rig->dialer.Modemfehler(), qint16(0));
    QCOMPARE(m_rig->settings.Doppelt_Sperre, lockAfter);
    QCOMPARE(m_rig->letzter_Ruf, QStringLiteral("123"));
    QVERIFY(idle());
    QCOMPARE(m_rig->dialer.Rufdauer1(), qint16(0));

    // The next call's start line still shows the PLCI of the previous call.
    admit(QStringLiteral("456"));
    QCOMPARE(traceLines().constLast(), QStringLiteral("Anruf begonnen (3, 257):  0456"));
}

void TestLineOneDialer::networkEndNotTaken_data()
{
    QTest::addColumn<quint16>("reason");
    QTest::addColumn<QString>("text");
    QTest::newRow("user busy") << quint16(0x3491) << "User busy";
    QTest::newRow("normal, unspecified") << quint16(0x349F) << "Normal, unspecified";
    QTest::newRow("no cause") << quint16(0x0000) << "No additional information";
}

void TestLineOneDialer::networkEndNotTaken()
{
    QFETCH(quint16, reason);
    QFETCH(QString, text);
    admit(QStringLiteral("123"));
    m_capi.received << disconnectInd(reason);
    tick();

    QCOMPARE(traceLines().mid(1),
        (QStringList {stamped(QStringLiteral("Ruf  123   Verbindung wurde beendet: ") + text),
            stamped(QStringLiteral("Auflegen  - 3, 0"))}));
    QCOMPARE(outcomes(), QStringList {QStringLiteral("123|keine Wahlverbindung|2")});
    QCOMPARE(m_rig->watchdog.Watchdog_Zaehler(), 3);
    QCOMPARE(m_rig->dialer.abgenommen(), qint16(0));
    QCOMPARE(slotsOf({0}), QStringList {QStringLiteral("123:1")});
    QCOMPARE(m_rig->letzter_Ruf, QStringLiteral("123"));
    // The tick that hung up already counts as the first idle tick of the pause.
    QCOMPARE(m_rig->dialer.warten(), qint16(1));
    QCOMPARE(ticksUntil([this] { return !idle(); }), 45);
}

void TestLineOneDialer::unansweredCallRepeatedThenGivenUpAt30()
{
    admit(QStringLiteral("123"));
    QList<int> rings {ticksUntil([this] { return idle(); })};
    QList<int> pauses;
    while (!m_rig->memory.Rufspeicher(0).isEmpty() && pauses.size() < 40) {
        pauses << ticksUntil([this] { return !idle(); });
        rings << ticksUntil([this] { return idle(); });
    }
    // The first attempt rings 45 ticks after admission; every later one starts 46 idle ticks
    // after the hang-up and rings for the tick that dials it and 44 more.
    QCOMPARE(pauses, QList<int>(30, 46));
    QCOMPARE(rings.takeFirst(), 45);
    QCOMPARE(rings, QList<int>(30, 44));

    QCOMPARE(sent(CapiMessages::Connect, CapiMessages::Req), 31);
    QCOMPARE(m_rig->dialer.capi().Msg_Nummer(), 31);
    QStringList expected(30, QStringLiteral("123|keine Wahlverbindung|0"));
    expected << QStringLiteral("123|Ruf 30 x wiederholt|0")
             << QStringLiteral("123|keine Wahlverbindung|0");
    QCOMPARE(outcomes(), expected);
    QCOMPARE(traceLines().mid(traceLines().size() - 2),
        (QStringList {stamped(QStringLiteral("Ruf  123  Timeout - Ruf beendet 46    30")),
            stamped(QStringLiteral("Auflegen  - 3, 0"))}));
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("last_Calls.txt"))));

    tick(100);
    QCOMPARE(sent(CapiMessages::Connect, CapiMessages::Req), 31);
}

void TestLineOneDialer::fileHoldsCounterOneLowerUntilNextAttempt()
{
    admit(QStringLiteral("123"));
    QStringList file(CallMemory::kSlots, QStringLiteral("\"\",0"));
    file[0] = QStringLiteral("\"123\",0");
    QCOMPARE(memoryFileLines(), file);

    ticksUntil([this] { return idle(); });
    QCOMPARE(m_rig->memory.Rufwiederholung(0), qint16(1));
    QCOMPARE(memoryFileLines(), file);

    ticksUntil([this] { return !idle(); });
    file[0] = QStringLiteral("\"123\",1");
    QCOMPARE(memoryFileLines(), file);
}

void TestLineOneDialer::restartDialsWaitingCallAgain()
{
    m_rig->memory.setRufzeiger(4);
    admit(QStringLiteral("505"));
    m_rig->memory.Ruf_speichern(QStringLiteral("606"));
    ticksUntil([this] { return idle(); });

    restart();
    QCOMPARE(m_capi.releases, QList<unsigned> {kApplId});
    QCOMPARE(m_capi.registrations, (QList<QList<unsigned>>(2, {2, 7, 2048})));
    QCOMPARE(slotsOf({5, 6}), (QStringList {QStringLiteral("505:0"), QStringLiteral("606:0")}));
    QCOMPARE(m_rig->memory.Rufzeiger(), qint16(1));

    tick();
    QCOMPARE(m_rig->dialer.aktiver_Ruf1(), QStringLiteral("505"));
    QCOMPARE(m_rig->dialer.sp_add_to_call(), qint16(5));
    QCOMPARE(m_capi.sent.constLast().mid(6, 2), hex("0100"));
}

void TestLineOneDialer::lateDisconnectAfterTimeOut_data()
{
    QTest::addColumn<bool>("secondCall"); // 456 waits behind 123, so it rings after the time-out
    QTest::addColumn<quint16>("reason");
    QTest::addColumn<QString>("endLine");
    QTest::addColumn<QStringList>("lateOutcomes");
    QTest::addColumn<QStringList>("firstSlots"); // slots 0 and 1 afterwards
    QTest::addColumn<int>("watchdog");
    QTest::addColumn<QString>("settled"); // letzter_Ruf afterwards
    QTest::addColumn<QString>("ringing"); // aktiver_Ruf1 afterwards
    QTest::newRow("line idle: one more unanswered attempt, no room")
        << false << quint16(0x3491) << "Ruf     Verbindung wurde beendet: User busy"
        << QStringList {"|keine Wahlverbindung|2"} << QStringList {"123:2", ":0"} << 3 << ""
        << "";
    QTest::newRow("line idle, normal clearing: the waiting call counts as taken")
        << false << quint16(0x3490) << "Ruf     Verbindung wurde beendet: Normal call clearing"
        << QStringList {"|Ruf wurde angenommen (Speicher 1)|1"} << QStringList {":0", ":0"} << 0
        << ""
        << "";
    QTest::newRow("next call ringing: its attempt ends, the one after starts")
        << true << quint16(0x3491) << "Ruf  456   Verbindung wurde beendet: User busy"
        << QStringList {"456|keine Wahlverbindung|2"} << QStringList {"123:1", "456:1"} << 3
        << "456"
        << "123";
}

void TestLineOneDialer::lateDisconnectAfterTimeOut()
{
    QFETCH(bool, secondCall);
    QFETCH(quint16, reason);
    QFETCH(QString, endLine);
    QFETCH(QStringList, lateOutcomes);
    QFETCH(QStringList, firstSlots);
    QFETCH(int, watchdog);
    QFETCH(QString, settled);
    QFETCH(QString, ringing);
    m_rig->memory.Ruf_speichern(QStringLiteral("123"));
    if (secondCall)
        m_rig->memory.Ruf_speichern(QStringLiteral("456"));
    m_rig->dialer.call_now();
    ticksUntil([this] { return idle(); });
    tick(3);
    QCOMPARE(m_rig->dialer.aktiver_Ruf1(), secondCall ? QStringLiteral("456") : QString());
    m_capi.received << disconnectInd(reason);
    tick();

    QVERIFY(traceLines().contains(stamped(endLine)));
    QCOMPARE(outcomes().value(0), QStringLiteral("123|keine Wahlverbindung|0"));
    QCOMPARE(outcomes().mid(1), lateOutcomes);
    QCOMPARE(slotsOf({0, 1}), firstSlots);
    QCOMPARE(m_rig->watchdog.Watchdog_Zaehler(), watchdog);
    QCOMPARE(m_rig->letzter_Ruf, settled);
    QCOMPARE(m_rig->dialer.aktiver_Ruf1(), ringing);
}

void TestLineOneDialer::searchFollowsMovedWritePosition_data()
{
    QTest::addColumn<bool>("timeOut"); // else the network ends each attempt: user busy
    QTest::addColumn<int>("ticksToNextDial"); // from the tick that hangs up
    QTest::newRow("time-out: next tick") << true << 1;
    QTest::newRow("user busy: the same tick") << false << 0;
}

void TestLineOneDialer::searchFollowsMovedWritePosition()
{
    QFETCH(bool, timeOut);
    QFETCH(int, ticksToNextDial);
    m_rig->memory.setRufzeiger(2);
    m_rig->memory.Ruf_speichern(QStringLiteral("303"));
    m_rig->memory.Ruf_speichern(QStringLiteral("404"));
    QCOMPARE(m_rig->memory.Rufzeiger(), qint16(4));
    m_rig->dialer.call_now();

    QStringList dialled {m_rig->dialer.aktiver_Ruf1()};
    QList<qint16> positions;
    QList<int> gaps;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!timeOut)
            m_capi.received << disconnectInd(0x3491);
        gaps << hangUpToNextDial();
        dialled << m_rig->dialer.aktiver_Ruf1();
        positions << m_rig->memory.Rufzeiger();
    }
    // Each unanswered attempt moves the write position back by one, from 0 on two ahead; the
    // search behind it then keeps finding slot 3 first.
    QCOMPARE(dialled, (QStringList {"303", "404", "303", "303", "303", "303"}));
    QCOMPARE(positions, (QList<qint16> {3, 2, 1, 0, 2}));
    QCOMPARE(gaps, QList<int>(5, ticksToNextDial));
}

void TestLineOneDialer::lastWaitingCallPausesAgain()
{
    m_rig->memory.Ruf_speichern(QStringLiteral("303"));
    m_rig->memory.Ruf_speichern(QStringLiteral("404"));
    m_rig->dialer.call_now();
    m_capi.received << disconnectInd(0x3490);
    tick();
    QCOMPARE(m_rig->dialer.aktiver_Ruf1(), QStringLiteral("404"));
    QCOMPARE(m_rig->dialer.anzahl_Rufe(), qint16(1));

    QCOMPARE(ticksUntil([this] { return idle(); }), 44);
    QCOMPARE(m_rig->dialer.naechterRuf(), qint16(0));
    QCOMPARE(ticksUntil([this] { return !idle(); }), 46);
}

void TestLineOneDialer::emptyMemoryDialsNothing_data()
{
    QTest::addColumn<qint16>("position");
    QTest::addColumn<qint16>("chosen");
    QTest::newRow("fresh start") << qint16(-1) << qint16(0);
    QTest::newRow("position 4") << qint16(4) << qint16(5);
    QTest::newRow("position 9: the slot behind the ring") << qint16(9) << qint16(10);
}

void TestLineOneDialer::emptyMemoryDialsNothing()
{
    QFETCH(qint16, position);
    QFETCH(qint16, chosen);
    m_rig->memory.setRufzeiger(position);
    m_rig->dialer.call_now();
    QCOMPARE(m_rig->dialer.sp_add_to_call(), chosen);
    QCOMPARE(m_rig->dialer.anzahl_Rufe(), qint16(0));

    tick(100);
    QCOMPARE(m_rig->dialer.sp_add_to_call(), chosen);
    QCOMPARE(m_rig->dialer.warten(), qint16(0));
    QCOMPARE(m_rig->dialer.Rufdauer1(), qint16(0));
    QVERIFY(m_capi.sent.isEmpty());
    QVERIFY(traceLines().isEmpty());
    QCOMPARE(m_rig->memory.Rufspeicher(CallMemory::kSlots), QString());
}

void TestLineOneDialer::watchdogRisesWhileLineFaultSuspected_data()
{
    QTest::addColumn<qint16>("attempts");
    QTest::addColumn<QList<int>>("watchdog"); // after each of three idle ticks
    QTest::addColumn<qint16>("fault");
    QTest::newRow("18 attempts") << qint16(18) << QList<int> {0, 0, 0} << qint16(0);
    QTest::newRow("19 attempts: 2 a tick from the tick after")
        << qint16(19) << QList<int> {0, 2, 4} << qint16(1);
}

void TestLineOneDialer::watchdogRisesWhileLineFaultSuspected()
{
    QFETCH(qint16, attempts);
    QFETCH(QList<int>, watchdog);
    QFETCH(qint16, fault);
    m_rig->memory.Ruf_speichern(QStringLiteral("123"));
    m_rig->memory.setRufwiederholung(0, attempts);
    QList<int> counts;
    for (int i = 0; i < 3; ++i) {
        tick();
        counts << m_rig->watchdog.Watchdog_Zaehler();
    }
    QCOMPARE(counts, watchdog);
    QCOMPARE(m_rig->dialer.Modemfehler(), fault);
    QVERIFY(idle());
}

void TestLineOneDialer::faultReport_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("counter"); // before the tick
    QTest::addColumn<bool>("busyEnd"); // a ringing call ends busy in the tick: counter + 3
    QTest::addColumn<bool>("reported");
    QTest::newRow("counter one below the period") << "4711" << 12 << false << true;
    QTest::newRow("busy end raises it to one below") << "4711" << 9 << true << true;
    QTest::newRow("busy end jumps past it") << "4711" << 10 << true << false;
    QTest::newRow("counter past it") << "4711" << 13 << false << false;
    QTest::newRow("counter two below") << "4711" << 11 << false << false;
    QTest::newRow("fault target 0") << "0" << 12 << false << false;
    QTest::newRow("fault target without a number") << "Dect" << 12 << false << false;
    QTest::newRow("fault target with a blank in front") << " 0815" << 12 << false << true;
}

void TestLineOneDialer::faultReport()
{
    QFETCH(QString, target);
    QFETCH(int, counter);
    QFETCH(bool, busyEnd);
    QFETCH(bool, reported);
    const QString reportLine = QStringLiteral("Störung wird aufs Dect Handy gemeldet");
    m_rig->settings.Watchdog_Minuten = 13;
    m_rig->settings.Stoer_Ziel = target;
    if (busyEnd) {
        admit(QStringLiteral("123"));
        m_capi.received << disconnectInd(0x3491);
    }
    m_rig->watchdog.add(counter);
    tick();

    QCOMPARE(traceLines().count(reportLine), reported ? 1 : 0);
    QCOMPARE(m_rig->dialer.stoerung(), qint16(reported ? 1 : 0));
    if (!reported)
        return;
    QCOMPARE(colourOf(reportLine), RecordList::Colour::Red);
    const qint16 slot = busyEnd ? 1 : 0;
    QCOMPARE(m_rig->memory.Rufzeiger(), slot);
    QCOMPARE(m_rig->memory.Rufspeicher(slot), target);
    // Dialled at once unless an older call waits in front of it.
    QCOMPARE(m_rig->dialer.aktiver_Ruf1(), busyEnd ? QStringLiteral("123") : target);

    // Once per run.
    m_rig->watchdog.reset();
    m_rig->watchdog.add(12);
    tick();
    QCOMPARE(traceLines().count(reportLine), 1);
}

void TestLineOneDialer::faultReportSlot_data()
{
    QTest::addColumn<QList<int>>("occupied");
    QTest::addColumn<qint16>("position");
    QTest::addColumn<qint16>("slot");
    QTest::newRow("after 9 comes 0") << QList<int> {} << qint16(9) << qint16(0);
    QTest::newRow("steps over waiting calls") << QList<int> {3, 4} << qint16(2) << qint16(5);
    QTest::newRow("steps over every waiting call to a free slot")
        << QList<int> {3, 4, 5, 6, 7, 8} << qint16(2) << qint16(9);
    QTest::newRow("full memory: the call after the write position goes")
        << QList<int> {0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << qint16(2) << qint16(3);
}

void TestLineOneDialer::faultReportSlot()
{
    QFETCH(QList<int>, occupied);
    QFETCH(qint16, position);
    QFETCH(qint16, slot);
    for (int waiting : occupied) {
        m_rig->memory.setRufspeicher(waiting, QString::number(100 + waiting));
        m_rig->memory.setRufwiederholung(waiting, 2);
    }
    m_rig->memory.setRufzeiger(position);
    m_rig->settings.Watchdog_Minuten = 13;
    m_rig->settings.Stoer_Ziel = QStringLiteral("4711");
    m_rig->watchdog.add(12);
    tick();

    QCOMPARE(m_rig->memory.Rufzeiger(), slot);
    QCOMPARE(m_rig->memory.Rufspeicher(slot), QStringLiteral("4711"));
    for (int waiting : occupied)
        if (waiting != slot)
            QCOMPARE(m_rig->memory.Rufspeicher(waiting), QString::number(100 + waiting));
}

void TestLineOneDialer::faultReportDuringCallKeepsTheCall()
{
    m_rig->settings.Watchdog_Minuten = 13;
    m_rig->settings.Stoer_Ziel = QStringLiteral("4711");
    admit(QStringLiteral("123"));
    tick(5);
    m_rig->watchdog.add(12);
    tick();

    QCOMPARE(m_rig->memory.Rufspeicher(1), QStringLiteral("4711"));
    QCOMPARE(m_rig->dialer.aktiver_Ruf1(), QStringLiteral("123"));
    QCOMPARE(m_rig->dialer.sp_add_to_call(), qint16(0));
    QCOMPARE(m_rig->dialer.anzahl_Rufe(), qint16(2));
    QCOMPARE(m_rig->dialer.Rufdauer1(), qint16(1));
    QCOMPARE(m_rig->dialer.capi().Msg_Nummer(), 2);
    QCOMPARE(sent(CapiMessages::Connect, CapiMessages::Req), 1);
    QCOMPARE(memoryFileLines().value(1), QStringLiteral("\"4711\",0"));
    QCOMPARE(ticksUntil([this] { return idle(); }), 45);
}

void TestLineOneDialer::faultReportLineIsNotTrimmed()
{
    for (int row = 1; row < RecordList::kMaxRows; ++row)
        m_rig->list.addLine(
            QStringLiteral("older"), RecordList::Colour::Grey, RecordList::Trim::No);
    m_rig->settings.Watchdog_Minuten = 13;
    m_rig->settings.Stoer_Ziel = QStringLiteral("4711");
    m_rig->watchdog.add(12);
    tick();

    // 400 rows, the red line (no trimming), the start line (two bottom rows dropped).
    QCOMPARE(m_rig->list.rowCount(), RecordList::kMaxRows);
    QCOMPARE(m_rig->list.text(1), QStringLiteral("Anruf begonnen (3, 0):  04711"));
    QCOMPARE(m_rig->list.text(2), QStringLiteral("Störung wird aufs Dect Handy gemeldet"));
}

TELVARIN_TEST_MAIN(TestLineOneDialer)
#include "tst_lineonedialer.moc"
