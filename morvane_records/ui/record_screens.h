#pragma once

namespace morvane {

// Installs the records engine's screens into the shell's hooks: the dashboard, the record lists, the detail page
// of a record, the lists' import and export, and the reports. The entry point calls it at start, and so do the
// test fixtures.
void installRecordScreens();

} // namespace morvane
