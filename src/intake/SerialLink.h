#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

class Clock;
class LoginGate;
class OperatorPrompts;
class ReceiveEngine;
class RecordList;
class SerialPort;
struct Settings;

// The serial port as the main window handles it: the open/close toggle, the receive
// notification that runs the receive engine, the time of the last transmission, and a port
// that fails while it should be open (a read, a write or a look at its device failed, a network
// line's connection refused or dropped): shown closed, the part of a record received before
// dropped, and opened again by the reopen tick as soon as the device is back, tried after 1 s,
// then after twice the wait before, up to 30 s.
class SerialLink : public QObject
{
    Q_OBJECT
public:
    struct Services
    {
        SerialPort &port;
        ReceiveEngine &engine;
        const Settings &settings;
        OperatorPrompts &prompts;
        LoginGate &login;
        RecordList &recordList;
        const Clock &clock;
    };

    explicit SerialLink(Services services, QObject *parent = nullptr);

    // Opens a closed port or closes an open one; a failure is shown with the port's error text.
    // Opening a lost port ends the loss; closing it ends the attempts to open it again.
    void Open_com();
    // The start-up's opening: Open_com; a port that does not open (a USB adapter not there
    // yet, a lock left behind by a killed program) counts as lost before its failure is shown,
    // so the reopen tick goes on trying while the prompt waits.
    void openAtStart();
    // The menu's toggle: the same after the login.
    void mnuOpen_Click();
    // Reads every waiting byte and runs it through the receive engine.
    void MSComm1_OnComm();
    // While the port is open, a look at its device (every second): a device that has failed is
    // a lost port, as when a read or a write failed.
    void checkTick();
    // Every second: while the port is lost, a silent attempt to open it again when one is due;
    // else a tick more that the port has held.
    void reopenTick();

    // -1 when the last toggle left the port open, 0 when it left it closed or it was lost.
    qint16 Port_offen() const { return m_Port_offen; }
    // The port failed while it should have been open and has not been opened again yet.
    bool portLost() const { return m_lost; }
    // When the last byte arrived from the nurse-call system; nothing before the first.
    std::optional<QDateTime> lastTransmission() const { return m_lastTransmission; }
    // The status panel "Settings": the port's line settings and the active profile, whether the
    // port is open or closed.
    QString settingsPanelText() const;
    // Port_offen, the menu mark and the "Settings" panel after the port's real state, when
    // something else has closed or opened the port (a new port number).
    void showPortState();

    // The echo switch of the stored port settings: read at start-up and kept with the port's
    // settings; nothing is echoed.
    bool Echo_Ein() const { return m_Echo_Ein; }
    void setEcho_Ein(bool on) { m_Echo_Ein = on; }

signals:
    // With the port's real state (menu check mark, log transfer enabled): after each toggle,
    // when the port is lost and when it is back.
    void portStateChanged(bool open);
    void settingsPanelChanged(const QString &text);
    // The status panel "Status": the loss of the port, and its end.
    void statusPanelChanged(const QString &text);
    // The port was lost, with the reason; it is reopened by the reopen tick. Once per loss.
    void lossBegan(const QString &reason);
    // The reopen tick has the port (COM<n>) again.
    void lossEnded(const QString &port);

private:
    // Opens a closed port or closes an open one, and shows the state; false when that failed.
    bool switchPort();
    // The port failed (its own report, or no reopening after a record).
    void lose(const QString &reason);
    void setLost(bool lost);
    // A lost port reaches its line again.
    void regain();

    Services m_s;
    qint16 m_Port_offen = 0;
    bool m_lost = false;
    // Reopen ticks until the next attempt, and the wait before it.
    int m_reopenWait = 0;
    int m_reopenDelay = 1;
    // Reopen ticks since the port was last regained, counted up to 10: a loss after fewer goes
    // on with the waits where they were, not from 1 s.
    int m_heldTicks;
    bool m_Echo_Ein = false;
    std::optional<QDateTime> m_lastTransmission;
};
