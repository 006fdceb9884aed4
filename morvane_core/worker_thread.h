#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace morvane {

// Threads for work split in slices: every core but one, which stays for the event loop's thread.
inline std::size_t sliceThreadLimit() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 2 ? cores - 1 : 1;
}

// Runs `work` on a thread of the pool while the event loop goes on, and resumes the awaiting coroutine on the
// loop's thread with the result, or the error `work` threw. `work` must touch nothing the loop's thread may use
// meanwhile: it gets its inputs by value and gives its outputs back.
template <typename Work> QCoro::Task<std::invoke_result_t<Work&>> onWorkerThread(Work work) {
    using Result = std::invoke_result_t<Work&>;
    struct Outcome {
        std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> value{};
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    QPromise<void> promise;
    QFuture<void> done = promise.future();
    promise.start();
    // Shared, as the pool wants a callable it can copy.
    auto task = std::make_shared<Work>(std::move(work));
    QThreadPool::globalInstance()->start(
        [outcome, task, promise = std::make_shared<QPromise<void>>(std::move(promise))] {
            try {
                if constexpr (std::is_void_v<Result>)
                    (*task)();
                else
                    outcome->value.emplace((*task)());
            } catch (...) {
                outcome->error = std::current_exception();
            }
            promise->finish();
        });
    co_await done;
    if (outcome->error) std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<Result>) co_return std::move(*outcome->value);
}

} // namespace morvane
