#pragma once

#include <QFile>
#include <QObject>
#include <QString>

class LoginGate;
class OperatorPrompts;
class ReceiveEngine;
class SerialPort;

// The log transfer: feeds a capture file block by block into the receive engine as if it had
// just arrived on the port, so that recorded traffic runs through the record decoding again.
// It runs on the event loop, one block per tick, so the window stays responsive; the
// application calls tick() between other events while it runs.
class LogReplay : public QObject
{
    Q_OBJECT
public:
    struct Services
    {
        QString App_Pfad;
        ReceiveEngine &engine;
        SerialPort &port;
        LoginGate &login;
        OperatorPrompts &prompts;
        // The block size: the port's output buffer size.
        int blockSize;
    };

    explicit LogReplay(Services services, QObject *parent = nullptr);

    // "Protokolldatei übertragen...": after the login, the file dialog until an existing file
    // is chosen, then the transfer starts.
    void mnuSendText_Click();
    // Feeds the next block once the port has sent what it holds; ends the transfer after the
    // last block, after a read failure and after a cancel. Whether a block was fed.
    bool tick();
    // The cancel dialog's button: the transfer stops after the block in progress.
    void cancel() { m_Uebertragung_Abbruch = -1; }

    // The enabled state of "Protokolldatei übertragen...": the port's open state after every
    // open, close or settings change of the port; off while a transfer runs.
    void followPortState(bool portOpen);
    bool sendTextEnabled() const { return m_sendTextEnabled; }
    bool running() const { return m_file.isOpen(); }
    qint16 Uebertragung_Abbruch() const { return m_Uebertragung_Abbruch; }

    // Removes line feeds from a block as the transfer does; a CR two characters before a
    // removed LF goes with it. An LF in the second place ends the clean-up of the block.
    static QString removeLineFeeds(const QString &block);

signals:
    void sendTextEnabledChanged(bool enabled);
    // The transfer starts (the cancel dialog's label) and ends (the dialog hides).
    void started(const QString &label);
    void finished();
    // After each block: bytes fed so far and the file's size.
    void progress(qint64 done, qint64 total);

private:
    void setSendTextEnabled(bool enabled);
    void finish();

    Services m_s;
    QFile m_file;
    qint16 m_Uebertragung_Abbruch = 0;
    bool m_sendTextEnabled = false;
};
