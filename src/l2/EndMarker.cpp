#include "l2/EndMarker.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

EndMarker::EndMarker(std::string directory)
    : m_file(directory + "/disconnect.dat")
    , m_temporary(directory + "/disconnect.dat.l2-" + std::to_string(::getpid()))
{
}

bool EndMarker::write(std::string_view reason)
{
    const std::lock_guard lock(m_mutex);
    if (m_written)
        return false;
    m_written = true;
    const std::string content = '"' + std::string(reason) + "\"\r\n";
    const int fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool complete =
        ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    const bool closed = ::close(fd) == 0;
    if (complete && closed && std::rename(m_temporary.c_str(), m_file.c_str()) == 0)
        return true;
    ::unlink(m_temporary.c_str());
    return false;
}

bool EndMarker::written() const
{
    const std::lock_guard lock(m_mutex);
    return m_written;
}
