#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "morvane_core/platform.h"

namespace morvane::testing {

// Answers the open and save dialogs as a test sets up, and remembers what it was asked.
class FakeFileDialogs : public FileDialogs {
public:
    QCoro::Task<std::optional<PickedFileSource>> openFile(QStringList extensions) override;
    QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QByteArray bytes) override;

    // The next open dialog picks this file; nothing set means the user cancels.
    std::optional<QString> openName;
    QByteArray openBytes;
    // The size the platform reports; nothing makes the size query fail.
    std::optional<qint64> reportedSize;
    bool sizeKnown = true;
    int readCount = 0;

    // Whether the save dialog is cancelled.
    bool cancelSave = false;

    // What the dialogs were asked.
    std::optional<QStringList> openedWith;
    std::optional<QString> savedName;
    std::optional<QByteArray> savedBytes;

    void pick(const QString& name, const QByteArray& bytes) {
        openName = name;
        openBytes = bytes;
        reportedSize.reset();
    }
};

// Installs a fresh fake as the platform's file dialogs and gives it.
std::shared_ptr<FakeFileDialogs> installFakeFileDialogs();

} // namespace morvane::testing
