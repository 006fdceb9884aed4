#pragma once

#include "morvane_records/schema.h"

namespace brackwell {

// The installment-sales business: built on first use, never changed afterwards, shared by everything.
const morvane::AppDefinition& appDefinition();

} // namespace brackwell
