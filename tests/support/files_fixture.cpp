/*
 * Builds the application definition that the import, export and backup tests share, and the
 * helpers that reach its tables. The three tables between them use text, reference, date, choice,
 * money, toggle, number, phone and email fields, and bookings add two computed list columns.
 * `FilesApp` keeps the definition next to a controller made from it; `table` looks up the
 * definition, while `put` writes to the controller's database.
 */
#include "support/files_fixture.h"

#include "morvane_records/record_values.h"

namespace morvane::testing {

namespace {

// Sets the three parts every field needs here and leaves the rest at their defaults; callers
// change the returned copy, for example to make it required.
FieldDefinition field(const char* key, const char* label, FieldType type) {
    FieldDefinition definition;
    definition.key = key;
    definition.label = label;
    definition.type = type;
    return definition;
}

} // namespace

AppDefinition filesTestDefinition() {
    AppDefinition definition;
    definition.slug = "larkmoor";
    definition.displayName = "Larkmoor";

    TableDefinition projects;
    projects.key = "projects";
    projects.pluralTitle = "Projects";
    projects.singularTitle = "Project";
    projects.titleField = "name";
    projects.fields = {field("name", "Name", FieldType::text), field("city", "City", FieldType::text)};
    // The table is copied in, so later changes to `projects` would not reach the definition.
    definition.tables.push_back(projects);

    TableDefinition bookings;
    bookings.key = "bookings";
    bookings.pluralTitle = "Bookings";
    bookings.singularTitle = "Booking";
    bookings.numberPrefix = "BK-";
    bookings.newestFirst = true;
    auto project = field("project", "Project", FieldType::ref);
    // Refers to the other table by its key, so this text must stay equal to `projects.key`.
    project.referenceTable = "projects";
    project.required = true;
    auto booked = field("booked", "Booking Date", FieldType::date);
    // The default is the word itself, not a date worked out here.
    booked.defaultValue = Value("today");
    auto status = field("status", "Status", FieldType::choice);
    status.choices = {"Active", "Completed"};
    bookings.fields = {project,
                       field("client", "Client Name", FieldType::text),
                       field("price", "Price", FieldType::money),
                       booked,
                       status,
                       field("paid", "Fully paid", FieldType::toggle),
                       field("unit", "Unit No", FieldType::text),
                       field("count", "Count", FieldType::number)};
    ListColumn balance;
    balance.label = "Balance";
    // Worked out from the record for each cell: a price of 7000 shows 3500.
    balance.value = [](const Record& record, RecordDatabase&) -> Cell { return recordNumber(record, "price") / 2; };
    ListColumn due;
    due.label = "Due";
    due.value = [](const Record& record, RecordDatabase&) -> Cell {
        // Qt moves a day the next month lacks back to that month's last day, so 31 January gives
        // 28 or 29 February. A record without a date gets an empty cell.
        if (const auto date = recordDate(record, "booked")) return date->addMonths(1);
        return std::monostate{};
    };
    bookings.listColumns = {balance, due};
    definition.tables.push_back(bookings);

    TableDefinition clients;
    clients.key = "clients";
    clients.pluralTitle = "Clients";
    clients.singularTitle = "Client";
    auto clientName = field("name", "Name", FieldType::text);
    clientName.required = true;
    clients.fields = {clientName, field("phone", "Phone", FieldType::phone),
                      field("email", "E-mail", FieldType::email)};
    definition.tables.push_back(clients);
    return definition;
}

const TableDefinition& FilesApp::table(const QString& key) const { return tableByKey(definition, key); }

void FilesApp::put(const QString& tableKey, const QString& id, Json values) const {
    // The same key picks the table and goes into the record, so the two cannot disagree.
    controller->database.table(tableKey).put(Record{tableKey, id, std::move(values)});
}

} // namespace morvane::testing
