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
//
// A write of several documents together (a restore) is a barrier in that order: the single writes queued before it
// are written first, and no later text joins them.
class SaveWorker {
public:
    SaveWorker();
    ~SaveWorker();
    SaveWorker(const SaveWorker&) = delete;
    SaveWorker& operator=(const SaveWorker&) = delete;

    // Completes when every document is on disk, or has failed; gives each document's error (null when written),
    // in the order given.
    QCoro::Task<std::vector<std::exception_ptr>> write(std::vector<DocumentSnapshot> documents);

    // Writes the documents of one folder all or none (DocumentStore::writeFilesTogether), after every write
    // queued before and before any queued after; a later text of one of them is never taken into an earlier
    // write, nor an earlier one after it. Throws the write's error.
    QCoro::Task<void> writeTogether(QString folderPath, std::vector<DocumentSnapshot> documents);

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
