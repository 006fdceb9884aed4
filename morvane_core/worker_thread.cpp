/*
 * Ties a piece of work to the thread running it, so that workCheckpoint() deep inside a loop finds
 * its WorkProgress without being passed it.
 */
#include "morvane_core/worker_thread.h"

#include <algorithm>

namespace morvane {

namespace {
thread_local WorkProgress* currentWork = nullptr;
} // namespace

void WorkProgress::report(qint64 doneSoFar, qint64 total) {
    if (total <= 0) return;
    // 3 of 8 stores 375; 9 of 8 is clamped and stores 1000.
    const qint64 clamped = std::clamp<qint64>(doneSoFar, 0, total);
    done.store(static_cast<int>(clamped * 1000 / total), std::memory_order_relaxed);
}

void workCheckpoint(qint64 done, qint64 total) {
    WorkProgress* work = currentWork;
    if (!work) return;
    if (work->cancelled()) throw WorkCancelled();
    work->report(done, total);
}

QCoro::Task<void> runOnWorkerThread(std::function<void()> work, std::shared_ptr<WorkProgress> progress) {
    auto checked = [work = std::move(work), progress] {
        // The checkpoints of this work find its progress through the thread, whichever pool thread runs it.
        struct Current {
            explicit Current(WorkProgress* progress) { currentWork = progress; }
            // Runs also when the work throws: pool threads are reused, and later work would
            // otherwise find a stale pointer.
            ~Current() { currentWork = nullptr; }
        } current(progress.get());
        // Cancelled while still queued: the work never starts.
        if (progress && progress->cancelled()) throw WorkCancelled();
        work();
    };
    co_await onWorkerThread(std::move(checked));
}

} // namespace morvane
