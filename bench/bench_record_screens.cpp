// The record screens with about the most the documents hold: 20,000 bookings and 60,000 receipts (with 20,000
// units, 20,000 clients, 50 dealers and 40 projects). Measured, each beside the plain way in the same run:
// - opening the detail page of a booking with 400 plan items and 400 receipts (shown until laid out), against a
//   page that finds the receipts by reading every receipt and shows one row widget per receipt;
// - the client drop-down of a new booking: its first opening after a change (every client's title gathered and
//   sorted) and one keystroke of filtering, against a drop-down filled with all 20,000 clients and refilled
//   with the matching ones at every keystroke.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QListView>
#include <QMainWindow>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>

#include "brackwell/definition.h"
#include "brackwell/sales_fields.h"
#include "morvane_core/app_controller.h"
#include "morvane_core/platform.h"
#include "morvane_core/ui/navigation_shell.h"
#include "morvane_core/ui/page.h"
#include "morvane_core/ui/root_view.h"
#include "morvane_records/record_values.h"
#include "morvane_records/ui/record_detail_screen.h"
#include "morvane_records/ui/record_form_screen.h"
#include "morvane_records/ui/record_list_row.h"
#include "morvane_records/ui/record_screens.h"
#include "morvane_records/ui/reference_field.h"
#include "morvane_records/ui/report_table_view.h"
#include "support/run_task.h"

using namespace morvane;
namespace f = brackwell::fields;
namespace t = brackwell::tables;

namespace {

constexpr int projectCount = 40;
constexpr int unitCount = 20000;
constexpr int clientCount = 20000;
constexpr int dealerCount = 50;
constexpr int bookingCount = 20000;
constexpr int receiptCount = 60000;
constexpr int bigReceipts = 400;
constexpr int bigInstallments = 399; // and the down payment: 400 plan items

QString put(RecordDatabase& db, const QString& table, Json values, const QString& prefix = {}) {
    if (!prefix.isEmpty()) values[toUtf8(f::number)] = toUtf8(db.nextNumber(table, prefix));
    Record record{table, db.newRecordId(), std::move(values)};
    db.putRecord(record);
    return record.id;
}

QString bigBooking;

AppController& controller() {
    static AppController* c = [] {
        static QTemporaryDir folder;
        platform().applicationSupportFolder = []() -> std::optional<QString> { return folder.path(); };
        installRecordScreens();
        auto* app = new AppController(brackwell::appDefinition());
        morvane::testing::runTask(app->loadDocuments());
        RecordDatabase& db = app->database;
        std::vector<QString> projects, units, clients, dealers, bookings;
        for (int i = 0; i < projectCount; ++i)
            projects.push_back(put(db, t::projects, {{"name", "Project " + std::to_string(i)}}));
        for (int i = 0; i < unitCount; ++i)
            units.push_back(put(db, t::units,
                                {{"project", toUtf8(projects[static_cast<std::size_t>(i % projectCount)])},
                                 {"number", std::to_string(100 + i)},
                                 {"type", "Plot"},
                                 {"price", 2500000 + i * 10},
                                 {"hold", "Open for sale"}}));
        // Titles in mixed case, so the drop-down's order is not the insertion order.
        for (int i = 0; i < clientCount; ++i)
            clients.push_back(put(db, t::clients,
                                  {{"name", (i % 2 ? "client " : "Client ") + std::to_string((i * 7919) % clientCount)},
                                   {"phone", "0300" + std::to_string(1000000 + i)}}));
        for (int i = 0; i < dealerCount; ++i)
            dealers.push_back(put(db, t::dealers, {{"name", "Dealer " + std::to_string(i)}, {"commission", 2}}));
        const QDate start(2020, 1, 1);
        for (int i = 0; i < bookingCount; ++i) {
            const bool big = i == bookingCount / 2;
            bookings.push_back(put(db, t::bookings,
                                   {{"unit", toUtf8(units[static_cast<std::size_t>(i)])},
                                    {"client", toUtf8(clients[static_cast<std::size_t>(i % clientCount)])},
                                    {"dealer", toUtf8(dealers[static_cast<std::size_t>(i % dealerCount)])},
                                    {"date", toUtf8(isoDateText(start.addDays(i % 365)))},
                                    {"price", big ? 40000000 : 3000000},
                                    {"down", 500000},
                                    {"count", big ? bigInstallments : 36},
                                    {"frequency", "Monthly"},
                                    {"status", "Active"}},
                                   QStringLiteral("BK-")));
            if (big) bigBooking = bookings.back();
        }
        // The big booking's receipts spread among all the others, as they arrive over the years.
        int bigLeft = bigReceipts;
        for (int k = 0; k < receiptCount; ++k) {
            const bool big = bigLeft > 0 && k % (receiptCount / bigReceipts) == 0;
            const std::size_t other = static_cast<std::size_t>(k % bookingCount);
            const QString& booking = big                             ? bigBooking
                                     : bookings[other] == bigBooking ? bookings[other + 1]
                                                                     : bookings[other];
            bigLeft -= big;
            put(db, t::payments,
                {{"booking", toUtf8(booking)},
                 {"amount", big ? 99000 : 69444},
                 {"date", toUtf8(isoDateText(start.addDays(k % 1500)))},
                 {"method", "Bank transfer"},
                 {"ref", "TX" + std::to_string(k)}},
                QStringLiteral("RV-"));
        }
        return app;
    }();
    return *c;
}

struct Window {
    QMainWindow main;
    RootView* root;
    Window() {
        root = new RootView(controller(), &main);
        main.setCentralWidget(root);
        main.resize(1280, 800);
        main.show();
        QApplication::processEvents();
    }
    void closeTop() {
        closePage(root->topPage());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
};

const Record& bigBookingRecord() { return *controller().database.table(t::bookings).find(bigBooking); }

// The receipts of the big booking found the plain way: every receipt read, then by number, greatest first.
std::vector<QString> receiptsByScan() {
    std::vector<std::pair<QString, QString>> found;
    controller().database.table(t::payments).forEach([&](const Record& r) {
        if (recordText(r, f::booking) == bigBooking) found.emplace_back(recordText(r, f::number), r.id);
    });
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<QString> ids;
    for (auto& [number, id] : found)
        ids.push_back(id);
    return ids;
}

void BM_DetailPageOpen(benchmark::State& state) {
    Window window;
    std::size_t receipts = 0;
    bool same = true;
    for (auto _ : state) {
        openRecordDetail(window.root->shell(), controller(), t::bookings, bigBooking);
        QApplication::processEvents();
        state.PauseTiming();
        auto* detail = qobject_cast<RecordDetailScreen*>(window.root->topPage());
        const std::vector<QString> shown =
            detail->childRecordIds(tableByKey(controller().definition, t::payments), bigBookingRecord());
        receipts = shown.size();
        same = same && shown == receiptsByScan();
        window.closeTop();
        state.ResumeTiming();
    }
    if (!same) state.SkipWithError("the detail page's receipts differ from the plain way's");
    state.counters["receipts"] = static_cast<double>(receipts);
}

// The same page the plain way: the sections as the real page shows them, the receipts found by reading every
// receipt and shown as one row widget each.
void BM_DetailPagePlain(benchmark::State& state) {
    Window window;
    AppController& c = controller();
    const TableDefinition& bookings = tableByKey(c.definition, t::bookings);
    std::size_t receipts = 0;
    for (auto _ : state) {
        auto* page = new TitledPage(recordTitle(c, &bigBookingRecord()));
        auto* scroll = new QScrollArea(page);
        scroll->setWidgetResizable(true);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        for (const DetailSection& section : bookings.detailSections)
            column->addWidget(new ReportTableView(c, section.builder(bigBookingRecord(), c.database), content));
        const std::vector<QString> ids = receiptsByScan();
        for (const QString& id : ids)
            column->addWidget(new RecordListRow(c, *c.database.table(t::payments).find(id), content));
        scroll->setWidget(content);
        page->body()->addWidget(scroll);
        pushPage(window.root->shell(), page);
        QApplication::processEvents();
        state.PauseTiming();
        receipts = ids.size();
        window.closeTop();
        state.ResumeTiming();
    }
    if (receipts != static_cast<std::size_t>(bigReceipts)) state.SkipWithError("not every receipt was found");
    state.counters["receipts"] = static_cast<double>(receipts);
}

// A new booking's form, open, with its client field.
struct BookingForm {
    Window window;
    RecordFormScreen* form = nullptr;
    ReferenceField* clients = nullptr;
    BookingForm() {
        startRecordForm(window.root->shell(), controller(),
                        controller().newRecord(tableByKey(controller().definition, t::bookings)));
        QApplication::processEvents();
        form = qobject_cast<RecordFormScreen*>(window.root->topPage());
        clients = qobject_cast<ReferenceField*>(form->editorOf(f::client));
        clients->setFocus();
    }
    // What typing does: the box's text, then the completer filters and shows what matches.
    void type(const QString& text) const {
        clients->setText(text);
        clients->completion()->setCompletionPrefix(text);
        clients->completion()->complete();
        QApplication::processEvents();
    }
};

void BM_ClientDropDownFirstOpen(benchmark::State& state) {
    BookingForm booking;
    for (auto _ : state) {
        state.PauseTiming();
        booking.clients->popupList()->hide();
        booking.clients->refresh(); // as after a save: the entries are gathered again when next needed
        state.ResumeTiming();
        booking.clients->showAll();
        QApplication::processEvents();
    }
    state.counters["entries"] = static_cast<double>(booking.clients->entries()->rowCount());
}

QStringList keystrokes() { return {QStringLiteral("client 1"), QStringLiteral("client 12")}; }

void BM_ClientDropDownKeystroke(benchmark::State& state) {
    BookingForm booking;
    booking.clients->showAll();
    std::size_t n = 0;
    int matches = 0;
    for (auto _ : state) {
        booking.type(keystrokes()[static_cast<int>(n++ % 2)]);
        matches = booking.clients->completion()->completionCount();
    }
    state.counters["matches"] = matches;
}

// The plain drop-down: every client's title, sorted, as one item each.
struct PlainDropDown {
    QComboBox box;
    std::vector<ReferenceEntries::Entry> all;
    void fill(const std::vector<ReferenceEntries::Entry>& entries) {
        box.clear();
        for (const auto& entry : entries)
            box.addItem(entry.title, entry.id);
    }
};

void BM_ClientDropDownFirstOpenPlain(benchmark::State& state) {
    Window window;
    const FieldDefinition& client = *fieldByKey(tableByKey(controller().definition, t::bookings), f::client);
    PlainDropDown plain;
    plain.box.setParent(window.root);
    for (auto _ : state) {
        state.PauseTiming();
        plain.box.hidePopup();
        state.ResumeTiming();
        plain.all = referenceEntries(controller(), client);
        plain.fill(plain.all);
        plain.box.showPopup();
        QApplication::processEvents();
    }
    state.counters["entries"] = plain.box.count();
}

void BM_ClientDropDownKeystrokePlain(benchmark::State& state) {
    BookingForm booking; // for the matches of the real drop-down
    booking.clients->showAll();
    const FieldDefinition& client = *fieldByKey(tableByKey(controller().definition, t::bookings), f::client);
    PlainDropDown plain;
    plain.box.setParent(booking.window.root);
    plain.all = referenceEntries(controller(), client);
    plain.fill(plain.all);
    plain.box.showPopup();
    std::size_t n = 0;
    bool same = true;
    for (auto _ : state) {
        const QString typed = keystrokes()[static_cast<int>(n++ % 2)];
        std::vector<ReferenceEntries::Entry> matching;
        for (const auto& entry : plain.all)
            if (entry.title.contains(typed, Qt::CaseInsensitive)) matching.push_back(entry);
        plain.fill(matching);
        QApplication::processEvents();
        state.PauseTiming();
        booking.type(typed);
        same = same && booking.clients->completion()->completionCount() == plain.box.count();
        state.ResumeTiming();
    }
    if (!same) state.SkipWithError("the plain drop-down's matches differ from the real one's");
    state.counters["matches"] = plain.box.count();
}

} // namespace

BENCHMARK(BM_DetailPageOpen)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DetailPagePlain)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ClientDropDownFirstOpen)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ClientDropDownFirstOpenPlain)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ClientDropDownKeystroke)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ClientDropDownKeystrokePlain)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    controller();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
