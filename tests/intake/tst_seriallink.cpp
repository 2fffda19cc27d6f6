#include "config/Settings.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeLoginGate.h"
#include "fakes/FakePrompts.h"
#include "fakes/FakeRecordDecoder.h"
#include "fakes/FakeSerialPort.h"
#include "intake/ReceiveEngine.h"
#include "intake/RecordProfile.h"
#include "intake/SerialLink.h"
#include "journal/RecordList.h"
#include "support/TestMain.h"

#include <QSignalSpy>

#include <algorithm>
#include <memory>

namespace {

const QByteArray kSelection("\x04\x31\x05\x32\x05"); // EOT "1" ENQ "2" ENQ
const QString kLost = QStringLiteral("Schnittstelle ausgefallen ->");
const QString kBack = QStringLiteral("Schnittstelle wieder geöffnet ->");
const QString kLostStatus = QStringLiteral("Status: Schnittstelle ausgefallen");
// A closed port keeps its settings and profile in the panel.
const QString kClosedPanel = QStringLiteral("Einstellungen: 9600,n,8,1   anlage.prf");
const QString kOpenPanel = QStringLiteral("Einstellungen: 9600,n,8,1   anlage.prf");

// The analysis line the record list shows for the label and the value.
QString analysisLine(const QString &label, const QString &value)
{
    RecordList list;
    list.Analyse_Ausgabe(label, value);
    return list.text(1);
}

// The serial link with the receive engine behind it, on a port in memory, and what it shows.
struct Link
{
    Link()
    {
        profile.Erkennungszeichen = QStringLiteral("12");
        profile.Datensatz_Laenge = 15;
        settings.aktives_Profil = QStringLiteral("anlage.prf");
    }

    // The lines added to the record list, newest first.
    QStringList lines() const
    {
        QStringList texts;
        for (int row = 1; row < recordList.rowCount(); ++row)
            texts << recordList.text(row);
        return texts;
    }
    // A selection and a record that the decoder runs through; the engine then closes the
    // port and opens it again.
    void receiveRecord()
    {
        port.deliver(kSelection);
        port.deliver("12  0123 Bad 4711");
    }
    // Reopen ticks, one a second, until one tries to open the port (at most the longest
    // wait); the ticks it took.
    int reopenTicksUntilAttempt()
    {
        const int before = port.openAttempts;
        for (int tick = 1; tick <= 30; ++tick) {
            link.reopenTick();
            if (port.openAttempts != before)
                return tick;
        }
        return 0;
    }

    Settings settings;
    RecordProfile profile;
    FakeSerialPort port;
    FakeRecordDecoder decoder;
    ReceiveEngine engine {{port, profile, settings, decoder}};
    FakePrompts prompts;
    FakeLoginGate login;
    RecordList recordList;
    FakeClock clock;
    SerialLink link {{port, engine, settings, prompts, login, recordList, clock}};
    QSignalSpy state {&link, &SerialLink::portStateChanged};
    QSignalSpy settingsPanel {&link, &SerialLink::settingsPanelChanged};
    QSignalSpy statusPanel {&link, &SerialLink::statusPanelChanged};
};

} // namespace

class TestSerialLink : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void toggleShowsRealStateAndErrors();
    void menuToggleNeedsLogin();
    void portThatDoesNotOpenAtStartIsTriedAgain();
    void notificationRunsEngine();

    void lostPortShowsClosedAndComesBackByTick_data();
    void lostPortShowsClosedAndComesBackByTick();
    void operatorToggleWhileLost_data();
    void operatorToggleWhileLost();
    void portClosedOnPurposeIsNotMissed_data();
    void portClosedOnPurposeIsNotMissed();
    void networkLineIsBackWhenConnected();
    void recordCutOffByTheLossIsDropped_data();
    void recordCutOffByTheLossIsDropped();

private:
    std::unique_ptr<Link> m_l;
};

void TestSerialLink::init()
{
    m_l = std::make_unique<Link>();
}

void TestSerialLink::toggleShowsRealStateAndErrors()
{
    Link &l = *m_l;
    l.port.setPortOpen(true);
    l.link.Open_com(); // open -> closed
    QCOMPARE(l.link.Port_offen(), qint16(0));
    QCOMPARE(l.settingsPanel.last().at(0).toString(), kClosedPanel);

    l.port.failOpen = true;
    l.link.Open_com();
    QCOMPARE(l.prompts.messages, QStringList {QStringLiteral("Port fehlt")});
    QCOMPARE(l.prompts.icons, QList<OperatorPrompts::Icon> {OperatorPrompts::Icon::Exclamation});
    QCOMPARE(l.state.last().at(0).toBool(), false);
    QCOMPARE(l.link.Port_offen(), qint16(0));

    l.port.failOpen = false;
    l.link.Open_com();
    QCOMPARE(l.state.last().at(0).toBool(), true);
    QCOMPARE(l.link.Port_offen(), qint16(-1));
    QCOMPARE(l.settingsPanel.last().at(0).toString(), kOpenPanel);
    // The operator's toggles are no loss: the status panel and the record list stay as they are.
    QCOMPARE(l.statusPanel.size(), 0);
    QCOMPARE(l.lines(), QStringList());
}

void TestSerialLink::portThatDoesNotOpenAtStartIsTriedAgain()
{
    Link &l = *m_l;
    l.port.failOpen = true;
    l.link.openAtStart();
    QCOMPARE(l.prompts.messages, QStringList {QStringLiteral("Port fehlt")});
    QCOMPARE(l.link.Port_offen(), qint16(0));
    QVERIFY(l.link.portLost());
    QCOMPARE(l.statusPanel.last().at(0).toString(), kLostStatus);

    l.link.reopenTick();
    QVERIFY(!l.port.portOpen());
    QCOMPARE(l.prompts.messages.size(), 1);
    l.port.failOpen = false;
    QCOMPARE(l.reopenTicksUntilAttempt(), 2);
    QCOMPARE(l.link.Port_offen(), qint16(-1));
    QVERIFY(!l.link.portLost());
    QCOMPARE(l.lines(), QStringList {analysisLine(kBack, QStringLiteral("COM1"))});

    // The prompt of a failed start may wait for the operator for hours: the port is lost before
    // it shows, and the reopen tick opens it while it waits.
    Link waiting;
    waiting.port.failOpen = true;
    waiting.prompts.whileAsked = [&waiting] {
        QVERIFY(waiting.link.portLost());
        waiting.port.failOpen = false;
        waiting.link.reopenTick();
    };
    waiting.link.openAtStart();
    QVERIFY(waiting.port.portOpen());
    QVERIFY(!waiting.link.portLost());

    // A port that opens at start is no loss.
    Link opening;
    opening.link.openAtStart();
    QCOMPARE(opening.link.Port_offen(), qint16(-1));
    QVERIFY(!opening.link.portLost());
    QCOMPARE(opening.statusPanel.size(), 0);
}

void TestSerialLink::menuToggleNeedsLogin()
{
    Link &l = *m_l;
    l.link.mnuOpen_Click();
    QCOMPARE(l.login.gateRuns, 1);
    QVERIFY(!l.port.portOpen());

    l.login.loginAtGate = true;
    l.link.mnuOpen_Click();
    QVERIFY(l.port.portOpen());
}

void TestSerialLink::notificationRunsEngine()
{
    Link &l = *m_l;
    l.link.Open_com();
    l.port.deliver(QByteArray("\x00\xff"
                              "1\u00052",
        5));
    QCOMPARE(l.port.sent, QByteArray("\x06"));
    l.port.deliver(QByteArray("zz12\x00\xe4\xff..........", 17));
    QCOMPARE(l.decoder.records, QStringList {QString::fromLatin1("12\x00\xe4\xff..........", 15)});
}

// Each row: how the open port is lost, and the reason that reaches the record list. Either
// way the link shows the port closed at once, says why in one analysis line and the status
// panel, tries to open it again silently at every tick, and shows it open again with one more
// line as soon as that succeeds; the ticks then stop trying.
void TestSerialLink::lostPortShowsClosedAndComesBackByTick_data()
{
    QTest::addColumn<bool>("byRecord");
    QTest::addColumn<QString>("reason");
    QTest::newRow("the port reports the loss") << false << "Eingabe-/Ausgabefehler";
    QTest::newRow("no reopening after a record") << true << "Port fehlt";
}

void TestSerialLink::lostPortShowsClosedAndComesBackByTick()
{
    QFETCH(bool, byRecord);
    QFETCH(QString, reason);
    Link &l = *m_l;
    l.link.Open_com();
    l.state.clear();
    l.settingsPanel.clear();

    // The device is gone and stays gone for a while.
    l.port.failOpen = true;
    if (byRecord)
        l.receiveRecord();
    else
        l.port.lose(reason);

    QVERIFY(!l.port.portOpen());
    QVERIFY(l.link.portLost());
    QCOMPARE(l.link.Port_offen(), qint16(0));
    QCOMPARE(l.state.size(), 1);
    QCOMPARE(l.state.last().at(0).toBool(), false);
    QCOMPARE(l.settingsPanel.last().at(0).toString(), kClosedPanel);
    QCOMPARE(l.statusPanel.size(), 1);
    QCOMPARE(l.statusPanel.last().at(0).toString(), kLostStatus);
    QCOMPARE(l.lines(), QStringList {analysisLine(kLost, reason)});
    QCOMPARE(l.prompts.messages, QStringList());

    // A further report of the same loss adds nothing.
    l.port.lose(QStringLiteral("noch einmal"));
    QCOMPARE(l.lines().size(), 1);

    // Attempts after 1 s, then after waits that double up to 30 s, and nothing said while
    // the device is missing.
    QList<int> attemptTicks;
    for (int tick = 1; tick <= 100; ++tick) {
        const int before = l.port.openAttempts;
        l.link.reopenTick();
        if (l.port.openAttempts != before)
            attemptTicks << tick;
    }
    QCOMPARE(attemptTicks, (QList<int> {1, 3, 7, 15, 31, 61, 91}));
    QVERIFY(l.link.portLost());
    QCOMPARE(l.state.size(), 1);
    QCOMPARE(l.statusPanel.size(), 1);
    QCOMPARE(l.lines().size(), 1);
    QCOMPARE(l.prompts.messages, QStringList());

    // The device is back: the next attempt opens it and everything shows it open.
    l.port.failOpen = false;
    QCOMPARE(l.reopenTicksUntilAttempt(), 21);
    QVERIFY(l.port.portOpen());
    QVERIFY(!l.link.portLost());
    QCOMPARE(l.link.Port_offen(), qint16(-1));
    QCOMPARE(l.state.last().at(0).toBool(), true);
    QCOMPARE(l.settingsPanel.last().at(0).toString(), kOpenPanel);
    QCOMPARE(l.statusPanel.last().at(0).toString(), QStringLiteral("Status: "));
    QCOMPARE(l.lines(), (QStringList {analysisLine(kBack, "COM1"), analysisLine(kLost, reason)}));
    QCOMPARE(l.prompts.messages, QStringList());

    const int attemptsWhenBack = l.port.openAttempts;
    l.link.reopenTick();
    QCOMPARE(l.port.openAttempts, attemptsWhenBack);
    QCOMPARE(l.lines().size(), 2);

    // And the station is answered again.
    l.port.sent.clear();
    l.port.deliver(kSelection);
    QCOMPARE(l.port.sent, QByteArray("\x06"));
}

// Each row: whether the port is open when the operator toggles it while it is lost (the log
// transfer may have run the engine, which opens it after each record), whether an open
// fails, and what follows: the port's state, whether it is still lost (and a tick tries to
// open it) and the message shown. Opening ends the loss and closing ends the attempts; a
// failing open is shown as always and leaves the ticks to go on trying.
void TestSerialLink::operatorToggleWhileLost_data()
{
    QTest::addColumn<bool>("openAtToggle");
    QTest::addColumn<bool>("failOpen");
    QTest::addColumn<bool>("openAfter");
    QTest::addColumn<bool>("lostAfter");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("opens") << false << false << true << false << QStringList();
    QTest::newRow("open fails") << false << true << false << true << QStringList {"Port fehlt"};
    QTest::newRow("closes the port opened meanwhile")
        << true << false << false << false << QStringList();
}

void TestSerialLink::operatorToggleWhileLost()
{
    QFETCH(bool, openAtToggle);
    QFETCH(bool, failOpen);
    QFETCH(bool, openAfter);
    QFETCH(bool, lostAfter);
    QFETCH(QStringList, messages);
    Link &l = *m_l;
    l.link.Open_com();
    l.port.lose(QStringLiteral("Eingabe-/Ausgabefehler"));
    if (openAtToggle)
        l.port.setPortOpen(true);
    l.port.failOpen = failOpen;

    l.link.Open_com();

    QCOMPARE(l.port.portOpen(), openAfter);
    QCOMPARE(l.link.Port_offen(), qint16(openAfter ? -1 : 0));
    QCOMPARE(l.state.last().at(0).toBool(), openAfter);
    QCOMPARE(l.link.portLost(), lostAfter);
    QCOMPARE(l.statusPanel.last().at(0).toString(),
        lostAfter ? kLostStatus : QStringLiteral("Status: "));
    QCOMPARE(l.prompts.messages, messages);
    QCOMPARE(l.lines().size(), 1);

    l.port.failOpen = false;
    const int attempts = l.port.openAttempts;
    l.link.reopenTick();
    QCOMPARE(l.port.openAttempts, attempts + (lostAfter ? 1 : 0));
    QCOMPARE(l.port.portOpen(), openAfter || lostAfter);
    QCOMPARE(l.lines().size(), lostAfter ? 2 : 1);
}

// Each row: how the port failed after the operator had closed it. Nothing is missed then:
// no line, no loss shown, no attempt to open it.
void TestSerialLink::portClosedOnPurposeIsNotMissed_data()
{
    QTest::addColumn<bool>("byRecord");
    QTest::newRow("the port reports a loss") << false;
    QTest::newRow("no reopening after a record") << true;
}

void TestSerialLink::portClosedOnPurposeIsNotMissed()
{
    QFETCH(bool, byRecord);
    Link &l = *m_l;
    l.link.Open_com();
    l.link.Open_com();
    QVERIFY(!l.port.portOpen());
    l.state.clear();

    l.port.failOpen = true;
    if (byRecord) {
        // The log transfer runs the engine on a closed port.
        l.engine.setWiedergabe_aktiv(true);
        l.engine.geb_to_learn(QStringLiteral("12  0123 Bad 4711"));
    } else {
        l.port.lose(QStringLiteral("Eingabe-/Ausgabefehler"));
    }
    const int attempts = l.port.openAttempts;
    l.link.reopenTick();

    QVERIFY(!l.link.portLost());
    QCOMPARE(l.link.Port_offen(), qint16(0));
    QCOMPARE(l.state.size(), 0);
    QCOMPARE(l.statusPanel.size(), 0);
    QCOMPARE(l.lines(), QStringList());
    QCOMPARE(l.port.openAttempts, attempts);
}

// A line over the network is open while its connection is being made; a lost one is back when
// the connection is made, not when the attempt starts; a new loss waits 1 s again once the
// line has held for the longest wait.
void TestSerialLink::networkLineIsBackWhenConnected()
{
    Link &l = *m_l;
    l.link.Open_com();
    l.port.lose(QStringLiteral("Verbindung abgelehnt"));
    QVERIFY(l.link.portLost());

    l.port.connecting = true;
    QCOMPARE(l.reopenTicksUntilAttempt(), 1);
    QVERIFY(l.port.portOpen());
    QVERIFY(l.link.portLost());
    QCOMPARE(l.lines().size(), 1);
    // No new attempt while this one is under way.
    const int attempts = l.port.openAttempts;
    for (int tick = 0; tick < 5; ++tick)
        l.link.reopenTick();
    QCOMPARE(l.port.openAttempts, attempts);

    l.port.connecting = false;
    emit l.port.connected();
    QVERIFY(!l.link.portLost());
    QCOMPARE(l.link.Port_offen(), qint16(-1));
    QCOMPARE(l.lines().first(), analysisLine(kBack, QStringLiteral("COM1")));
    // A connection made while nothing was lost says nothing.
    emit l.port.connected();
    QCOMPARE(l.lines().size(), 2);

    // A device server that takes each connection and drops it at once is tried again after
    // ever longer waits, up to the longest, not every second.
    l.port.connecting = false;
    QList<int> waits;
    for (int round = 0; round < 6; ++round) {
        l.port.lose(QStringLiteral("Verbindung getrennt"));
        waits << l.reopenTicksUntilAttempt();
        QVERIFY(!l.link.portLost());
    }
    QCOMPARE(waits, (QList<int> {2, 4, 8, 16, 30, 30}));

    // A line that has held for 10 s is tried again after 1 s when it is lost.
    for (int tick = 0; tick < 10; ++tick)
        l.link.reopenTick();
    l.port.lose(QStringLiteral("Verbindung getrennt"));
    QCOMPARE(l.reopenTicksUntilAttempt(), 1);
}

// Each row: what of an exchange had come when the line failed. Its rest never comes; the line
// that comes back starts with a selection, which is answered, and the record after it reaches
// the decoder as it was sent, joined with nothing from before.
void TestSerialLink::recordCutOffByTheLossIsDropped_data()
{
    QTest::addColumn<QByteArray>("beforeTheLoss");
    QTest::newRow("the selection") << kSelection;
    QTest::newRow("the selection and part of the record") << kSelection + "12  0450 Ba";
}

void TestSerialLink::recordCutOffByTheLossIsDropped()
{
    QFETCH(QByteArray, beforeTheLoss);
    Link &l = *m_l;
    l.link.Open_com();
    l.port.deliver(beforeTheLoss);
    QCOMPARE(l.port.sent, QByteArray("\x06"));
    l.port.lose(QStringLiteral("Verbindung getrennt"));
    QVERIFY(l.reopenTicksUntilAttempt() > 0);
    QVERIFY(l.port.portOpen());

    l.port.sent.clear();
    l.port.deliver(kSelection);
    QCOMPARE(l.port.sent, QByteArray("\x06"));
    l.port.deliver("12  0770 Kueche.");
    QCOMPARE(l.decoder.records, QStringList {QStringLiteral("12  0770 Kueche.")});
}

TELVARIN_TEST_MAIN(TestSerialLink)
#include "tst_seriallink.moc"
