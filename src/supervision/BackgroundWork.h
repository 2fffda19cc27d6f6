#pragma once

#include "supervision/ProgramEnd.h"

#include <QThread>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

// Slow work (deriving the hashes of secrets) on a thread of its own, while the user-interface
// thread waits in a local event loop and keeps handling serial data, timers and the operator.
// A wait lasts as long as the work, or until the program begins to end; work still running
// then is left to finish on its thread, and the threads are joined when this object goes.
class BackgroundWork
{
public:
    explicit BackgroundWork(const ProgramEnd &end);
    BackgroundWork(const BackgroundWork &) = delete;
    BackgroundWork &operator=(const BackgroundWork &) = delete;
    ~BackgroundWork();

    // The work's result, or nothing when the program is ending or began to end meanwhile.
    // The work gets copies of everything it uses: it runs on another thread.
    template<typename Work> auto run(Work work) -> std::optional<std::invoke_result_t<Work &>>
    {
        using Result = std::invoke_result_t<Work &>;
        if (m_end.ending())
            return std::nullopt;
        auto result = std::make_shared<std::optional<Result>>();
        if (!runAndWait([work = std::move(work), result]() mutable { *result = work(); }))
            return std::nullopt;
        return std::move(*result);
    }

private:
    // Whether the work finished before the program began to end.
    bool runAndWait(std::function<void()> work);

    const ProgramEnd &m_end;
    std::vector<std::unique_ptr<QThread>> m_threads;
};
