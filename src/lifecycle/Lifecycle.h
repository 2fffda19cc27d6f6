#pragma once

#include <QObject>
#include <QStringList>

class CallMemory;
class Clock;
class Decoder;
class ActiveProfile;
class OperatorLogin;
class OperatorPrompts;
class ProgramEnd;
class ProtocolFiles;
class ReceiveEngine;
class SerialLink;
class SerialPort;
class SettingsFile;
class SettingsStore;
class TrayIcon;
struct Settings;

// The program's start-up, in its fixed order, and its close handling, the only way out.
class Lifecycle : public QObject
{
    Q_OBJECT
public:
    // Why the main window is closing: 0 the operator, 1 the program itself (after a login),
    // 2 the system is shutting down (a termination signal or the end of the session).
    enum CloseMode { ByOperator = 0, ByProgram = 1, BySystem = 2 };

    struct Services
    {
        QString App_Pfad;
        Settings &settings;
        SettingsFile &settingsFile;
        ActiveProfile &profile;
        CallMemory &memory1;
        CallMemory &memory2;
        ReceiveEngine &engine;
        SerialLink &link;
        SerialPort &port;
        Decoder &decoder;
        const ProtocolFiles &protocol;
        const SettingsStore &store;
        OperatorPrompts &prompts;
        OperatorLogin &login;
        const Clock &clock;
        ProgramEnd &end;
        TrayIcon &tray;
    };

    explicit Lifecycle(Services services, QObject *parent = nullptr);

    // Start-up; the arguments are the command line without the program name. It stops when
    // the program begins to end during the delay of "-w". The protocol names the login
    // secrets that are not set up.
    void Form_Load(const QStringList &arguments);
    // The close handling; true when the program ends: past its point of no return (the port
    // is about to be closed) it ends the program once and for all. It does not run twice at a
    // time: a close asked for while one is under way is refused. Without the operator's
    // attention (the desktop session ends and allows no interaction) nobody is asked: the
    // confirmation question is left out and undrained output is given up after the wait.
    // A refused system shutdown leaves the login as it was.
    bool Form_QueryUnload(int UnloadMode, bool operatorMayBeAsked = true);
    // The window of the line-1 dialer was closed: line 1 ends its CAPI registration and the
    // program ends at once, without the close handling's login, question and drain.
    void lineOneWindowClosed();
    // What the program directory lacks for the start-up, one item each in the technician's
    // words: the settings file Telvarin.ini, missing or unreadable (the defaults are then in
    // force), a profile named in it, and that profile's file. Empty when it is set up.
    QStringList missingSetUp() const;

signals:
    void watchdogTextChanged(const QString &text); // box Text_Watchdog
    // The dial-out lines are to start: line 1 registers with CAPI, each line restores its
    // call memory, and their ticks run from now on.
    void dialOutStartRequested();
    // Line 1 is to end its CAPI registration for good.
    void lineOneReleaseRequested();
    void centreWindowRequested();

private:
    bool applyStoredPortSettings();
    // The steps after the login state is set: login, question, drain and the end.
    bool confirmQuit(bool operatorMayBeAsked);
    bool drainSerialOutput(bool operatorMayBeAsked);

    Services m_s;
    bool m_closing = false;
};
