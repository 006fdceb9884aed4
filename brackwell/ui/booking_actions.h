#pragma once

#include <QString>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "morvane_core/json.h"
#include "morvane_records/schema.h"

namespace brackwell {

// Asks for values through the field dialog on the action's page: the entered values (field key to value), or
// nothing when the dialog was left without saving. The title and submit label are untranslated texts.
QCoro::Task<std::optional<morvane::Json>> askFieldValues(morvane::ActionContext context, QString title,
                                                         std::vector<morvane::FieldDefinition> fields,
                                                         morvane::Json initialValues, QString submitLabel);

// "Receive payment": asks for the receipt, stores and saves it, then prints its voucher while the booking's page
// is still open. A receipt whose save failed is not printed: the failure reaches the page instead.
QCoro::Task<void> receivePayment(morvane::ActionContext context);
// "Transfer to new owner": asks for the new owner, stores the transfer, saves and says what to do next.
QCoro::Task<void> transferOwnership(morvane::ActionContext context);
// The message bar after a transfer, on the action's page while it is open.
void showTransferDoneMessage(const morvane::ActionContext& context);

// Installs the two runs into the definition's actions and the reminder opener into the detail page.
void installBookingActions();

} // namespace brackwell
