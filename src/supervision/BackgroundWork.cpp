/*
 * Starts each piece of work on its own QThread and waits in a local event loop until the thread
 * finishes or the program begins to end. Finished threads are joined and dropped; unfinished ones
 * are joined by the destructor.
 */
#include "supervision/BackgroundWork.h"

#include <QEventLoop>

BackgroundWork::BackgroundWork(const ProgramEnd &end)
    : m_end(end)
{
}

BackgroundWork::~BackgroundWork()
{
    for (const auto &thread : m_threads)
        thread->wait();
}

bool BackgroundWork::runAndWait(std::function<void()> work)
{
    m_threads.emplace_back(QThread::create(std::move(work)));
    QThread *thread = m_threads.back().get();
    QEventLoop loop;
    bool finished = false;
    // Emitted on the worker thread once the work is done; delivered here through the loop.
    QObject::connect(thread, &QThread::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QObject::connect(&m_end, &ProgramEnd::endingBegan, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    // Returning here leaves the thread in m_threads, possibly still running.
    if (!finished || m_end.ending())
        return false;
    thread->wait();
    std::erase_if(m_threads, [thread](const auto &owned) { return owned.get() == thread; });
    return true;
}
