#pragma once

#include <QObject>
#include <QString>

class CaptureFile;
class LoginGate;
class OperatorPrompts;

// The commands of the "Datei" menu that start and end capturing the received data: the open
// command asks for the file (and whether to replace one that exists), the close command ends
// the capture. The window caption and the two menu items follow the capture file.
class CaptureCommands : public QObject
{
    Q_OBJECT
public:
    struct Services
    {
        QString App_Pfad;
        CaptureFile &capture;
        LoginGate &login;
        OperatorPrompts &prompts;
    };

    explicit CaptureCommands(Services services, QObject *parent = nullptr);

    // "Protokolldatei öffnen...": after the login, the file dialog until the operator has
    // chosen a file (and not cancelled the question whether to replace it), then the capture.
    void mnuOpenLog_Click();
    // "Protokolldatei schließen"; needs no login.
    void mnuCloseLog_Click();

    // The menu items' enabled states and the window caption as they stand.
    bool openLogEnabled() const;
    bool closeLogEnabled() const { return !openLogEnabled(); }
    QString caption() const;

signals:
    // After every open and close of the capture file.
    void menuStatesChanged(bool openLogEnabled, bool closeLogEnabled);
    void captionChanged(const QString &caption);

private:
    void warn(const QString &text);

    Services m_s;
};
