/*
 * Stands in for a serial port held in memory. Each setter checks the test's refuse list before
 * storing its value. Every failure leaves an error number and text that errorNumber and errorText
 * report until the next failure, since a success resets neither. Opening and closing change m_open
 * and are logged in events, which also logs each send and each loss in the order they happen.
 * Incoming bytes wait from deliver until input drains them, and the line states answer only while
 * the port is open.
 */
#pragma once

#include "platform/SerialPort.h"

#include <QStringList>

// A serial port in memory: records what is sent and every open and close, and delivers bytes
// that a test feeds in. A member named in refuse fails with its error number and text.
class FakeSerialPort final : public SerialPort
{
    Q_OBJECT
public:
    using SerialPort::SerialPort;

    bool setCommPort(int number) override
    {
        // A refused member keeps its previous value and reports SettingFailed, as every refusable
        // setter below does.
        if (refuses("CommPort"))
            return false;
        m_commPort = number;
        return true;
    }
    int commPort() const override { return m_commPort; }
    bool setSettings(const QString &settings) override
    {
        // failSettings keeps the previous settings string and sets the error text.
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
        if (refuses("Handshaking"))
            return false;
        // Handshaking modes run from 0 to 3; any other mode is refused with InvalidPropertyValue
        // and the old one is kept.
        if (mode < 0 || mode > 3)
            return fail(InvalidPropertyValue, QStringLiteral("Ungültiges Handshaking"));
        m_handshaking = mode;
        return true;
    }
    int handshaking() const override { return m_handshaking; }

    bool setPortOpen(bool open) override
    {
        // Every request to open counts, even one that then fails; closes are not counted.
        if (open)
            ++openAttempts;
        // The busy check uses the port number current at opening, so a test sets that number
        // first; a failed open changes neither m_open nor events.
        if (open && (failOpen || busyPorts.contains(m_commPort)))
            return fail(PortNotAvailable, QStringLiteral("Port fehlt"));
        // Only a change is logged: open, open, close yields just "open" and "close".
        if (open != m_open)
            events << (open ? QStringLiteral("open") : QStringLiteral("close"));
        m_open = open;
        return true;
    }
    bool portOpen() const override { return m_open; }

    // Hands out everything delivered since the last call and empties the buffer, so no byte is
    // read twice.
    QByteArray input() override { return std::exchange(m_waiting, {}); }
    bool output(const QByteArray &bytes) override
    {
        sent += bytes;
        // Logged as lower-case hex, so the bytes 0x02 0x41 show as "send 0241".
        events << QStringLiteral("send %1").arg(QString::fromLatin1(bytes.toHex()));
        return true;
    }
    // pendingOutput is whatever the test set; output never adds to it.
    int outBufferCount() const override { return pendingOutput; }
    int inBufferSize() const override { return 1024; }
    int outBufferSize() const override { return 512; }

    bool setInputLen(int length) override { return setCount("InputLen", m_inputLen, length); }
    int inputLen() const override { return m_inputLen; }
    bool setRThreshold(int count) override { return setCount("RThreshold", m_rThreshold, count); }
    int rThreshold() const override { return m_rThreshold; }
    bool setSThreshold(int count) override { return setCount("SThreshold", m_sThreshold, count); }
    int sThreshold() const override { return m_sThreshold; }
    bool setParityReplace(const QString &character) override
    {
        if (refuses("ParityReplace"))
            return false;
        m_parityReplace = character;
        return true;
    }
    QString parityReplace() const override { return m_parityReplace; }
    bool setDtrEnable(bool enable) override
    {
        if (refuses("DTREnable"))
            return false;
        m_dtrEnable = enable;
        return true;
    }
    bool dtrEnable() const override { return m_dtrEnable; }
    // Reading a line on a closed port gives no value and records PortNotOpen.
    std::optional<bool> cdHolding() override { return holding(cd); }
    std::optional<bool> ctsHolding() override { return holding(cts); }
    std::optional<bool> dsrHolding() override { return holding(dsr); }
    // The device in memory never fails by itself; a test fails it with lose().
    void checkDevice() override { }
    void watchSelections(const QByteArray &buffered, bool answering) override
    {
        watchedBuffer = buffered;
        watching = answering;
    }
    bool selectionAnswered() const override { return answeredSelection; }
    // A port counts as connected once it is open and no longer connecting.
    bool portConnected() const override { return m_open && !connecting; }

    int errorNumber() const override { return m_errorNumber; }
    QString errorText() const override { return m_error; }

    // Bytes arrive on the line.
    void deliver(const QByteArray &bytes)
    {
        // Appends, so two deliveries before a read come out of input together.
        m_waiting += bytes;
        emit dataReceived();
    }

    // The open port fails, as a pulled adapter does: it closes and says why.
    void lose(const QString &reason)
    {
        // Unlike setPortOpen(false), this logs "lost" and not "close".
        m_open = false;
        m_error = reason;
        events << QStringLiteral("lost");
        emit portLost(reason);
    }

    // What the receive engine last told the port, and whether the port answered the
    // selection that ends the bytes delivered last.
    QByteArray watchedBuffer;
    bool watching = false;
    bool answeredSelection = false;
    // An open port whose connection is not made yet.
    bool connecting = false;
    bool failOpen = false;
    QList<int> busyPorts;
    QStringList refuse;
    int openAttempts = 0;
    bool failSettings = false;
    int pendingOutput = 0;
    bool cd = false;
    bool cts = true;
    bool dsr = false;
    QByteArray sent;
    QStringList events;

private:
    bool fail(int number, const QString &text)
    {
        m_errorNumber = number;
        m_error = text;
        return false;
    }
    bool refuses(const char *member)
    {
        // The member name must match an entry of refuse exactly, including case; the error text
        // then reads, for example, "DTREnable abgelehnt".
        if (!refuse.contains(QLatin1String(member)))
            return false;
        fail(SettingFailed, QStringLiteral("%1 abgelehnt").arg(QLatin1String(member)));
        return true;
    }
    // Shared by the three count setters: zero is accepted, and a negative value is refused with
    // InvalidPropertyValue.
    bool setCount(const char *member, int &target, int value)
    {
        if (refuses(member))
            return false;
        if (value < 0)
            return fail(InvalidPropertyValue, QStringLiteral("Ungültiger Eigenschaftswert"));
        target = value;
        return true;
    }
    std::optional<bool> holding(bool line)
    {
        if (!m_open) {
            fail(PortNotOpen, QStringLiteral("Die Schnittstelle ist nicht geöffnet"));
            return std::nullopt;
        }
        return line;
    }

    int m_commPort = 1;
    QString m_settings = QStringLiteral("9600,n,8,1");
    int m_handshaking = 0;
    bool m_open = false;
    int m_inputLen = 0;
    int m_rThreshold = 1;
    int m_sThreshold = 0;
    QString m_parityReplace = QStringLiteral("?");
    bool m_dtrEnable = true;
    QByteArray m_waiting;
    int m_errorNumber = NoError;
    QString m_error;
};
