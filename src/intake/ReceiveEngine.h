#pragma once

#include <QObject>
#include <QString>

class CaptureFile;
class RecordDecoder;
class SerialPort;
struct RecordProfile;
struct Settings;

// The receiving station of the serial link: answers the selection sequence ("1", any
// character, "2") with ACK (or leaves that to a port that answers it where it reads the line,
// which it keeps told of its state), collects the characters that follow until a record is longer
// than the profile's record length, cuts it from the recognition string on, hands it to the
// decoder, acknowledges it once more when the settings ask for it and closes and reopens the port.
class ReceiveEngine : public QObject
{
    Q_OBJECT
public:
    static constexpr char kAck = 0x06;
    static constexpr qsizetype kKeptCharacters = 80;

    struct Services
    {
        SerialPort &port;
        const RecordProfile &profile;
        const Settings &settings;
        RecordDecoder &decoder;
    };

    explicit ReceiveEngine(Services services, QObject *parent = nullptr);

    // Runs one delivery of characters (Empf) through the engine; answeredByPort when the port
    // has answered the selection that ends the delivery.
    void geb_to_learn(const QString &Empf, bool answeredByPort = false);

    // The two hidden test inputs of the main window: a selection sequence, and a sample record.
    void Command1_Click();
    void Command2_Click();

    // While the log transfer feeds a file through the engine, selections are not answered and
    // every delivery is a complete record.
    void setWiedergabe_aktiv(bool active);
    bool Wiedergabe_aktiv() const { return m_Wiedergabe_aktiv; }

    // Each complete transmission is copied into the capture file while it is open.
    void setCaptureFile(CaptureFile *capture) { m_capture = capture; }

    // Before the teaching dialog opens there is a sample: the current record is kept as the
    // last one, or, when there is none, the last one becomes the current record again.
    void prepareSample();
    // The sample record that the teaching dialog cuts; emptied after each processed record.
    const QString &Lern_Satz() const { return m_Lern_Satz; }
    void setLern_Satz(const QString &sample) { m_Lern_Satz = sample; }
    // Before a log transfer: the receive buffer, the current record and the sample are emptied.
    void clearReceiveState();

    // Start-up state: one space in the buffer.
    void resetBuffer();
    // The line has failed: the part of a record received on it is gone with it, and the next
    // selection on the line that comes back is answered.
    void lineLost();

    const QString &Empf_Puffer() const { return m_Empf_Puffer; }
    qint16 Asc_Code_Last() const { return m_Asc_Code_Last; }
    const QString &Datensatz() const { return m_Datensatz; }
    const QString &letzter_Datensatz() const { return m_letzter_Datensatz; }
    bool Satz_verarbeitet() const { return m_Satz_verarbeitet; }
    bool Erkennung_gesehen() const { return m_Erkennung_gesehen; }
    void setErkennung_gesehen(bool seen) { m_Erkennung_gesehen = seen; }

    // Since the program started: selections answered with ACK, and records completed (those
    // of a log transfer not counted).
    quint64 selections() const { return m_selections; }
    quint64 records() const { return m_records; }

signals:
    // The receive buffer as it stood after the delivery's last character (status panel "Data").
    void bufferShown(const QString &buffer);
    // The port did not open again after a record; the port's error text.
    void reopenFailed(const QString &reason);

private:
    static constexpr qint16 kWaiting = 0;
    static constexpr qint16 kCollecting = 4;

    bool isSelection() const;
    void completeRecord();
    // Tells the port how the receive buffer ends and whether a selection is answered now.
    void showStateToPort();

    Services m_s;
    QString m_Empf_Puffer;
    qint16 m_Asc_Code_Last = kWaiting;
    bool m_Wiedergabe_aktiv = false;
    QString m_Datensatz;
    QString m_letzter_Datensatz;
    QString m_Lern_Satz;
    CaptureFile *m_capture = nullptr;
    bool m_Satz_verarbeitet = false;
    bool m_Erkennung_gesehen = false;
    quint64 m_selections = 0;
    quint64 m_records = 0;
};
