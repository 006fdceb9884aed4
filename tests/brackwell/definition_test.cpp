/*
 * Pins the application's definition: its tables, fields, choices, list columns, documents,
 * dashboard and reports, mostly by flattening them into lists of text and comparing these with the
 * expected ones. The comparisons are sensitive to order, so moving an entry fails a test just as
 * renaming it does. One test checks general rules that hold between tables and fields rather than
 * exact texts. The last one swaps in an operation behind a booking action, which is state shared
 * by the whole process.
 */
#include "brackwell/definition.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include "brackwell/booking_actions.h"
#include "brackwell/rules.h"
#include "sales_fixture.h"

namespace brackwell {
namespace {

using morvane::FieldType;
using morvane::TableDefinition;

const TableDefinition& tableOf(const QString& key) { return morvane::tableByKey(appDefinition(), key); }

QStringList keysOf(const TableDefinition& table) {
    QStringList keys;
    for (const auto& field : table.fields)
        keys.append(field.key);
    return keys;
}

// Comparing addresses, not contents, shows that both calls give the same object, so references
// into it taken through separate calls belong together.
TEST(Definition, IsOneSharedValue) {
    EXPECT_EQ(&appDefinition(), &appDefinition());
    const auto& app = appDefinition();
    EXPECT_EQ(app.slug, QStringLiteral("larkmoor"));
    EXPECT_EQ(app.displayName, QStringLiteral("Larkmoor"));
    EXPECT_EQ(app.defaultCurrency, QStringLiteral("Rs"));
    EXPECT_TRUE(app.seedDemoData);
}

TEST(Definition, TablesNavigationTitlesAndOrder) {
    struct Expected {
        const char* key;
        const char* plural;
        bool navigation, newestFirst;
        std::optional<QString> titleField, prefix, parent;
    };
    // Rows stand in the order of the definition and are compared by position. Empty braces mean
    // that the table has no such setting: bookings and receipts have a number prefix in place of a
    // title field, and transfers are titled by their date.
    const Expected expected[] = {
        {"projects", "Projects", true, false, "name", {}, {}},
        {"units", "Inventory", true, false, "number", {}, "project"},
        {"bookings", "Bookings", true, true, {}, "BK-", {}},
        {"payments", "Receipts", true, true, {}, "RV-", "booking"},
        {"clients", "Clients", true, false, "name", {}, {}},
        {"dealers", "Dealers", true, false, "name", {}, {}},
        {"transfers", "Transfers", false, false, "date", {}, {}},
    };
    const auto& tables = appDefinition().tables;
    // Has to stop the test: with more tables than expected rows, the loop would read past the end
    // of the array.
    ASSERT_EQ(tables.size(), std::size(expected));
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const auto& t = tables[i];
        const auto& e = expected[i];
        EXPECT_EQ(t.key, QString::fromUtf8(e.key));
        EXPECT_EQ(t.pluralTitle, QString::fromUtf8(e.plural)) << e.key;
        EXPECT_EQ(t.inNavigation, e.navigation) << e.key;
        EXPECT_EQ(t.newestFirst, e.newestFirst) << e.key;
        EXPECT_EQ(t.titleField, e.titleField) << e.key;
        EXPECT_EQ(t.numberPrefix, e.prefix) << e.key;
        EXPECT_EQ(t.parentField, e.parent) << e.key;
    }
}

// What the engine relies on: unique keys, valid document names, references and parents that resolve.
TEST(Definition, SatisfiesTheSchemaRules) {
    // A lower-case letter or digit must come first, so "bookings.json" passes while
    // "Bookings.json" and "_bookings.json" do not.
    const QRegularExpression documentName(QStringLiteral("^[a-z0-9][a-z0-9._-]*$"));
    QSet<QString> tableKeys;
    // Collects all table keys before any reference is checked, because a field may refer to a
    // table that is listed later.
    for (const auto& t : appDefinition().tables) {
        EXPECT_FALSE(tableKeys.contains(t.key));
        tableKeys.insert(t.key);
        EXPECT_TRUE(documentName.match(t.key + QStringLiteral(".json")).hasMatch()) << t.key.toStdString();
    }
    for (const auto& t : appDefinition().tables) {
        QSet<QString> fieldKeys;
        for (const auto& f : t.fields) {
            EXPECT_FALSE(fieldKeys.contains(f.key)) << f.key.toStdString();
            fieldKeys.insert(f.key);
            // A record's id is held beside its values, so a field must not take that name.
            EXPECT_NE(f.key, QStringLiteral("id"));
            // Works both ways: a reference field must name its table, and a field of another type
            // must not name one.
            EXPECT_EQ(f.referenceTable.has_value(), f.type == FieldType::ref) << f.key.toStdString();
            if (f.referenceTable) {
                EXPECT_TRUE(tableKeys.contains(*f.referenceTable)) << f.key.toStdString();
            }
            // Two truths are compared, so this fails for a choice field without choices and for
            // any other field that has some.
            EXPECT_EQ(f.choices.isEmpty(), f.type != FieldType::choice) << f.key.toStdString();
        }
        // A prefixed table keeps its generated number, such as RV-0001, under this key, and a
        // field of the same name would clash with it. Units can have their own "number" field
        // because they have no prefix.
        if (t.numberPrefix) {
            EXPECT_FALSE(fieldKeys.contains(QStringLiteral("number"))) << t.key.toStdString();
        }
        if (t.titleField) {
            EXPECT_TRUE(fieldKeys.contains(*t.titleField)) << t.key.toStdString();
        }
        if (t.parentField) {
            // Guards the dereference that follows; a parent field missing from the table ends the
            // test here.
            ASSERT_TRUE(morvane::fieldByKey(t, *t.parentField));
            EXPECT_EQ(morvane::fieldByKey(t, *t.parentField)->type, FieldType::ref);
        }
    }
}

TEST(Definition, FieldsInFormOrder) {
    EXPECT_EQ(keysOf(tableOf(tables::projects)), (QStringList{"name", "location", "type", "notes"}));
    EXPECT_EQ(keysOf(tableOf(tables::units)),
              (QStringList{"project", "number", "type", "block", "size", "features", "price", "hold"}));
    EXPECT_EQ(keysOf(tableOf(tables::bookings)), (QStringList{"unit", "client", "dealer", "date", "price", "down",
                                                              "count", "frequency", "status", "notes"}));
    EXPECT_EQ(keysOf(tableOf(tables::payments)), (QStringList{"booking", "amount", "date", "method", "ref"}));
    EXPECT_EQ(keysOf(tableOf(tables::clients)),
              (QStringList{"name", "father", "idno", "phone", "email", "address", "kin"}));
    EXPECT_EQ(keysOf(tableOf(tables::dealers)), (QStringList{"name", "agency", "phone", "commission"}));
    EXPECT_EQ(keysOf(tableOf(tables::transfers)), (QStringList{"booking", "from", "to", "date", "fee", "notes"}));

    // Only three defaults and two hints in the whole definition.
    QStringList defaults, hints;
    for (const auto& t : appDefinition().tables)
        for (const auto& f : t.fields) {
            // The default is written as JSON, which shows its type as well: "today" appears in
            // quotes because it is text, 36 without them because it is a number.
            if (f.defaultValue)
                defaults.append(t.key + QLatin1Char('.') + f.key + QLatin1Char('=') +
                                morvane::fromUtf8(f.defaultValue->dump()));
            if (f.hint) hints.append(t.key + QLatin1Char('.') + f.key + QLatin1Char('=') + *f.hint);
        }
    EXPECT_EQ(defaults, (QStringList{"bookings.date=\"today\"", "bookings.count=36", "payments.date=\"today\""}));
    EXPECT_EQ(hints, (QStringList{"units.size=5 marla, 1 kanal, 1,250 sq ft",
                                  "units.features=Corner, park facing, main boulevard"}));
}

// These texts are stored in records and compared exactly by the rules, so a typo would break every plan.
TEST(Definition, StoredChoices) {
    // The field is dereferenced unchecked, so a key passed here must exist in its table.
    const auto choices = [](const QString& table, const QString& field) {
        return morvane::fieldByKey(tableOf(table), field)->choices;
    };
    EXPECT_EQ(choices(tables::bookings, fields::status), (QStringList{"Active", "Completed", "Cancelled", "Refunded"}));
    EXPECT_EQ(choices(tables::bookings, fields::frequency),
              (QStringList{"Monthly", "Weekly", "Every 2 weeks", "Quarterly", "Every 6 months", "Yearly"}));
    EXPECT_EQ(choices(tables::units, fields::hold), (QStringList{"Open for sale", "On hold"}));
    EXPECT_EQ(choices(tables::payments, fields::method),
              (QStringList{"Cash", "Bank transfer", "Cheque", "Pay order", "Mobile wallet"}));
    // For these two lists just the first entry is pinned; the others can change without failing
    // this test.
    EXPECT_EQ(choices(tables::units, fields::type).first(), QStringLiteral("Plot"));
    EXPECT_EQ(choices(tables::projects, fields::type).first(), QStringLiteral("Housing society"));
}

TEST(Definition, ComputedParts) {
    // Turns each column into one text, with a word for each flag that is set. The bookings'
    // balance, shown in the list row and formatted as money, becomes "bookings.Balance row money";
    // a column without flags is just its table and label.
    QStringList columns;
    for (const auto& t : appDefinition().tables)
        for (const auto& c : t.listColumns)
            columns.append(t.key + QLatin1Char('.') + c.label + (c.inListRow ? QStringLiteral(" row") : QString()) +
                           (c.money ? QStringLiteral(" money") : QString()) +
                           (c.highlight ? QStringLiteral(" highlight") : QString()));
    EXPECT_EQ(columns, (QStringList{"projects.Units row", "projects.Available row", "projects.Sale value booked money",
                                    "projects.Received money", "projects.Receivable money", "units.Status",
                                    "units.Owner", "bookings.Unit", "bookings.Received money",
                                    "bookings.Balance row money", "bookings.Overdue now money highlight",
                                    "bookings.Dealer commission money", "clients.Bookings", "clients.Balance due money",
                                    "dealers.Bookings", "dealers.Commission earned money"}));

    const auto& bookings = tableOf(tables::bookings);
    // Checked before the actions are read by index. Their order matters to the last test too,
    // which takes the first one as receiving a payment.
    ASSERT_EQ(bookings.actions.size(), 2u);
    EXPECT_EQ(bookings.actions[0].label, QStringLiteral("Receive payment"));
    EXPECT_EQ(bookings.actions[1].label, QStringLiteral("Transfer to new owner"));
    EXPECT_EQ(bookings.detailSections.size(), 2u);
    EXPECT_EQ(bookings.documents.size(), 2u);
    EXPECT_EQ(bookings.documents[0].title, QStringLiteral("Allotment letter"));
    EXPECT_EQ(bookings.documents[1].title, QStringLiteral("Statement"));
    EXPECT_TRUE(bookings.badge && bookings.reminder);
    EXPECT_TRUE(tableOf(tables::units).badge);
    ASSERT_EQ(tableOf(tables::payments).documents.size(), 1u);
    EXPECT_EQ(tableOf(tables::payments).documents[0].title, QStringLiteral("Receipt"));

    const auto& app = appDefinition();
    // A figure with a colour gets the colour's name after its label, and one without stays the
    // bare label, as "Receivable" does.
    QStringList figures;
    for (const auto& f : app.dashboardFigures)
        figures.append(f.label + (f.colour ? " " + f.colour->name() : ""));
    EXPECT_EQ(figures, (QStringList{"Units available #4caf50", "Units sold or booked", "Receivable",
                                    "Overdue now #f44336", "Received this month #4caf50"}));
    ASSERT_EQ(app.dashboardLists.size(), 1u);
    EXPECT_EQ(app.dashboardLists[0].emptyText, QStringLiteral("No overdue bookings."));
    QStringList reports;
    for (const auto& r : app.reports)
        reports.append(r.title);
    EXPECT_EQ(reports,
              (QStringList{"Inventory by project", "Overdue by age", "Dealer commissions", "Monthly receipts"}));
}

TEST(BookingActions, RunTheInstalledOperationOrNothing) {
    const auto& action = tableOf(tables::bookings).actions[0];
    // The record's id is enough here: it is the one thing the installed operation reads, and it
    // shows that the context reached it.
    morvane::ActionContext context;
    context.record.id = QStringLiteral("b1");
    // Relies on no operation being installed yet, which holds as long as each test that installs
    // one also removes it.
    auto idle = action.run(context); // nothing installed: completes at once
    EXPECT_TRUE(idle.isReady());

    QString ranFor;
    setReceivePaymentRun([&](morvane::ActionContext given) -> QCoro::Task<void> {
        ranFor = given.record.id;
        co_return;
    });
    auto task = action.run(context);
    // Ready without an event loop having run: the operation never suspends, so it has finished by
    // the time run returns.
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(ranFor, QStringLiteral("b1"));
    // The operation refers to the local `ranFor` and would outlive it, so it must be removed
    // before the test ends. That also gives later tests the empty state they start from.
    setReceivePaymentRun({});
}

} // namespace
} // namespace brackwell
