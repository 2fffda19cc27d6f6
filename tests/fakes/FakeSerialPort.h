#pragma once

#include "platform/SerialPort.h"

#include <QStringList>

// A serial port in memory: records what is sent and every open and close, and delivers bytes
// that a test feeds in.
class FakeSerialPort final : public SerialPort
{
    Q_OBJECT
public:
    using SerialPort::SerialPort;

    bool setCommPort(int number) override
    {
        m_commPort = number;
        return true;
    }
    int commPort() const override { return m_commPort; }
    bool setSettings(const QString &settings) override
    {
        if (failSettings) {
            m_error = QStringLiteral("Ungültige Einstellung");
            return false;
        }
        m_settings = settings;
        return true;
    }
    QString settings() const override { return m_settings; }
    bool setHandshaking(int mode) override
    {
        m_handshaking = mode;
        return true;
    }
    int handshaking() const override { return m_handshaking; }

    bool setPortOpen(bool open) override
    {
        if (open)
            ++openAttempts;
        if (open && failOpen) {
            m_error = QStringLiteral("Port fehlt");
            return false;
        }
        if (open != m_open)
            events << (open ? QStringLiteral("open") : QStringLiteral("close"));
        m_open = open;
        return true;
    }
    bool portOpen() const override { return m_open; }

    QByteArray input() override { return std::exchange(m_waiting, {}); }
    bool output(const QByteArray &bytes) override
    {
        sent += bytes;
        events << QStringLiteral("send %1").arg(QString::fromLatin1(bytes.toHex()));
        return true;
    }
    int outBufferCount() const override { return pendingOutput; }
    QString errorText() const override { return m_error; }

    // Bytes arrive on the line.
    void deliver(const QByteArray &bytes)
    {
        m_waiting += bytes;
        emit dataReceived();
    }

    // The open port fails, as a pulled adapter does: it closes and says why.
    void lose(const QString &reason)
    {
        m_open = false;
        m_error = reason;
        events << QStringLiteral("lost");
        emit portLost(reason);
    }

    bool failOpen = false;
    int openAttempts = 0;
    bool failSettings = false;
    int pendingOutput = 0;
    QByteArray sent;
    QStringList events;

private:
    int m_commPort = 1;
    QString m_settings = QStringLiteral("9600,n,8,1");
    int m_handshaking = 0;
    bool m_open = false;
    QByteArray m_waiting;
    QString m_error;
};
