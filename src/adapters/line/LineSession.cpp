#include "adapters/line/LineSession.h"

#include "adapters/line/LineInbox.h"
#include "adapters/line/ShortSlices.h"

#include <QEventLoop>

namespace {

using std::chrono::milliseconds;

// How long the thread may take to start, to close the line when it is stopped, and to end.
constexpr milliseconds kStartBound {3000};
constexpr milliseconds kCloseBound {2000};
constexpr milliseconds kEndBound {2000};
// The reader's slices: it reads a few bytes and writes an ACK each time it wakes, and should
// not wait for another thread's longer slice to end first.
constexpr std::chrono::microseconds kReaderSlice {100};

} // namespace

LineSession::LineSession(QObject *parent)
    : QObject(parent)
    , m_inbox(std::make_shared<LineInbox>())
    , m_newsNotifier(m_inbox->wakeup().descriptor(), QSocketNotifier::Read)
    , m_ended(std::make_shared<Handover<bool>>())
{
    connect(&m_newsNotifier, &QSocketNotifier::activated, this, &LineSession::tellNews);
    // A thread that is joined: its end, Qt's own clean-up of it included, comes before the
    // join returns. The reader is made on it and goes with it.
    auto started = std::make_shared<Handover<LineReader *>>();
    m_thread = std::thread([started, ended = m_ended, inbox = m_inbox] {
        askForShortSlices(kReaderSlice);
        {
            QEventLoop loop; // the thread's event dispatcher, before anything uses it
            LineReader reader(inbox);
            started->set(&reader);
            loop.exec(); // until the reader is shut down
        }
        ended->set(true);
    });
    m_reader = started->wait(kStartBound).value_or(nullptr);
}

void LineSession::tellNews()
{
    m_inbox->woken();
    emit arrived();
    // Taken after the bytes are handled: a close among them ends the news of the line closed.
    const LineInbox::News news = m_inbox->takeNews();
    if (news.connected)
        emit connected();
    if (news.failure)
        emit failed(*news.failure);
}

LineSession::~LineSession()
{
    stop();
}

void LineSession::post(LineReader::Job job)
{
    if (m_reader != nullptr)
        m_reader->post(std::move(job));
}

void LineSession::stop()
{
    if (!m_thread.joinable())
        return;
    if (m_reader != nullptr) {
        call<bool>(
            [](LineReader &reader) {
                reader.shutdown();
                return true;
            },
            kCloseBound);
        m_reader = nullptr;
    }
    if (m_ended->wait(kEndBound))
        m_thread.join();
    else
        m_thread.detach();
}
