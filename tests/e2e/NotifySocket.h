#pragma once

// systemd's end of the notification socket (sd_notify) for the end-to-end tests and the
// benchmarks: the program under test is started with NOTIFY_SOCKET set to path().

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace e2e {

// systemd's end of the notification socket: a datagram socket that keeps every message.
class NotifySocket
{
public:
    NotifySocket() = default;
    NotifySocket(const NotifySocket &) = delete;
    NotifySocket &operator=(const NotifySocket &) = delete;
    ~NotifySocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    QString open()
    {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary directory");
        m_path = m_dir.filePath(QStringLiteral("notify"));
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(m_path);
        if (m_fd < 0 || path.size() >= qsizetype(sizeof address.sun_path))
            return QStringLiteral("no socket");
        std::copy(path.begin(), path.end(), address.sun_path);
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return QStringLiteral("the socket cannot be bound");
        return {};
    }

    QString path() const { return m_path; }

    // Every message so far, oldest first; each is one or more lines "NAME=value".
    const QStringList &messages()
    {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::recv(m_fd, buffer, sizeof buffer, 0)) > 0)
            m_messages.append(QString::fromUtf8(buffer, n));
        return m_messages;
    }

    qsizetype count(const QString &message) { return messages().count(message); }

    // The state lines "STATUS=..." in their order.
    QStringList statuses()
    {
        QStringList found;
        for (const QString &message : messages()) {
            if (message.startsWith(QLatin1String("STATUS=")))
                found.append(message.mid(7));
        }
        return found;
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    int m_fd = -1;
    QStringList m_messages;
};

} // namespace e2e
