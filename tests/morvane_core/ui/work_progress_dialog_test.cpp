/*
 * Runs the delayed progress dialog against two pieces of work, one that ends before the delay and
 * one that outlasts it. The pointer returned by show stands for the running work: the dialog may
 * appear while it is held and goes away once it is let go.
 */
#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "morvane_core/ui/work_progress_dialog.h"

using namespace morvane;

namespace {

QProgressDialog* shownDialog(QWidget& window) {
    auto* dialog = window.findChild<QProgressDialog*>(QStringLiteral("workProgressDialog"));
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

} // namespace

TEST(WorkProgressDialog, AppearsOnlyAfterHalfASecondFollowsTheWorkAndCancels) {
    QWidget window;
    window.show();
    const ShowLongWork show = progressDialogOn(&window);

    auto quick = std::make_shared<WorkProgress>();
    {
        const std::shared_ptr<void> shown = show(QStringLiteral("Reading the file…"), quick);
        QTest::qWait(progressDialogDelayMs / 2);
        EXPECT_EQ(shownDialog(window), nullptr);
    }
    // The pointer was let go at half the delay. Waiting one more full delay passes the moment the
    // dialog was due, so a timer still running would be caught here.
    QTest::qWait(progressDialogDelayMs);
    EXPECT_EQ(shownDialog(window), nullptr);

    auto slow = std::make_shared<WorkProgress>();
    {
        const std::shared_ptr<void> shown = show(QStringLiteral("Reading the file…"), slow);
        QTest::qWait(progressDialogDelayMs + 200);
        QProgressDialog* dialog = shownDialog(window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->labelText(), QStringLiteral("Reading the file…"));
        EXPECT_TRUE(dialog->isModal() || dialog->windowModality() != Qt::NonModal);
        // A busy bar until the work tells how far it got.
        EXPECT_EQ(dialog->maximum(), 0);
        // 3 of 4 becomes 3 * 1000 / 4 = 750 on a bar that ends at 1000.
        slow->report(3, 4);
        QTest::qWait(150);
        EXPECT_EQ(dialog->maximum(), 1000);
        EXPECT_EQ(dialog->value(), 750);
        auto* cancel = dialog->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
        EXPECT_TRUE(slow->cancelled());
    }
    // The dialog goes with the work.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.findChild<QProgressDialog*>(QStringLiteral("workProgressDialog")), nullptr);
}
