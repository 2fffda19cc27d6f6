#include "adapters/LinuxOccupancy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <climits>

namespace {

constexpr qint64 kLockFileBytes = 128;
constexpr int kListenState = 0x0A; // TCP_LISTEN in /proc/net/tcp

// The program name of the process: the file name of its first argument, from
// /proc/<pid>/cmdline, which any user may read and the kernel does not cut short (as it cuts
// /proc/<pid>/comm to 15 characters); else /proc/<pid>/comm; empty when neither can be read.
QString programOf(qint64 pid)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (cmdline.open(QIODevice::ReadOnly)) {
        const QByteArray first = cmdline.read(PATH_MAX).split('\0').value(0);
        if (!first.isEmpty())
            return QFileInfo(QString::fromLocal8Bit(first)).fileName();
    }
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

bool alive(qint64 pid)
{
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// The target of a symbolic link as the kernel gives it ("/dev/ttyS0", "socket:[1234]").
QByteArray linkTarget(const QByteArray &link)
{
    std::array<char, 256> target {};
    const ssize_t length = ::readlink(link.constData(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
        return {};
    return QByteArray(target.data(), length);
}

// The index of the pseudo-terminal whose master side the descriptor of the process is, from
// its fdinfo ("tty-index:"); empty for any other descriptor.
QByteArray masterIndex(qint64 pid, const QString &fd)
{
    QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid).arg(fd));
    if (!info.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : info.readAll().split('\n')) {
        if (line.startsWith("tty-index:"))
            return line.mid(10).trimmed();
    }
    return {};
}

// A process that has a descriptor on the target open; only those whose descriptors this user
// may see. The process that made a pseudo-terminal (its master side, as socat holds it) is the
// far end of that line, not a holder of the device.
std::optional<ProcessHolder> processWithOpen(const QByteArray &target)
{
    static const QByteArray kPseudoTerminals = "/dev/pts/";
    const QByteArray ptyIndex =
        target.startsWith(kPseudoTerminals) ? target.mid(kPseudoTerminals.size()) : QByteArray();
    const QStringList processes =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : processes) {
        bool numeric = false;
        const qint64 pid = name.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QString fdDirectory = QStringLiteral("/proc/%1/fd").arg(pid);
        bool holds = false;
        bool farEnd = false;
        for (const QString &fd : QDir(fdDirectory).entryList(QDir::System | QDir::NoDotAndDotDot)) {
            const QByteArray opened = linkTarget(QFile::encodeName(fdDirectory + u'/' + fd));
            holds = holds || opened == target;
            farEnd = farEnd
                     || (!ptyIndex.isEmpty() && opened.endsWith("/ptmx")
                         && masterIndex(pid, fd) == ptyIndex);
        }
        if (holds && !farEnd)
            return ProcessHolder {pid, programOf(pid)};
    }
    return std::nullopt;
}

// The lock file name of the device as Qt's serial port makes it: "LCK.." and the path below
// /dev, '/' as '_'.
QString lockName(const QString &device)
{
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name.replace(u'/', u'_');
    return QStringLiteral("LCK..") + name;
}

// The process id a lock file names: the number it begins with (Qt's lock files and UUCP's
// ASCII ones); 0 when there is none.
qint64 lockPid(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = file.read(kLockFileBytes).trimmed();
    qsizetype digits = 0;
    while (digits < text.size() && text.at(digits) >= '0' && text.at(digits) <= '9')
        ++digits;
    return text.left(digits).toLongLong();
}

// The inode of a socket that listens on the TCP port, from /proc/net/tcp or tcp6; 0 for none.
quint64 listeningInode(quint16 port)
{
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // the heading
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() < 10)
                continue;
            const QByteArray &local = fields.at(1);
            bool ok = false;
            const uint localPort = local.mid(local.lastIndexOf(':') + 1).toUInt(&ok, 16);
            if (ok && localPort == port && fields.at(3).toInt(&ok, 16) == kListenState && ok)
                return fields.at(9).toULongLong();
        }
    }
    return 0;
}

} // namespace

QStringList LinuxOccupancy::qtLockDirectories()
{
    return {QStringLiteral("/var/lock"), QStringLiteral("/etc/locks"),
        QStringLiteral("/var/spool/locks"), QStringLiteral("/var/spool/uucp"),
        QStringLiteral("/tmp"), QStringLiteral("/var/tmp"), QStringLiteral("/var/lock/lockdev"),
        QStringLiteral("/run/lock")};
}

LinuxOccupancy::LinuxOccupancy(QStringList lockDirectories)
    : m_lockDirectories(std::move(lockDirectories))
{
}

std::optional<ProcessHolder> LinuxOccupancy::deviceHolder(const QString &device) const
{
    if (auto holder = lockHolder(device))
        return holder;
    const QString canonical = QFileInfo(device).canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt;
    return processWithOpen(QFile::encodeName(canonical));
}

std::optional<ProcessHolder> LinuxOccupancy::lockHolder(const QString &device) const
{
    QStringList names {lockName(device)};
    const QString canonical = QFileInfo(device).canonicalFilePath();
    if (!canonical.isEmpty() && lockName(canonical) != names.first())
        names << lockName(canonical);
    for (const QString &directory : m_lockDirectories) {
        for (const QString &name : names) {
            const qint64 pid = lockPid(directory + u'/' + name);
            if (alive(pid))
                return ProcessHolder {pid, programOf(pid)};
        }
    }
    return std::nullopt;
}

Occupancy::Listening LinuxOccupancy::tryListening(const QString &address, quint16 port) const
{
    const QByteArray text = address.toLatin1();
    sockaddr_in v4 {};
    sockaddr_in6 v6 {};
    const sockaddr *where = nullptr;
    socklen_t length = 0;
    if (::inet_pton(AF_INET, text.constData(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        where = reinterpret_cast<const sockaddr *>(&v4);
        length = sizeof v4;
    } else if (::inet_pton(AF_INET6, text.constData(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        where = reinterpret_cast<const sockaddr *>(&v6);
        length = sizeof v6;
    } else {
        return {false, std::nullopt, QStringLiteral("keine IP-Adresse")};
    }
    const int fd = ::socket(where->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {false, std::nullopt, QString::fromLocal8Bit(std::strerror(errno))};
    // As the status page's server binds: an address in TIME_WAIT is no obstacle.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const bool bound = ::bind(fd, where, length) == 0;
    const int error = errno;
    ::close(fd);
    if (bound)
        return {true, std::nullopt, {}};
    if (error != EADDRINUSE)
        return {false, std::nullopt, QString::fromLocal8Bit(std::strerror(error))};
    const quint64 inode = listeningInode(port);
    if (inode == 0)
        return {false, std::nullopt, {}};
    return {false, processWithOpen(QStringLiteral("socket:[%1]").arg(inode).toLatin1()), {}};
}
