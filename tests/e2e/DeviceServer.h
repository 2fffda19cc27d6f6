#pragma once

// A serial device server on a free port of 127.0.0.1 in front of a local line end, as a site
// puts one between the nurse-call system and the gateway: Debian's ser2net (raw TCP, or Telnet
// with COM-PORT-CONTROL after RFC 2217) or a socat TCP listener (raw). It can be stopped and
// started again on the same port, as a device server is restarted. Qt Core and /proc only.

#include "e2e/ProgramRig.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>

#include <filesystem>
#include <string>
#include <system_error>

namespace e2e {

class DeviceServer
{
public:
    enum class Kind { Ser2netRaw, Ser2netRfc2217, SocatRaw };

    // Its port is chosen here, so that its address can be stored before it starts.
    explicit DeviceServer(Kind kind)
        : m_kind(kind)
    {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost))
            m_port = probe.serverPort();
    }
    DeviceServer(const DeviceServer &) = delete;
    DeviceServer &operator=(const DeviceServer &) = delete;
    ~DeviceServer() { stop(); }

    // Starts it for the device (its files in dir), and waits until it listens. Returns why
    // that failed, or nothing.
    QString start(const QString &device, const QString &dir)
    {
        if (m_port == 0)
            return QStringLiteral("no free port");
        m_device = device;
        m_dir = dir;
        return startAgain();
    }

    // Starts it once more on the same port, with the same device. Returns why that failed, or
    // nothing.
    QString startAgain()
    {
        const QString program = QStandardPaths::findExecutable(
            m_kind == Kind::SocatRaw ? QStringLiteral("socat") : QStringLiteral("ser2net"),
            {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
        if (program.isEmpty())
            return QStringLiteral("the device server needs Debian's ser2net and socat "
                                  "(scripts/install-deps.sh)");
        QStringList arguments;
        if (m_kind == Kind::SocatRaw) {
            // One connection, then it ends: the line end is opened once the program connects.
            arguments << QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(m_port)
                      << QStringLiteral("FILE:%1,rawer").arg(m_device);
        } else {
            const QString config = m_dir + QStringLiteral("/ser2net.yaml");
            QFile file(config);
            if (!file.open(QIODevice::WriteOnly) || file.write(ser2netConfig()) < 0)
                return QStringLiteral("cannot write ") + config;
            file.close();
            // In the foreground, its log on standard output, no lock files, its own pid file.
            arguments << QStringLiteral("-d") << QStringLiteral("-u") << QStringLiteral("-c")
                      << config << QStringLiteral("-P") << m_dir + QStringLiteral("/ser2net.pid");
        }
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, arguments);
        if (!m_process.waitForStarted(kWaitMs))
            return program + QStringLiteral(" did not start: ") + m_process.errorString();
        if (!waitFor([this] { return listens() || m_process.state() == QProcess::NotRunning; })
            || !listens())
            return program + QStringLiteral(" does not listen on port %1: ").arg(m_port) + output();
        return {};
    }

    // Ends it as its service manager would (SIGTERM), and waits for its end.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(kWaitMs)) {
            m_process.kill();
            m_process.waitForFinished(kWaitMs);
        }
    }

    quint16 port() const { return m_port; }
    // Where the program reaches it, as the settings store names it.
    QString address() const
    {
        const QString scheme =
            m_kind == Kind::Ser2netRfc2217 ? QStringLiteral("rfc2217") : QStringLiteral("tcp");
        return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(m_port);
    }

    // Whether it has the device open: it does so while a client is connected.
    bool holdsDevice() const
    {
        const qint64 pid = m_process.processId();
        std::error_code error;
        const auto device = std::filesystem::canonical(m_device.toStdString(), error);
        if (pid <= 0 || error)
            return false;
        const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
        for (const auto &entry : std::filesystem::directory_iterator(fds, error)) {
            std::error_code linkError;
            if (std::filesystem::read_symlink(entry.path(), linkError) == device)
                return true;
        }
        return false;
    }

    // What it has said so far (ser2net's log), for a failure's message.
    QString output() { return QString::fromLocal8Bit(m_process.readAll()); }

private:
    // One connection at the device, 9600 Bd 8N1 until a client sets other values; a second
    // client is turned away rather than taking the line from the first.
    QByteArray ser2netConfig() const
    {
        const QByteArray accepter = m_kind == Kind::Ser2netRfc2217 ? "telnet(rfc2217),tcp" : "tcp";
        return "connection: &nursecall\n"
               "  accepter: "
               + accepter + ",127.0.0.1," + QByteArray::number(m_port)
               + "\n"
                 "  connector: serialdev,"
               + QFile::encodeName(m_device)
               + ",9600n81,local\n"
                 "  options:\n"
                 "    kickolduser: false\n";
    }

    // Whether a socket listens on the port of 127.0.0.1 (the kernel's table, so that no
    // connection is made to find out).
    bool listens() const
    {
        QFile table(QStringLiteral("/proc/net/tcp"));
        if (!table.open(QIODevice::ReadOnly))
            return false;
        const QByteArray local =
            "0100007F:" + QByteArray::number(m_port, 16).toUpper().rightJustified(4, '0');
        for (const QByteArray &line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 3 && fields[1] == local && fields[3] == "0A")
                return true;
        }
        return false;
    }

    const Kind m_kind;
    QString m_device;
    QString m_dir;
    quint16 m_port = 0;
    QProcess m_process;
};

} // namespace e2e
