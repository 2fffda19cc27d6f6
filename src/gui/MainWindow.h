#pragma once

#include <QMainWindow>

#include <functional>

class CallMemory;
class CallMemoryCommands;
class Decoder;
class DialerWindow;
class Lifecycle;
class OperatorLogin;
class QLabel;
class QTableView;
class ReceiveEngine;
class RecordList;
class SerialLink;
class SettingsFile;
class WindowCentring;
struct Settings;

// frmTerminal, the window the operator normally sees: the counter and watchdog boxes, the two
// call memories, the record list and the status bar, with the menus that forward to the core.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    struct Parts
    {
        RecordList &recordList;
        CallMemory &memory1;
        CallMemory &memory2;
        Decoder &decoder;
        ReceiveEngine &engine;
        SerialLink &link;
        SettingsFile &settingsFile;
        CallMemoryCommands &memoryCommands;
        OperatorLogin &login;
        Lifecycle &lifecycle;
        const Settings &settings;
    };

    // What the menu items of the service dialogs open once they have passed their login, where
    // they have one: the settings, the port settings, the profile teaching, the capture file
    // and its replay, and the port diagnostics of the hidden menu "&Handshake". The program
    // fills in those it has; an empty one does nothing.
    struct ServiceDialogs
    {
        std::function<void()> openSettingsDialog; // "Einstellungen"
        std::function<void()> openPortSettingsDialog; // "&ESPA-Com Einstellungen..."
        std::function<void()> openProfileTeaching; // "Geb.Profile lernen"
        std::function<void()> openCaptureFile; // "Protokolldatei ö&ffnen..."
        std::function<void()> closeCaptureFile; // "Protokolldatei s&chließen"
        std::function<void()> replayCaptureFile; // "&Protokolldatei übertragen..."
        std::function<void()> editInputLen; // "Eingabe&länge..."
        std::function<void()> editRThreshold; // "&Empfangslimit..."
        std::function<void()> editSThreshold; // "&Sendelimit..."
        std::function<void()> editParityReplace; // "P&arität ersetzen..."
        // "&DTR aktivieren": inverts DTR and tells its new state, which the check mark shows.
        std::function<bool()> toggleDtr;
        std::function<void()> showCdHolding; // "&CD aktiv..."
        std::function<void()> showCtsHolding; // "C&TS aktiv..."
        std::function<void()> showDsrHolding; // "DS&R aktiv..."
    };

    // The record list never gets lower than this (in pixels), however small the window is.
    static constexpr int kGridMinimumHeight = 40;

    explicit MainWindow(Parts parts, QWidget *parent = nullptr);

    ServiceDialogs &serviceDialogs() { return m_dialogs; }
    // The hidden menu "Tray mnu" with its item "show me": the pop-up of the tray icon.
    QMenu *trayMenu() const { return m_mnuTray; }

    // Back to the normal state (neither minimised nor maximised), shown and raised.
    void restoreWindow();
    // Centred on the screen with its frame, now or when it is shown.
    void centreOnScreen();

protected:
    // The window closes only when the program's close handling lets the program end.
    void closeEvent(QCloseEvent *event) override;
    // The record list lies at the left edge below the call memories, as wide as the client
    // area and as high as the client area less the status bar and 1050 twips; nothing moves
    // while the client area has no width (minimised).
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildBoxes(QWidget *client);
    void buildGrid(QWidget *client);
    void buildStatusBar();
    QLabel *addPanel(const QString &key, const QString &text, const QString &tip);
    void buildFileMenu();
    void buildPortMenu();
    void buildHandshakeMenu();
    void buildCallMemoryMenus();
    void buildProfileMenu();
    void buildTrayMenu();
    // The "Settings" panel: the port's settings and the active profile.
    void sbrStatus_update();
    // "Modem Analyse": the dial-out windows shown (line 2's only when its list dialling is on)
    // or hidden.
    void mnuAnalyse_Click(bool checked);
    void mnu_Showme_Click();
    // Opens the service dialog if the program has it.
    void openServiceDialog(std::function<void()> ServiceDialogs::*dialog) const;

    Parts m_p;
    ServiceDialogs m_dialogs;
    QTableView *m_Grid = nullptr;
    QLabel *m_settingsPanel = nullptr;
    QMenu *m_mnuTray = nullptr;
    DialerWindow *m_to_Modem_send;
    DialerWindow *m_to_Modem_send2;
    WindowCentring *m_centring;
};
