#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>

class DetachedCall;

// One method call on the system bus (or the bus at an address), made with sd-bus over a
// connection of its own on a thread of its own (DetachedCall), so that a bus that accepts the
// connection and never answers blocks nobody: neither the caller's event loop, nor the process
// when it quits. Qt's own D-Bus connections make that wait on the one thread that serves every
// Qt D-Bus connection of the process and that the process joins at its end; none is used here.
// The caller's wait is bounded by the limit; the call's thread ends on sd-bus's own limits.
// While a call that has passed its limit still waits for its bus, further calls are refused at
// once, so a wedged bus holds one thread, not one for every request.
class BusCall final : public QObject
{
    Q_OBJECT
public:
    struct Method
    {
        const char *service;
        const char *path;
        const char *interface;
        const char *member;
        QVariantList arguments; // strings and truth values only
    };
    // The reply's first argument (a variant's content), or why there is none: the D-Bus
    // error's name and message, or that the bus did not answer in time.
    struct Answer
    {
        QVariant value;
        QString failure; // empty when answered
    };

    // replyLimit: how long the service's answer may take once the bus is connected; limit: the
    // whole call's, connecting included.
    BusCall(QString busAddress, std::chrono::milliseconds replyLimit,
        std::chrono::milliseconds limit, QObject *parent = nullptr);
    ~BusCall() override;
    Q_DISABLE_COPY_MOVE(BusCall)

    // The answer, waiting for it at most the limit (without the event loop).
    Answer ask(const Method &method);
    // Returns at once; the answer comes through answered, in this object's thread, at the
    // latest when the limit has passed.
    void send(const Method &method);

signals:
    void answered(const BusCall::Answer &answer);

private:
    // This object for the calls' threads, as long as it lives.
    struct Link;
    // The call on its thread, which hands its answer to done at its end; nothing, with the
    // reason in refusal, when no call was started.
    std::shared_ptr<DetachedCall> start(
        const Method &method, std::function<void(Answer)> done, Answer &refusal);
    // Reports the answer once for a call; a later one for the same call is dropped.
    void settle(bool &settled, const Answer &answer);
    Answer noAnswer() const;

    const QString m_busAddress;
    const std::chrono::milliseconds m_replyLimit;
    const std::chrono::milliseconds m_limit;
    const std::shared_ptr<Link> m_link;
    std::shared_ptr<DetachedCall> m_overdue; // the last call that passed its limit
};
