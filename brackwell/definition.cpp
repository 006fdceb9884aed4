/*
 * Describes the whole application as data: its tables with their fields, computed columns, actions
 * and documents, and the dashboard and reports. Small helpers build one field, column or table
 * each, one function per table fills in the rest, and buildDefinition gathers the results into the
 * single object that appDefinition hands out. Rules, figures and documents are attached as
 * functions that are given the database when they run, so the definition itself holds no business
 * records.
 */
#include "brackwell/definition.h"

#include "brackwell/booking_actions.h"
#include "brackwell/dashboard_figures.h"
#include "brackwell/demo_data.h"
#include "brackwell/documents.h"
#include "brackwell/reminders.h"
#include "brackwell/reports.h"
#include "brackwell/rules.h"
#include "brackwell/sales_fields.h"

namespace brackwell {

using namespace morvane;

namespace {

// The base of the other field helpers. Mind the order of the two flags: required comes first, so
// "false, true" is an optional field that appears in the list summary.
FieldDefinition field(const QString& key, const char* label, FieldType type, bool required = false,
                      bool inListSummary = false) {
    FieldDefinition definition;
    definition.key = key;
    definition.label = QString::fromUtf8(label);
    definition.type = type;
    definition.required = required;
    definition.inListSummary = inListSummary;
    return definition;
}

// The trailing flag here is inListSummary. A choice built this way is never required, as false is
// passed on for that.
FieldDefinition choiceField(const QString& key, const char* label, QStringList choices, bool inListSummary = false) {
    auto definition = field(key, label, FieldType::choice, false, inListSummary);
    definition.choices = std::move(choices);
    return definition;
}

// Both flags must be spelled out, as neither has a default. The table is given by its key, which
// has to be one of the tables gathered in buildDefinition.
FieldDefinition refField(const QString& key, const char* label, const QString& table, bool required,
                         bool inListSummary) {
    auto definition = field(key, label, FieldType::ref, required, inListSummary);
    definition.referenceTable = table;
    return definition;
}

FieldDefinition withHint(FieldDefinition definition, const char* hint) {
    definition.hint = QString::fromUtf8(hint);
    return definition;
}

// Takes the field by value and returns it, so it can be wrapped around a field call inside a list.
// The booking and receipt dates pass the word "today" rather than a computed date: the definition
// is built once per process, and a date fixed here would be out of date after midnight.
FieldDefinition withDefault(FieldDefinition definition, Value value) {
    definition.defaultValue = std::move(value);
    return definition;
}

// A column's value is computed from the record and the database when asked for and is not a stored
// field. The flags are inListRow and then money, so "true, false" is a plain value shown in the
// list row.
ListColumn column(const char* label, std::function<Cell(const Record&, RecordDatabase&)> value, bool inListRow,
                  bool money) {
    ListColumn definition;
    definition.label = QString::fromUtf8(label);
    definition.value = std::move(value);
    definition.inListRow = inListRow;
    definition.money = money;
    return definition;
}

// Sets what the tables have in common; title field, parent, number prefix and the rest keep their
// defaults until the table's own function changes them. The titles may differ from the key:
// tables::units is shown as "Inventory" and tables::payments as "Receipts".
TableDefinition table(const QString& key, const char* plural, const char* singular, const char* icon) {
    TableDefinition definition;
    definition.key = key;
    definition.pluralTitle = QString::fromUtf8(plural);
    definition.singularTitle = QString::fromUtf8(singular);
    definition.icon = QString::fromUtf8(icon);
    return definition;
}

TableDefinition projectsTable() {
    auto t = table(tables::projects, "Projects", "Project", "location_city");
    t.titleField = fields::name;
    t.fields = {
        field(fields::name, "Project name", FieldType::text, true),
        field(fields::location, "Location", FieldType::text, false, true),
        choiceField(fields::type, "Type",
                    {"Housing society", "Apartment building", "Commercial", "Mixed use", "Farmhouses"}),
        field(fields::notes, "Notes", FieldType::multiline),
    };
    // The two counts go into the list row; the three amounts are marked as money and stay out of
    // it.
    t.listColumns = {
        column("Units", projectUnitsValue, true, false),
        column("Available", projectAvailableValue, true, false),
        column("Sale value booked", projectSaleValueBookedValue, false, true),
        column("Received", projectReceivedValue, false, true),
        column("Receivable", projectReceivableValue, false, true),
    };
    return t;
}

TableDefinition unitsTable() {
    auto t = table(tables::units, "Inventory", "Unit", "grid_view");
    // A number need not be unique across projects. The sample data has a plot 101 in one project
    // and a flat 101 in another, so the title alone does not identify a unit; the project is
    // therefore worth keeping in the list summary.
    t.titleField = fields::number;
    t.parentField = fields::project;
    t.fields = {
        refField(fields::project, "Project", tables::projects, true, true),
        field(fields::number, "Plot / unit number", FieldType::text, true),
        choiceField(fields::type, "Type", {"Plot", "Flat", "Shop", "Office", "House", "Villa", "File"}, true),
        field(fields::block, "Block / floor", FieldType::text, false, true),
        withHint(field(fields::size, "Size", FieldType::text, false, true), "5 marla, 1 kanal, 1,250 sq ft"),
        withHint(field(fields::features, "Features", FieldType::text), "Corner, park facing, main boulevard"),
        field(fields::price, "List price", FieldType::money, true),
        choiceField(fields::hold, "Hold", unitHolds::all),
    };
    // Status and owner are computed, not stored; the unit's own stored sales setting is its hold.
    // A transfer accordingly changes the booking's client and leaves the unit record alone.
    t.listColumns = {
        column("Status", unitStatusValue, false, false),
        column("Owner", unitOwnerValue, false, false),
    };
    t.badge = [](const Record& unit, RecordDatabase& database) -> std::optional<Badge> {
        return unitBadge(unit, database);
    };
    return t;
}

TableDefinition bookingsTable() {
    auto t = table(tables::bookings, "Bookings", "Booking", "assignment_ind");
    // Records inserted from code do not take the prefix from here: the caller passes it to
    // insertRecord, as seedDemoData does with "BK-". Change it in both places.
    t.numberPrefix = QStringLiteral("BK-");
    t.newestFirst = true;
    t.fields = {
        refField(fields::unit, "Unit", tables::units, true, true),
        refField(fields::client, "Client", tables::clients, true, true),
        refField(fields::dealer, "Dealer / agent", tables::dealers, false, false),
        withDefault(field(fields::date, "Booking date", FieldType::date, true), "today"),
        field(fields::price, "Sale price", FieldType::money, true),
        field(fields::down, "Down payment", FieldType::money),
        withDefault(field(fields::count, "Number of installments", FieldType::number), 36),
        choiceField(fields::frequency, "Frequency", frequencies::all),
        choiceField(fields::status, "Status", bookingStatuses::all),
        field(fields::notes, "Notes", FieldType::multiline),
    };
    // Built apart from the list because column has no parameter for the highlight, which must be
    // set before the column is copied in.
    auto overdue = column("Overdue now", bookingOverdueValue, false, true);
    overdue.highlight = overdueNowHighlight;
    t.listColumns = {
        column("Unit", bookingUnitValue, false, false),
        column("Received", bookingReceivedValue, false, true),
        column("Balance", bookingBalanceValue, true, true),
        overdue,
        column("Dealer commission", bookingDealerCommissionValue, false, true),
    };
    t.detailSections = {
        {QStringLiteral("Payment plan"), paymentPlanSection},
        {QStringLiteral("Transfer history"), transferHistorySection},
    };
    // Each action names a fixed function that looks up the installed run when it is called. The
    // definition can thus be built before the dialogs are installed, and a run installed later
    // still takes effect. The last entry decides whether the action is shown.
    t.actions = {
        {QStringLiteral("Receive payment"), QStringLiteral("payments"), runReceivePayment, receivePaymentShown},
        {QStringLiteral("Transfer to new owner"), QStringLiteral("swap_horiz"), runTransferOwnership, transferShown},
    };
    t.documents = {
        {QStringLiteral("Allotment letter"), buildAllotmentLetter},
        {QStringLiteral("Statement"), buildStatementOfAccount},
    };
    t.badge = [](const Record& booking, RecordDatabase& database) -> std::optional<Badge> {
        return bookingBadge(booking, database);
    };
    t.reminder = bookingReminder;
    return t;
}

// A receipt belongs to a booking, its parent. Apart from the booking, the fields have the keys of
// the payment dialog, and the prefix equals the one recordPayment and the sample data pass when
// they insert a receipt.
TableDefinition paymentsTable() {
    auto t = table(tables::payments, "Receipts", "Receipt", "receipt");
    t.numberPrefix = QStringLiteral("RV-");
    t.parentField = fields::booking;
    t.newestFirst = true;
    t.fields = {
        refField(fields::booking, "Booking", tables::bookings, true, true),
        field(fields::amount, "Amount", FieldType::money, true, true),
        withDefault(field(fields::date, "Date", FieldType::date, true, true), "today"),
        choiceField(fields::method, "Method", paymentMethods::all),
        field(fields::ref, "Cheque / transaction number", FieldType::text),
    };
    t.documents = {{QStringLiteral("Receipt"), buildReceiptVoucher}};
    return t;
}

TableDefinition clientsTable() {
    auto t = table(tables::clients, "Clients", "Client", "person_outline");
    t.titleField = fields::name;
    t.fields = {
        field(fields::name, "Name", FieldType::text, true),
        field(fields::father, "Father / husband name", FieldType::text),
        field(fields::idno, "ID card / passport number", FieldType::text, false, true),
        field(fields::phone, "Phone", FieldType::phone, false, true),
        field(fields::email, "Email", FieldType::email),
        field(fields::address, "Address", FieldType::multiline),
        field(fields::kin, "Next of kin", FieldType::text),
    };
    // Neither value is a field of the client, so recording a booking or a receipt needs no change
    // to the client record.
    t.listColumns = {
        column("Bookings", clientBookingsValue, false, false),
        column("Balance due", clientBalanceDueValue, false, true),
    };
    return t;
}

// The commission field holds the agreed percentage, so 2 means two percent. The "Commission
// earned" column is an amount of money computed separately.
TableDefinition dealersTable() {
    auto t = table(tables::dealers, "Dealers", "Dealer", "handshake");
    t.titleField = fields::name;
    t.fields = {
        field(fields::name, "Name", FieldType::text, true),
        field(fields::agency, "Agency", FieldType::text, false, true),
        field(fields::phone, "Phone", FieldType::phone),
        field(fields::commission, "Commission", FieldType::percent, false, true),
    };
    t.listColumns = {
        column("Bookings", dealerBookingsValue, false, false),
        column("Commission earned", dealerCommissionEarnedValue, false, true),
    };
    return t;
}

// Kept out of the navigation: transfers are created by the booking's action and listed in its
// "Transfer history" section. The previous owner is optional here and not asked for in the dialog,
// because recordTransfer fills it from the booking. There is no number prefix, and recordTransfer
// passes none.
TableDefinition transfersTable() {
    auto t = table(tables::transfers, "Transfers", "Transfer", "swap_horiz");
    t.titleField = fields::date;
    t.inNavigation = false;
    t.fields = {
        refField(fields::booking, "Booking", tables::bookings, true, false),
        refField(fields::from, "From", tables::clients, false, false),
        refField(fields::to, "To", tables::clients, true, false),
        field(fields::date, "Date", FieldType::date, true),
        field(fields::fee, "Fee", FieldType::money),
        field(fields::notes, "Notes", FieldType::text),
    };
    return t;
}

AppDefinition buildDefinition() {
    AppDefinition app;
    app.slug = QStringLiteral("larkmoor");
    app.displayName = QStringLiteral("Larkmoor");
    app.description = QStringLiteral("Sell plots, flats and shops on installments: inventory per project, bookings, "
                                     "receipts, transfers, allotment letters and dealer commissions.");
    app.icon = QStringLiteral("apartment");
    // Transfers are listed with the others although they are out of the navigation, since the
    // booking's action stores records in that table.
    app.tables = {projectsTable(), unitsTable(),   bookingsTable(), paymentsTable(),
                  clientsTable(),  dealersTable(), transfersTable()};
    // Keep these figures and the list below in step with prepareDashboard, which calls the same
    // functions ahead of time. One added here alone would be left out of that preparation and
    // worked out when the dashboard first asks for it. An entry without a colour passes
    // std::nullopt.
    app.dashboardFigures = {
        {QStringLiteral("Units available"), unitsAvailableValue, colours::green},
        {QStringLiteral("Units sold or booked"), unitsSoldOrBookedValue, std::nullopt},
        {QStringLiteral("Receivable"), receivableValue, std::nullopt},
        {QStringLiteral("Overdue now"), overdueNowValue, colours::red},
        {QStringLiteral("Received this month"), receivedThisMonthValue, colours::green},
    };
    app.dashboardLists = {
        {QStringLiteral("Overdue bookings"), QStringLiteral("No overdue bookings."), overdueBookingsList},
    };
    app.reports = {
        {QStringLiteral("Inventory by project"),
         QStringLiteral("Available, booked and sold units per project with values."), buildInventoryReport},
        {QStringLiteral("Overdue by age"), QStringLiteral("Late bookings grouped by how long they have been overdue."),
         buildOverdueByAgeReport},
        {QStringLiteral("Dealer commissions"), QStringLiteral("Bookings and commission per dealer."),
         buildDealerCommissionsReport},
        {QStringLiteral("Monthly receipts"), QStringLiteral("Money received per month."), buildMonthlyReceiptsReport},
    };
    app.seedDemoData = seedDemoData;
    app.defaultCurrency = QStringLiteral("Rs");
    app.prepareLoaded = prepareDashboard;
    return app;
}

} // namespace

// The language guarantees that a local static is built once, even when several threads arrive
// together, and the reference stays valid until the process ends. Nothing called by
// buildDefinition may call this function, as entering the initialisation again is undefined.
const AppDefinition& appDefinition() {
    static const AppDefinition definition = buildDefinition();
    return definition;
}

} // namespace brackwell
