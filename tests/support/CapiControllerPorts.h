#pragma once

// Where a test's libcapi20 finds its controller: a home of its own whose .capi20rc names a port
// of 127.0.0.1, and ports there that refuse, swallow or accept a connection.

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <array>
#include <optional>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// HOME points at a directory of its own whose .capi20rc names a remote controller on a port of
// 127.0.0.1, for the life of one test.
class CapiHome
{
public:
    explicit CapiHome(quint16 port)
        : m_oldHome(qgetenv("HOME"))
    {
        QFile config(m_home.filePath(QStringLiteral(".capi20rc")));
        if (port == 0 || !config.open(QIODevice::WriteOnly))
            return;
        config.write(QByteArray("REMOTE fritzbox 127.0.0.1 ") + QByteArray::number(port)
                     + "\nTRACELEVEL 0\n");
        qputenv("HOME", QFile::encodeName(m_home.path()));
        m_ready = true;
    }
    ~CapiHome() { qputenv("HOME", m_oldHome); }
    CapiHome(const CapiHome &) = delete;
    CapiHome &operator=(const CapiHome &) = delete;
    bool ready() const { return m_ready; }

private:
    QByteArray m_oldHome;
    QTemporaryDir m_home;
    bool m_ready = false;
};

// A TCP socket bound to a free port of 127.0.0.1, listening with the backlog when one is given;
// closed when it goes.
class LocalPort
{
public:
    explicit LocalPort(std::optional<int> backlog)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(kLoopback);
        socklen_t size = sizeof address;
        auto *generic = reinterpret_cast<sockaddr *>(&address);
        if (m_socket >= 0 && ::bind(m_socket, generic, size) == 0
            && (!backlog || ::listen(m_socket, *backlog) == 0)
            && ::getsockname(m_socket, generic, &size) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~LocalPort()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    LocalPort(const LocalPort &) = delete;
    LocalPort &operator=(const LocalPort &) = delete;
    quint16 port() const { return m_port; }

private:
    static constexpr in_addr_t kLoopback = 0x7f000001;
    int m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    quint16 m_port = 0;
};

// A local port that is bound but never listens, so every connection is refused at once.
class RefusingPort : public LocalPort
{
public:
    RefusingPort()
        : LocalPort(std::nullopt)
    {
    }
};

// A local port that listens but never accepts, with its queue already full: a connection
// request gets no answer at all, as from an address where nothing is switched on.
class SilentPort : public LocalPort
{
public:
    SilentPort()
        : LocalPort(0)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port());
        address.sin_addr.s_addr = htonl(0x7f000001);
        // The queue of a listener with backlog 0 holds one connection; the second waits.
        for (int &filler : m_fillers) {
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address);
        }
        QThread::msleep(100);
    }
    ~SilentPort()
    {
        for (int filler : m_fillers)
            ::close(filler);
    }
    SilentPort(const SilentPort &) = delete;
    SilentPort &operator=(const SilentPort &) = delete;
    bool ready() const { return port() != 0; }

private:
    std::array<int, 2> m_fillers {-1, -1};
};
