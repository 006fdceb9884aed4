#pragma once

#include <memory>

#include "morvane_core/app_controller.h"
#include "morvane_records/schema.h"

// A small application for the import, export and backup tests: projects without required fields, numbered
// bookings that must refer to a project, and clients with a required name without default.
namespace morvane::testing {

AppDefinition filesTestDefinition();

struct FilesApp {
    AppDefinition definition = filesTestDefinition();
    std::unique_ptr<AppController> controller = std::make_unique<AppController>(definition);

    const TableDefinition& table(const QString& key) const;
    // Puts a record straight into the database, marking nothing.
    void put(const QString& tableKey, const QString& id, Json values) const;
};

} // namespace morvane::testing
