#pragma once

#include "adapters/line/LineEnd.h"

#include <QSerialPort>

#include <sys/types.h>

#include <memory>

// The local serial device as a line end, on QSerialPort. It is opened once: a new opening of
// the port makes a new end. The descriptor is the end's own: one that was closed behind its
// back, or whose number now names another file, is let go without a close, a reset or a write.
class TtyEnd final : public LineEnd
{
    Q_OBJECT
public:
    explicit TtyEnd(const QString &device, QObject *parent = nullptr);
    ~TtyEnd() override;

    bool open(QString *error) override;
    bool isConnected() const override;
    void close(std::chrono::milliseconds drain) override;
    bool apply(const LineSettings &settings, int handshaking, QString *error) override;
    bool setDtr(bool on, QString *error) override;
    std::optional<ModemLines> modemLines(QString *error) override;
    QByteArray read() override;
    bool write(QByteArrayView bytes) override;
    qint64 pendingOutput() const override;
    std::optional<QString> check() override;

private:
    class Device;
    enum class DeviceState {
        Working,
        Failed, // hung up or failed, the descriptor still the end's own
        NotOurs, // the descriptor closed behind the end's back, or now another file's
    };

    DeviceState deviceState() const;
    // The reason text of a failed device.
    QString failureText(DeviceState state) const;
    // The open line has failed: closed (or, when its descriptor is not its own any more, let
    // go) and reported with failed().
    void giveUp(const QString &reason);
    // XON/XOFF, also beside RTS/CTS (which the driver's own choice of flow control does not
    // offer), where only XON restarts output that XOFF has stopped: Qt's choice lets any byte
    // received restart it, so that a selection after XOFF would be answered at once.
    bool onlyXonRestarts();
    // The device's own report of its last failure, taken and cleared.
    QString takeDeviceError();
    // Bytes the driver holds that have not left on the line yet.
    int driverOutputQueue() const;
    // Closes the device at once, with or without the output still queued in the driver.
    void closeDevice(bool discardOutput);

    std::unique_ptr<Device> m_port;
    // The file the descriptor named when the line was opened.
    dev_t m_openedDevice = 0;
    ino_t m_openedInode = 0;
};
