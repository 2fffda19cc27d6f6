#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// What the service tells systemd through its notification socket (sd_notify): ready, a status
// line, alive, stopping. Outside systemd (no NOTIFY_SOCKET) every call does nothing. When the
// unit has a watchdog, "alive" is sent from the event loop at half its period, so a loop that
// stalls stops the messages and systemd restarts the service.
class SystemdNotifier : public QObject
{
    Q_OBJECT
public:
    explicit SystemdNotifier(QObject *parent = nullptr);

    void ready();
    // Sent only when it differs from the last one.
    void status(const QString &text);
    void stopping();

private:
    void send(const QByteArray &state);

    QTimer m_watchdog;
    QString m_status;
};
