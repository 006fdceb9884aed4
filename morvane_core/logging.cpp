#include "morvane_core/logging.h"

namespace morvane {
// Critical and fatal only by default: the warnings these categories carry stay quiet until switched on.
Q_LOGGING_CATEGORY(lcStore, "larkmoor.store", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcSync, "larkmoor.sync", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcPlatform, "larkmoor.platform", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcTasks, "larkmoor.tasks", QtCriticalMsg)
} // namespace morvane
