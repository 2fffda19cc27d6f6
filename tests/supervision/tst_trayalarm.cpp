#include "fakes/FakePrompts.h"
#include "fakes/FakeTrayIcon.h"
#include "supervision/TrayAlarm.h"
#include "supervision/WatchdogCounter.h"
#include "support/TestMain.h"

#include <QSignalSpy>

#include <memory>

namespace {

struct Fixture
{
    Fixture() { tray.addIcon(); } // as at start-up

    // One blink tick, described by what it did to the icon: "remove", "add", "add beep",
    // "stop add" (the alarm ended), with "restore" when it asked for the window.
    QString blink()
    {
        const qsizetype callsBefore = tray.calls.size();
        const int beepsBefore = prompts.beeps;
        const bool wasOn = alarm.Timer2_Enabled();
        QSignalSpy restore(&alarm, &TrayAlarm::restoreWindowRequested);
        QSignalSpy status(&alarm, &TrayAlarm::statusPanelChanged);
        alarm.Timer2_Timer();
        QStringList did;
        if (wasOn && !alarm.Timer2_Enabled())
            did << QStringLiteral("stop");
        did << tray.calls.mid(callsBefore);
        if (prompts.beeps > beepsBefore)
            did << QStringLiteral("beep");
        if (!restore.isEmpty())
            did << QStringLiteral("restore");
        if (status.size() != 1 || status.at(0).at(0).toString() != QStringLiteral("Status: "))
            did << QStringLiteral("no status");
        return did.join(u' ');
    }

    WatchdogCounter watchdog;
    FakeTrayIcon tray;
    FakePrompts prompts;
    TrayAlarm alarm {{watchdog, tray, prompts}};
};

} // namespace

class TestTrayAlarm : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_f = std::make_unique<Fixture>(); }
    void blinksWhileAboveTen();
    void endsWhenCounterFalls_data();
    void endsWhenCounterFalls();

private:
    std::unique_ptr<Fixture> m_f;
};

// The icon goes and comes back every blink, with a beep when it comes back; the minute tick
// starts the phase anew (icon shown) while the counter stays above 10.
void TestTrayAlarm::blinksWhileAboveTen()
{
    Fixture &f = *m_f;
    QSignalSpy timer(&f.alarm, &TrayAlarm::Timer2_EnabledChanged);
    f.watchdog.add(11);
    f.alarm.updateFromMinuteTick();
    QCOMPARE(f.alarm.Tray_Zustand(), qint16(1));
    QVERIFY(f.alarm.Timer2_Enabled());

    QStringList blinks;
    for (int i = 0; i < 4; ++i)
        blinks << f.blink();
    QCOMPARE(blinks,
        QStringList({"remove restore", "add beep restore", "remove restore", "add beep restore"}));
    f.blink();
    QCOMPARE(f.alarm.Tray_Zustand(), qint16(2));
    f.alarm.updateFromMinuteTick();
    QCOMPARE(f.alarm.Tray_Zustand(), qint16(1));
    QCOMPARE(f.blink(), QStringLiteral("remove restore"));
    // Started once; the minute tick's enabling of a running timer changes nothing.
    QCOMPARE(timer.size(), 1);
}

// The alarm ends at the first blink after the counter fell below 10 (a taken call cleared it)
// or after the minute tick found it at 10 or less; either way with the icon shown and the
// blink tick stopped, in whichever phase it was.
void TestTrayAlarm::endsWhenCounterFalls_data()
{
    QTest::addColumn<int>("blinksBefore"); // so the icon is shown (even) or taken away (odd)
    QTest::addColumn<int>("fallTo");
    QTest::addColumn<bool>("minuteTickBetween");
    QTest::newRow("icon shown, counter cleared") << 2 << 0 << false;
    QTest::newRow("icon away, counter cleared") << 1 << 0 << false;
    QTest::newRow("icon away, minute tick at 10") << 3 << 10 << true;
    QTest::newRow("icon away, minute tick at 9") << 1 << 9 << true;
}

void TestTrayAlarm::endsWhenCounterFalls()
{
    QFETCH(int, blinksBefore);
    QFETCH(int, fallTo);
    QFETCH(bool, minuteTickBetween);
    Fixture &f = *m_f;
    QSignalSpy timer(&f.alarm, &TrayAlarm::Timer2_EnabledChanged);
    f.watchdog.add(25);
    f.alarm.updateFromMinuteTick();
    for (int i = 0; i < blinksBefore; ++i)
        f.blink();
    f.watchdog.reset();
    f.watchdog.add(fallTo);
    if (minuteTickBetween)
        f.alarm.updateFromMinuteTick();

    QCOMPARE(f.blink(), QStringLiteral("stop add"));
    QVERIFY(f.tray.shown);
    QCOMPARE(f.alarm.Tray_Zustand(), qint16(1));
    QVERIFY(!f.alarm.Timer2_Enabled());
    QCOMPARE(timer.size(), 2);
    QCOMPARE(timer.at(1).at(0).toBool(), false);
}

TELVARIN_TEST_MAIN(TestTrayAlarm)

#include "tst_trayalarm.moc"
