#pragma once

#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A TCP port of 127.0.0.1 whose listener never accepts and whose backlog holds one connection:
// the first connection is made by the system and then nothing reads from it; a later one is
// never made.
class SilentListener
{
public:
    SilentListener()
        : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        auto *generic = reinterpret_cast<sockaddr *>(&address);
        if (m_fd < 0 || ::bind(m_fd, generic, size) != 0 || ::listen(m_fd, 0) != 0
            || ::getsockname(m_fd, generic, &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    SilentListener(const SilentListener &) = delete;
    SilentListener &operator=(const SilentListener &) = delete;
    ~SilentListener()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // 0 when it could not listen.
    quint16 port() const { return m_port; }

private:
    int m_fd;
    quint16 m_port = 0;
};
