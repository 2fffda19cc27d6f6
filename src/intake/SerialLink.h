#pragma once

#include <QObject>
#include <QString>

class LoginGate;
class OperatorPrompts;
class ReceiveEngine;
class SerialPort;
struct Settings;

// The serial port as the main window handles it: the open/close toggle and the receive
// notification that runs the receive engine.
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
    };

    explicit SerialLink(Services services, QObject *parent = nullptr);

    // Opens a closed port or closes an open one; a failure is shown with the port's error text.
    void Open_com();
    // The menu's toggle: the same after the login.
    void mnuOpen_Click();
    // Reads every waiting byte and runs it through the receive engine.
    void MSComm1_OnComm();

    // -1 when the last toggle left the port open, 0 when it left it closed.
    qint16 Port_offen() const { return m_Port_offen; }
    // The status panel "Settings": the port's line settings and the active profile while open.
    QString settingsPanelText() const;

signals:
    // After each toggle, with the port's real state (menu check mark, log transfer enabled).
    void portStateChanged(bool open);
    void settingsPanelChanged(const QString &text);

private:
    Services m_s;
    qint16 m_Port_offen = 0;
};
