/*
 * Shows a cancellable progress dialog for work that outlasts a delay. progressDialogOn() gives a
 * function whose returned handle owns a ProgressShower: a single-shot timer opens the dialog, a
 * second timer polls the shared WorkProgress every 50 ms, and dropping the last copy of the handle
 * closes it.
 */
#include "morvane_core/ui/work_progress_dialog.h"

#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "morvane_core/translation.h"

namespace morvane {

namespace {

// Opens the dialog when the delay has passed and follows the work's progress; closes the dialog when it ends.
class ProgressShower {
public:
    ProgressShower(QWidget* from, QString text, std::shared_ptr<WorkProgress> work)
        : screen(from), label(std::move(text)), progress(std::move(work)) {
        delay.setSingleShot(true);
        delay.setInterval(progressDialogDelayMs);
        QObject::connect(&delay, &QTimer::timeout, [this] { open(); });
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [this] { follow(); });
        delay.start();
    }
    // `dialog` is null when the work ended within the delay, and also when the screen's window,
    // its parent, was destroyed first.
    ~ProgressShower() {
        if (dialog) {
            dialog->hide();
            dialog->deleteLater();
        }
    }
    ProgressShower(const ProgressShower&) = delete;
    ProgressShower& operator=(const ProgressShower&) = delete;

private:
    void open() {
        if (!screen || progress->cancelled()) return;
        dialog = new QProgressDialog(label, translateText(QStringLiteral("Cancel")), 0, 0, screen->window());
        dialog->setObjectName(QStringLiteral("workProgressDialog"));
        dialog->setWindowTitle(label);
        dialog->setWindowModality(Qt::WindowModal);
        // With these left on, reaching the maximum of 1000 would reset and hide the dialog while
        // the handle still lives.
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
        dialog->setMinimumDuration(0);
        dialog->setMinimumWidth(360);
        // The handler shares ownership of the progress instead of reaching it through this object.
        const std::shared_ptr<WorkProgress> work = progress;
        QObject::connect(dialog, &QProgressDialog::canceled, [work] { work->cancel(); });
        follow();
        dialog->show();
        poll.start();
    }
    void follow() {
        if (!dialog) return;
        const int done = progress->permille();
        // A busy bar until the work says how far it got.
        if (done < 0) return;
        if (dialog->maximum() != 1000) dialog->setRange(0, 1000);
        dialog->setValue(done);
    }

    QPointer<QWidget> screen;
    QString label;
    std::shared_ptr<WorkProgress> progress;
    QPointer<QProgressDialog> dialog;
    QTimer delay;
    QTimer poll;
};

} // namespace

ShowLongWork progressDialogOn(QWidget* from) {
    QPointer<QWidget> screen(from);
    return [screen](const QString& label, std::shared_ptr<WorkProgress> progress) -> std::shared_ptr<void> {
        // The shared_ptr<void> keeps the deleter made for ProgressShower, so releasing the handle
        // runs its destructor.
        return std::make_shared<ProgressShower>(screen, label, std::move(progress));
    };
}

} // namespace morvane
