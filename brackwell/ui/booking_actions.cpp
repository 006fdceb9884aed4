/*
 * Runs the two booking actions that need a person's input, taking a payment and transferring
 * ownership, as coroutines on the page that started them. Both ask for values through
 * askFieldValues, stop without saving if none come back, and otherwise await the save before the
 * voucher or the message. The page can go away during any wait, so it is looked up or tested again
 * afterwards.
 */
#include "brackwell/ui/booking_actions.h"

#include <QWidget>
#include <stdexcept>

#include "brackwell/booking_actions.h"
#include "brackwell/documents.h"
#include "brackwell/reminders.h"
#include "brackwell/sales_fields.h"
#include "morvane_core/app_controller.h"
#include "morvane_core/platform.h"
#include "morvane_core/translation.h"
#include "morvane_core/ui/message_bar.h"
#include "morvane_records/print/print_document.h"
#include "morvane_records/ui/field_dialog_hook.h"
#include "morvane_records/ui/record_detail_screen.h"

namespace brackwell {

using morvane::ActionContext;
using morvane::Json;
using morvane::Record;

namespace {
// Null when the context's object is gone or is not a widget. Call it again after a co_await
// instead of keeping the pointer.
QWidget* pageOf(const ActionContext& context) { return qobject_cast<QWidget*>(context.context.data()); }
} // namespace

// The parameters are taken by value so that the coroutine's frame owns them while the dialog is
// open.
QCoro::Task<std::optional<Json>> askFieldValues(ActionContext context, QString title,
                                                std::vector<morvane::FieldDefinition> fields, Json initialValues,
                                                QString submitLabel) {
    const morvane::FieldDialogFunction dialog = morvane::fieldDialogHook();
    // The entry point installs the dialog before any page can run an action.
    Q_ASSERT(dialog);
    // Q_ASSERT vanishes in release builds, so this test stays; the exception reaches whoever
    // awaits the task.
    if (!dialog || !context.controller) throw std::logic_error("the field dialog is not installed");
    QWidget* page = pageOf(context);
    // Without a page the result is empty, which both actions take as nothing to save.
    if (!page) co_return std::nullopt;
    co_return co_await dialog(page, *context.controller, std::move(title), std::move(fields), std::move(submitLabel),
                              std::move(initialValues));
}

QCoro::Task<void> receivePayment(ActionContext context) {
    morvane::AppController& controller = *context.controller;
    Json initial = proposedPaymentValues(context.record, controller.database);
    std::optional<Json> values =
        co_await askFieldValues(context, QStringLiteral("Receive payment"), receivePaymentFields(), std::move(initial),
                                QStringLiteral("Save payment"));
    if (!values) co_return;
    // A failed save passes on from here, so the page shows it and no voucher is printed for a receipt that is
    // only in memory.
    const Record receipt = co_await recordPayment(controller, context.record, std::move(*values));
    // The payment is already saved here; a closed page only skips the voucher.
    if (!context.context) co_return;
    co_await morvane::printDocument(controller, buildReceiptVoucher(receipt, controller.database));
}

QCoro::Task<void> transferOwnership(ActionContext context) {
    morvane::AppController& controller = *context.controller;
    Json initial{{morvane::toUtf8(fields::date), morvane::toUtf8(morvane::isoDateText(morvane::today()))}};
    std::optional<Json> values =
        co_await askFieldValues(context, QStringLiteral("Transfer ownership"), transferOwnershipFields(),
                                std::move(initial), QStringLiteral("Transfer"));
    if (!values) co_return;
    co_await recordTransfer(controller, context.record, std::move(*values));
    // Needs no page test of its own, as the function does nothing without one.
    showTransferDoneMessage(context);
}

void showTransferDoneMessage(const ActionContext& context) {
    if (QWidget* page = pageOf(context))
        morvane::showMessageBar(page, morvane::translateText(QStringLiteral(
                                          "Transferred. Print a new allotment letter for the new owner.")));
}

// Only registers the functions. The dialog hook is read when an action asks for values, so it may
// be installed after this call.
void installBookingActions() {
    setReceivePaymentRun(receivePayment);
    setTransferOwnershipRun(transferOwnership);
    morvane::reminderOpener() = openWhatsAppReminder;
}

} // namespace brackwell
