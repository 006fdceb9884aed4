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
#include <QVBoxLayout>
#include <algorithm>

#include "bench/run_folder.h"
#include "bench/sales_business.h"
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

constexpr int bigReceipts = 400; // and 400 plan items: the down payment and 399 installments

QString bigBooking;

AppController& controller() {
    static AppController* c = [] {
        static const QString folder = bench::runSubfolder(QStringLiteral("record-screens"));
        platform().applicationSupportFolder = []() -> std::optional<QString> { return folder; };
        installRecordScreens();
        auto* app = new AppController(brackwell::appDefinition());
        morvane::testing::runTask(app->loadDocuments());
        bench::SalesBusinessShape shape;
        shape.clients = 20000;
        shape.mixedCaseClients = true;
        shape.bigBookingReceipts = bigReceipts;
        bigBooking = bench::putSalesBusiness(app->database, shape).bigBooking;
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
