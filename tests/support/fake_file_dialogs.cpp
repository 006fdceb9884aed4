/*
 * Lets a test answer the file dialogs with no user present: fields set beforehand decide each
 * answer, and the arguments are kept for the test to look at.
 */
#include "support/fake_file_dialogs.h"

#include <stdexcept>

namespace morvane::testing {

QCoro::Task<std::optional<PickedFileSource>> FakeFileDialogs::openFile(QStringList extensions) {
    openedWith = extensions;
    if (!openName) co_return std::nullopt;
    PickedFileSource source;
    source.name = *openName;
    // Copied, so a later pick does not change a source already handed out.
    const QByteArray bytes = openBytes;
    // Without a reported size the true one is given; only sizeKnown set to false makes the query
    // throw.
    const std::optional<qint64> size = reportedSize ? reportedSize : std::optional<qint64>(bytes.size());
    const bool known = sizeKnown;
    source.size = [size, known]() -> QCoro::Task<std::optional<qint64>> {
        if (!known) throw std::runtime_error("size not available");
        co_return size;
    };
    source.readAll = [this, bytes]() -> QCoro::Task<QByteArray> {
        ++readCount;
        co_return bytes;
    };
    co_return source;
}

QCoro::Task<std::optional<QString>> FakeFileDialogs::saveFile(QString suggestedName, QByteArray bytes) {
    savedName = suggestedName;
    // A cancelled save still records the suggested name, but no bytes.
    if (cancelSave) co_return std::nullopt;
    savedBytes = bytes;
    co_return QStringLiteral("/chosen/") + suggestedName;
}

std::shared_ptr<FakeFileDialogs> installFakeFileDialogs() {
    auto dialogs = std::make_shared<FakeFileDialogs>();
    platform().fileDialogs = dialogs;
    return dialogs;
}

} // namespace morvane::testing
