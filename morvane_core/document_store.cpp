#include "morvane_core/document_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cerrno>
#include <system_error>

#include "morvane_core/database_loader.h"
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

InvalidArgument::InvalidArgument(QString argumentName, QString rejected)
    : std::invalid_argument(QStringLiteral("Invalid argument (%1): \"%2\"").arg(argumentName, rejected).toStdString()),
      argument(std::move(argumentName)), value(std::move(rejected)) {}

DocumentStore::DocumentStore(QString name) : folderName(checkDocumentName(name)) {}

QString DocumentStore::checkDocumentName(const QString& name) {
    const auto lowerOrDigit = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'); };
    bool valid = !name.isEmpty() && name.size() <= 64 && lowerOrDigit(name[0]) && !name.contains(QLatin1String(".."));
    for (qsizetype i = 1; valid && i < name.size(); ++i) {
        const QChar c = name[i];
        valid = lowerOrDigit(c) || c == u'.' || c == u'_' || c == u'-';
    }
    if (!valid) throw InvalidArgument(QStringLiteral("name"), name);
    return name;
}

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

QString DocumentStore::documentPath(const QString& name) {
    const QString checked = checkDocumentName(name);
    return dataFolder() + u'/' + checked + QStringLiteral(".json");
}

namespace {

[[noreturn]] void throwSystemError(const QString& what) {
    throw std::system_error(errno, std::generic_category(), what.toStdString());
}

#ifdef _WIN32
void writeAtomically(const QString& path, const QByteArray& bytes) {
    const QString temporary = path + QStringLiteral(".tmp");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(("cannot write " + temporary + ": " + file.errorString()).toStdString());
    const bool written = file.write(bytes) == bytes.size() && file.flush() && _commit(file.handle()) == 0;
    file.close();
    if (!written) {
        QFile::remove(temporary);
        throw std::runtime_error(("cannot write " + temporary).toStdString());
    }
    if (!MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(temporary).utf16()),
                     reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        QFile::remove(temporary);
        throw std::runtime_error(("cannot replace " + path).toStdString());
    }
}
#else
void writeAll(int fd, const QByteArray& bytes, const QString& path) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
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

// The temporary file is flushed to the device before the rename, and the folder after it, so that after a crash
// the document is either the old one or the new one, never a torn mix.
void writeAtomically(const QString& path, const QByteArray& bytes) {
    const QString temporary = path + QStringLiteral(".tmp");
    const QByteArray temporaryName = QFile::encodeName(temporary);
    // Business data: readable by its owner only.
    const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throwSystemError("cannot create " + temporary);
    try {
        writeAll(fd, bytes, temporary);
        if (::fsync(fd) != 0) throwSystemError("cannot flush " + temporary);
    } catch (...) {
        ::close(fd);
        ::unlink(temporaryName.constData());
        throw;
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporaryName.constData());
        errno = error;
        throwSystemError("cannot write " + temporary);
    }
    if (::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(temporaryName.constData());
        errno = error;
        throwSystemError("cannot replace " + path);
    }
    const QString folderPath = QFileInfo(path).absolutePath();
    const int folderFd = ::open(QFile::encodeName(folderPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) throwSystemError("cannot open " + folderPath);
    const int synced = ::fsync(folderFd);
    const int error = errno;
    ::close(folderFd);
    errno = error;
    if (synced != 0) throwSystemError("cannot flush " + folderPath);
}
#endif

} // namespace

QCoro::Task<void> DocumentStore::writeDocument(QString name, QString jsonText) {
    // The limit is on the bytes written, the same measure the read applies, so every document written can be read.
    const QByteArray bytes = jsonText.toUtf8();
    if (bytes.size() > maxDocumentBytes) throw StateError(QStringLiteral("document too large"));
    writeAtomically(documentPath(name), bytes);
    co_return;
}

void DocumentStore::writeFile(const QString& path, const QByteArray& bytes) { writeAtomically(path, bytes); }

QCoro::Task<std::optional<QString>> DocumentStore::readDocument(QString name) {
    QString path;
    try {
        path = documentPath(name);
    } catch (const std::exception& error) {
        qCWarning(lcStore) << "no data folder for" << name << ":" << error.what();
        co_return std::nullopt;
    }
    const std::optional<QByteArray> bytes = readDocumentFile(path);
    if (!bytes) co_return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError()) {
        qCWarning(lcStore) << path << "is not UTF-8";
        co_return std::nullopt;
    }
    co_return text;
}

} // namespace morvane
