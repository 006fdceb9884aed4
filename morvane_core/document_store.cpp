/*
 * Keeps named JSON documents as files in one data folder and replaces them so that a crash leaves
 * whole documents. A single save goes through a temporary file and a rename; a group save stages
 * all its files, commits them by writing a journal, then renames them into place. Recovery
 * finishes a group whose journal is present and clears leftovers, so it belongs before the first
 * reads and writes. Reads sort a file into absent, unreadable or read. A name whose unreadable
 * file could not be moved aside stays in a guarded list, which writes by name consult before
 * replacing anything.
 */
#include "morvane_core/document_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "morvane_core/json.h"
#include "morvane_core/logging.h"
#include "morvane_core/platform.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace morvane {

// The message is built in the base class first, while both strings are still intact; only then are
// they moved into the members. The two-argument form of arg fills both places in one pass, so a
// rejected text that itself contains "%1" is shown as it is.
InvalidArgument::InvalidArgument(QString argumentName, QString rejected)
    : std::invalid_argument(QStringLiteral("Invalid argument (%1): \"%2\"").arg(argumentName, rejected).toStdString()),
      argument(std::move(argumentName)), value(std::move(rejected)) {}

// The folder name obeys the same rules as a document name, so a bad one throws InvalidArgument
// here, before any path is built from it.
DocumentStore::DocumentStore(QString name) : folderName(checkDocumentName(name)) {}

// Returns the name unchanged or throws InvalidArgument. Accepted names hold no separator, no ".."
// and no leading dot, so the path built from one stays directly inside the folder: "orders-2.v1"
// passes, while "Orders", ".orders", "a..b" and "a/b" do not. Lower case only also keeps two names
// from meeting in one file where the file system ignores case.
QString DocumentStore::checkDocumentName(const QString& name) {
    const auto lowerOrDigit = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'); };
    // The emptiness test must come before name[0]; the loop below starts at 1 because the first
    // character, which has the stricter rule, is settled here.
    bool valid = !name.isEmpty() && name.size() <= 64 && lowerOrDigit(name[0]) && !name.contains(QLatin1String(".."));
    for (qsizetype i = 1; valid && i < name.size(); ++i) {
        const QChar c = name[i];
        valid = lowerOrDigit(c) || c == u'.' || c == u'_' || c == u'-';
    }
    if (!valid) throw InvalidArgument(QStringLiteral("name"), name);
    return name;
}

// Creates the folder on first use and remembers it. The path is stored only after mkpath succeeds,
// so a call that throws leaves nothing cached and the next one tries again.
QString DocumentStore::dataFolder() {
    if (folder) return *folder;
    const std::optional<QString> base =
        platform().applicationSupportFolder ? platform().applicationSupportFolder() : std::nullopt;
    if (!base || base->isEmpty()) throw std::runtime_error("no application-support folder");
    const QString path = QDir(*base).filePath(folderName);
    if (!QDir().mkpath(path)) throw std::runtime_error(("cannot create the data folder " + path).toStdString());
    folder = path;
    return path;
}

// The name is checked before dataFolder() runs, so a bad name creates no folder. The result always
// ends in ".json", which is what lets recovery tell documents from staged and temporary files.
QString DocumentStore::documentPath(const QString& name) {
    const QString checked = checkDocumentName(name);
    return dataFolder() + u'/' + checked + QStringLiteral(".json");
}

namespace {

// One observer for the whole process, shared by all stores. It starts out empty, and step() then
// does nothing.
std::function<void(const QString&)>& stepObserver() {
    static std::function<void(const QString&)> observer;
    return observer;
}

// Called before the action it names, with the file name only, such as "rename orders.json.tmp".
void step(const char* what, const QString& path) {
    if (const auto& observer = stepObserver()) observer(QLatin1String(what) + u' ' + QFileInfo(path).fileName());
}

const QString temporarySuffix = QStringLiteral(".tmp");
const QString stagedSuffix = QStringLiteral(".new");
const QString journalName = QStringLiteral("documents.journal");
const QString unreadableInfix = QStringLiteral(".unreadable-");

// Takes the cause from errno, so a caller must get here with the value the failed call left. Code
// that cleans up first saves errno and puts it back.
[[noreturn]] void throwSystemError(const QString& what) {
    throw std::system_error(errno, std::generic_category(), what.toStdString());
}

#ifdef _WIN32
// Leaves either a complete file on the disk or, when writing fails, no file at all.
void writeDurably(const QString& path, const DocumentStore::ByteSource& source) {
    step("create", path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(("cannot write " + path + ": " + file.errorString()).toStdString());
    step("write", path);
    bool written = true;
    try {
        // Once one piece is written short, `written` stays false and later pieces are passed over;
        // the failure is reported after the source has finished.
        source([&](const char* data, qsizetype size) { written = written && file.write(data, size) == size; });
    } catch (...) {
        // Windows does not normally delete a file that is still open, so the close comes first.
        file.close();
        QFile::remove(path);
        throw;
    }
    // The order matters: flush() hands Qt's buffer to the system, and _commit() then makes the
    // system put it on the disk.
    written = written && file.flush() && _commit(file.handle()) == 0;
    file.close();
    if (!written) {
        QFile::remove(path);
        throw std::runtime_error(("cannot write " + path).toStdString());
    }
}

void syncFolder(const QString&) {} // MOVEFILE_WRITE_THROUGH already waits for the rename to reach the disk

// Without MOVEFILE_REPLACE_EXISTING the move would fail whenever the document already exists.
bool renameFile(const QString& from, const QString& to) {
    step("rename", from);
    return MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                       reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

bool removeFile(const QString& path) {
    step("remove", path);
    return QFile::remove(path);
}
#else
// A write may accept fewer bytes than offered: if 4 of 10 are taken, the next turn offers the
// remaining 6 from data + 4. A call interrupted by a signal is simply repeated.
void writeAll(int fd, const char* data, qsizetype left, const QString& path) {
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            throwSystemError("cannot write " + path);
        }
        data += n;
        left -= n;
    }
}

// The file's content is on the device when this returns; a failure removes what was begun.
void writeDurably(const QString& path, const DocumentStore::ByteSource& source) {
    const QByteArray name = QFile::encodeName(path);
    step("create", path);
    // Business data: readable by its owner only.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throwSystemError("cannot create " + path);
    try {
        // Inside the try, so an observer that throws here also gets the descriptor closed and the
        // file removed.
        step("write", path);
        source([&](const char* data, qsizetype size) { writeAll(fd, data, size, path); });
        step("sync", path);
        if (::fsync(fd) != 0) throwSystemError("cannot flush " + path);
    } catch (...) {
        ::close(fd);
        ::unlink(name.constData());
        throw;
    }
    // Kept outside the try, whose handler would close the descriptor a second time. A failing
    // close can report a write error that surfaced late, so it counts as a failed write.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(name.constData());
        errno = error;
        throwSystemError("cannot write " + path);
    }
}

// A rename reaches the device only once the folder holding it is synced.
void syncFolder(const QString& folderPath) {
    step("sync folder", folderPath);
    const int folderFd = ::open(QFile::encodeName(folderPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) throwSystemError("cannot open " + folderPath);
    const int synced = ::fsync(folderFd);
    // The close below may change errno, so the result of fsync is kept and put back before it is
    // reported.
    const int error = errno;
    ::close(folderFd);
    errno = error;
    if (synced != 0) throwSystemError("cannot flush " + folderPath);
}

// Replaces an existing target in one step, so a reader finds either the old file or the new one
// under that name.
bool renameFile(const QString& from, const QString& to) {
    step("rename", from);
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool removeFile(const QString& path) {
    step("remove", path);
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}
#endif

QString folderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

// The returned function refers to `bytes` without copying, so the array must outlive it and stay
// unchanged until it has been called.
DocumentStore::ByteSource wholeBytes(const QByteArray& bytes) {
    return [&bytes](const DocumentStore::ByteSink& write) { write(bytes.constData(), bytes.size()); };
}

// The temporary file is flushed to the device before the rename, and the folder after it, so that after a crash
// the document is either the old one or the new one, never a torn mix.
void writeAtomically(const QString& path, const QByteArray& bytes) {
    // Placed beside the document so that the rename stays within one file system. The name is
    // fixed, so a leftover from an earlier attempt is truncated and reused.
    const QString temporary = path + temporarySuffix;
    writeDurably(temporary, wholeBytes(bytes));
    if (!renameFile(temporary, path)) {
        const int error = errno;
        removeFile(temporary);
        errno = error;
        throwSystemError("cannot replace " + path);
    }
    syncFolder(folderOf(path));
}

QByteArray checkedBytes(const QString& jsonText) {
    // The limit is on the bytes written, the same measure the read applies, so every document written can be read.
    QByteArray bytes = jsonText.toUtf8();
    // Counted in UTF-8 bytes, not characters: three "é" count as 6. A text of exactly the limit is
    // accepted.
    if (bytes.size() > DocumentStore::maxDocumentBytes) throw StateError(documentTooLargeMessage);
    return bytes;
}

// The staged files a journal names, as plain file names of the folder; nothing when it is not a journal.
std::optional<QStringList> journalEntries(const QString& journalPath) {
    QFile file(journalPath);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.read(DocumentStore::maxDocumentBytes);
    const Json entries = parseJsonOrDiscarded(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    // An empty array is a valid journal with nothing to rename and gives an empty list, unlike
    // anything that is not an array.
    if (!entries.is_array()) return std::nullopt;
    QStringList names;
    for (const Json& entry : entries) {
        if (!entry.is_string()) return std::nullopt;
        const QString name = fromUtf8(entry.get<std::string>());
        // The names are joined to the folder path and renamed onto, so one that could point
        // elsewhere discredits the whole journal, not just its own entry.
        if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.')) return std::nullopt;
        names.append(name);
    }
    return names;
}

// Renames the staged file of each named document onto it; those already renamed are skipped.
bool completeRenames(const QString& folderPath, const QStringList& fileNames) {
    bool complete = true;
    for (const QString& fileName : fileNames) {
        const QString target = folderPath + u'/' + fileName;
        // The check for the staged file makes this repeatable. If a crash came after the first of
        // a.json and b.json, a.json.new is gone, so the next run renames only b.json. A failed
        // rename does not stop the rest.
        if (QFileInfo::exists(target + stagedSuffix) && !renameFile(target + stagedSuffix, target)) {
            qCWarning(lcStore) << "cannot complete the write of" << target << ":" << std::strerror(errno);
            complete = false;
        }
    }
    return complete;
}

} // namespace

// Replaces the observer for all stores; an empty function turns the reports off.
void DocumentStore::setStepObserver(std::function<void(const QString& step)> observer) {
    stepObserver() = std::move(observer);
}

// The size and the name are checked before refuseGuarded(), which may move a file aside, so
// rejected input changes nothing on disk. Nothing is awaited, so the write has finished or failed
// by the time the body ends.
QCoro::Task<void> DocumentStore::writeDocument(QString name, QString jsonText) {
    const QByteArray bytes = checkedBytes(jsonText);
    const QString path = documentPath(name);
    refuseGuarded(name);
    writeAtomically(path, bytes);
    co_return;
}

// The first half of a write whose bytes the caller makes itself: the name check and the guard
// happen here, and writeFile() then takes the path.
QString DocumentStore::pathForWriting(const QString& name) {
    const QString path = documentPath(name);
    refuseGuarded(name);
    return path;
}

// Applies neither the guard nor the size limit; the path is expected to come from
// pathForWriting().
void DocumentStore::writeFile(const QString& path, const QByteArray& bytes) { writeAtomically(path, bytes); }

// Saves all the documents or, if it fails before the journal is in place, none. When a name occurs
// twice, the later text overwrites the staged file of the earlier one and is the one that remains.
QCoro::Task<void> DocumentStore::writeDocuments(std::vector<std::pair<QString, QString>> documents) {
    std::vector<std::pair<QString, QByteArray>> staged;
    staged.reserve(documents.size());
    for (auto& document : documents) {
        staged.emplace_back(documentPath(document.first), checkedBytes(document.second));
        // Drops the text once its bytes exist, so the two forms of a large group are not all held
        // together. The name stays, as the guard loop needs it.
        document.second.clear();
    }
    // A separate loop, so that a bad name or an oversized text anywhere in the group throws before
    // any unreadable file is moved aside.
    for (const auto& document : documents)
        refuseGuarded(document.first);
    if (staged.empty()) co_return;
    QStringList paths;
    for (const auto& document : staged)
        paths.append(document.first);
    // Each index is asked for once, so its bytes can be released as soon as they are written.
    writeFilesTogether(dataFolder(), paths, [&](qsizetype i, const ByteSink& write) {
        wholeBytes(staged[std::size_t(i)].second)(write);
        staged[std::size_t(i)].second.clear();
    });
}

// The paths must lie directly in `folderPath`: files are staged under the full path but later
// found again as folder plus file name.
void DocumentStore::writeFilesTogether(const QString& folderPath, const QStringList& paths,
                                       const std::function<void(qsizetype, const ByteSink&)>& bytesOf) {
    QStringList fileNames;
    try {
        for (qsizetype i = 0; i < paths.size(); ++i) {
            writeDurably(paths[i] + stagedSuffix, [&](const ByteSink& write) { bytesOf(i, write); });
            // Added only after writeDurably() returns. A file that fails is removed there, so the
            // handler below deals with the finished ones.
            fileNames.append(QFileInfo(paths[i]).fileName());
        }
        // The staged files must be durable under their names before a journal refers to them;
        // otherwise a crash could leave a journal whose files are missing.
        syncFolder(folderPath);
    } catch (...) {
        for (const QString& fileName : fileNames)
            removeFile(folderPath + u'/' + fileName + stagedSuffix);
        throw;
    }

    // The journal is the commit: once it is in place, every document is replaced, here or at the next start.
    Json journal = Json::array();
    for (const QString& fileName : fileNames)
        journal.push_back(toUtf8(fileName));
    const QString journalPath = folderPath + u'/' + journalName;
    try {
        // Up to here no document has been touched, so a failure can still be undone by removing
        // the staged files.
        writeAtomically(journalPath, QByteArray::fromStdString(journal.dump()));
    } catch (...) {
        for (const QString& fileName : fileNames)
            removeFile(folderPath + u'/' + fileName + stagedSuffix);
        throw;
    }
    if (!completeRenames(folderPath, fileNames))
        throwSystemError("cannot replace the documents in " + folderPath + " (completed at the next start)");
    // The renames must reach the device before the journal goes. In the other order a crash could
    // lose both a rename and the record that it was due.
    syncFolder(folderPath);
    removeFile(journalPath);
    syncFolder(folderPath);
}

// Failures are logged and not thrown, so a damaged folder does not keep the caller from going on.
void DocumentStore::recoverInterruptedWrites() {
    QString folderPath;
    try {
        folderPath = dataFolder();
    } catch (const std::exception& error) {
        qCWarning(lcStore) << "no data folder to recover:" << error.what();
        return;
    }
    try {
        const QString journalPath = folderPath + u'/' + journalName;
        if (QFileInfo::exists(journalPath)) {
            // A journal is written whole or not at all; one that does not read was not written by a save.
            const std::optional<QStringList> fileNames = journalEntries(journalPath);
            if (!fileNames) qCWarning(lcStore) << journalPath << "is not a journal; its staged files are dropped";
            if (!fileNames || completeRenames(folderPath, *fileNames)) {
                // As in a normal group save, the renames are made durable before the journal that
                // would repeat them is removed.
                syncFolder(folderPath);
                removeFile(journalPath);
            }
        }
        // Left by writes that a crash cut short; the documents themselves are whole.
        const QDir folderDir(folderPath);
        // Has to follow the journal step, since that step still needs the staged files this loop
        // would delete.
        for (const QString& fileName : folderDir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            // Matches names such as orders.json.tmp, orders.json.new and documents.journal.tmp.
            // Documents end in ".json" and files kept aside carry the unreadable infix and a
            // stamp, so neither is removed.
            const bool leftover = fileName.endsWith(QStringLiteral(".json") + temporarySuffix) ||
                                  fileName.endsWith(QStringLiteral(".json") + stagedSuffix) ||
                                  fileName == journalName + temporarySuffix;
            if (leftover && !removeFile(folderDir.filePath(fileName)))
                qCWarning(lcStore) << "cannot remove" << fileName << ":" << std::strerror(errno);
        }
        syncFolder(folderPath);
    } catch (const std::exception& error) {
        qCWarning(lcStore) << "recovery of the data folder stopped:" << error.what();
    }
}

// A guarded name gets one more attempt at moving its file aside. keepAside() lifts the guard when
// that works or the file is gone; if the guard is still there, the write is refused so the
// unreadable content survives.
void DocumentStore::refuseGuarded(const QString& name) {
    if (!guarded.contains(name)) return;
    keepAside(name);
    if (guarded.contains(name))
        throw std::runtime_error(("the unreadable file " + documentPath(name) + " is not written over").toStdString());
}

// Gives the new path after a move, the original path when the move failed and the name is now
// guarded, and nothing when there is no such file or no path for it.
std::optional<QString> DocumentStore::keepAside(const QString& name) {
    QString path;
    try {
        path = documentPath(name);
    } catch (const std::exception& error) {
        qCWarning(lcStore) << "cannot keep" << name << "aside:" << error.what();
        return std::nullopt;
    }
    if (!QFileInfo::exists(path)) {
        guarded.removeAll(name);
        return std::nullopt;
    }
    // The clock counts microseconds and Qt wants milliseconds, hence the division by 1000 below.
    const std::int64_t micros = platform().clock ? platform().clock() : systemClockMicros();
    const QString stamp = QDateTime::fromMSecsSinceEpoch(micros / 1000).toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + unreadableInfix + stamp;
    // Looks for a free name because a rename would replace an earlier file kept in the same
    // second. The first gets the bare stamp, the next ones end in -2, -3 and so on.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + unreadableInfix + stamp + u'-' + QString::number(n);
    try {
        if (renameFile(path, aside)) {
            syncFolder(folderOf(path));
            guarded.removeAll(name);
            return aside;
        }
        qCWarning(lcStore) << "cannot move" << path << "aside:" << std::strerror(errno);
    } catch (const std::exception& error) {
        qCWarning(lcStore) << "cannot move" << path << "aside:" << error.what();
    }
    if (!guarded.contains(name)) guarded.append(name);
    return path;
}

// Folds absent and unreadable into one empty result; a caller that must tell them apart uses
// readDocumentChecked().
QCoro::Task<std::optional<QString>> DocumentStore::readDocument(QString name) {
    DocumentRead found = co_await readDocumentChecked(name);
    if (found.status != DocumentRead::Status::read) co_return std::nullopt;
    co_return std::move(found.text);
}

QCoro::Task<DocumentRead> DocumentStore::readDocumentChecked(QString name) {
    DocumentRead found;
    QString path;
    try {
        path = documentPath(name);
    } catch (const std::exception& error) {
        qCWarning(lcStore) << "no data folder for" << name << ":" << error.what();
        // Returns the untouched default, the same result as for a file that does not exist.
        co_return found;
    }
    co_return readFileChecked(path);
}

DocumentRead DocumentStore::readFileChecked(const QString& path) {
    DocumentRead found;
    QFile file(path);
    if (!file.exists()) return found;
    // Set as soon as the file is known to exist, so each early return below reports unreadable
    // with a reason. Only the end of the function changes it to read, together with the text.
    found.status = DocumentRead::Status::unreadable;
    if (!file.open(QIODevice::ReadOnly)) {
        found.reason = file.errorString();
        qCWarning(lcStore) << path << "cannot be opened:" << found.reason;
        return found;
    }
    // Read one byte past the limit, so a file that grew since any size check is still refused.
    const QByteArray bytes = file.read(maxDocumentBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > maxDocumentBytes) {
        // The size is tested first because a file over the limit can be read without any error,
        // which would leave errorString() with nothing useful to say.
        found.reason = bytes.size() > maxDocumentBytes ? QStringLiteral("too large") : file.errorString();
        qCWarning(lcStore) << path << "not read:" << found.reason;
        return found;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    // The decoder puts replacement characters in place of bad bytes and carries on, so without
    // this check damaged text would pass as read and a later save would make the loss permanent.
    if (decoder.hasError()) {
        found.reason = QStringLiteral("not UTF-8");
        qCWarning(lcStore) << path << "is not UTF-8";
        return found;
    }
    found.status = DocumentRead::Status::read;
    found.text = std::move(text);
    return found;
}

} // namespace morvane
