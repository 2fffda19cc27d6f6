#pragma once

#include <QObject>
#include <QStringList>

class OperatorPrompts;
class SerialDevices;
class SerialPort;
class SettingsStore;

// The port settings dialog's core (frmProperties): its choice lists, the port's current values
// as list selections, the device each port number stands for, and the OK that applies the
// choice to the running port and stores it.
class PortProperties : public QObject
{
    Q_OBJECT
public:
    struct Services
    {
        SerialPort &port;
        SettingsStore &store;
        const SerialDevices &devices;
        OperatorPrompts &prompts;
    };

    // The lists in the order the dialog fills them.
    static const QStringList &ports(); // cboPort: "Com1" to "Com16"
    static const QStringList &speeds(); // cboSpeed
    static const QStringList &dataBits(); // cboDataBits
    static const QStringList &parities(); // cboParity
    static const QStringList &stopBits(); // cboStopBits
    static const QStringList &flows(); // optFlow 0 to 3
    // The forms of a serial device server's address, offered below the devices for the
    // operator to fill in: raw TCP, and Telnet with COM-PORT-CONTROL (RFC 2217).
    static const QStringList &networkForms();

    // A choice in the dialog: list indices, -1 for no selection.
    struct Choice
    {
        int port = -1;
        int speed = -1;
        int parity = -1;
        int dataBits = -1;
        int stopBits = -1;
        int flow = 0; // Flusswahl
        // The device chosen for the port, or a serial device server's address
        // ("tcp://host:port", "rfc2217://host:port"); empty keeps the stored one.
        QString device;
    };

    // The devices offered for a port number: those that exist, and the one the port number
    // stands for now when it does not (a missing device, a network address); note says what
    // the operator must know (no device there, an address that cannot be read).
    struct DeviceChoice
    {
        QStringList paths;
        QStringList labels;
        int current = -1;
        QString note;
    };

    explicit PortProperties(Services services, QObject *parent = nullptr);

    // The port's current values as list selections (LoadPropertySettings).
    Choice LoadPropertySettings() const;
    DeviceChoice devicesFor(int portNumber) const;
    // Applies and stores the choice (cmdOK), a network address in its normal form; false, after
    // the error has been shown, when a step failed or the address is not valid, and the dialog
    // is to stay open.
    bool cmdOK_Click(const Choice &choice);

signals:
    // The port was closed or opened again for a new port number or device: the menus are to
    // follow its open state.
    void portStateChanged();
    // The choice was applied and stored, with the echo switched off (Echo_Ein).
    void settingsStored();

private:
    // Steps that change the port number or its device, reopening an open port.
    bool changePort(int number, const QString &device);
    bool refuse();

    Services m_s;
};
