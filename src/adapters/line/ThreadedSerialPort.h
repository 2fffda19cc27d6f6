#pragma once

#include "adapters/line/LineEnd.h"
#include "platform/SerialPort.h"

#include <QByteArray>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class LineReader;
class LineSession;
class SettingsStore;
struct LineAddress;

// The serial port whose line is read on a thread of its own, which answers the selection
// sequence there as soon as its last byte is read. Port number n stands for the line stored in
// the settings store (section "Schnittstellen", key "Com<n>"), else /dev/ttyS<n-1>: a local
// device or a serial device server over the network. This object lives on the main thread: it
// keeps the port's properties, hands the reader thread its work and waits for it no longer than
// a bound. The receive threshold and the input length act on the notification and on input();
// the send threshold and the parity replacement are kept and reported only.
class ThreadedSerialPort final : public SerialPort
{
    Q_OBJECT
public:
    explicit ThreadedSerialPort(const SettingsStore &store, QObject *parent = nullptr);
    ~ThreadedSerialPort() override;

    bool setCommPort(int number) override;
    int commPort() const override { return m_commPort; }
    bool setSettings(const QString &settings) override;
    QString settings() const override { return m_settings; }
    bool setHandshaking(int mode) override;
    int handshaking() const override { return m_handshaking; }
    bool setPortOpen(bool open) override;
    bool portOpen() const override { return m_session != nullptr; }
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
    void watchSelections(const QByteArray &buffered, bool answering) override;
    bool selectionAnswered() const override { return m_selectionAnswered; }
    bool portConnected() const override { return portOpen() && m_connected; }
    int errorNumber() const override { return m_errorNumber; }
    QString errorText() const override { return m_error; }

    // The line that port number n stands for.
    QString deviceName(int number) const;

    static constexpr int kInBufferSize = 1024;
    static constexpr int kOutBufferSize = 512;

private:
    // The job's result from the reader's thread; nothing when none came within the bound, and
    // the port is given up then.
    template<typename R> std::optional<R> ask(std::function<R(LineReader &)> job);
    bool apply(const QString &settings, int handshaking);
    std::optional<bool> holding(bool LineEnd::ModemLines::*line);
    bool fail(int number, const QString &text);
    // The bytes waiting are to be told of (the receive threshold decides).
    void tellArrival();
    // The open port has failed: closed, told in the error text and reported with portLost.
    void giveUp(const QString &reason);
    // Ends the opening: what is queued gets up to drain to leave.
    void endSession(std::chrono::milliseconds drain);

    const SettingsStore &m_store;
    LineSession *m_session = nullptr; // a child; null while closed
    bool m_connected = false;
    bool m_selectionAnswered = false;
    // What the receive engine last said of its buffer, for the watch of the next opening.
    QByteArray m_buffered;
    bool m_answering = false;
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
