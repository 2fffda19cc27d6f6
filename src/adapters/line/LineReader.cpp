#include "adapters/line/LineReader.h"

#include "adapters/line/LineEnd.h"
#include "adapters/line/LineInbox.h"

#include <QThread>

namespace {

constexpr char kAck = '\x06';

// How long the far end of the line has the processors to itself to take an ACK before the main
// thread is woken for the selection: on a machine of two cores the receive engine's work on it
// would otherwise compete with the far end's delivery of the ACK (a pseudo-terminal's or the
// network's kernel work, a device server) and hold the ACK back by as long as that work runs.
// Bytes that come meanwhile (the record) wake the main thread at once.
constexpr std::chrono::milliseconds kAckHeadStart {3};

} // namespace

LineReader::LineReader(std::shared_ptr<LineInbox> inbox)
    : m_inbox(std::move(inbox))
    , m_jobsNotifier(m_jobsPosted.descriptor(), QSocketNotifier::Read)
{
    connect(&m_jobsNotifier, &QSocketNotifier::activated, this, &LineReader::runJobs);
    m_announceAfterAck.setSingleShot(true);
    m_announceAfterAck.setInterval(kAckHeadStart);
    connect(&m_announceAfterAck, &QTimer::timeout, this, [this] { m_inbox->announce(); });
}

LineReader::~LineReader() = default;

void LineReader::post(Job job)
{
    const std::scoped_lock lock(m_jobsMutex);
    m_jobs.push_back(std::move(job));
    m_jobsPosted.raise();
}

void LineReader::runJobs()
{
    m_jobsPosted.clear();
    for (;;) {
        Job job;
        {
            const std::scoped_lock lock(m_jobsMutex);
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job(*this);
    }
}

void LineReader::readLine()
{
    const QByteArray bytes = m_end->read();
    if (bytes.isEmpty())
        return;
    if (!m_inbox->put(bytes)) {
        m_inbox->announce();
        return;
    }
    answerSelection();
    if (!m_announceAfterAck.isActive())
        m_announceAfterAck.start();
}

void LineReader::answerSelection()
{
    if (m_end)
        m_end->write(QByteArrayView(&kAck, 1));
}

void LineReader::fail(const QString &reason)
{
    if (m_failure)
        return;
    m_failure = reason;
    m_inbox->setFailure(reason);
}

void LineReader::attach(std::unique_ptr<LineEnd> end)
{
    m_end = std::move(end);
    m_failure.reset();
    connect(m_end.get(), &LineEnd::readyRead, this, &LineReader::readLine);
    connect(m_end.get(), &LineEnd::connected, this, [this] { m_inbox->setConnected(); });
    connect(m_end.get(), &LineEnd::failed, this, &LineReader::fail);
}

void LineReader::close(std::chrono::milliseconds drain)
{
    m_end->disconnect(this);
    m_end->close(drain);
    m_end.reset();
}

void LineReader::shutdown()
{
    if (m_end)
        close(std::chrono::milliseconds(0));
    thread()->quit();
}
