/*
 * Turns a stored receipt or booking into a printable voucher, statement of account or allotment
 * letter. Each builder follows the links from its record to the client, unit and project, asks
 * planForBooking to spread the money received over the plan, and fills a PrintDocument with text
 * that is already formatted. Paid amounts and balances therefore come from the plan at the moment
 * of the call and not from a stored field. A link that leads nowhere leaves its row blank, so a
 * document is still produced for an incomplete booking.
 */
#include "brackwell/documents.h"

#include <algorithm>

#include "brackwell/payment_plan.h"
#include "brackwell/rules.h"
#include "brackwell/sales_fields.h"
#include "brackwell/sales_index.h"
#include "morvane_core/formatting.h"
#include "morvane_core/platform.h"
#include "morvane_records/record_values.h"

namespace brackwell {

using morvane::formatDate;
using morvane::formatMoney;
using morvane::PrintDocument;
using morvane::PrintTable;
using morvane::Record;
using morvane::RecordDatabase;
using morvane::recordDate;

namespace {

// Every value of a record that does not exist is the empty text.
QString textOf(const Record* record, const QString& fieldKey) {
    return record ? morvane::recordText(*record, fieldKey) : QString();
}

// Dropping the empty parts first keeps stray separators out of the print: the parts "Cash" and ""
// give "Cash" alone, with no dot after it.
QString joinNonEmpty(const QStringList& parts, const QString& separator) {
    QStringList kept;
    for (const auto& part : parts)
        if (!part.isEmpty()) kept.append(part);
    return kept.join(separator);
}

} // namespace

// A receipt may stand without a booking. The client, booking and unit rows then stay blank, while
// the receipt's own number, date, method and amount still print.
PrintDocument buildReceiptVoucher(const Record& receipt, RecordDatabase& database) {
    const auto money = morvane::wholeMoneyFormatter(database);
    const Record* booking = morvane::findRecord(database, tables::bookings, textOf(&receipt, fields::booking));
    PrintDocument document;
    document.title = QStringLiteral("Receipt voucher");
    document.subtitle = textOf(&receipt, fields::number);
    document.dateText = formatDate(recordDate(receipt, fields::date));
    document.infoRows = {
        {QStringLiteral("Received from"), booking ? clientName(bookingClient(*booking, database)) : QString()},
        {QStringLiteral("Booking"), textOf(booking, fields::number)},
        {QStringLiteral("Unit"), booking ? unitLabel(bookingUnit(*booking, database), database) : QString()},
        {QStringLiteral("Method"),
         joinNonEmpty({textOf(&receipt, fields::method), textOf(&receipt, fields::ref)}, QStringLiteral(" \u00B7 "))},
    };
    document.totals.emplace_back(QStringLiteral("Amount received"),
                                 formatMoney(money, morvane::recordNumber(receipt, fields::amount)));
    // Without a booking there is no plan to measure against, so the row is left out rather than
    // printed as a zero balance.
    if (booking)
        document.totals.emplace_back(QStringLiteral("Balance after this"),
                                     formatMoney(money, planBalance(planForBooking(*booking, database))));
    document.signatures = {QStringLiteral("Received by"), QStringLiteral("Accounts")};
    return document;
}

// Combines the plan as allocated today with the receipts behind it, so that a client can compare
// the two tables. The allocation uses only the sum of the receipts; their dates matter for the
// order of the second table alone.
PrintDocument buildStatementOfAccount(const Record& booking, RecordDatabase& database) {
    const auto money = morvane::wholeMoneyFormatter(database);
    const auto amount = [&](double value) { return morvane::formatNumber(money, value, 0); };
    const auto plan = planForBooking(booking, database);
    // Read once, so that the printed date, the status of each item and the overdue total all refer
    // to the same day even if midnight passes during the build.
    const QDate now = morvane::today();
    auto receipts = recordsReferring(database, tables::payments, fields::booking, booking.id);
    // Compares the stored date texts without parsing them, which gives calendar order only for a
    // form that puts year, month and day in that order. Receipts of the same day keep the order in
    // which they were found, and a receipt with an empty date comes first.
    std::stable_sort(receipts.begin(), receipts.end(), [](const Record& a, const Record& b) {
        return morvane::recordText(a, fields::date) < morvane::recordText(b, fields::date);
    });

    PrintDocument document;
    document.title = QStringLiteral("Statement of account");
    document.subtitle = textOf(&booking, fields::number);
    document.dateText = formatDate(now);
    // Adding 0 turns a rounded -0 into 0, which prints without a sign.
    const double count = nearestWhole(morvane::recordNumber(booking, fields::count)) + 0.0;
    // The plan row joins the count and the frequency in lower case: 12 and "Monthly" print as "12
    // × monthly".
    document.infoRows = {
        {QStringLiteral("Client"), clientName(bookingClient(booking, database))},
        {QStringLiteral("Unit"), unitLabel(bookingUnit(booking, database), database)},
        {QStringLiteral("Plan"),
         QString::number(count, 'f', 0) + QStringLiteral(" \u00D7 ") + textOf(&booking, fields::frequency).toLower()},
    };

    PrintTable planTable;
    planTable.title = QStringLiteral("Payment plan");
    planTable.header = {QStringLiteral("#"),    QStringLiteral("Due date"), QStringLiteral("Amount"),
                        QStringLiteral("Paid"), QStringLiteral("Left"),     QStringLiteral("Status")};
    // Paid is what the allocation gave to this item, not the size of one receipt. If 20,000 has
    // reached an item of 50,000 that is not yet due, the row shows 50,000, 20,000 and 30,000 left,
    // with the status "Part paid".
    for (const auto& item : plan.items)
        planTable.rows.append({item.label, formatDate(item.dueDate), amount(item.amount), amount(item.paid),
                               amount(amountLeft(item)), planItemStatus(item, now)});
    // Column indexes count from 0, so these are Amount, Paid and Left. They have to move along
    // with the header when a column is added or removed.
    planTable.rightAligned = {2, 3, 4};

    PrintTable receiptTable;
    receiptTable.title = QStringLiteral("Receipts");
    receiptTable.header = {QStringLiteral("Receipt"), QStringLiteral("Date"), QStringLiteral("Method"),
                           QStringLiteral("Reference"), QStringLiteral("Amount")};
    for (const auto& receipt : receipts)
        receiptTable.rows.append({textOf(&receipt, fields::number), formatDate(recordDate(receipt, fields::date)),
                                  textOf(&receipt, fields::method), textOf(&receipt, fields::ref),
                                  amount(morvane::recordNumber(receipt, fields::amount))});
    // Index 4 is the Amount column of this table.
    receiptTable.rightAligned = {4};
    document.tables = {planTable, receiptTable};

    // The sale price is the sum of the plan's items, so it adds up with the table above it. The
    // balance stops at 0 when a client has overpaid: 1,200 received on a total of 1,000 shows
    // 1,200 as received and a balance of 0.
    document.totals = {
        {QStringLiteral("Sale price"), formatMoney(money, totalDue(plan))},
        {QStringLiteral("Received"), formatMoney(money, plan.received)},
        {QStringLiteral("Overdue"), formatMoney(money, overdueAmount(plan, now))},
        {QStringLiteral("Balance"), formatMoney(money, planBalance(plan))},
    };
    return document;
}

// Any of the client, unit and project may be null here. The rows read them through textOf, which
// accepts null, so no row needs a check of its own.
PrintDocument buildAllotmentLetter(const Record& booking, RecordDatabase& database) {
    const auto money = morvane::wholeMoneyFormatter(database);
    const Record* client = bookingClient(booking, database);
    const Record* unit = bookingUnit(booking, database);
    // A booking reaches its project only by way of the unit, so without a unit the project row is
    // blank too.
    const Record* project =
        unit ? morvane::findRecord(database, tables::projects, textOf(unit, fields::project)) : nullptr;
    const auto plan = planForBooking(booking, database);
    const QString block = textOf(unit, fields::block);

    PrintDocument document;
    document.title = QStringLiteral("Allotment letter");
    document.subtitle = textOf(&booking, fields::number);
    document.dateText = formatDate(morvane::today());
    // Type, number and block are joined only where present: "Shop", "12" and block "B" give "Shop
    // 12 Block/Floor B", and without a block just "Shop 12". The prefix is added only to a block
    // that has text, since otherwise it would print on its own.
    document.infoRows = {
        {QStringLiteral("Allottee"), textOf(client, fields::name)},
        {QStringLiteral("Father / husband"), textOf(client, fields::father)},
        {QStringLiteral("ID card / passport"), textOf(client, fields::idno)},
        {QStringLiteral("Address"), textOf(client, fields::address)},
        {QStringLiteral("Project"),
         joinNonEmpty({textOf(project, fields::name), textOf(project, fields::location)}, QStringLiteral(", "))},
        {QStringLiteral("Unit"), joinNonEmpty({textOf(unit, fields::type), textOf(unit, fields::number),
                                               block.isEmpty() ? QString() : QStringLiteral("Block/Floor ") + block},
                                              QStringLiteral(" "))},
        {QStringLiteral("Size"), textOf(unit, fields::size)},
        {QStringLiteral("Features"), textOf(unit, fields::features)},
        {QStringLiteral("Booking date"), formatDate(recordDate(booking, fields::date))},
    };
    // The price is read from the booking itself, the balance from the plan's items. Both rest on
    // the same total as long as the down payment lies between 0 and the price.
    document.totals = {
        {QStringLiteral("Sale price"), formatMoney(money, morvane::recordNumber(booking, fields::price))},
        {QStringLiteral("Received to date"), formatMoney(money, plan.received)},
        {QStringLiteral("Balance"), formatMoney(money, planBalance(plan))},
    };
    document.note = QStringLiteral(
        "This unit is allotted to the person named above subject to payment of all installments on time and the "
        "terms and conditions of the booking. Possession will be handed over after full payment. Transfer of this "
        "unit is only valid when recorded by the developer.");
    document.signatures = {QStringLiteral("Allottee"), QStringLiteral("Authorised signatory")};
    return document;
}

} // namespace brackwell
