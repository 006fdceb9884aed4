#pragma once

#include <functional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "morvane_core/json.h"
#include "morvane_core/record.h"
#include "morvane_records/schema.h"

namespace morvane {
class AppController;
class RecordDatabase;
} // namespace morvane

namespace brackwell {

// The runs of the two booking actions open dialogs, so the screens install them at start. Until a run is
// installed its action completes at once and changes nothing.
using ActionRun = std::function<QCoro::Task<void>(morvane::ActionContext)>;
void setReceivePaymentRun(ActionRun run);
void setTransferOwnershipRun(ActionRun run);

// What the definition's actions call: the installed run, or nothing.
QCoro::Task<void> runReceivePayment(morvane::ActionContext context);
QCoro::Task<void> runTransferOwnership(morvane::ActionContext context);

// The fields the "Receive payment" dialog asks for: amount, date, method and reference.
std::vector<morvane::FieldDefinition> receivePaymentFields();
// The fields the "Transfer ownership" dialog asks for: new owner, date, fee and notes.
std::vector<morvane::FieldDefinition> transferOwnershipFields();

// What the payment dialog proposes: the amount overdue today when there is any, else what is left on the first
// open plan item, else 0; today's date; "Bank transfer".
morvane::Json proposedPaymentValues(const morvane::Record& booking, morvane::RecordDatabase& database);

// Stores a receipt of the booking with the dialog's values and the next receipt number, marks the booking
// "Completed" once less than 0.5 is left on it, stores the booking and saves. Gives the stored receipt. When the
// save fails the failure passes on and the records stay changed in memory, pending for the next save.
QCoro::Task<morvane::Record> recordPayment(morvane::AppController& controller, morvane::Record booking,
                                           morvane::Json values);

// Stores a transfer of the booking from its present client to the dialog's new owner (`to`) and makes that the
// booking's client, then saves. Refuses the present client as new owner with a UserError, storing nothing.
// A failed save passes on as above.
QCoro::Task<morvane::Record> recordTransfer(morvane::AppController& controller, morvane::Record booking,
                                            morvane::Json values);

} // namespace brackwell
