#pragma once

#include "adapters/line/LineReader.h"

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class LineEnd;
class LineInbox;
class QThread;

// One opening of a port: the reader thread, its reader with the line end, and the inbox they
// share with the main thread. It lives on the main thread, which hands the reader its jobs and
// waits for their results no longer than a bound; its signals come on the main thread.
class LineSession final : public QObject
{
    Q_OBJECT
public:
    // Starts the reader thread with the end, which must not have a parent.
    explicit LineSession(std::unique_ptr<LineEnd> end, QObject *parent = nullptr);
    ~LineSession() override;

    LineInbox &inbox() { return *m_inbox; }

    // Runs the job on the reader's thread and waits for its result; nothing when none came
    // within the bound (the job may still run: it holds nothing of the caller).
    template<typename R>
    std::optional<R> call(std::function<R(LineReader &)> job, std::chrono::milliseconds bound);
    // Runs the job on the reader's thread without waiting.
    void post(LineReader::Job job) { m_reader->post(std::move(job)); }

    // Closes the line (what is queued gets up to drain to leave) and ends the thread, each
    // within a bound. A thread that does not end in time is left to end on its own, and takes
    // its objects with it. Nothing is signalled after this.
    void stop(std::chrono::milliseconds drain);

signals:
    void arrived();
    void connected();
    void failed();

private:
    // A result that the reader's thread hands back.
    template<typename R> class Reply
    {
    public:
        void set(R value)
        {
            const std::scoped_lock lock(m_mutex);
            m_value = std::move(value);
            m_set.notify_all();
        }
        std::optional<R> wait(std::chrono::milliseconds bound)
        {
            std::unique_lock lock(m_mutex);
            m_set.wait_for(lock, bound, [this] { return m_value.has_value(); });
            return m_value;
        }

    private:
        std::mutex m_mutex;
        std::condition_variable m_set;
        std::optional<R> m_value;
    };

    std::shared_ptr<LineInbox> m_inbox;
    std::unique_ptr<QThread> m_thread;
    LineReader *m_reader = nullptr; // deleted on its thread when the thread ends
};

template<typename R>
std::optional<R> LineSession::call(
    std::function<R(LineReader &)> job, std::chrono::milliseconds bound)
{
    auto reply = std::make_shared<Reply<R>>();
    m_reader->post([reply, job = std::move(job)](LineReader &reader) { reply->set(job(reader)); });
    return reply->wait(bound);
}
