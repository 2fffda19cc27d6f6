#pragma once

#include "tools/PortProperties.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QLabel;

// frmProperties ("COM-Anschluß-Einstellungen"): port number and its device (or a serial device
// server's address), speed, line format and flow control of the nurse-call port. OK applies and
// stores them, and stays open when the port refuses; "Abbrechen" and the close box change nothing.
class PortPropertiesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PortPropertiesDialog(PortProperties &properties, QWidget *parent = nullptr);

private:
    QWidget *buildPortFrame();
    QWidget *buildSpeedFrame();
    QWidget *buildFormatFrame();
    QWidget *buildFlowFrame();
    QWidget *buildButtons();
    // Fills the lists and shows the port's current values.
    void LoadPropertySettings();
    // The devices for the chosen port number, with the one it stands for now selected, and the
    // forms of a network address below them.
    void showDevices();
    void cmdOK_Click();

    PortProperties &m_properties;
    QComboBox *m_cboPort = nullptr;
    QComboBox *m_cboDevice = nullptr;
    QLabel *m_lblDevice = nullptr;
    QComboBox *m_cboSpeed = nullptr;
    QComboBox *m_cboDataBits = nullptr;
    QComboBox *m_cboParity = nullptr;
    QComboBox *m_cboStopBits = nullptr;
    QButtonGroup *m_optFlow = nullptr;
    int m_Flusswahl = 0;
    QStringList m_devicePaths;
};

// Opens the port settings dialog modally, centred on the screen; returns when it has closed.
void openPortPropertiesDialog(PortProperties &properties, QWidget *parent);
