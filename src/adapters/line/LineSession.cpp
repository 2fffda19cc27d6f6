#include "adapters/line/LineSession.h"

#include "adapters/line/LineEnd.h"
#include "adapters/line/LineInbox.h"

#include <QThread>

namespace {

using std::chrono::milliseconds;

// How long the close may take beyond its drain, and the end of the thread after it.
constexpr milliseconds kCloseMargin {2000};
constexpr milliseconds kJoinBound {2000};

} // namespace

LineSession::LineSession(std::unique_ptr<LineEnd> end, QObject *parent)
    : QObject(parent)
    , m_inbox(std::make_shared<LineInbox>())
    , m_thread(std::make_unique<QThread>())
{
    m_thread->setObjectName(QStringLiteral("line reader"));
    end->moveToThread(m_thread.get());
    m_reader = new LineReader(std::move(end), m_inbox);
    m_reader->moveToThread(m_thread.get());
    connect(m_thread.get(), &QThread::finished, m_reader, &QObject::deleteLater);
    connect(m_reader, &LineReader::arrived, this, &LineSession::arrived);
    connect(m_reader, &LineReader::connected, this, &LineSession::connected);
    connect(m_reader, &LineReader::failed, this, &LineSession::failed);
    m_thread->start();
}

LineSession::~LineSession()
{
    stop(milliseconds(0));
}

void LineSession::stop(milliseconds drain)
{
    if (!m_thread)
        return;
    m_reader->disconnect(this);
    call<bool>(
        [drain](LineReader &reader) {
            reader.shutdown(drain);
            return true;
        },
        drain + kCloseMargin);
    m_thread->quit();
    if (!m_thread->wait(QDeadlineTimer(kJoinBound))) {
        QThread *running = m_thread.release();
        connect(running, &QThread::finished, running, &QObject::deleteLater);
    }
    m_thread.reset();
    m_reader = nullptr;
}
