/*
 * Connects a booking's two actions to dialogs installed from elsewhere and turns the dialogs'
 * answers into stored records. An action calls whichever run is installed; the field lists say
 * what a dialog asks, and the answers come back as a JSON object under the same keys. Recording a
 * payment or a transfer inserts the new record, puts the changed booking back and then saves once,
 * so both changes belong to the same save.
 */
#include "brackwell/booking_actions.h"

#include "brackwell/payment_plan.h"
#include "brackwell/sales_fields.h"
#include "morvane_core/app_controller.h"
#include "morvane_core/platform.h"
#include "morvane_records/record_changes.h"
#include "morvane_records/record_values.h"

namespace brackwell {

using morvane::FieldDefinition;
using morvane::FieldType;
using morvane::Json;
using morvane::Record;
using morvane::toUtf8;

namespace {
// A static inside a function is built at the first call, so a run can be installed at any point of
// the start, whatever the order in which other statics are set up.
ActionRun& receivePaymentRun() {
    static ActionRun run;
    return run;
}
ActionRun& transferOwnershipRun() {
    static ActionRun run;
    return run;
}

// Run and context are taken by value because the coroutine may be suspended long after its caller
// has returned. Installing another run meanwhile leaves this copy untouched. Calling an empty
// std::function would throw, hence the test.
QCoro::Task<void> runInstalled(ActionRun run, morvane::ActionContext context) {
    if (run) co_await run(std::move(context));
}

FieldDefinition dialogField(const QString& key, const char* label, FieldType type, bool required) {
    FieldDefinition field;
    field.key = key;
    field.label = QString::fromUtf8(label);
    field.type = type;
    field.required = required;
    return field;
}

// The booking as stored now: the page's copy may be older than a change made while the dialog was open.
Record currentBooking(morvane::AppController& controller, const Record& booking) {
    const Record* stored = morvane::findRecord(controller.database, tables::bookings, booking.id);
    return stored ? *stored : booking;
}
} // namespace

void setReceivePaymentRun(ActionRun run) { receivePaymentRun() = std::move(run); }
void setTransferOwnershipRun(ActionRun run) { transferOwnershipRun() = std::move(run); }

QCoro::Task<void> runReceivePayment(morvane::ActionContext context) {
    return runInstalled(receivePaymentRun(), std::move(context));
}

QCoro::Task<void> runTransferOwnership(morvane::ActionContext context) {
    return runInstalled(transferOwnershipRun(), std::move(context));
}

// These keys are also fields of the Receipts table, since recordPayment copies the answers into
// the receipt unchanged. Rename a key in both places or in neither.
std::vector<FieldDefinition> receivePaymentFields() {
    FieldDefinition method = dialogField(fields::method, "Method", FieldType::choice, false);
    method.choices = paymentMethods::all;
    return {
        dialogField(fields::amount, "Amount received", FieldType::money, true),
        dialogField(fields::date, "Date", FieldType::date, true),
        method,
        dialogField(fields::ref, "Cheque / transaction number", FieldType::text, false),
    };
}

std::vector<FieldDefinition> transferOwnershipFields() {
    FieldDefinition owner = dialogField(fields::to, "New owner", FieldType::ref, true);
    owner.referenceTable = tables::clients;
    return {
        owner,
        dialogField(fields::date, "Transfer date", FieldType::date, true),
        dialogField(fields::fee, "Transfer fee", FieldType::money, false),
        dialogField(fields::notes, "Notes", FieldType::text, false),
    };
}

Json proposedPaymentValues(const Record& booking, morvane::RecordDatabase& database) {
    const PaymentPlan plan = planForBooking(booking, database);
    // Written as a negation so that a NaN amount also falls through to the first open item.
    double amount = overdueAmount(plan, morvane::today());
    if (!(amount > 0)) {
        const PlanItem* open = firstOpenItem(plan);
        amount = open ? amountLeft(*open) : 0.0;
    }
    return Json{{toUtf8(fields::amount), amount},
                {toUtf8(fields::date), toUtf8(morvane::isoDateText(morvane::today()))},
                {toUtf8(fields::method), toUtf8(paymentMethods::bankTransfer)}};
}

QCoro::Task<Record> recordPayment(morvane::AppController& controller, Record booking, Json values) {
    morvane::RecordDatabase& database = controller.database;
    Json receiptValues{{toUtf8(fields::booking), toUtf8(booking.id)}};
    if (values.is_object())
        for (const auto& [key, value] : values.items())
            receiptValues[key] = value;
    // The receipt goes in before the balance is worked out below, so that the plan is built from a
    // database that already holds it. The prefix is the one the Receipts table declares.
    const Record receipt = insertRecord(database, tables::payments, receiptValues, QStringLiteral("RV-"));

    Record current = currentBooking(controller, booking);
    if (planBalance(planForBooking(current, database)) < fullyPaidThreshold)
        current.values[toUtf8(fields::status)] = toUtf8(bookingStatuses::completed);
    database.putRecord(current);
    co_await controller.saveChangedDocuments();
    co_return receipt;
}

QCoro::Task<Record> recordTransfer(morvane::AppController& controller, Record booking, Json values) {
    Record current = currentBooking(controller, booking);
    const QString from = morvane::recordText(current, fields::client);
    // The key is looked for first because operator[] on a non-const object would add it. Without
    // an answer the new owner is a JSON null.
    const Json newOwner =
        values.is_object() && values.contains(toUtf8(fields::to)) ? values[toUtf8(fields::to)] : Json();
    // The comparison uses the stored booking: if the page shows client A but the booking has since
    // passed to B, choosing B is refused. Throwing here comes before the first insert.
    if (morvane::valueText(newOwner) == from)
        throw morvane::UserError(QStringLiteral("Choose a different client as the new owner."));

    Json transferValues{{toUtf8(fields::booking), toUtf8(current.id)}, {toUtf8(fields::from), toUtf8(from)}};
    if (values.is_object())
        for (const auto& [key, value] : values.items())
            transferValues[key] = value;
    const Record transfer = insertRecord(controller.database, tables::transfers, transferValues);

    current.values[toUtf8(fields::client)] = newOwner;
    controller.database.putRecord(current);
    co_await controller.saveChangedDocuments();
    co_return transfer;
}

} // namespace brackwell
