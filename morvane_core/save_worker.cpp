#include "morvane_core/save_worker.h"

#include <QFuture>
#include <QPromise>
#include <algorithm>

#include <qcoro/qcorofuture.h>

#include "morvane_core/document_store.h"

namespace morvane {

struct SaveWorker::Job {
    QString path;
    DocumentPieces text;
    // Every save waiting for this document; each is told when the text is on disk or failed.
    struct Waiter {
        QPromise<void> done;
        std::exception_ptr error;
    };
    std::vector<std::shared_ptr<Waiter>> waiters;
};

SaveWorker::SaveWorker() : thread([this] { run(); }) {}

SaveWorker::~SaveWorker() {
    {
        const std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    thread.join();
}

int SaveWorker::writtenCount() const {
    const std::lock_guard lock(mutex);
    return written;
}

void SaveWorker::run() {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty()) return; // stopping, and everything written
            job = std::move(queue.front());
            queue.pop_front();
        }
        // Out of the queue: a newer text of this document from now on gets a job of its own, after this one.
        std::exception_ptr error;
        try {
            DocumentStore::writeFile(job->path, job->text.joined());
        } catch (...) {
            error = std::current_exception();
        }
        job->text = {};
        {
            const std::lock_guard lock(mutex);
            if (!error) ++written;
        }
        for (const auto& waiter : job->waiters) {
            waiter->error = error;
            waiter->done.finish();
        }
    }
}

QCoro::Task<std::vector<std::exception_ptr>> SaveWorker::write(std::vector<DocumentSnapshot> documents) {
    std::vector<std::shared_ptr<Job::Waiter>> waiters;
    std::vector<QFuture<void>> futures;
    {
        const std::lock_guard lock(mutex);
        for (DocumentSnapshot& document : documents) {
            auto waiter = std::make_shared<Job::Waiter>();
            waiter->done.start();
            futures.push_back(waiter->done.future());
            waiters.push_back(waiter);
            const auto queued =
                std::find_if(queue.begin(), queue.end(), [&](const auto& job) { return job->path == document.path; });
            if (queued != queue.end()) {
                // Not begun yet: it takes the newer text, and this save waits for it too.
                (*queued)->text = std::move(document.text);
                (*queued)->waiters.push_back(std::move(waiter));
            } else {
                auto job = std::make_shared<Job>();
                job->path = document.path;
                job->text = std::move(document.text);
                job->waiters.push_back(std::move(waiter));
                queue.push_back(std::move(job));
            }
        }
    }
    wake.notify_one();
    std::vector<std::exception_ptr> errors;
    for (std::size_t i = 0; i < futures.size(); ++i) {
        co_await futures[i];
        errors.push_back(waiters[i]->error);
    }
    co_return errors;
}

} // namespace morvane
