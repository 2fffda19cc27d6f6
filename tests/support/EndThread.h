#pragma once

#include "adapters/line/LineEnd.h"

#include <QThread>

#include <memory>

// A line end on a thread of its own with its event loop, as a port's reader thread runs it. Its
// signals arrive on the test's thread; run() does a piece of work on the end's thread and
// returns when it is done.
class EndThread : public QObject
{
    Q_OBJECT
public:
    explicit EndThread(std::unique_ptr<LineEnd> end)
        : m_end(std::move(end))
    {
        connect(m_end.get(), &LineEnd::connected, this, &EndThread::connected);
        connect(m_end.get(), &LineEnd::readyRead, this, &EndThread::readyRead);
        connect(m_end.get(), &LineEnd::failed, this, &EndThread::failed);
        m_end->moveToThread(&m_thread);
        m_thread.start();
    }
    ~EndThread() override
    {
        m_end.release()->deleteLater(); // on its own thread, as the thread ends
        m_thread.quit();
        m_thread.wait();
    }

    LineEnd &end() { return *m_end; }

    template<typename Work> void run(Work work)
    {
        QMetaObject::invokeMethod(m_end.get(), work, Qt::BlockingQueuedConnection);
    }

signals:
    void connected();
    void readyRead();
    void failed(const QString &reason);

private:
    QThread m_thread;
    std::unique_ptr<LineEnd> m_end;
};
