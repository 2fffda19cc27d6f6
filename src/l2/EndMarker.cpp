/*
 * Writes disconnect.dat once. The text goes to a temporary file named with the process id in the
 * same directory, which is synced, closed and renamed over the target, so a reader sees either the
 * old file or the whole new one. The mutex and m_tried make the first caller's reason final, and
 * every later call returns that first result. On failure the temporary file is removed and the
 * failing step with its errno text is kept.
 */
#include "l2/EndMarker.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

EndMarker::EndMarker(std::optional<std::int64_t> callId, std::string directory)
    : m_callId(callId)
    , m_file(directory + "/disconnect.dat")
    , m_temporary(directory + "/disconnect.dat.l2-" + std::to_string(::getpid()))
{
}

bool EndMarker::write(std::string_view reason)
{
    const std::lock_guard lock(m_mutex);
    // A later call, even with a different reason, writes nothing and repeats the outcome of the
    // first attempt.
    if (m_tried)
        return m_failure.empty();
    m_tried = true;
    std::string content = '"' + std::string(reason) + "\"\r\n";
    if (m_callId)
        content += std::to_string(*m_callId) + "\r\n";
    const auto fail = [this](const char *step, int error) {
        m_failure = std::string(step) + ": " + std::strerror(error);
        ::unlink(m_temporary.c_str());
        return false;
    };
    const int fd =
        ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return fail(m_temporary.c_str(), errno);
    const ssize_t wrote = ::write(fd, content.data(), content.size());
    // A short write sets no errno, so ENOSPC is reported for it.
    const int writeError = wrote < 0 ? errno : ENOSPC;
    if (wrote != static_cast<ssize_t>(content.size())) {
        ::close(fd);
        return fail(m_temporary.c_str(), writeError);
    }
    // A full disk may tell only now.
    const bool synced = ::fsync(fd) == 0;
    // errno is saved at once because close may overwrite it.
    const int syncError = errno;
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed)
        return fail(m_temporary.c_str(), synced ? errno : syncError);
    if (std::rename(m_temporary.c_str(), m_file.c_str()) != 0)
        return fail(m_file.c_str(), errno);
    return true;
}

bool EndMarker::written() const
{
    const std::lock_guard lock(m_mutex);
    return m_tried && m_failure.empty();
}

std::string EndMarker::failure() const
{
    const std::lock_guard lock(m_mutex);
    return m_failure;
}
