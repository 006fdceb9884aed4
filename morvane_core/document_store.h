#pragma once

#include <QString>
#include <optional>
#include <stdexcept>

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

// Whole JSON documents in the data folder, one file each, named by the document name and ".json".
class DocumentStore {
public:
    // 256 MiB: room for decades of receipts. Reads and writes share the limit, so whatever is written reads back.
    static constexpr qint64 maxDocumentBytes = 268435456;

    explicit DocumentStore(QString folderName);

    static QString checkDocumentName(const QString& name);
    // The data folder, found and created on first use; throws when the platform has no support folder.
    QString dataFolder();
    QString documentPath(const QString& name);
    // Temporary file, flush, fsync, rename onto the document, fsync of the folder.
    QCoro::Task<void> writeDocument(QString name, QString jsonText);
    // The same steps for a path found earlier, without the size check; safe on any thread.
    static void writeFile(const QString& path, const QByteArray& bytes);
    // Nothing when missing, too large, not UTF-8 or unreadable.
    QCoro::Task<std::optional<QString>> readDocument(QString name);

    const QString folderName;

private:
    std::optional<QString> folder;
};

} // namespace morvane
