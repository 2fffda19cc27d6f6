#pragma once

// SIPp (Debian's sip-tester) as the far end of a SIP call on 127.0.0.1: one of the scenarios
// in tests/l2/scenarios, its @NAME@ fields filled in, run for exactly one call on free ports.
// Its exit status tells whether the far end saw exactly the flow of the scenario.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

namespace sipp {

// Binds a socket of the type to 127.0.0.1 and the port (0: any); the port it got, or 0 when
// the bind failed. The socket stays open in `fd` (-1 on failure).
inline quint16 bindLocal(int type, quint16 port, int &fd)
{
    fd = ::socket(AF_INET, type, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        return 0;
    }
    return ntohs(address.sin_port);
}

// A port of 127.0.0.1 that is free for UDP and TCP at the moment; 0 when none was found.
inline quint16 freePort()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        int udp = -1;
        int tcp = -1;
        const quint16 port = bindLocal(SOCK_DGRAM, 0, udp);
        const bool both = port != 0 && bindLocal(SOCK_STREAM, port, tcp) == port;
        for (const int fd : {udp, tcp}) {
            if (fd >= 0)
                ::close(fd);
        }
        if (both)
            return port;
    }
    return 0;
}

// Whether something holds the port of 127.0.0.1 for the socket type.
inline bool portTaken(int type, quint16 port)
{
    int fd = -1;
    const bool free = bindLocal(type, port, fd) == port;
    if (fd >= 0)
        ::close(fd);
    return !free;
}

class FarEnd
{
public:
    FarEnd() = default;
    FarEnd(const FarEnd &) = delete;
    FarEnd &operator=(const FarEnd &) = delete;
    ~FarEnd() { stop(); }

    static QString program() { return QStandardPaths::findExecutable(QStringLiteral("sipp")); }

    // Starts sipp with the scenario file, its fields filled in, for one call over "udp" or
    // "tcp", and waits until it listens. Returns why that failed, or nothing.
    QString start(const QString &scenarioFile, const QMap<QString, QString> &fields = {},
        const QString &transport = QStringLiteral("udp"))
    {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary directory");
        QFile source(scenarioFile);
        if (!source.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read ") + scenarioFile;
        QByteArray scenario = source.readAll();
        for (auto field = fields.cbegin(); field != fields.cend(); ++field)
            scenario.replace('@' + field.key().toUtf8() + '@', field.value().toUtf8());
        const QString scenarioCopy = m_dir.filePath(QStringLiteral("scenario.xml"));
        QFile copy(scenarioCopy);
        if (!copy.open(QIODevice::WriteOnly) || copy.write(scenario) != scenario.size())
            return QStringLiteral("cannot write the scenario");
        copy.close();

        m_port = freePort();
        const quint16 mediaPort = freePort();
        const quint16 controlPort = freePort();
        if (m_port == 0 || mediaPort == 0 || controlPort == 0)
            return QStringLiteral("no free port");
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setWorkingDirectory(m_dir.path());
        m_process.start(program(),
            {QStringLiteral("-sf"), scenarioCopy, QStringLiteral("-i"), QStringLiteral("127.0.0.1"),
                QStringLiteral("-p"), QString::number(m_port), QStringLiteral("-mp"),
                QString::number(mediaPort), QStringLiteral("-cp"), QString::number(controlPort),
                QStringLiteral("-t"),
                transport == QStringLiteral("tcp") ? QStringLiteral("t1") : QStringLiteral("u1"),
                QStringLiteral("-m"), QStringLiteral("1"), QStringLiteral("-nostdin"),
                QStringLiteral("-trace_err"), QStringLiteral("-error_file"), errorFile(),
                QStringLiteral("-trace_msg"), QStringLiteral("-message_file"), messageFile()});
        if (!m_process.waitForStarted(10000))
            return QStringLiteral("sipp did not start: ") + m_process.errorString();
        const int type = transport == QStringLiteral("tcp") ? SOCK_STREAM : SOCK_DGRAM;
        for (int waited = 0; !portTaken(type, m_port); waited += 20) {
            if (waited > 10000 || m_process.state() == QProcess::NotRunning)
                return QStringLiteral("sipp does not listen: ") + report();
            QThread::msleep(20);
        }
        return {};
    }

    quint16 port() const { return m_port; }
    QString address() const { return QStringLiteral("127.0.0.1:") + QString::number(m_port); }

    // Sipp's exit status once its one call is over; nothing when it did not end in time (it
    // is killed then).
    std::optional<int> finish(int timeoutMs)
    {
        if (!m_process.waitForFinished(timeoutMs)) {
            stop();
            return std::nullopt;
        }
        return m_process.exitStatus() == QProcess::NormalExit
                   ? std::optional<int>(m_process.exitCode())
                   : std::nullopt;
    }

    // The SIP messages sipp sent and received, as its message log holds them.
    QByteArray messages() const { return contentOf(messageFile()).toUtf8(); }

    // What sipp said and what it saw, for a failure message.
    QString report()
    {
        return QString::fromLocal8Bit(m_process.readAll()).right(2000) + QStringLiteral("\n")
               + contentOf(errorFile()).right(3000) + QStringLiteral("\n")
               + contentOf(messageFile()).right(6000);
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(10000);
    }

private:
    static QString contentOf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }
    QString errorFile() const { return m_dir.filePath(QStringLiteral("errors.log")); }
    QString messageFile() const { return m_dir.filePath(QStringLiteral("messages.log")); }

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace sipp
