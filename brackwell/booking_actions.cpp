#include "brackwell/booking_actions.h"

namespace brackwell {

namespace {
ActionRun& receivePaymentRun() {
    static ActionRun run;
    return run;
}
ActionRun& transferOwnershipRun() {
    static ActionRun run;
    return run;
}

QCoro::Task<void> runInstalled(ActionRun run, morvane::ActionContext context) {
    if (run) co_await run(std::move(context));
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

} // namespace brackwell
