#include "adapters/Libcapi20.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <capi20.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <utility>

#include <sys/socket.h>

namespace {

constexpr qsizetype kHeaderBytes = 8;
constexpr unsigned kSmallestReceiveBuffer = 2048;
// libcapi20 has no code of its own for a remote controller that closed the connection.
constexpr unsigned kControllerGone = 0x1109; // CAPI not installed
// An application id that is not, or no longer, ours in libcapi20's table.
constexpr unsigned kNotOurs = 0x1101; // illegal application number
// A registration for which the table names no connection it opened is of no use, and nothing
// of it is ours to release.
constexpr unsigned kNoConnection = 0x1008; // OS resource error
// A controller that answers at all accepts a registration within milliseconds.
constexpr std::chrono::milliseconds kRegistrationWait(300);
// Registrations given up that still run (blocked on libcapi20's semaphore, which no signal
// ends): while this many hold a thread and a connection each, no further one is started.
constexpr std::size_t kMostAbandoned = 8;
// libcapi20 gives its release to the controller 500 ms for an answer.
constexpr std::chrono::milliseconds kReleaseWait(1000);

unsigned totalLength(const unsigned char *message)
{
    return qFromLittleEndian<quint16>(message);
}

// The remote connection has ended: its socket reads as closed or failed. A local device is no
// socket and never reads so.
bool connectionEnded(int fd)
{
    char byte = 0;
    const ssize_t peeked = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked == 0)
        return true;
    return peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR
           && errno != ENOTSOCK;
}

} // namespace

QStringList Libcapi20::missingConfiguration() const
{
    QStringList places;
    if (const QString home = qEnvironmentVariable("HOME"); !home.isEmpty())
        places << QDir(home).filePath(QStringLiteral(".capi20rc"));
    places << QStringLiteral("/etc/capi20.conf") << QStringLiteral("/dev/capi20")
           << QStringLiteral("/dev/isdn/capi20");
    const bool found = std::any_of(places.cbegin(), places.cend(),
        [](const QString &place) { return QFileInfo::exists(place); });
    return found ? QStringList() : places;
}

unsigned Libcapi20::capi20_register(
    unsigned maxLogicalConnection, unsigned maxBDataBlocks, unsigned maxBDataLen, unsigned &applId)
{
    applId = 0;
    settleAbandoned();
    // A new registration is waited for briefly; one found under way only looked at.
    std::chrono::milliseconds wait(0);
    if (!m_registration) {
        if (m_abandoned.size() >= kMostAbandoned)
            return CapiRegOSResourceErr;
        m_registration =
            CapiRegistrationRun::start(maxLogicalConnection, maxBDataBlocks, maxBDataLen);
        if (!m_registration)
            return CapiRegOSResourceErr;
        wait = kRegistrationWait;
    }
    const std::optional<CapiRegistrationRun::Outcome> outcome = m_registration->outcome(wait);
    if (!outcome)
        return kRegistrationPending;
    m_registration.reset();
    if (outcome->result != CapiNoError)
        return outcome->result;
    if (!outcome->connection)
        return kNoConnection;
    if (releasing(outcome->connection->applId)) {
        // The release still under way would end this registration: the controller ends it
        // when its connection closes.
        outcome->connection->close();
        return kNoConnection;
    }
    if (m_connection)
        release(*m_connection);
    m_connection = outcome->connection;
    applId = m_connection->applId;
    return CapiNoError;
}

void Libcapi20::abandonRegistration()
{
    if (m_registration)
        m_abandoned.push_back(*std::exchange(m_registration, std::nullopt));
    settleAbandoned();
}

void Libcapi20::settleAbandoned()
{
    std::erase_if(m_releases,
        [](const Release &release) { return release.call->ended(std::chrono::milliseconds(0)); });
    std::vector<CapiConnection> registered;
    std::erase_if(m_abandoned, [&registered](const CapiRegistrationRun &run) {
        const std::optional<CapiRegistrationRun::Outcome> outcome =
            run.outcome(std::chrono::milliseconds(0));
        if (!outcome) {
            run.interrupt();
            return false;
        }
        if (outcome->connection)
            registered.push_back(*outcome->connection);
        return true;
    });
    for (const CapiConnection &connection : registered)
        release(connection);
}

bool Libcapi20::releasing(unsigned applId) const
{
    return std::any_of(m_releases.cbegin(), m_releases.cend(),
        [applId](const Release &release) { return release.applId == applId; });
}

bool Libcapi20::ours(unsigned applId) const
{
    return m_connection && m_connection->applId == applId && m_connection->namedByTable();
}

unsigned Libcapi20::capi20_put_message(unsigned applId, const QByteArray &message)
{
    // libcapi20 copies SEND_BUFSIZ bytes from the caller's buffer whatever the message's length.
    std::array<unsigned char, SEND_BUFSIZ> buffer {};
    if (message.size() > qsizetype(buffer.size()))
        return CapiMsgOSResourceErr;
    std::copy(message.cbegin(), message.cend(), buffer.begin());
    if (message.size() < kHeaderBytes || totalLength(buffer.data()) != unsigned(message.size()))
        return CapiIllCmdOrSubcmdOrMsgToSmall;
    settleAbandoned();
    if (!ours(applId))
        return kNotOurs;
    return ::capi20_put_message(applId, buffer.data());
}

unsigned Libcapi20::capi20_get_message(unsigned applId, QByteArray &message)
{
    settleAbandoned();
    if (!ours(applId))
        return kNotOurs;
    timeval noWait {0, 0};
    if (const unsigned waiting = ::capi20_waitformessage(applId, &noWait); waiting != CapiNoError)
        return waiting;
    if (!ours(applId))
        return kNotOurs;
    unsigned char *received = nullptr;
    const unsigned result = ::capi20_get_message(applId, &received);
    // libcapi20's remote module reads a closed connection as an empty queue, although the
    // wait above found the socket readable.
    if (result == CapiReceiveQueueEmpty && connectionEnded(m_connection->fd))
        return kControllerGone;
    if (result != CapiNoError)
        return result;
    if (received == nullptr)
        return CapiMsgOSResourceErr;
    const unsigned length = std::min(totalLength(received), kSmallestReceiveBuffer);
    message = QByteArray(reinterpret_cast<const char *>(received), qsizetype(length));
    return CapiNoError;
}

unsigned Libcapi20::capi20_release(unsigned applId)
{
    settleAbandoned();
    if (!m_connection || m_connection->applId != applId)
        return kNotOurs;
    release(*std::exchange(m_connection, std::nullopt));
    return CapiNoError;
}

void Libcapi20::release(const CapiConnection &connection)
{
    if (!connection.namedByTable()) {
        // The table names another program's descriptor for this id by now: that one, and the
        // table, stay as they are.
        connection.close();
        return;
    }
    // The table is looked at again right before the release, on the release's own thread.
    const auto releaseOwn = [connection] {
        if (connection.namedByTable())
            ::capi20_release(connection.applId);
        else
            connection.close();
    };
    std::shared_ptr<DetachedCall> call = DetachedCall::start(releaseOwn);
    if (!call) {
        // The controller ends the registration when its connection closes.
        connection.close();
        return;
    }
    if (!call->ended(kReleaseWait))
        m_releases.push_back({connection.applId, std::move(call)});
}
