#pragma once

#include <QObject>
#include <QString>

#include <optional>

class OperatorPrompts;
class SerialPort;

// The commands of the service menu "&Handshake" (mnuMSComm) for looking at and tuning the
// running serial port: input length, thresholds, parity replacement, DTR and the modem lines.
// Nothing of it is saved. The menu lets the tuning commands through only while somebody is
// logged in; the line states need no login.
class PortDiagnostics : public QObject
{
    Q_OBJECT
public:
    struct Services
    {
        SerialPort &port;
        OperatorPrompts &prompts;
    };

    explicit PortDiagnostics(Services services, QObject *parent = nullptr);

    void mnuInputLen_Click();
    void mnuRThreshold_Click();
    void mnuSThreshold_Click();
    void mnuParRep_Click();
    // Inverts DTR; returns its state now, which the item's check mark shows.
    bool mnuDTREnable_Click();
    void mnuHCD_Click();
    void mnuHCTS_Click();
    void mnuHDSR_Click();

private:
    // A 16-bit member of the port, read and written by the number entry.
    struct NumberMember
    {
        int (SerialPort::*get)() const;
        bool (SerialPort::*set)(int);
        QString prompt;
        QString title;
    };
    void enterNumber(const NumberMember &member);
    void showLine(const QString &name, std::optional<bool> state);
    void showError(const QString &text);

    Services m_s;
};
