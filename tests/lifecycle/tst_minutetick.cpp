#include "support/SupervisionRig.h"
#include "support/TestMain.h"
#include "support/TextFiles.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr quint16 kNormalCallClearing = 0x3490;
const QString kExpiredText = QStringLiteral(" Watchdog ist abgelaufen  ");
const QString kRestartText = QStringLiteral(" PC Neustart  ");
const QString kFaultRow = QStringLiteral("Störung ist aufgetreten");
constexpr qint64 kTickSeconds = 59;

struct Fixture : SupervisionRig
{
    explicit Fixture(const QString &dir)
        : SupervisionRig(dir)
    {
        settings.Passwort = QStringLiteral("8163");
        settings.Stoer_Ziel = QStringLiteral("0"); // no fault report
        capi.confirmConnect = 0;
    }

    // Rings the room on line 1 until the controller has confirmed the call.
    void ringOnLineOne(const QString &room)
    {
        ledger.admit(room, dialOut.lines());
        dialOut.line1().tick(); // CONNECT_REQ
        dialOut.line1().tick(); // its CONNECT_CONF
    }
    // The handset takes the ringing call: letzter_Ruf becomes its room.
    void takeCallOnLineOne()
    {
        answerLineOneCall();
        dialOut.line1().tick();
        endLineOneCall(kNormalCallClearing);
        dialOut.line1().tick();
    }

    // The minute tick, one tick interval after the last.
    void minute()
    {
        clock.current = clock.current.addSecs(kTickSeconds);
        tick.Timer1_Timer();
    }

    QStringList protocolLines() const { return linesOf(protocol.protocolFilePath()); }
};

} // namespace

class TestMinuteTick : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void watchdog_data();
    void watchdog();
    void watchdogText_data();
    void watchdogText();
    void periodicRestart_data();
    void periodicRestart();
    void autoLogout();
    void duplicateWindow_data();
    void duplicateWindow();
    void alarmStartsAboveTen_data();
    void alarmStartsAboveTen();
    void refusedRestartIsShown();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Fixture> m_f;
};

void TestMinuteTick::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_f = std::make_unique<Fixture>(m_dir->path());
}

// Tick by tick: what arrives before the tick ("-" a transmission without the recognition
// string, "r" one with it, "+n" the dialers add n, "" nothing), and what the tick leaves: the
// counter, "E" when it wrote the expiry line, showed the window and inserted the red row, "R"
// when it wrote the restart line and asked for the restart.
void TestMinuteTick::watchdog_data()
{
    QTest::addColumn<qint16>("Watchdog_Ein");
    QTest::addColumn<qint16>("Neustart_Ein");
    QTest::addColumn<qint16>("Watchdog_Minuten");
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QStringList>("expected");

    const QStringList silent {"-", "", "", "", ""};
    QTest::newRow("watchdog on: expiry at the period, restart beyond it, asked again") << qint16(
        1) << qint16(0) << qint16(3) << silent << QStringList {"1", "2", "3E", "4R", "5R"};
    QTest::newRow("both options on") << qint16(1) << qint16(1) << qint16(3) << silent
                                     << QStringList {"1", "2", "3E", "4R", "5R"};
    QTest::newRow("restart option only: expiry, no watchdog restart")
        << qint16(0) << qint16(1) << qint16(3) << silent << QStringList {"1", "2", "3E", "4", "5"};
    QTest::newRow("both options off: nothing counted")
        << qint16(0) << qint16(0) << qint16(3) << silent << QStringList {"0", "0", "0", "0", "0"};
    QTest::newRow("a link silent after recognised input is not counted") << qint16(
        1) << qint16(0) << qint16(3) << QStringList {"r", "", ""} << QStringList {"0", "0", "0"};
    QTest::newRow("recognised input clears what the tick counted")
        << qint16(1) << qint16(0) << qint16(5) << QStringList {"-", "", "r", "", "-"}
        << QStringList {"1", "2", "0", "0", "1"};
    QTest::newRow("recognised input leaves the dialers' additions alone")
        << qint16(1) << qint16(0) << qint16(20) << QStringList {"+3", "r", "-", "r"}
        << QStringList {"3", "3", "4", "0"};
    QTest::newRow("dialers jump past the period: no expiry, yet a restart")
        << qint16(1) << qint16(0) << qint16(3) << QStringList {"-", "+3", ""}
        << QStringList {"1", "5R", "6R"};
    QTest::newRow("period 0, recognised input: expiry every tick") << qint16(
        1) << qint16(0) << qint16(0) << QStringList {"r", "", ""} << QStringList {"0E", "0E", "0E"};
    QTest::newRow("period 0, silent link: restart at the first count")
        << qint16(1) << qint16(0) << qint16(0) << QStringList {"-", ""} << QStringList {"1R", "2R"};
    QTest::newRow("period 0, restart option only: expiry, never a restart") << qint16(
        0) << qint16(1) << qint16(0) << QStringList {"r", "-", ""} << QStringList {"0E", "1", "2"};
}

void TestMinuteTick::watchdog()
{
    QFETCH(qint16, Watchdog_Ein);
    QFETCH(qint16, Neustart_Ein);
    QFETCH(qint16, Watchdog_Minuten);
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, expected);
    Fixture &f = *m_f;
    f.settings.Watchdog_Ein = Watchdog_Ein;
    f.settings.Neustart_Ein = Neustart_Ein;
    f.settings.Watchdog_Minuten = Watchdog_Minuten;
    QSignalSpy shown(&f.tick, &MinuteTick::showWindowRequested);
    QSignalSpy texts(&f.tick, &MinuteTick::watchdogTextChanged);

    QStringList happened;
    for (const QString &input : std::as_const(inputs)) {
        if (input == u'-')
            f.engine.setErkennung_gesehen(false);
        else if (input == u'r')
            f.engine.setErkennung_gesehen(true);
        else if (input.startsWith(u'+'))
            f.watchdog.add(input.mid(1).toInt());

        const QStringList linesBefore = f.protocolLines();
        const int rowsBefore = f.recordList.rowCount();
        const qsizetype shownBefore = shown.size();
        const int requestsBefore = f.restart.requests;
        f.minute();

        const int count = f.watchdog.Watchdog_Zaehler();
        QStringList newLines = f.protocolLines().mid(linesBefore.size());
        // Takes the first new protocol line that ends with the text and the counter.
        const auto takeLine = [&](const QString &text) {
            for (qsizetype i = 0; i < newLines.size(); ++i) {
                if (newLines[i].endsWith(text + QString::number(count))) {
                    newLines.removeAt(i);
                    return true;
                }
            }
            return false;
        };
        QString outcome = QString::number(count);
        if (f.recordList.rowCount() > rowsBefore) {
            const bool faultRow = f.recordList.text(1) == kFaultRow
                                  && f.recordList.colour(1) == RecordList::Colour::Red
                                  && f.recordList.rowCount() == rowsBefore + 1;
            outcome += faultRow && takeLine(kExpiredText) && shown.size() == shownBefore + 1
                           ? QStringLiteral("E")
                           : QStringLiteral("?");
        }
        if (f.restart.requests > requestsBefore) {
            outcome += takeLine(kRestartText) && f.restart.requests == requestsBefore + 1
                               && f.settings.Neustart_Ein == 2
                           ? QStringLiteral("R")
                           : QStringLiteral("?");
        }
        // Anything else written or shown is unexpected.
        if (!newLines.isEmpty() || shown.size() > shownBefore + 1)
            outcome += QStringLiteral("?");
        happened << outcome;
    }
    QCOMPARE(happened, expected);
    // The watchdog box follows every tick that supervises, and no other.
    const bool supervised = Watchdog_Ein == 1 || Neustart_Ein == 1;
    QCOMPARE(texts.size(), supervised ? inputs.size() : 0);
}

// "Watchdog: " with the counter, the line-1 call timer and Erkennung_gesehen.
void TestMinuteTick::watchdogText_data()
{
    QTest::addColumn<bool>("recognised");
    QTest::addColumn<bool>("lineOneRinging");
    QTest::addColumn<QString>("text");
    QTest::newRow("recognised, line 1 idle") << true << false << QStringLiteral("Watchdog: 5,0,1");
    QTest::newRow("silent link, line 1 ringing")
        << false << true << QStringLiteral("Watchdog: 6,3,0");
}

void TestMinuteTick::watchdogText()
{
    QFETCH(bool, recognised);
    QFETCH(bool, lineOneRinging);
    QFETCH(QString, text);
    Fixture &f = *m_f;
    f.settings.Watchdog_Ein = 1;
    f.settings.Watchdog_Minuten = 30;
    if (lineOneRinging)
        f.ringOnLineOne(QStringLiteral("105"));
    f.watchdog.add(5);
    f.engine.setErkennung_gesehen(recognised);
    QSignalSpy shown(&f.tick, &MinuteTick::watchdogTextChanged);
    f.minute();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).at(0).toString(), text);
}

// With the restart option on, the ticks are counted up to 45340 (about 31 days); from then on
// a tick at 23:59 asks for the restart, none before: here the 45339th tick comes at 23:59:00
// and the 45340th at 23:59:59 of the same evening, after 30 evenings without a restart. A
// further tick in that minute asks once more only while the watchdog keeps the supervision
// running.
void TestMinuteTick::periodicRestart_data()
{
    QTest::addColumn<qint16>("Watchdog_Ein");
    QTest::addColumn<qint16>("Neustart_Ein");
    QTest::addColumn<int>("requestsAfterFurtherTick");
    QTest::newRow("restart option") << qint16(0) << qint16(1) << 1;
    QTest::newRow("restart option and watchdog") << qint16(1) << qint16(1) << 2;
    QTest::newRow("watchdog only: no periodic restart") << qint16(1) << qint16(0) << 0;
}

void TestMinuteTick::periodicRestart()
{
    QFETCH(qint16, Watchdog_Ein);
    QFETCH(qint16, Neustart_Ein);
    QFETCH(int, requestsAfterFurtherTick);
    Fixture &f = *m_f;
    f.settings.Watchdog_Ein = Watchdog_Ein;
    f.settings.Neustart_Ein = Neustart_Ein;
    f.settings.Watchdog_Minuten = 30;
    const QDateTime lastEvening(QDate(2027, 1, 11), QTime(23, 59, 0));
    constexpr int kBefore = MinuteTick::kRestartTicks - 1;
    f.clock.current = lastEvening.addSecs(-kTickSeconds * kBefore);
    const auto at2359 = [&] {
        return f.clock.current.time().toString(QStringLiteral("HH:mm")) == QStringLiteral("23:59");
    };

    int eveningTicks = 0;
    for (int tick = 1; tick <= kBefore; ++tick) {
        f.minute();
        if (at2359() && f.clock.current.date() != lastEvening.date())
            ++eveningTicks;
        if (f.restart.requests != 0)
            QFAIL(qPrintable(QStringLiteral("restart at tick %1").arg(tick)));
    }
    QCOMPARE(eveningTicks, 30);
    QCOMPARE(f.clock.current, lastEvening);
    QCOMPARE(f.tick.Neustart_Ticks(), Neustart_Ein == 1 ? kBefore : 0);

    f.minute(); // 23:59:59
    QVERIFY(at2359());
    if (Neustart_Ein == 0) {
        QCOMPARE(f.restart.requests, 0);
        QCOMPARE(f.tick.Neustart_Ticks(), 0);
        return;
    }
    QCOMPARE(f.restart.requests, 1);
    QCOMPARE(f.tick.Neustart_Ticks(), MinuteTick::kRestartTicks);
    QCOMPARE(f.settings.Neustart_Ein, qint16(2));
    QVERIFY(f.protocolLines().constLast().endsWith(kRestartText + u'0'));

    // A further tick in the same minute.
    f.tick.Timer1_Timer();
    QCOMPARE(f.restart.requests, requestsAfterFurtherTick);
    QCOMPARE(f.tick.Neustart_Ticks(), MinuteTick::kRestartTicks);
}

// 15 ticks after a login the operator is logged out, even while working; a login in between
// starts the count again.
void TestMinuteTick::autoLogout()
{
    Fixture &f = *m_f;
    const auto logIn = [&] {
        f.dialog.open = true;
        f.dialog.text = QStringLiteral("8163");
        f.login.cmdOK_Click();
        QVERIFY(f.login.Angemeldet());
    };
    logIn();
    for (int i = 0; i < 10; ++i)
        f.minute();
    logIn();
    for (int i = 1; i < MinuteTick::kLogoutTicks; ++i) {
        f.minute();
        QVERIFY2(f.login.Angemeldet(), qPrintable(QString::number(i)));
    }
    QSignalSpy changed(&f.login, &OperatorLogin::loginChanged);
    f.minute();
    QVERIFY(!f.login.Angemeldet());
    QCOMPARE(f.login.Abmelde_Zaehler(), qint16(0));
    QCOMPARE(changed.size(), 1);
}

// Doppelt_Sperre after each tick, and the tick at which letzter_Ruf was cleared (0: never).
void TestMinuteTick::duplicateWindow_data()
{
    QTest::addColumn<qint16>("Doppelt_Sperre");
    QTest::addColumn<qint16>("Doppelt_Minuten");
    QTest::addColumn<QList<int>>("windows");
    QTest::addColumn<int>("clearedAt");
    QTest::newRow("suppression off") << qint16(0) << qint16(2) << QList<int> {0, 0, 0} << 0;
    QTest::newRow("two minutes") << qint16(1) << qint16(2) << QList<int> {2, 1, 2, 1} << 2;
    QTest::newRow("three minutes") << qint16(1) << qint16(3) << QList<int> {2, 3, 1, 2} << 3;
    QTest::newRow("a running count from the settings file")
        << qint16(7) << qint16(2) << QList<int> {1, 2, 1} << 1;
    QTest::newRow("at its largest value the window stands still")
        << qint16(32767) << qint16(32767) << QList<int> {32767, 32767} << 0;
}

void TestMinuteTick::duplicateWindow()
{
    QFETCH(qint16, Doppelt_Sperre);
    QFETCH(qint16, Doppelt_Minuten);
    QFETCH(QList<int>, windows);
    QFETCH(int, clearedAt);
    Fixture &f = *m_f;
    f.ringOnLineOne(QStringLiteral("105"));
    f.takeCallOnLineOne();
    QCOMPARE(f.duplicates.letzter_Ruf(), QStringLiteral("105"));
    f.settings.Doppelt_Sperre = Doppelt_Sperre;
    f.settings.Doppelt_Minuten = Doppelt_Minuten;

    QList<int> seen;
    int cleared = 0;
    for (int tick = 1; tick <= windows.size(); ++tick) {
        f.minute();
        seen << f.settings.Doppelt_Sperre;
        if (cleared == 0 && f.duplicates.letzter_Ruf().isEmpty())
            cleared = tick;
    }
    QCOMPARE(seen, windows);
    QCOMPARE(cleared, clearedAt);
}

// Both options off, so only the dialers move the counter: at 10 the tick starts no alarm and
// a running one ends at its next blink; at 11 the alarm starts.
void TestMinuteTick::alarmStartsAboveTen_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<qint16>("Tray_Zustand");
    QTest::addColumn<bool>("blinking");
    QTest::newRow("10") << 10 << qint16(0) << false;
    QTest::newRow("11") << 11 << qint16(1) << true;
}

void TestMinuteTick::alarmStartsAboveTen()
{
    QFETCH(int, count);
    QFETCH(qint16, Tray_Zustand);
    QFETCH(bool, blinking);
    Fixture &f = *m_f;
    f.watchdog.add(count);
    f.minute();
    QCOMPARE(f.alarm.Tray_Zustand(), Tray_Zustand);
    QCOMPARE(f.alarm.Timer2_Enabled(), blinking);

    // A blink runs, then the dialers bring the counter to this value.
    f.watchdog.reset();
    f.watchdog.add(12);
    f.minute();
    f.alarm.Timer2_Timer();
    QCOMPARE(f.alarm.Tray_Zustand(), qint16(2));
    f.watchdog.reset();
    f.watchdog.add(count);
    f.minute();
    f.alarm.Timer2_Timer();
    QCOMPARE(f.alarm.Timer2_Enabled(), blinking);
    QCOMPARE(f.tray.shown, !blinking);
}

// The system refuses the restart that the expired watchdog asked for: the operator sees the
// refusal with its reason as an analysis line.
void TestMinuteTick::refusedRestartIsShown()
{
    Fixture &f = *m_f;
    f.settings.Watchdog_Ein = 1;
    f.settings.Watchdog_Minuten = 0;
    f.engine.setErkennung_gesehen(false);
    f.minute();
    QCOMPARE(f.restart.requests, 1);
    const QString reason = QStringLiteral(
        "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired: Interactive authentication "
        "required.");
    emit f.restart.refused(reason);
    const QString line = f.recordList.text(1);
    QVERIFY2(line.startsWith(QStringLiteral("PC Neustart abgelehnt")) && line.contains(reason),
        qPrintable(line));
    QCOMPARE(f.recordList.colour(1), RecordList::Colour::Grey);
}

TELVARIN_TEST_MAIN(TestMinuteTick)

#include "tst_minutetick.moc"
