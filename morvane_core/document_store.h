#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace morvane {

// A name refused by the store: names the argument and carries the rejected text.
class InvalidArgument : public std::invalid_argument {
public:
    InvalidArgument(QString argumentName, QString rejected);
    QString argument;
    QString value;
};

// A state error such as "document too large".
class StateError : public std::runtime_error {
public:
    explicit StateError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

inline const QString documentTooLargeMessage = QStringLiteral("document too large");

// What reading a document found.
struct DocumentRead {
    enum class Status {
        missing,   // no file: a document never written
        read,      // `text` holds the document
        unreadable // a file is there, but too large, not UTF-8 or not readable (`reason` says which)
    };
    Status status = Status::missing;
    QString text;
    QString reason;
};

// Whole JSON documents in the data folder, one file each, named by the document name and ".json".
class DocumentStore {
public:
    // The most one document may hold, in UTF-8 bytes, for writing and for reading.
    // 256 MiB: room for decades of receipts.
    static constexpr qint64 maxDocumentBytes = 268435456;

    explicit DocumentStore(QString folderName);

    static QString checkDocumentName(const QString& name);
    // The data folder, found and created on first use; throws when the platform has no support folder.
    QString dataFolder();
    QString documentPath(const QString& name);
    // Temporary file, flush, fsync, rename onto the document, fsync of the folder. Throws StateError
    // ("document too large") for a text of more than maxDocumentBytes bytes before touching any file, and the
    // file system's error (std::system_error) when a step fails; the document then keeps its old content.
    QCoro::Task<void> writeDocument(QString name, QString jsonText);
    // Writes every document or none, also across a crash: each is written and synced under a staging name, then
    // a journal naming them is written, then the renames; `recoverInterruptedWrites` completes a journal that a
    // crash left. Sizes are checked before anything is written. Throws as writeDocument does.
    QCoro::Task<void> writeDocuments(std::vector<std::pair<QString, QString>> documents);
    // For a write on another thread: the document's path, after the checks writeDocument makes before touching
    // any file (the name; a document that could not be read and stays in the way is never written over).
    QString pathForWriting(const QString& name);
    // The steps of writeDocument for a path found by pathForWriting, without the size check; safe on any thread.
    static void writeFile(const QString& path, const QByteArray& bytes);
    // Where a document's bytes go, part after part; and what hands them over.
    using ByteSink = std::function<void(const char* data, qsizetype size)>;
    using ByteSource = std::function<void(const ByteSink& write)>;
    // The steps of writeDocuments for paths of one folder found by pathForWriting, without the size check; safe
    // on any thread. The bytes of document i are handed by bytesOf(i, write) as it is written, so that none
    // needs to be held whole.
    static void writeFilesTogether(const QString& folderPath, const QStringList& paths,
                                   const std::function<void(qsizetype, const ByteSink&)>& bytesOf);
    // Nothing when missing, too large, not UTF-8 or unreadable.
    QCoro::Task<std::optional<QString>> readDocument(QString name);
    // The same, telling a missing document from one that is there but could not be read.
    QCoro::Task<DocumentRead> readDocumentChecked(QString name);
    // The reading of readDocumentChecked for a document's path; safe on any thread.
    static DocumentRead readFileChecked(const QString& path);
    // Moves a document that could not be read out of the way of the next write, to a name beside it that says
    // so, and gives that path; nothing when there is no such file. When the move fails, later writes of the
    // document try it again first and fail while it still fails, so the old file is never written over.
    std::optional<QString> keepAside(const QString& name);

    // At start, before anything is read: completes the renames of a journal that a crash left, and removes the
    // temporary and staged files of writes that a crash cut short. Never fails; what it cannot do is logged.
    void recoverInterruptedWrites();

    // Told before every step that changes the data folder (creating, writing, syncing, renaming or removing a
    // file), with a short description; the kill trials of tools/ end the process there.
    static void setStepObserver(std::function<void(const QString& step)> observer);

    const QString folderName;

private:
    // Tries once more to move a guarded document aside; throws while it stays in the way.
    void refuseGuarded(const QString& name);

    std::optional<QString> folder;
    // Documents that could not be read and not be moved aside: never written over.
    QStringList guarded;
};

} // namespace morvane
