#include "morvane_core/worker_thread.h"

#include <QFuture>
#include <QPromise>
#include <QThread>
#include <algorithm>

#include <qcoro/qcorofuture.h>

namespace morvane {

namespace {
thread_local WorkProgress* currentWork = nullptr;
} // namespace

void WorkProgress::report(qint64 doneSoFar, qint64 total) {
    if (total <= 0) return;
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
    auto error = std::make_shared<std::exception_ptr>();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> finished = promise->future();
    promise->start();
    std::unique_ptr<QThread> thread(QThread::create([work = std::move(work), progress, error, promise] {
        currentWork = progress.get();
        try {
            if (progress && progress->cancelled()) throw WorkCancelled();
            work();
        } catch (...) {
            *error = std::current_exception();
        }
        currentWork = nullptr;
        promise->finish();
    }));
    thread->setObjectName(QStringLiteral("worker"));
    thread->start();
    // A future that finished before the wait began resumes at once.
    co_await finished;
    thread->wait();
    if (*error) std::rethrow_exception(*error);
}

} // namespace morvane
