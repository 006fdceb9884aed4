#pragma once

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

namespace morvane {

// Where the open and save dialogs start: the user's documents folder, or the home folder when there is none. A
// dialog given no folder opens in the program's working directory, which is nothing of the user's.
inline QString fileDialogFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

} // namespace morvane
