#pragma once

#include <QObject>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class LineEnd;
class LineInbox;

// The object of a port's reader thread: it alone uses the line end. It reads what arrives,
// answers a selection with ACK as soon as its last byte is read, puts the bytes in the inbox
// and tells the main thread; and it runs, in order, the jobs the main thread hands it.
class LineReader final : public QObject
{
    Q_OBJECT
public:
    using Job = std::function<void(LineReader &)>;

    LineReader(std::unique_ptr<LineEnd> end, std::shared_ptr<LineInbox> inbox);
    ~LineReader() override;

    // From any thread: the job runs on the reader's thread, after those handed over before.
    void post(Job job);

    // On the reader's thread, for the jobs: the line end, until it is shut down.
    LineEnd &end() { return *m_end; }
    // The reason of the line's failure, once it has failed.
    const std::optional<QString> &failure() const { return m_failure; }
    void answerSelection();
    // Closes the line (what is queued gets up to drain to leave) and lets go of the end.
    void shutdown(std::chrono::milliseconds drain);

signals:
    // Payload-free: what they announce is in the inbox.
    void arrived();
    void connected();
    void failed();

private:
    void runJobs();
    void readLine();
    void fail(const QString &reason);

    std::unique_ptr<LineEnd> m_end;
    const std::shared_ptr<LineInbox> m_inbox;
    std::optional<QString> m_failure;
    std::mutex m_jobsMutex;
    std::deque<Job> m_jobs;
};
