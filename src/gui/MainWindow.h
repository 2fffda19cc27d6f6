#pragma once

#include <QMainWindow>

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

    // The record list never gets lower than this (in pixels), however small the window is.
    static constexpr int kGridMinimumHeight = 40;

    explicit MainWindow(Parts parts, QWidget *parent = nullptr);

    // The hidden menu "Tray mnu" with its item "show me": the pop-up of the tray icon.
    QMenu *trayMenu() const { return m_mnuTray; }

    // Back to the normal state (neither minimised nor maximised), shown and raised.
    void restoreWindow();
    // Centred on the screen with its frame, now or when it is shown.
    void centreOnScreen();
    // The check mark of "&DTR aktivieren": the DTR line's state after dtrToggleRequested.
    void setDtrChecked(bool on);
    // The capture file's items as the capture and the log transfer set them: open and close
    // follow the capture file, the transfer is off while one runs.
    void setCaptureItemsEnabled(bool openLog, bool closeLog);
    void setSendTextEnabled(bool enabled);

signals:
    // The menu items of the service dialogs, each once it has passed its login where it has
    // one. Items whose dialog is not part of the program do nothing more.
    void settingsDialogRequested(); // "Einstellungen", after a login it waits for
    void portSettingsDialogRequested(); // "&ESPA-Com Einstellungen...", the same
    // "Geb.Profile lernen", after a login it waits for and offers once more when it did not
    // come about.
    void profileTeachingRequested();
    // The capture file's items need no login here.
    void captureFileOpenRequested(); // "Protokolldatei ö&ffnen..."
    void captureFileCloseRequested(); // "Protokolldatei s&chließen"
    void captureReplayRequested(); // "&Protokolldatei übertragen..."
    // The port diagnostics of the hidden menu "&Handshake". The entries and DTR act only for
    // a logged-in operator (with nobody logged in the login dialog is shown and the operator
    // chooses the item again); the line states need no login.
    void inputLenEntryRequested(); // "Eingabe&länge..."
    void rThresholdEntryRequested(); // "&Empfangslimit..."
    void sThresholdEntryRequested(); // "&Sendelimit..."
    void parityReplaceEntryRequested(); // "P&arität ersetzen..."
    // "&DTR aktivieren": DTR is to be inverted and its new state given to setDtrChecked.
    void dtrToggleRequested();
    void cdHoldingRequested(); // "&CD aktiv..."
    void ctsHoldingRequested(); // "C&TS aktiv..."
    void dsrHoldingRequested(); // "DS&R aktiv..."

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

    Parts m_p;
    QTableView *m_Grid = nullptr;
    QLabel *m_settingsPanel = nullptr;
    QMenu *m_mnuTray = nullptr;
    QAction *m_mnuDTREnable = nullptr;
    QAction *m_mnuOpenLog = nullptr;
    QAction *m_mnuCloseLog = nullptr;
    QAction *m_mnuSendText = nullptr;
    DialerWindow *m_to_Modem_send;
    DialerWindow *m_to_Modem_send2;
    WindowCentring *m_centring;
};
