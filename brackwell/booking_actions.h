#pragma once

#include <functional>

#include <qcoro/qcorotask.h>

#include "morvane_records/schema.h"

namespace brackwell {

// The runs of the two booking actions open dialogs, so the screens install them at start. Until a run is
// installed its action completes at once and changes nothing.
using ActionRun = std::function<QCoro::Task<void>(morvane::ActionContext)>;
void setReceivePaymentRun(ActionRun run);
void setTransferOwnershipRun(ActionRun run);

// What the definition's actions call: the installed run, or nothing.
QCoro::Task<void> runReceivePayment(morvane::ActionContext context);
QCoro::Task<void> runTransferOwnership(morvane::ActionContext context);

} // namespace brackwell
