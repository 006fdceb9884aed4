/*
 * Builds the three printed documents, the receipt voucher, the statement of account and the
 * allotment letter, and compares their text piece by piece. SetUp stores one linked chain of
 * project, unit, client and booking, and the tests add receipts to it before calling a builder.
 * The builders take a single record and find everything else through db, so balances follow the
 * receipts stored at the time of the call. Broken references and unreadable dates must give blank
 * values under the usual labels, not a failure.
 */
#include "brackwell/documents.h"

#include <gtest/gtest.h>

#include "sales_fixture.h"

namespace brackwell {
namespace {

using morvane::PrintDocument;
using testing::iso;
using testing::text;
using Lines = std::vector<std::pair<QString, QString>>;

class DocumentsTest : public testing::SalesTest {
protected:
    void SetUp() override {
        // The base fixture is set up first, because the override would otherwise skip it and the
        // lines below already write to db.
        SalesTest::SetUp();
        // The screens show two decimals; documents never do.
        db.settings["decimals"] = 2;
        // The order matters: the unit stores the project's id, and the booking is made from the
        // unit and the client.
        site = add(tables::projects, {{"name", "Green Valley Housing"}, {"location", "Ring Road"}});
        plot = add(tables::units, {{"project", text(site.id)},
                                   {"number", "12"},
                                   {"type", "Flat"},
                                   {"block", "B"},
                                   {"size", "900 sq ft"},
                                   {"features", "Corner"}});
        buyer = add(tables::clients, {{"name", "Ayesha Malik"},
                                      {"father", "Tariq Malik"},
                                      {"idno", "35201-4829170-2"},
                                      {"address", "12 Canal View"}});
        // The fractional price makes rounding visible: it prints as 120,001. Starting on the 31st
        // makes the due dates in April and June fall on the 30th.
        sale = booking(plot, buyer, 120000.6, 20000, 4, QDate(2024, 3, 31));
    }

    // Copies of the stored records, kept for their ids and as arguments to the builders.
    Record site, plot, buyer, sale;
};

TEST_F(DocumentsTest, ReceiptVoucher) {
    // Amounts are rounded only when printed: 30,000.4 shows as 30,000, and the balance of
    // 120,000.6 - 30,000.4 = 90,000.2 shows as 90,000.
    const auto paid = receipt(sale, 30000.4, QDate(2024, 4, 2), {{"method", "Cheque"}, {"ref", "000123"}});
    const auto voucher = buildReceiptVoucher(paid, db);
    EXPECT_EQ(voucher.title, QStringLiteral("Receipt voucher"));
    EXPECT_EQ(voucher.subtitle, QStringLiteral("RV-0001"));
    EXPECT_EQ(voucher.dateText, QStringLiteral("02 Apr 2024"));
    EXPECT_EQ(voucher.infoRows, (Lines{{"Received from", "Ayesha Malik"},
                                       {"Booking", "BK-0001"},
                                       {"Unit", "Flat 12, Green Valley Housing"},
                                       {"Method", QString::fromUtf8("Cheque \u00B7 000123")}}));
    EXPECT_TRUE(voucher.tables.empty());
    EXPECT_EQ(voucher.totals, (Lines{{"Amount received", "Rs 30,000"}, {"Balance after this", "Rs 90,000"}}));
    EXPECT_EQ(voucher.note, QString());
    EXPECT_EQ(voucher.signatures, (QStringList{"Received by", "Accounts"}));

    // The balance is that of the moment of printing.
    receipt(sale, 10000, QDate(2024, 5, 2));
    // The same receipt record is printed again, yet the balance has dropped by 10,000, since it is
    // worked out from db and not kept with the receipt.
    EXPECT_EQ(buildReceiptVoucher(paid, db).totals.back().second, QStringLiteral("Rs 80,000"));
}

TEST_F(DocumentsTest, ReceiptVoucherMethodLineAndMissingBooking) {
    // The dot between method and reference appears only when both are there; one alone stands
    // without it, and neither gives an empty value.
    const std::pair<testing::Json, const char*> cases[] = {
        {{{"method", "Cash"}}, "Cash"}, {{{"ref", "TX-9"}}, "TX-9"}, {testing::Json::object(), ""}};
    // Each pass adds another receipt to the same booking. That does no harm here, as only the
    // method, the last info row, is compared.
    for (const auto& [extra, method] : cases)
        EXPECT_EQ(buildReceiptVoucher(receipt(sale, 1, now, extra), db).infoRows.back().second,
                  QString::fromUtf8(method));

    // The booking id matches no record and the date cannot be read. The four labels stay, with
    // blank values.
    const auto orphan = add(tables::payments, {{"booking", "gone"}, {"amount", 500}, {"date", "bad"}}, "RV-");
    const auto voucher = buildReceiptVoucher(orphan, db);
    EXPECT_EQ(voucher.dateText, QString());
    EXPECT_EQ(voucher.infoRows, (Lines{{"Received from", ""}, {"Booking", ""}, {"Unit", ""}, {"Method", ""}}));
    // With no booking there is no balance to state, so that line is left out instead of showing
    // zero.
    EXPECT_EQ(voucher.totals, (Lines{{"Amount received", "Rs 500"}}));
}

TEST_F(DocumentsTest, StatementOfAccount) {
    // Down 20,000 due 31 Mar; four installments of 25,000 (the last 25,000.6) due 30 Apr, 31 May, 30 Jun, 31 Jul.
    receipt(sale, 30000, QDate(2024, 5, 3), {{"method", "Cash"}});
    // Entered after the receipt of 3 May but dated before it, so the receipts table has to sort by
    // date and not by number.
    receipt(sale, 5000, QDate(2024, 4, 1), {{"method", "Cheque"}, {"ref", "77"}});
    add(tables::payments, {{"booking", text(sale.id)}, {"amount", 1234.5}}, "RV-"); // undated: listed first
    const auto statement = buildStatementOfAccount(sale, db);

    EXPECT_EQ(statement.title, QStringLiteral("Statement of account"));
    EXPECT_EQ(statement.subtitle, QStringLiteral("BK-0001"));
    EXPECT_EQ(statement.dateText, QStringLiteral("15 Jun 2024"));
    EXPECT_EQ(statement.infoRows, (Lines{{"Client", "Ayesha Malik"},
                                         {"Unit", "Flat 12, Green Valley Housing"},
                                         {"Plan", QString::fromUtf8("4 \u00D7 monthly")}}));
    ASSERT_EQ(statement.tables.size(), 2u);

    const auto& plan = statement.tables[0];
    EXPECT_EQ(plan.title, QStringLiteral("Payment plan"));
    EXPECT_EQ(plan.header, (QStringList{"#", "Due date", "Amount", "Paid", "Left", "Status"}));
    // Column indexes counted from zero: Amount, Paid and Left.
    EXPECT_EQ(plan.rightAligned, (QSet<int>{2, 3, 4}));
    EXPECT_FALSE(plan.totals);
    // The 36,234.5 received fills the down payment first and leaves 16,234.5 for installment 1, of
    // which 8,765.5 stays open. Each cell is rounded by itself, with halves going up, so 16,235
    // and 8,766 add up to one more than the 25,000 beside them. On 15 June installments 1 and 2
    // are past due: the one with some money on it reads "Part paid, late", the untouched one
    // "Overdue".
    EXPECT_EQ(plan.rows,
              (QList<QStringList>{{"Down payment", "31 Mar 2024", "20,000", "20,000", "0", "Paid"},
                                  {"Installment 1", "30 Apr 2024", "25,000", "16,235", "8,766", "Part paid, late"},
                                  {"Installment 2", "31 May 2024", "25,000", "0", "25,000", "Overdue"},
                                  {"Installment 3", "30 Jun 2024", "25,000", "0", "25,000", "Due"},
                                  {"Installment 4", "31 Jul 2024", "25,001", "0", "25,001", "Due"}}));

    const auto& receipts = statement.tables[1];
    EXPECT_EQ(receipts.title, QStringLiteral("Receipts"));
    EXPECT_EQ(receipts.header, (QStringList{"Receipt", "Date", "Method", "Reference", "Amount"}));
    EXPECT_EQ(receipts.rightAligned, (QSet<int>{4}));
    EXPECT_EQ(receipts.rows, (QList<QStringList>{{"RV-0003", "", "", "", "1,235"},
                                                 {"RV-0002", "01 Apr 2024", "Cheque", "77", "5,000"},
                                                 {"RV-0001", "03 May 2024", "Cash", "", "30,000"}}));

    // The totals are computed from unrounded amounts and rounded last. Overdue is 8,765.5 + 25,000
    // = 33,765.5, and the balance is 120,000.6 - 36,234.5 = 83,766.1.
    EXPECT_EQ(statement.totals, (Lines{{"Sale price", "Rs 120,001"},
                                       {"Received", "Rs 36,235"},
                                       {"Overdue", "Rs 33,766"},
                                       {"Balance", "Rs 83,766"}}));
    EXPECT_TRUE(statement.signatures.isEmpty());
    EXPECT_EQ(statement.note, QString());
}

TEST_F(DocumentsTest, StatementEdgeCases) {
    // A count of 2.5 is rounded to 3, both in the plan line and in the number of rows. With
    // nothing paid down there is no down payment row, and a refunded booking still gets a
    // statement.
    const auto fortnightly =
        booking(plot, buyer, 1000, 0, 2.5, now, QStringLiteral("Refunded"), {{"frequency", "Every 2 weeks"}});
    const auto statement = buildStatementOfAccount(fortnightly, db);
    EXPECT_EQ(statement.infoRows.back().second, QString::fromUtf8("3 \u00D7 every 2 weeks"));
    // The receipts table is present even when there is nothing to list, so the statement keeps its
    // two tables.
    EXPECT_TRUE(statement.tables[1].rows.isEmpty());
    EXPECT_EQ(statement.tables[0].rows.size(), 3);

    // Part paid and due today is not late.
    const auto dueToday = booking(plot, buyer, 1000, 0, 0, now);
    // A count of 0 gives a single item for the whole price, due on the booking date, which here is
    // today.
    receipt(dueToday, 400, now);
    EXPECT_EQ(buildStatementOfAccount(dueToday, db).tables[0].rows[0].last(), QStringLiteral("Part paid"));
}

TEST_F(DocumentsTest, AllotmentLetter) {
    receipt(sale, 20000.5, now);
    const auto letter = buildAllotmentLetter(sale, db);
    EXPECT_EQ(letter.title, QStringLiteral("Allotment letter"));
    EXPECT_EQ(letter.subtitle, QStringLiteral("BK-0001"));
    EXPECT_EQ(letter.dateText, QStringLiteral("15 Jun 2024"));
    // The project row joins name and location with a comma. The unit row leaves the project out
    // and adds the block, unlike the unit line of the other two documents.
    EXPECT_EQ(letter.infoRows, (Lines{{"Allottee", "Ayesha Malik"},
                                      {"Father / husband", "Tariq Malik"},
                                      {"ID card / passport", "35201-4829170-2"},
                                      {"Address", "12 Canal View"},
                                      {"Project", "Green Valley Housing, Ring Road"},
                                      {"Unit", "Flat 12 Block/Floor B"},
                                      {"Size", "900 sq ft"},
                                      {"Features", "Corner"},
                                      {"Booking date", "31 Mar 2024"}}));
    EXPECT_TRUE(letter.tables.empty());
    // 20,000.5 rounds up to 20,001, while the balance of 100,000.1 rounds down.
    EXPECT_EQ(letter.totals,
              (Lines{{"Sale price", "Rs 120,001"}, {"Received to date", "Rs 20,001"}, {"Balance", "Rs 100,000"}}));
    EXPECT_EQ(letter.note,
              QStringLiteral("This unit is allotted to the person named above subject to payment of all installments "
                             "on time and the terms and conditions of the booking. Possession will be handed over "
                             "after full payment. Transfer of this unit is only valid when recorded by the "
                             "developer."));
    EXPECT_EQ(letter.signatures, (QStringList{"Allottee", "Authorised signatory"}));
}

TEST_F(DocumentsTest, AllotmentLetterWithGapsAndANewOwner) {
    // This project has no location and the shop below has no block, so the joined values must come
    // out without a trailing comma or an empty "Block/Floor".
    const auto bare = add(tables::projects, {{"name", "Skyline Residency"}});
    const auto shop = add(tables::units, {{"project", text(bare.id)}, {"number", "7"}, {"type", "Shop"}});
    const auto newOwner = client(QStringLiteral("Bilal Qureshi"));
    // A transferred booking names its current client; a cancelled one still prints.
    const auto moved = booking(shop, newOwner, 5000, 5000, 0, now, QStringLiteral("Cancelled"));
    const auto letter = buildAllotmentLetter(moved, db);
    // Rows are picked by position: 0 is the allottee, 1 the father or husband, 4 the project and 5
    // the unit. A new row placed among them shifts these indexes.
    EXPECT_EQ(letter.infoRows[0].second, QStringLiteral("Bilal Qureshi"));
    EXPECT_EQ(letter.infoRows[1].second, QString());
    EXPECT_EQ(letter.infoRows[4].second, QStringLiteral("Skyline Residency"));
    EXPECT_EQ(letter.infoRows[5].second, QStringLiteral("Shop 7"));

    // The extra values replace the unit, client and date that the helper would have stored, which
    // leaves a booking whose references lead nowhere.
    const auto lost = booking(shop, newOwner, 5000, 0, 0, now, QStringLiteral("Active"),
                              {{"unit", "gone"}, {"client", "gone"}, {"date", "-"}});
    // The label is printed on failure to show which row was not blank.
    for (const auto& [label, value] : buildAllotmentLetter(lost, db).infoRows)
        EXPECT_EQ(value, QString()) << label.toStdString();
}

} // namespace
} // namespace brackwell
