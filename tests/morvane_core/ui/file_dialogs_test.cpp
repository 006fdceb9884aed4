/*
 * Drives QtFileDialogs through the real QFileDialog widget. A test starts a save or open task,
 * which leaves its dialog visible, answers that dialog from outside with answer(), and then lets
 * runTask() finish the task and give its result. The order matters: with runTask() first, the task
 * would wait for a dialog that nobody answers. Files are written below temporary folders, and one
 * test swaps the home folder to see where the dialogs start.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "morvane_core/ui/file_dialogs.h"
#include "morvane_records/schema.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/temporary_home.h"

namespace morvane::testing {
namespace {

// Only a visible dialog counts, since one already answered can still be among the top-level
// widgets. Null when none is open.
QFileDialog* openDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

// Answers the dialog the task has opened: choose the path, or cancel when it is empty.
void answer(const QString& path) {
    QFileDialog* dialog = openDialog();
    // A fatal assertion leaves this helper only; the calling test goes on.
    ASSERT_NE(dialog, nullptr);
    if (path.isEmpty()) {
        dialog->reject();
        return;
    }
    dialog->selectFile(path);
    // done() is protected in QFileDialog and public in QDialog, hence the cast. The call is
    // virtual, so QFileDialog's own version still runs.
    static_cast<QDialog*>(dialog)->done(QDialog::Accepted); // skips the check that the folder exists
}

TEST(QtFileDialogs, SavesTheBytesWhereChosenAndOpensThemAgain) {
    QTemporaryDir folder;
    QtFileDialogs dialogs;
    const QString path = folder.filePath(QStringLiteral("bookings.csv"));

    auto saving = dialogs.saveFile(QStringLiteral("bookings.csv"), QByteArray("a,b\n1,2\n"));
    answer(path);
    EXPECT_EQ(runTask(std::move(saving)), std::optional<QString>(path));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("a,b\n1,2\n"));

    auto opening = dialogs.openFile({QStringLiteral("csv")});
    answer(path);
    std::optional<PickedFileSource> picked = runTask(std::move(opening));
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->name, QStringLiteral("bookings.csv"));
    // Two lines of four bytes each, the line breaks included: 4 + 4 = 8.
    EXPECT_EQ(runTask(picked->size()), std::optional<qint64>(8));
    EXPECT_EQ(runTask(picked->readAll()), QByteArray("a,b\n1,2\n"));
}

TEST(QtFileDialogs, CancellingGivesNothingAndAFailedWriteIsAnError) {
    QTemporaryDir folder;
    QtFileDialogs dialogs;

    auto saving = dialogs.saveFile(QStringLiteral("x.csv"), QByteArray("x"));
    answer(QString());
    EXPECT_FALSE(runTask(std::move(saving)));
    auto opening = dialogs.openFile({});
    answer(QString());
    EXPECT_FALSE(runTask(std::move(opening)));

    auto failing = dialogs.saveFile(QStringLiteral("x.csv"), QByteArray("x"));
    // The folder "missing" is not created, so the write fails after the dialog was accepted. The
    // error comes out of runTask(), not out of saveFile().
    answer(folder.filePath(QStringLiteral("missing/x.csv")));
    try {
        runTask(std::move(failing));
        ADD_FAILURE() << "a write into a missing folder passed";
    } catch (const UserError& error) {
        EXPECT_EQ(error.message, QStringLiteral("The file could not be saved."));
    }
}

// Without a Documents folder the dialogs start in the home folder, never in the program's working directory.
TEST(QtFileDialogs, StartInTheDocumentsFolderOrElseTheHomeFolderWithTheSuggestedName) {
    for (const bool withDocuments : {false, true}) {
        TemporaryHome home(withDocuments);
        QtFileDialogs dialogs;

        auto saving = dialogs.saveFile(QStringLiteral("bookings.csv"), QByteArray("x"));
        QFileDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->directory().absolutePath(), home.dialogFolder()) << withDocuments;
        // selectedFiles() gives full paths, so this checks the start folder and the suggested name
        // together.
        EXPECT_EQ(dialog->selectedFiles(), QStringList{QDir(home.dialogFolder()).filePath(QStringLiteral("bookings.csv"))});
        // Cancelling ends the task and hides this dialog, so the next openDialog() finds the one
        // for opening.
        answer(QString());
        EXPECT_FALSE(runTask(std::move(saving)));

        auto opening = dialogs.openFile({QStringLiteral("csv")});
        dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->directory().absolutePath(), home.dialogFolder()) << withDocuments;
        answer(QString());
        EXPECT_FALSE(runTask(std::move(opening)));
    }
}

} // namespace
} // namespace morvane::testing
