#include "adapters/TerminationSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler may only write to this pipe; it is owned by the one TerminationSignals.
int g_signalPipe[2] = {-1, -1};

constexpr std::array kSignals {SIGTERM, SIGINT, SIGHUP};

bool setNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags != -1 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        qFatal("No socket pair for termination signals");
    // The handler never blocks, and the reader takes whatever is pending.
    if (!setNonBlocking(g_signalPipe[0]) || !setNonBlocking(g_signalPipe[1]))
        qFatal("No non-blocking socket pair for termination signals");
    m_notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);

    struct sigaction action = {};
    action.sa_handler = &TerminationSignals::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    for (int signal : kSignals)
        ::signal(signal, SIG_DFL);
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
}

void TerminationSignals::handle(int signal)
{
    // One pending byte is enough: when the pipe is full, the byte is dropped.
    const int savedErrno = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const auto written = ::write(g_signalPipe[0], &byte, 1);
    errno = savedErrno;
}

void TerminationSignals::readSignal()
{
    // Signals that came together are one request.
    char bytes[64];
    bool received = false;
    while (::read(g_signalPipe[1], bytes, sizeof bytes) > 0)
        received = true;
    if (received)
        emit terminationRequested();
}
