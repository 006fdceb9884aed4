#include "morvane_core/save_worker.h"

#include <QFuture>
#include <QPromise>
#include <algorithm>
#include <iterator>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorofuture.h>

#include "morvane_core/document_store.h"

namespace morvane {

struct SaveWorker::Job {
    QString path;
    DocumentPieces text;
    // A write of these documents together, all or none, into the folder `path`.
    std::optional<std::vector<DocumentSnapshot>> together;
    // Every save waiting for this document; each is told when the text is on disk or failed.
    struct Waiter {
        QPromise<void> done;
        std::exception_ptr error;
    };
    std::vector<std::shared_ptr<Waiter>> waiters;
};

namespace {

void writePieces(const DocumentPieces& text, const DocumentStore::ByteSink& write) {
    for (const auto& piece : text.pieces) {
        if (!piece->compressed) {
            write(piece->bytes.data(), qsizetype(piece->bytes.size()));
            continue;
        }
        const QByteArray expanded =
            qUncompress(reinterpret_cast<const uchar*>(piece->bytes.data()), qsizetype(piece->bytes.size()));
        if (std::size_t(expanded.size()) != piece->size)
            throw std::runtime_error("a kept document text does not expand to its size");
        write(expanded.constData(), expanded.size());
    }
}

} // namespace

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
        int documents = 1;
        try {
            if (job->together) {
                std::vector<DocumentSnapshot>& group = *job->together;
                QStringList paths;
                for (const DocumentSnapshot& document : group)
                    paths.append(document.path);
                documents = int(group.size());
                // Each text is expanded piece by piece as it is written and dropped once written: a restore
                // holds every record already, and a whole document beside them would be its largest part.
                DocumentStore::writeFilesTogether(job->path, paths, [&group](qsizetype i, const auto& write) {
                    writePieces(group[std::size_t(i)].text, write);
                    group[std::size_t(i)].text = {};
                });
            } else {
                DocumentStore::writeFile(job->path, job->text.joined());
            }
        } catch (...) {
            error = std::current_exception();
        }
        job->text = {};
        job->together.reset();
        {
            const std::lock_guard lock(mutex);
            if (!error) written += documents;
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
            // Only a job after the last write together may take the newer text: one before it would be written
            // ahead of that write and then lie under it.
            auto queued = queue.end();
            for (auto it = queue.rbegin(); it != queue.rend() && !(*it)->together; ++it)
                if ((*it)->path == document.path) {
                    queued = std::prev(it.base());
                    break;
                }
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

QCoro::Task<void> SaveWorker::writeTogether(QString folderPath, std::vector<DocumentSnapshot> documents) {
    auto waiter = std::make_shared<Job::Waiter>();
    waiter->done.start();
    QFuture<void> done = waiter->done.future();
    {
        const std::lock_guard lock(mutex);
        auto job = std::make_shared<Job>();
        job->path = std::move(folderPath);
        job->together = std::move(documents);
        job->waiters.push_back(waiter);
        queue.push_back(std::move(job));
    }
    wake.notify_one();
    co_await done;
    if (waiter->error) std::rethrow_exception(waiter->error);
}

} // namespace morvane
