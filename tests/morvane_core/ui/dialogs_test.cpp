#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "morvane_core/ui/dialogs.h"
#include "support/run_task.h"

namespace morvane::testing {
namespace {

// A dialog of a wrapped text and a button, as the confirmation dialogs are.
QDialog* wrappedTextDialog(int minimumWidth) {
    auto* dialog = new QDialog;
    if (minimumWidth > 0) dialog->setMinimumWidth(minimumWidth);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    auto* text = new QLabel(QStringLiteral("On your first device, choose a sync password. On your other devices, enter "
                                           "the same password. Your records are encrypted with it, so nobody else "
                                           "can read them."),
                            dialog);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addWidget(new QPushButton(QStringLiteral("Turn on"), dialog));
    return dialog;
}

// Opened, a dialog is as tall as its content at its width: no strip of empty space along its bottom when its
// minimum width is above its size hint, and no cut last line when it is not.
TEST(AwaitDialog, opensAsTallAsItsContentAtItsWidth) {
    for (const int minimumWidth : {0, 460, 620}) {
        QDialog* dialog = wrappedTextDialog(minimumWidth);
        QPointer<QDialog> guard(dialog);
        auto waiting = awaitDialog(dialog);
        ASSERT_TRUE(dialog->isVisible());
        EXPECT_GE(dialog->width(), minimumWidth);
        EXPECT_EQ(dialog->height(), dialog->layout()->totalHeightForWidth(dialog->width())) << minimumWidth;
        closeDialogNo(dialog);
        EXPECT_FALSE(runTask(std::move(waiting)));
        EXPECT_TRUE(guard.isNull());
    }
}

} // namespace
} // namespace morvane::testing
