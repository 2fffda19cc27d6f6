#pragma once

#include <QFile>
#include <QObject>
#include <QString>

#include <optional>

class OperatorPrompts;

// The capture file (Log_Kanal): every complete transmission that the receive engine delivers
// is appended to it as raw 8-bit characters, one after the other, with nothing in between. At
// most one capture file is open at a time.
class CaptureFile : public QObject
{
    Q_OBJECT
public:
    explicit CaptureFile(OperatorPrompts &prompts, QObject *parent = nullptr);

    bool isOpen() const { return m_file.isOpen(); }
    // The open file's name without its directory; empty while none is open.
    QString fileName() const;

    // Opens the path for writing; new data go after what the file already holds. The reason
    // when the file cannot be opened (nothing is open then).
    std::optional<QString> open(const QString &path);
    // Closes the file; nothing happens while none is open.
    void close();

    // Appends the transmission, one byte per character. A write that fails is offered again
    // (Retry) as often as the operator asks; Cancel closes the capture file.
    void write(const QString &transmission);

signals:
    // After every open and close: whether a capture file is open and its name.
    void openChanged(bool open, const QString &fileName);

private:
    OperatorPrompts &m_prompts;
    QFile m_file;
};
