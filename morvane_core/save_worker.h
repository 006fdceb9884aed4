#pragma once

#include <QString>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <qcoro/qcorotask.h>

#include "morvane_core/document_texts.h"

namespace morvane {

// One document to write: its file and its text, as it was when the save began.
struct DocumentSnapshot {
    QString path;
    DocumentPieces text;
};

// Writes documents on a thread of its own, one at a time in the order given, each through a temporary file,
// fsync and rename. A document queued again before its earlier text was begun is written once, with the newer
// text, and both saves complete when it is on disk: nothing is written twice and no change waits behind an
// outdated one. Destruction waits for the queue to be written.
class SaveWorker {
public:
    SaveWorker();
    ~SaveWorker();
    SaveWorker(const SaveWorker&) = delete;
    SaveWorker& operator=(const SaveWorker&) = delete;

    // Completes when every document is on disk, or has failed; gives each document's error (null when written),
    // in the order given.
    QCoro::Task<std::vector<std::exception_ptr>> write(std::vector<DocumentSnapshot> documents);

    // How many documents were written to disk since the start; for tests.
    int writtenCount() const;

private:
    struct Job;
    void run();

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<Job>> queue;
    bool stopping = false;
    int written = 0;
    std::thread thread;
};

} // namespace morvane
