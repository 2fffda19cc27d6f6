#pragma once

#include "platform/SerialPort.h"

#include <QSerialPort>

#include <sys/types.h>

#include <memory>

class SettingsStore;

// The serial port on QSerialPort. Port number n opens the device named in the settings store
// (section "Schnittstellen", key "Com<n>"), else /dev/ttyS<n-1>. The receive threshold and the
// input length act on the notification and on input(); the send threshold and the parity
// replacement are kept and reported only (Linux offers no counterpart). The descriptor is the
// port's own: one that was closed behind its back, or whose number now names another file, is
// never closed or used by it again.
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
    bool portOpen() const override;
    QByteArray input() override;
    bool output(const QByteArray &bytes) override;
    int outBufferCount() const override;
    int inBufferSize() const override { return kInBufferSize; }
    int outBufferSize() const override { return kOutBufferSize; }
    bool setInputLen(int length) override;
    int inputLen() const override { return m_inputLen; }
    bool setRThreshold(int count) override;
    int rThreshold() const override { return m_rThreshold; }
    bool setSThreshold(int count) override;
    int sThreshold() const override { return m_sThreshold; }
    bool setParityReplace(const QString &character) override;
    QString parityReplace() const override { return m_parityReplace; }
    bool setDtrEnable(bool enable) override;
    bool dtrEnable() const override { return m_dtrEnable; }
    std::optional<bool> cdHolding() override;
    std::optional<bool> ctsHolding() override;
    std::optional<bool> dsrHolding() override;
    void checkDevice() override;
    // The receive engine answers every selection itself.
    void watchSelections(const QByteArray &, bool) override { }
    bool selectionAnswered() const override { return false; }
    bool portConnected() const override { return portOpen(); }
    int errorNumber() const override { return m_errorNumber; }
    QString errorText() const override { return m_error; }

    // The device that port number n stands for.
    QString deviceName(int number) const;

    static constexpr int kInBufferSize = 1024;
    static constexpr int kOutBufferSize = 512;

private:
    class Device;
    enum class DeviceState {
        Working,
        Failed, // hung up or failed, the descriptor still the port's own
        NotOurs, // the descriptor closed behind the port's back, or now another file's
    };

    // A fresh device object for the next open, wired to the port.
    void attachDevice();
    DeviceState deviceState() const;
    // The reason text of a failed device.
    QString failureText(DeviceState state) const;
    // The open port has failed: closed (or, when its descriptor is not its own any more, let
    // go), told in the error text and reported with portLost.
    void giveUp(const QString &reason);
    // Lets go of a descriptor that is not the port's own any more without touching it.
    void abandonDevice();
    bool apply(const QString &settings, int handshaking);
    // XON/XOFF beside RTS/CTS, which the driver's own choice of flow control does not offer.
    bool addSoftwareFlowControl();
    bool fail(int number, const QString &text);
    // The device's own report of its last failure, taken and cleared.
    QString takeDeviceError();
    std::optional<bool> holding(QSerialPort::PinoutSignal line);
    // Closes the port within about a second, whatever the line does.
    void drainAndClose();
    // Bytes the driver holds that have not left on the line yet.
    int driverOutputQueue() const;
    // Closes the port at once, with or without the output still queued in the driver.
    void closeDevice(bool discardOutput);

    const SettingsStore &m_store;
    std::unique_ptr<Device> m_port;
    // The file the descriptor named when the port was opened.
    dev_t m_openedDevice = 0;
    ino_t m_openedInode = 0;
    int m_commPort = 1;
    QString m_settings = QStringLiteral("9600,n,8,1");
    int m_handshaking = 0;
    int m_inputLen = 0;
    int m_rThreshold = 1;
    int m_sThreshold = 0;
    QString m_parityReplace = QStringLiteral("?");
    bool m_dtrEnable = true;
    int m_errorNumber = NoError;
    QString m_error;
};
