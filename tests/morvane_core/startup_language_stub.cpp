// TEMPORARY: stands in for the start-up language choice until the translation code is merged into this branch.
// Weak, so the real definition wins as soon as it is linked; delete this file then.
#include "morvane_core/translation.h"

namespace morvane {
__attribute__((weak)) QCoro::Task<void> chooseStartupLanguage() { co_return; }
} // namespace morvane
