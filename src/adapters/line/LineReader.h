#pragma once

#include "adapters/line/Wakeup.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class LineEnd;
class LineInbox;

// The object of a port's reader thread, made on it: it alone uses the line end of each opening
// of the port. It reads what arrives, answers a selection with ACK as soon as its last byte is read
// and puts the bytes in the inbox, which tells the main thread (of a selection shortly after its
// ACK); and it runs, in order, the jobs the main thread hands it.
class LineReader final : public QObject
{
    Q_OBJECT
public:
    using Job = std::function<void(LineReader &)>;

    explicit LineReader(std::shared_ptr<LineInbox> inbox);
    ~LineReader() override;

    // From any thread: the job runs on the reader's thread, after those handed over before.
    void post(Job job);

    // On the reader's thread, for the jobs. The end of a new opening, made on this thread.
    void attach(std::unique_ptr<LineEnd> end);
    // The end attached, until it is closed.
    LineEnd &end() { return *m_end; }
    // The reason of the line's failure, once it has failed.
    const std::optional<QString> &failure() const { return m_failure; }
    void answerSelection();
    // Closes the line (what is queued gets up to drain to leave) and lets go of its end.
    void close(std::chrono::milliseconds drain);
    // Closes the line at once, if one is attached, and ends the thread's event loop.
    void shutdown();

private:
    void runJobs();
    void readLine();
    void fail(const QString &reason);

    std::unique_ptr<LineEnd> m_end;
    const std::shared_ptr<LineInbox> m_inbox;
    std::optional<QString> m_failure;
    std::mutex m_jobsMutex;
    std::deque<Job> m_jobs;
    Wakeup m_jobsPosted;
    QSocketNotifier m_jobsNotifier;
    // Tells the main thread of a selection answered, a moment after its ACK.
    QTimer m_announceAfterAck;
};
