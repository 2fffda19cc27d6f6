#include "adapters/line/LineReader.h"

#include "adapters/line/LineEnd.h"
#include "adapters/line/LineInbox.h"

namespace {

constexpr char kAck = '\x06';

} // namespace

LineReader::LineReader(std::unique_ptr<LineEnd> end, std::shared_ptr<LineInbox> inbox)
    : m_end(std::move(end))
    , m_inbox(std::move(inbox))
{
    connect(m_end.get(), &LineEnd::readyRead, this, &LineReader::readLine);
    connect(m_end.get(), &LineEnd::connected, this, &LineReader::connected);
    connect(m_end.get(), &LineEnd::failed, this, &LineReader::fail);
}

LineReader::~LineReader() = default;

void LineReader::post(Job job)
{
    bool wake = false;
    {
        const std::scoped_lock lock(m_jobsMutex);
        wake = m_jobs.empty();
        m_jobs.push_back(std::move(job));
    }
    if (wake)
        QMetaObject::invokeMethod(this, &LineReader::runJobs, Qt::QueuedConnection);
}

void LineReader::runJobs()
{
    for (;;) {
        Job job;
        {
            const std::scoped_lock lock(m_jobsMutex);
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        if (m_end)
            job(*this);
    }
}

void LineReader::readLine()
{
    const QByteArray bytes = m_end->read();
    if (bytes.isEmpty())
        return;
    const LineInbox::Arrival arrival = m_inbox->put(bytes);
    if (arrival.answer)
        answerSelection();
    if (arrival.notify)
        emit arrived();
}

void LineReader::answerSelection()
{
    m_end->write(QByteArrayView(&kAck, 1));
}

void LineReader::fail(const QString &reason)
{
    if (m_failure)
        return;
    m_failure = reason;
    m_inbox->setFailure(reason);
    emit failed();
}

void LineReader::shutdown(std::chrono::milliseconds drain)
{
    if (!m_end)
        return;
    m_end->disconnect(this);
    m_end->close(drain);
    m_end.reset();
}
