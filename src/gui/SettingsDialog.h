#pragma once

#include <QDialog>

class QCheckBox;
class QGridLayout;
class QLineEdit;
class SettingsEditor;

// frmEinstellungen ("Einstellungen"): the operator settings, in force as soon as a control
// changes; OK writes them to the settings file and closes, the close box only closes.
class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SettingsDialog(SettingsEditor &editor, QWidget *parent = nullptr);

private:
    QWidget *buildErfassung();
    QWidget *buildIsdn();
    QWidget *buildWatchdog();
    QWidget *buildProfileRow();
    // The three frames in one row, or where the screen is too narrow for that in fewer
    // columns, so that the dialog is never wider than the screen.
    void arrangeFrames(const QList<QWidget *> &frames);
    // Shows the settings; each control's change handling runs as it is filled.
    void load();

    SettingsEditor &m_editor;
    QGridLayout *m_frames = nullptr;
    QCheckBox *m_Backup_check = nullptr;
    QCheckBox *m_LL_Bestaetigung = nullptr;
    QCheckBox *m_Doppelte_R = nullptr;
    QLineEdit *m_Doppelt_T = nullptr;
    QLineEdit *m_k_zimmernr = nullptr;
    QLineEdit *m_g_zimmernr = nullptr;
    QLineEdit *m_wahlstring_plus = nullptr;
    QLineEdit *m_MSN1 = nullptr;
    QLineEdit *m_MSN2 = nullptr;
    QLineEdit *m_Stoe_Ziel = nullptr;
    QCheckBox *m_Null_vorne = nullptr;
    QCheckBox *m_Check_watchdog = nullptr;
    QLineEdit *m_Watchdog_Timer = nullptr;
    QCheckBox *m_Check_restart = nullptr;
    QLineEdit *m_Text_aktives_prf = nullptr;
};

// Opens the settings dialog modally, centred on the screen; returns when it has closed.
void openSettingsDialog(SettingsEditor &editor, QWidget *parent);
