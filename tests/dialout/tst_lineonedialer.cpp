#include "config/Settings.h"
#include "dialout/CapiMessages.h"
#include "dialout/DialOutRecords.h"
#include "dialout/LineOneDialer.h"
#include "fakes/FakeCapiLibrary.h"
#include "fakes/FakeClock.h"
#include "intake/CallMemory.h"
#include "journal/CallStatistics.h"
#include "journal/ProtocolFiles.h"
#include "journal/RecordList.h"
#include "supervision/WatchdogCounter.h"
#include "support/TestMain.h"
#include "support/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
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

// The PLCI that the controller gives the call whose CONNECT_REQ carried the message number:
// 0x0101 (257) for the first.
quint32 plciOf(qint32 messageNumber)
{
    return 1 | quint32(messageNumber) << 8;
}

QByteArray connectConf(qint32 messageNumber, quint16 info = 0)
{
    return FakeCapiLibrary::connectConf(
        kApplId, quint16(messageNumber), info == 0 ? plciOf(messageNumber) : 1, info);
}

QByteArray disconnectInd(qint32 messageNumber, quint16 reason)
{
    return FakeCapiLibrary::disconnectInd(kApplId, 8, plciOf(messageNumber), reason);
}

// The analysis line as the record list shows it.
QString analysisLine(const QString &label, const QString &value)
{
    RecordList list;
    list.Analyse_Ausgabe(label, value);
    return list.text(1);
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
        , dialer({capi, memory, file, trace, settings, watchdog, letzter_Ruf, statistics})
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
    CallStatistics statistics;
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
    void lateEndOfAbandonedCall_data();
    void lateEndOfAbandonedCall();
    void hangUpAnsweredByController_data();
    void hangUpAnsweredByController();
    void connectConfAndTimeOut_data();
    void connectConfAndTimeOut();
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
    void faultReportDuringCall_data();
    void faultReportDuringCall();
    void faultReportLineIsNotTrimmed();
    void controllerAwayWhileRinging_data();
    void controllerAwayWhileRinging();
    void controllerBackEndsRepetitionPause();
    void withoutController_data();
    void withoutController();

private:
    // What a call's whole life left behind, until it left call memory 1.
    struct Life
    {
        QStringList trace;
        QStringList outcomes;
        QList<int> watchdog; // after every tick
        int dials = 0;
        int hangUps = 0;
        int disconnectResponses = 0;
        // Some ticks after the first attempt ended: slot 0, the file's line for it, the
        // watchdog counter.
        QStringList afterFirstAttempt;
    };
    // Call 123 dialled until it leaves the memory; each attempt confirmed by the controller,
    // then ended by the network with networkReason (-1: rings until the time-out). The
    // controller answers each hang-up with a DISCONNECT_IND carrying `answer`, if given.
    Life liveUntilGivenUp(int networkReason, std::optional<quint16> answer);
    // The controller confirms the current attempt, then the network ends it; one tick each.
    void confirmAndEnd(quint16 reason);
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
    // Line 1's count of the event.
    quint64 total(CallStatistics::Event event) const { return m_rig->statistics.total(1, event); }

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

void TestLineOneDialer::confirmAndEnd(quint16 reason)
{
    const qint32 number = m_rig->dialer.capi().Msg_Nummer();
    m_capi.received << connectConf(number) << disconnectInd(number, reason);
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
    const auto hangUpLines = [this] {
        const QStringList lines = traceLines();
        return std::count_if(lines.cbegin(), lines.cend(),
            [](const QString &line) { return line.startsWith(QStringLiteral("Auflegen")); });
    };
    const auto hangUps = hangUpLines();
    const int dials = sent(Connect, Req);
    int hangUpTick = -1;
    for (int ticks = 1; ticks <= kTickLimit; ++ticks) {
        tick();
        if (hangUpTick < 0 && hangUpLines() > hangUps)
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
    confirmAndEnd(0x3490);
    tick(2);

    QCOMPARE(traceLines(),
        (QStringList {QStringLiteral("Anruf begonnen (3, 0):  0123"),
            stamped(QStringLiteral("Ruf  123   Verbindung wurde beendet: Normal call clearing")),
            stamped(QStringLiteral("Auflegen  - 3, 257"))}));
    QCOMPARE(outcomes(), QStringList {QStringLiteral("123|") + outcome + QStringLiteral("|1")});
    const bool counted = attempts < 30;
    QCOMPARE(total(CallStatistics::Event::DialAttempt), 1u);
    QCOMPARE(total(CallStatistics::Event::Taken), counted ? 1u : 0u);
    QCOMPARE(total(CallStatistics::Event::GivenUp), counted ? 0u : 1u);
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
    confirmAndEnd(reason);
    tick(2);

    QCOMPARE(traceLines().mid(1),
        (QStringList {stamped(QStringLiteral("Ruf  123   Verbindung wurde beendet: ") + text),
            stamped(QStringLiteral("Auflegen  - 3, 257"))}));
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
    QCOMPARE(total(CallStatistics::Event::DialAttempt), 31u);
    QCOMPARE(total(CallStatistics::Event::GivenUp), 1u);
    QCOMPARE(total(CallStatistics::Event::Taken), 0u);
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

// A call abandoned by the time-out is ended by the network a few ticks later: that
// DISCONNECT_IND is only answered. The attempt was settled by the time-out alone, and a call
// that rings meanwhile goes on until its own end.
void TestLineOneDialer::lateEndOfAbandonedCall_data()
{
    QTest::addColumn<bool>("secondCall"); // 456 waits behind 123, so it rings after the time-out
    QTest::addColumn<quint16>("reason");
    QTest::newRow("line idle, user busy") << false << quint16(0x3491);
    QTest::newRow("line idle, normal call clearing") << false << quint16(0x3490);
    QTest::newRow("line idle, no cause") << false << quint16(0);
    QTest::newRow("next call ringing, user busy") << true << quint16(0x3491);
    QTest::newRow("next call ringing, normal call clearing") << true << quint16(0x3490);
}

void TestLineOneDialer::lateEndOfAbandonedCall()
{
    QFETCH(bool, secondCall);
    QFETCH(quint16, reason);
    m_rig->memory.Ruf_speichern(QStringLiteral("123"));
    if (secondCall)
        m_rig->memory.Ruf_speichern(QStringLiteral("456"));
    m_rig->dialer.call_now();
    m_capi.received << connectConf(1);
    ticksUntil([this] { return idle(); });
    QCOMPARE(m_capi.sent.constLast(), hex("0d00 0300 04 80 0000 01010000 00"));
    // The next call, if any, is dialled at the next tick; the late end comes right behind it.
    tick();
    QCOMPARE(m_rig->dialer.aktiver_Ruf1(), secondCall ? QStringLiteral("456") : QString());
    const QStringList traceBefore = traceLines();
    const qsizetype sentBefore = m_capi.sent.size();
    m_capi.received << disconnectInd(1, reason);
    tick();

    QCOMPARE(m_capi.sent.mid(sentBefore), QByteArrayList {hex("0c00 0300 04 83 0800 01010000")});
    QCOMPARE(traceLines(), traceBefore);
    QCOMPARE(outcomes(), QStringList {QStringLiteral("123|keine Wahlverbindung|0")});
    QCOMPARE(slotsOf({0, 1}),
        (QStringList {QStringLiteral("123:1"), secondCall ? QStringLiteral("456:0") : ":0"}));
    QCOMPARE(m_rig->watchdog.Watchdog_Zaehler(), 0);
    QCOMPARE(m_rig->letzter_Ruf, QStringLiteral("123"));
    QCOMPARE(m_rig->dialer.aktiver_Ruf1(), secondCall ? QStringLiteral("456") : QString());
    if (!secondCall)
        return;

    // The call that rings is settled by its own end.
    QCOMPARE(m_rig->dialer.Rufdauer1(), qint16(3));
    confirmAndEnd(0x3490);
    tick(2);
    QCOMPARE(
        outcomes().mid(1), QStringList {QStringLiteral("456|Ruf wurde angenommen (Speicher 1)|1")});
    QCOMPARE(slotsOf({0, 1}), (QStringList {QStringLiteral("123:1"), QStringLiteral(":0")}));
    // A taken call leaves a free slot with counter 0 behind, so 123 is dialled at once.
    QCOMPARE(traceLines().mid(traceLines().size() - 3),
        (QStringList {stamped(QStringLiteral("Ruf  456   Verbindung wurde beendet: Normal call "
                                             "clearing")),
            stamped(QStringLiteral("Auflegen  - 3, 513")),
            QStringLiteral("Anruf begonnen (3, 513):  0123")}));
}

TestLineOneDialer::Life TestLineOneDialer::liveUntilGivenUp(
    int networkReason, std::optional<quint16> answer)
{
    using namespace CapiMessages;
    init();
    m_capi.confirmConnect = 0;
    m_capi.answerHangUp = answer;
    admit(QStringLiteral("123"));
    Life life;
    qint32 ended = 0; // the PLCI the network last ended
    int firstHangUpTick = -1;
    for (int ticks = 1; ticks <= 100 * kTickLimit && !m_rig->memory.Rufspeicher(0).isEmpty();
         ++ticks) {
        const qint32 plci = m_rig->dialer.capi().callPlci();
        if (networkReason >= 0 && plci != 0 && plci != ended) {
            m_capi.received << FakeCapiLibrary::disconnectInd(
                kApplId, 9, quint32(plci), quint16(networkReason));
            ended = plci;
        }
        tick();
        life.watchdog << m_rig->watchdog.Watchdog_Zaehler();
        if (firstHangUpTick < 0 && sent(Disconnect, Req) > 0)
            firstHangUpTick = ticks;
        if (firstHangUpTick >= 0 && ticks == firstHangUpTick + 3)
            life.afterFirstAttempt << slotsOf({0}) << memoryFileLines().value(0)
                                   << QString::number(m_rig->watchdog.Watchdog_Zaehler());
    }
    tick(5); // the controller's answers to the last hang-up
    life.trace = traceLines();
    life.outcomes = outcomes();
    life.dials = sent(Connect, Req);
    life.hangUps = sent(Disconnect, Req);
    life.disconnectResponses = sent(Disconnect, Resp);
    return life;
}

// A controller answers every DISCONNECT_REQ with a DISCONNECT_CONF and a DISCONNECT_IND for
// that PLCI. Whatever its Reason, the answer changes nothing: each attempt is settled once,
// with its room, and the call rings 31 times before it is given up, exactly as with a
// controller that sends no such answer.
void TestLineOneDialer::hangUpAnsweredByController_data()
{
    QTest::addColumn<int>("networkReason"); // -1: each attempt rings until the time-out
    QTest::addColumn<quint16>("answer");
    QTest::addColumn<int>("outcomeNumber");
    QTest::addColumn<int>("firstWatchdog"); // after the first unanswered end
    QTest::newRow("time-out, answered with no cause") << -1 << quint16(0) << 0 << 0;
    QTest::newRow("time-out, answered with normal call clearing")
        << -1 << quint16(0x3490) << 0 << 0;
    QTest::newRow("network end without cause, answered with no cause") << 0 << quint16(0) << 2 << 3;
    QTest::newRow("network end busy, answered with normal call clearing")
        << 0x3491 << quint16(0x3490) << 2 << 3;
}

void TestLineOneDialer::hangUpAnsweredByController()
{
    QFETCH(int, networkReason);
    QFETCH(quint16, answer);
    QFETCH(int, outcomeNumber);
    QFETCH(int, firstWatchdog);
    const Life silent = liveUntilGivenUp(networkReason, std::nullopt);
    const Life answered = liveUntilGivenUp(networkReason, answer);

    QCOMPARE(answered.dials, 31);
    QCOMPARE(answered.hangUps, 31);
    const QString number = QString::number(outcomeNumber);
    QStringList expected(30, QStringLiteral("123|keine Wahlverbindung|") + number);
    expected << QStringLiteral("123|Ruf 30 x wiederholt|") + number
             << QStringLiteral("123|keine Wahlverbindung|") + number;
    QCOMPARE(answered.outcomes, expected);
    QCOMPARE(answered.afterFirstAttempt,
        (QStringList {
            QStringLiteral("123:1"), QStringLiteral("\"123\",0"), QString::number(firstWatchdog)}));
    // Every DISCONNECT_IND answered once: the controller's answers, and the network's ends.
    QCOMPARE(answered.disconnectResponses, networkReason < 0 ? 31 : 62);

    QCOMPARE(answered.trace, silent.trace);
    QCOMPARE(answered.outcomes, silent.outcomes);
    QCOMPARE(answered.watchdog, silent.watchdog);
    QCOMPARE(answered.dials, silent.dials);
    QCOMPARE(answered.afterFirstAttempt, silent.afterFirstAttempt);
}

// The CONNECT_CONF decides whether the attempt has a PLCI: one refused by the controller has
// none, rings until the time-out and is hung up without a request; one confirmed only after
// the time-out is cleared at once.
void TestLineOneDialer::connectConfAndTimeOut_data()
{
    QTest::addColumn<QByteArray>("confirmation"); // empty: none comes
    QTest::addColumn<bool>("late"); // it comes after the time-out
    QTest::addColumn<QByteArrayList>("hangUp"); // sent from the time-out on
    QTest::newRow("never confirmed") << QByteArray() << false << QByteArrayList();
    QTest::newRow("refused: out of PLCI") << connectConf(1, 0x2003) << false << QByteArrayList();
    QTest::newRow("confirmed after the time-out: cleared at once")
        << connectConf(1) << true
        << QByteArrayList {
               hex("0d00 0300 04 80 0000 01010000 00"), hex("0c00 0300 04 83 0100 01010000")};
}

void TestLineOneDialer::connectConfAndTimeOut()
{
    QFETCH(QByteArray, confirmation);
    QFETCH(bool, late);
    QFETCH(QByteArrayList, hangUp);
    m_capi.answerHangUp = 0x3490;
    admit(QStringLiteral("123"));
    if (!late && !confirmation.isEmpty())
        m_capi.received << confirmation;
    QCOMPARE(ticksUntil([this] { return idle(); }), 45);
    QCOMPARE(traceLines().constLast(), stamped(QStringLiteral("Auflegen  - 3, 0")));
    if (late)
        m_capi.received << confirmation;
    tick(5);

    QCOMPARE(m_capi.sent.mid(1), hangUp);
    QCOMPARE(outcomes(), QStringList {QStringLiteral("123|keine Wahlverbindung|0")});
    QCOMPARE(slotsOf({0}), QStringList {QStringLiteral("123:1")});
    QCOMPARE(m_rig->watchdog.Watchdog_Zaehler(), 0);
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
            confirmAndEnd(0x3491);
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
    confirmAndEnd(0x3490);
    tick(2);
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
        confirmAndEnd(0x3491);
        tick();
    }
    m_rig->watchdog.add(counter);
    tick();

    QCOMPARE(traceLines().count(reportLine), reported ? 1 : 0);
    QCOMPARE(m_rig->dialer.stoerung(), qint16(reported ? 1 : 0));
    QCOMPARE(total(CallStatistics::Event::FaultReport), reported ? 1u : 0u);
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
    QCOMPARE(total(CallStatistics::Event::FaultReport), 1u);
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

// The fault report while a call rings: the call keeps its slot and its ring time, the fault
// target takes a free slot and is the next call dialled, as soon as the line is free; unless
// it has been cleared meanwhile.
void TestLineOneDialer::faultReportDuringCall_data()
{
    QTest::addColumn<QString>("end"); // how the ringing call ends: time-out, busy, taken
    QTest::addColumn<bool>("olderCall"); // 456 waits behind the ringing call
    QTest::addColumn<bool>("cleared"); // the fault target is cleared while the call rings
    QTest::addColumn<int>("faultSlot");
    QTest::addColumn<QString>("outcome"); // of the ringing call
    QTest::addColumn<int>("ticksToNextDial"); // from the tick that hangs up
    QTest::addColumn<QString>("next");
    const QString notTaken = QStringLiteral("123|keine Wahlverbindung|");
    QTest::newRow("time-out: dialled at the next tick")
        << "time-out" << false << false << 1 << notTaken + "0" << 1 << "4711";
    QTest::newRow("busy: dialled in the same tick")
        << "busy" << false << false << 1 << notTaken + "2" << 0 << "4711";
    QTest::newRow("taken: dialled in the same tick")
        << "taken" << false << false << 1 << "123|Ruf wurde angenommen (Speicher 1)|1" << 0
        << "4711";
    QTest::newRow("an older call waits: the fault target still goes first")
        << "time-out" << true << false << 2 << notTaken + "0" << 1 << "4711";
    QTest::newRow("cleared meanwhile: the pause as usual")
        << "time-out" << false << true << 1 << notTaken + "0" << 46 << "123";
}

void TestLineOneDialer::faultReportDuringCall()
{
    QFETCH(QString, end);
    QFETCH(bool, olderCall);
    QFETCH(bool, cleared);
    QFETCH(int, faultSlot);
    QFETCH(QString, outcome);
    QFETCH(int, ticksToNextDial);
    QFETCH(QString, next);
    m_rig->settings.Watchdog_Minuten = 13;
    m_rig->settings.Stoer_Ziel = QStringLiteral("4711");
    m_rig->memory.Ruf_speichern(QStringLiteral("123"));
    if (olderCall)
        m_rig->memory.Ruf_speichern(QStringLiteral("456"));
    m_rig->dialer.call_now();
    m_capi.received << connectConf(1);
    tick(5);
    m_rig->watchdog.add(12);
    tick();

    QCOMPARE(traceLines().count(QStringLiteral("Störung wird aufs Dect Handy gemeldet")), 1);
    QCOMPARE(m_rig->memory.Rufspeicher(faultSlot), QStringLiteral("4711"));
    QCOMPARE(m_rig->memory.Rufzeiger(), qint16(faultSlot));
    QCOMPARE(m_rig->dialer.aktiver_Ruf1(), QStringLiteral("123"));
    QCOMPARE(m_rig->dialer.sp_add_to_call(), qint16(0));
    QCOMPARE(m_rig->dialer.anzahl_Rufe(), qint16(olderCall ? 2 : 1));
    QCOMPARE(m_rig->dialer.Rufdauer1(), qint16(7));
    QCOMPARE(m_rig->dialer.capi().Msg_Nummer(), 1);
    QCOMPARE(sent(CapiMessages::Connect, CapiMessages::Req), 1);
    if (cleared)
        m_rig->memory.setRufspeicher(faultSlot, QString());

    if (end != QStringLiteral("time-out"))
        m_capi.received << disconnectInd(1, end == QStringLiteral("busy") ? 0x3491 : 0x3490);
    QCOMPARE(hangUpToNextDial(), ticksToNextDial);
    QCOMPARE(outcomes(), QStringList {outcome});
    QCOMPARE(m_rig->dialer.aktiver_Ruf1(), next);
    QCOMPARE(m_rig->dialer.sp_add_to_call(), qint16(cleared ? 0 : faultSlot));
    QCOMPARE(m_rig->dialer.Rufdauer1(), qint16(2));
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

// The controller is away while a call rings, whether the registration failed at start-up,
// the CONNECT_REQ could not be put or the connection closed while it rang: one analysis line
// says so, the registration is made again 5 ticks later, with one more line, and the call is
// dialled afresh at once, with a new message number and its ring time from the start.
void TestLineOneDialer::controllerAwayWhileRinging_data()
{
    QTest::addColumn<QString>("away"); // start, put, fetch
    QTest::addColumn<QString>("awayLine");
    QTest::addColumn<QStringList>("starts"); // the start lines of the call, in order
    QTest::newRow("registration failed at start-up")
        << "start"
        << analysisLine(QStringLiteral("CAPI-Anmeldung fehlgeschlagen ->"),
               QStringLiteral("CAPI not installed"))
        << QStringList {"Anruf begonnen (0, 0):  0123", "Anruf begonnen (4, 0):  0123"};
    QTest::newRow("CONNECT_REQ not taken")
        << "put"
        << analysisLine(QStringLiteral("CAPI-Verbindung verloren ->"),
               QStringLiteral("OS Resource error (no memory ?)"))
        << QStringList {"Anruf begonnen (0, 0):  0123", "Anruf begonnen (4, 0):  0123"};
    QTest::newRow("connection closed while it rang")
        << "fetch"
        << analysisLine(
               QStringLiteral("CAPI-Verbindung verloren ->"), QStringLiteral("CAPI not installed"))
        << QStringList {"Anruf begonnen (3, 0):  0123", "Anruf begonnen (4, 257):  0123"};
}

void TestLineOneDialer::controllerAwayWhileRinging()
{
    QFETCH(QString, away);
    QFETCH(QString, awayLine);
    QFETCH(QStringList, starts);
    if (away == QStringLiteral("start")) {
        m_capi.registerResult = 0x1009;
        restart();
        m_capi.registerResult = 0;
    }
    if (away == QStringLiteral("put"))
        m_capi.putResults << FakeCapiLibrary::kOsResourceError;
    m_capi.nextApplId = 4;
    admit(QStringLiteral("123"));
    if (away == QStringLiteral("fetch")) {
        m_capi.received << connectConf(1);
        tick();
        m_capi.getResults << FakeCapiLibrary::kNotInstalled;
        tick();
        QCOMPARE(m_capi.releases, QList<unsigned> {kApplId});
    }
    QCOMPARE(m_rig->dialer.capi().Capi_ApplID(), 0U);
    const QByteArrayList sentAway = m_capi.sent;

    QCOMPARE(ticksUntil([this] { return m_rig->dialer.capi().Capi_ApplID() != 0; }), 5);
    QCOMPARE(m_capi.sent.size(), sentAway.size() + 1);
    QCOMPARE(m_capi.sent.constLast().mid(2, 6), hex("0400 02 80 0200"));
    QCOMPARE(m_rig->dialer.capi().Msg_Nummer(), 2);
    QCOMPARE(m_rig->dialer.Rufdauer1(), qint16(2));
    QStringList expected {awayLine};
    expected << starts.first()
             << analysisLine(
                    QStringLiteral("CAPI-Verbindung wieder hergestellt ->"), QStringLiteral("4"))
             << starts.last();
    // The start-up line comes with the first tick, as the loss of the connection does.
    if (away != QStringLiteral("put"))
        expected.move(1, 0);
    QStringList lines = traceLines();
    lines.removeIf([](const QString &line) { return line.startsWith(QStringLiteral("Auflegen")); });
    QCOMPARE(lines, expected);

    // The new attempt is the call now: its end settles it.
    m_capi.received << connectConf(2) << disconnectInd(2, 0x3490);
    tick(2);
    QCOMPARE(outcomes(), QStringList {QStringLiteral("123|Ruf wurde angenommen (Speicher 1)|1")});
    QVERIFY(idle());
}

// A call waiting for its repetition is dialled as soon as the controller is back.
void TestLineOneDialer::controllerBackEndsRepetitionPause()
{
    admit(QStringLiteral("123"));
    ticksUntil([this] { return idle(); });
    tick(10);
    m_capi.getResults << FakeCapiLibrary::kNotInstalled;
    tick();
    QCOMPARE(m_rig->dialer.capi().Capi_ApplID(), 0U);
    QCOMPARE(ticksUntil([this] { return !idle(); }), 5);
    QCOMPARE(m_rig->dialer.capi().Capi_ApplID(), kApplId);
    QCOMPARE(sent(CapiMessages::Connect, CapiMessages::Req), 2);
    QCOMPARE(m_rig->dialer.warten(), qint16(0));
}

// Without a controller, configured or reachable, every attempt goes nowhere and ends by the
// time-out as an unanswered one; one analysis line says why, whatever the number of attempts.
void TestLineOneDialer::withoutController_data()
{
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("retried");
    QTest::newRow("not configured")
        << QStringList {"/home/a/.capi20rc", "/etc/capi20.conf"}
        << analysisLine(QStringLiteral("CAPI nicht eingerichtet, es fehlen ->"),
               QStringLiteral("/home/a/.capi20rc, /etc/capi20.conf"))
        << false;
    QTest::newRow("not reachable")
        << QStringList()
        << analysisLine(QStringLiteral("CAPI-Anmeldung fehlgeschlagen ->"),
               QStringLiteral("CAPI not installed"))
        << true;
}

void TestLineOneDialer::withoutController()
{
    QFETCH(QStringList, missing);
    QFETCH(QString, line);
    QFETCH(bool, retried);
    m_rig.reset();
    m_capi = FakeCapiLibrary();
    m_capi.missing = missing;
    m_capi.registerResult = 0x1009;
    restart();
    // Told at the first tick, when the start-up has prepared the record list.
    QVERIFY(traceLines().isEmpty());
    tick();
    QCOMPARE(traceLines(), QStringList {line});

    admit(QStringLiteral("123"));
    QCOMPARE(traceLines().constLast(), QStringLiteral("Anruf begonnen (0, 0):  0123"));
    QCOMPARE(ticksUntil([this] { return idle(); }), 45);
    QCOMPARE(traceLines().constLast(), stamped(QStringLiteral("Auflegen  - 0, 0")));
    ticksUntil([this] { return !idle(); });
    ticksUntil([this] { return idle(); });
    QCOMPARE(outcomes(), QStringList(2, QStringLiteral("123|keine Wahlverbindung|0")));
    QCOMPARE(slotsOf({0}), QStringList {QStringLiteral("123:2")});
    tick(300);
    QCOMPARE(traceLines().count(line), 1);
    QVERIFY(m_capi.sent.isEmpty());
    QCOMPARE(m_capi.registrations.size() > 1, retried);
    QCOMPARE(m_rig->dialer.capi().registration().configured(), missing.isEmpty());
    QVERIFY(!m_rig->dialer.capi().registration().registered());
    m_rig.reset();
    QVERIFY(m_capi.releases.isEmpty());
}

TELVARIN_TEST_MAIN(TestLineOneDialer)
#include "tst_lineonedialer.moc"
