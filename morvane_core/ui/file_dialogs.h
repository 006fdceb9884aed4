#pragma once

#include "morvane_core/platform.h"

namespace morvane {

// The desktop's open and save dialogs behind the FileDialogs interface. The dialogs are window-modal to the active
// window and awaited, so the event loop keeps running while the user chooses.
class QtFileDialogs : public FileDialogs {
public:
    QCoro::Task<std::optional<PickedFileSource>> openFile(QStringList extensions) override;
    // A file that cannot be written raises UserError "The file could not be saved.".
    QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QByteArray bytes) override;
};

} // namespace morvane
