/*
 * Checks what receiving a payment and transferring a booking do to the records in memory and to
 * the documents on disk. A test arranges its records in the fixture's database, hands that
 * database to the controller and runs the action's coroutine to its end. It then reads the result
 * back through the controller and searches the saved files for expected text. Failed saves are
 * provoked by blocking a document's temporary file.
 */
#include <QDir>
#include <QFile>

#include "brackwell/booking_actions.h"
#include "brackwell/definition.h"
#include "brackwell/payment_plan.h"
#include "morvane_core/app_controller.h"
#include "sales_fixture.h"
#include "support/run_task.h"

namespace brackwell::testing {
namespace {

using morvane::testing::runTask;

// Records are arranged in `db`, then handed to a controller of the real definition that saves them to a fresh
// data folder.
class BookingActionsTest : public SalesTest {
protected:
    void SetUp() override {
        morvane::testing::installFakePlatform();
        SalesTest::SetUp();
    }

    morvane::AppController& hand() {
        // The move empties `db` for the test's purposes: arrange all records before this call, and
        // read them through data() or current() afterwards.
        controller.database = std::move(db);
        return controller;
    }
    morvane::RecordDatabase& data() { return controller.database; }
    // The tests hold copies made before an action, which keep their old values; this looks up the
    // stored record by its id. The result is dereferenced unchecked, so the record must exist.
    const Record& current(const Record& record) { return *data().table(record.tableKey).find(record.id); }

    QString documentPath(const QString& table) const {
        return morvane::testing::fakeSupportFolder() + "/larkmoor/" + table + ".json.json";
    }
    bool documentHolds(const QString& table, const QString& text) const {
        // A file that cannot be opened counts as not holding the text, so a document that was
        // never written gives false. The search is over the raw JSON, so quotes and spacing in the
        // text must match what is written.
        QFile file(documentPath(table));
        return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(text);
    }
    // A folder where the document's temporary file would go makes every write of it fail.
    void blockWrite(const QString& table, bool blocked) const {
        const QString path = documentPath(table) + ".tmp";
        ASSERT_TRUE(blocked ? QDir().mkpath(path) : QDir(path).removeRecursively());
    }

    morvane::AppController controller{appDefinition()};
};

// All four bookings share one database, so the proposal must count just the receipts of its own
// booking. With 40 paid on the first installment of 100, the rest of that item, 60, is proposed;
// with all 1200 paid, 0.
TEST_F(BookingActionsTest, ProposesWhatIsOverdueElseWhatIsLeftOnTheNextItemElseNothing) {
    const Record site = project();
    const Record buyer = client();
    // 12 monthly installments of 100 from today: nothing is overdue yet.
    const auto fresh = [&](double paid) {
        const Record b = booking(unit(site), buyer, 1200, 0, 12, now);
        if (paid > 0) receipt(b, paid, now);
        return b;
    };
    const struct {
        const char* what;
        Record booking;
        double proposed;
    } cases[] = {
        {"1,000 overdue", lateBooking(unit(site), buyer, 1000, 10), 1000},
        {"a part-paid next installment", fresh(40), 60},
        {"a whole next installment", fresh(0), 100},
        {"every item settled", fresh(1200), 0},
    };
    for (const auto& c : cases) {
        const morvane::Json values = proposedPaymentValues(c.booking, db);
        EXPECT_EQ(values["amount"].get<double>(), c.proposed) << c.what;
        EXPECT_EQ(values["date"], iso(now)) << c.what;
        EXPECT_EQ(values["method"], "Bank transfer") << c.what;
        EXPECT_FALSE(values.contains("ref")) << c.what;
    }
}

// Receipts alternate between two bookings to show that they share one number sequence: RV-0001 and
// RV-0003 go to the first, RV-0002 to the second. The first booking stays active after 400 of
// 1000, with 600 left.
TEST_F(BookingActionsTest, ReceiptsAreNumberedAcrossBookingsSavedAndCompleteTheBookingBelowHalfAUnit) {
    const Record site = project();
    const Record first = booking(unit(site), client(), 1000, 0, 2, now);
    const Record second = booking(unit(site, "102"), client(QStringLiteral("Bilal")), 500, 0, 0, now);
    morvane::AppController& app = hand();

    const Record one = runTask(recordPayment(app, first, {{"amount", 400}, {"date", iso(now)}, {"method", "Cash"}}));
    EXPECT_EQ(recordText(one, fields::number), "RV-0001");
    // Sorted by name, "amount" would come first, so this also pins that the values keep the order
    // in which they were added.
    EXPECT_EQ(one.values.begin().key(), "booking"); // the booking first, then the dialog's values
    EXPECT_EQ(recordText(one, fields::booking), first.id);
    EXPECT_EQ(recordText(current(first), fields::status), "Active");

    const Record two = runTask(recordPayment(app, second, {{"amount", 700}, {"date", iso(now)}}));
    EXPECT_EQ(recordText(two, fields::number), "RV-0002");
    // More than the balance is taken as it is, and completes the booking.
    EXPECT_EQ(recordNumber(current(two), fields::amount), 700);
    EXPECT_EQ(recordText(current(second), fields::status), "Completed");

    // 599.6 of 600 left: less than 0.5 remains, which counts as fully paid.
    runTask(recordPayment(app, first, {{"amount", 599.6}, {"date", iso(now)}}));
    EXPECT_EQ(recordText(current(first), fields::status), "Completed");
    // The test never saves by itself: nothing is left marked as changed because recordPayment
    // saved its own changes.
    EXPECT_TRUE(data().changed.empty());
    EXPECT_TRUE(documentHolds(tables::payments, "RV-0003"));
    EXPECT_TRUE(documentHolds(tables::bookings, "Completed"));
    EXPECT_TRUE(documentHolds(QStringLiteral("counters"), "\"payments\":3"));
}

TEST_F(BookingActionsTest, TransferToThePresentClientIsRefusedAndToAnotherMovesTheBooking) {
    const Record ayesha = client();
    const Record bilal = client(QStringLiteral("Bilal Ahmed"));
    const Record sold = booking(unit(project()), ayesha, 1000, 0, 2, now);
    // Leaves 700 of 1000 open, the balance that must still stand after a transfer with a fee of
    // 250.
    receipt(sold, 300, now);
    morvane::AppController& app = hand();
    // Drops the marks left by arranging the records, so that the check for no changes below speaks
    // of the refused transfer alone.
    data().changed.take();

    try {
        runTask(recordTransfer(app, sold, {{"to", text(ayesha.id)}, {"date", iso(now)}}));
        ADD_FAILURE() << "a transfer to the present client was accepted";
    } catch (const morvane::UserError& error) {
        EXPECT_EQ(error.message, "Choose a different client as the new owner.");
    }
    EXPECT_TRUE(data().table(tables::transfers).empty());
    EXPECT_TRUE(data().changed.empty());

    const Record transfer = runTask(
        recordTransfer(app, sold, {{"to", text(bilal.id)}, {"date", iso(now)}, {"fee", 250}, {"notes", "Sold on"}}));
    // The caller never passes "from": it is the client the booking had before the transfer.
    EXPECT_EQ(transfer.values, (Json{{"booking", text(sold.id)},
                                     {"from", text(ayesha.id)},
                                     {"to", text(bilal.id)},
                                     {"date", iso(now)},
                                     {"fee", 250},
                                     {"notes", "Sold on"}}));
    EXPECT_FALSE(transfer.values.contains("number"));
    EXPECT_EQ(recordText(current(sold), fields::client), bilal.id);
    EXPECT_EQ(recordText(current(sold), fields::number), "BK-0001");
    // The fee is no receipt: the plan is as it was.
    EXPECT_EQ(planBalance(planForBooking(current(sold), data())), 700);
    EXPECT_TRUE(documentHolds(tables::transfers, "Sold on"));
    EXPECT_TRUE(documentHolds(tables::bookings, bilal.id));
}

// The two cases run in order on the same booking: the payment of 1000 settles it, then the
// transfer moves the settled booking. Each must find the database fully saved, which the case
// before it checks at its end.
TEST_F(BookingActionsTest, AFailedWriteLeavesTheChangesInMemoryAndTheNextSaveWritesThem) {
    const Record ayesha = client();
    const Record bilal = client(QStringLiteral("Bilal Ahmed"));
    const Record sold = booking(unit(project()), ayesha, 1000, 0, 0, now);
    morvane::AppController& app = hand();
    runTask(app.saveChangedDocuments());

    const struct {
        const char* action;
        QString blockedTable;
        // Held as a function so that the action starts after its document has been blocked, not
        // while the table of cases is built.
        std::function<QCoro::Task<Record>()> run;
        QString written;
    } cases[] = {
        {"payment", tables::payments,
         [&] {
             return recordPayment(app, sold, {{"amount", 1000}, {"date", iso(now)}});
         },
         QStringLiteral("RV-0001")},
        {"transfer", tables::transfers,
         [&] {
             return recordTransfer(app, sold, {{"to", text(bilal.id)}, {"date", iso(now)}});
         },
         ayesha.id},
    };
    for (const auto& c : cases) {
        blockWrite(c.blockedTable, true);
        EXPECT_THROW(runTask(c.run()), std::runtime_error) << c.action;
        // The new record stays although the action threw, and its table stays marked as changed,
        // which is what lets a later save pick it up.
        EXPECT_EQ(data().table(c.blockedTable).size(), 1u) << c.action;
        EXPECT_TRUE(data().changed.contains(c.blockedTable)) << c.action;
        EXPECT_FALSE(documentHolds(c.blockedTable, c.written)) << c.action;

        blockWrite(c.blockedTable, false);
        // The action is not run again: this save alone has to write the record kept in memory.
        runTask(app.saveChangedDocuments());
        EXPECT_TRUE(documentHolds(c.blockedTable, c.written)) << c.action;
        EXPECT_TRUE(data().changed.empty()) << c.action;
    }
    EXPECT_EQ(recordText(current(sold), fields::status), "Completed");
    EXPECT_TRUE(documentHolds(tables::bookings, bilal.id));
}

} // namespace
} // namespace brackwell::testing
