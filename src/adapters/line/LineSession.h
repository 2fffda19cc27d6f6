#pragma once

#include "adapters/line/LineReader.h"

#include <QObject>
#include <QSocketNotifier>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class LineInbox;

// A port's reader thread with its reader, and the inbox they share with the main thread. It
// lives on the main thread, which hands the reader its jobs (the openings of the line among
// them) and waits for their results no longer than a bound; its signals come on the main
// thread.
class LineSession final : public QObject
{
    Q_OBJECT
public:
    // Starts the reader thread.
    explicit LineSession(QObject *parent = nullptr);
    ~LineSession() override;

    LineInbox &inbox() { return *m_inbox; }

    // Runs the job on the reader's thread and waits for its result; nothing when none came
    // within the bound (the job may still run: it holds nothing of the caller).
    template<typename R>
    std::optional<R> call(std::function<R(LineReader &)> job, std::chrono::milliseconds bound);
    // Runs the job on the reader's thread without waiting.
    void post(LineReader::Job job);

    // Closes the line at once and ends the thread, within a bound. A thread that does not end
    // in time is left to end on its own, and takes its objects with it.
    void stop();

signals:
    // Bytes have arrived.
    void arrived();
    // A network line's connection is made.
    void connected();
    // The line has failed and is closed.
    void failed(const QString &reason);

private:
    // Tells what the inbox has for the main thread.
    void tellNews();

    // A value that one thread hands to another, waited for with a bound.
    template<typename R> class Handover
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
    QSocketNotifier m_newsNotifier;
    // Set by the thread as the last thing it does.
    std::shared_ptr<Handover<bool>> m_ended;
    std::thread m_thread;
    // Lives on the reader's thread; null once stopped, or when the thread did not start.
    LineReader *m_reader = nullptr;
};

template<typename R>
std::optional<R> LineSession::call(
    std::function<R(LineReader &)> job, std::chrono::milliseconds bound)
{
    if (m_reader == nullptr)
        return std::nullopt;
    auto reply = std::make_shared<Handover<R>>();
    m_reader->post([reply, job = std::move(job)](LineReader &reader) { reply->set(job(reader)); });
    return reply->wait(bound);
}
