#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>
#include <QThread>
#include <QThreadPool>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

// Long work that touches no shared state (reading a picked file, building an export's text) runs on a worker
// thread, so that the window keeps answering; the caller resumes on its own thread when the work ended.
namespace morvane {

// How far a piece of work got, and whether the user asked it to stop; shared by the worker and the screen.
class WorkProgress {
public:
    void report(qint64 done, qint64 total);
    // Parts per thousand done, or -1 while nothing was reported.
    int permille() const { return done.load(std::memory_order_relaxed); }
    void cancel() { stop.store(true); }
    bool cancelled() const { return stop.load(); }

private:
    std::atomic<int> done{-1};
    std::atomic<bool> stop{false};
};

// Thrown at a checkpoint of work that was cancelled.
struct WorkCancelled : std::exception {
    const char* what() const noexcept override { return "The work was cancelled."; }
};

// For long loops: reports progress to the work running on this thread, if any, and throws WorkCancelled once
// that work was cancelled. Outside such work it costs a thread-local read.
void workCheckpoint(qint64 done, qint64 total);

// Runs `work` on a thread of its own and resumes here when it ended. Its exception passes on: WorkCancelled
// when it stopped at a checkpoint after `progress` was cancelled.
QCoro::Task<void> runOnWorkerThread(std::function<void()> work, std::shared_ptr<WorkProgress> progress);

// What shows an operation's long work on its screen for as long as the returned handle lives: the label, how far
// the work got and a way to cancel it (which calls the progress's cancel()). Empty: nothing is shown.
using ShowLongWork = std::function<std::shared_ptr<void>(const QString& label, std::shared_ptr<WorkProgress> progress)>;

inline std::atomic<std::size_t>& sliceThreadSetting() {
    static std::atomic<std::size_t> threads{0};
    return threads;
}

// Threads for work split in slices: every core this process may run on but one, which stays for the event loop's
// thread, unless set.
inline std::size_t sliceThreadLimit() {
    if (const std::size_t set = sliceThreadSetting().load(std::memory_order_relaxed)) return set;
    const int cores = QThread::idealThreadCount();
    return cores > 2 ? std::size_t(cores - 1) : 1;
}

// Sets how many threads work split in slices may use, whatever the cores (0: the default again). For tests and
// benchmarks, to compare such work with the same work on one thread.
inline void setSliceThreadLimit(std::size_t threads) {
    sliceThreadSetting().store(threads, std::memory_order_relaxed);
}

// Calls work(0) to work(threads - 1), each on a thread of its own (0 on the calling thread), and returns when all
// have ended; an error thrown by one of them passes on. For work split in slices over data only read meanwhile.
template <typename Work> void runSideBySide(std::size_t threads, const Work& work) {
    std::vector<std::exception_ptr> errors(threads);
    const auto guarded = [&](std::size_t t) {
        try {
            work(t);
        } catch (...) {
            errors[t] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    for (std::size_t t = 1; t < threads; ++t)
        workers.emplace_back(guarded, t);
    guarded(0);
    for (std::thread& worker : workers)
        worker.join();
    for (const std::exception_ptr& error : errors)
        if (error) std::rethrow_exception(error);
}

// Calls work(i) for every i below `count`, on as many threads as give each at least `perThread` items (one at the
// least, sliceThreadLimit() at the most), each thread taking every threads-th item; as runSideBySide otherwise.
template <typename Work> void forEachSideBySide(std::size_t count, std::size_t perThread, const Work& work) {
    const std::size_t threads = std::clamp<std::size_t>(count / perThread, 1, sliceThreadLimit());
    runSideBySide(threads, [&](std::size_t first) {
        for (std::size_t i = first; i < count; i += threads)
            work(i);
    });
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
