#pragma once

#include <QLoggingCategory>

// Errors that are caught and not shown to the user are logged here, so that a person can see why something
// failed. Off by default and written to standard error only (never to a file); switch them on with the rule
// "larkmoor.*.warning=true" in QT_LOGGING_RULES.
namespace morvane {
Q_DECLARE_LOGGING_CATEGORY(lcStore)    // the data folder and its documents
Q_DECLARE_LOGGING_CATEGORY(lcSync)     // sync passes, keys and the sync state
Q_DECLARE_LOGGING_CATEGORY(lcPlatform) // the secure store, printing, links and files of the platform
Q_DECLARE_LOGGING_CATEGORY(lcTasks)    // work that nobody awaits and no screen was left to show
} // namespace morvane
