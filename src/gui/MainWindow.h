#pragma once

#include <QMainWindow>

class CallMemory;
class CallMemoryCommands;
class Decoder;
class Lifecycle;
class OperatorLogin;
class QLabel;
class QTableView;
class ReceiveEngine;
class RecordList;
class SerialLink;
class SettingsFile;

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
    };

    // The record list never gets lower than this (in pixels), however small the window is.
    static constexpr int kGridMinimumHeight = 40;

    explicit MainWindow(Parts parts, QWidget *parent = nullptr);

    // Back to the normal state (neither minimised nor maximised), shown and raised.
    void restoreWindow();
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
    void buildMenus();
    // The "Settings" panel: the port's settings and the active profile.
    void sbrStatus_update();

    Parts m_p;
    QTableView *m_Grid = nullptr;
    QLabel *m_settingsPanel = nullptr;
};
