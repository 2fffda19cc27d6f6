#pragma once

#include "platform/SerialPort.h"

#include <QSerialPort>

class SettingsStore;

// The serial port on QSerialPort. Port number n opens the device named in the settings store
// (section "Schnittstellen", key "Com<n>"), else /dev/ttyS<n-1>.
class QtSerialPort final : public SerialPort
{
    Q_OBJECT
public:
    explicit QtSerialPort(const SettingsStore &store, QObject *parent = nullptr);
    ~QtSerialPort() override;

    bool setCommPort(int number) override;
    int commPort() const override { return m_commPort; }
    bool setSettings(const QString &settings) override;
    QString settings() const override { return m_settings; }
    bool setHandshaking(int mode) override;
    int handshaking() const override { return m_handshaking; }
    bool setPortOpen(bool open) override;
    bool portOpen() const override { return m_port.isOpen(); }
    QByteArray input() override;
    bool output(const QByteArray &bytes) override;
    int outBufferCount() const override;
    QString errorText() const override { return m_error; }

    // The device that port number n stands for.
    QString deviceName(int number) const;

private:
    bool apply(const QString &settings, int handshaking);
    bool fail(const QString &text);
    // Closes the port within about a second, whatever the line does.
    void drainAndClose();
    // The device has hung up or reports an error of its own.
    bool deviceHungUp() const;
    // Bytes the driver holds that have not left on the line yet.
    int driverOutputQueue() const;
    // Closes the port at once, with or without the output still queued in the driver.
    void closeDevice(bool discardOutput);

    const SettingsStore &m_store;
    QSerialPort m_port;
    int m_commPort = 1;
    QString m_settings = QStringLiteral("9600,n,8,1");
    int m_handshaking = 0;
    QString m_error;
};
