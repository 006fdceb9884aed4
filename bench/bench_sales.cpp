/*
 * Times the dashboard figures, the overdue list and four reports as the application's definition
 * builds them against straightforward recomputations of the same outputs, then checks that both
 * agree. Every plain builder takes a PlainLookups, so the same code can run on full scans or on
 * groups made beforehand. main sets up one shared database, registers the cases and runs them
 * through RatioReporter, whose stored medians feed the closing table and the goals. The comparison
 * of results comes last, on the database as the timed saves have left it. Case names, enum values
 * and array positions tie these parts together and have to change together.
 */
#include <QDateTime>
// Dashboard figures, the overdue list and the four reports on a large business: 5,000 bookings, 60,000 receipts,
// 200 dealers and 5,000 units, against the plain algorithm that scans every receipt for every booking.
//
// Each of our builds runs after one new receipt was added (as a save of the receipt form leaves the database), and
// cold, after a booking was saved again (everything gathered and summarised afresh);
// the last case builds everything after one save, sharing what was gathered. Beside the quadratic plain algorithm
// stands a linear one that groups the receipts and live bookings once per build. Every case is repeated and its
// median taken. Run: bench_sales [--benchmark_filter=...]. After the timings it prints, per build, each time and
// the ratios plain / ours.

#include <QCoreApplication>
#include <QDate>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <unordered_map>

#include "bench/dashboard_outputs.h"
#include "bench/sales_business.h"
#include "bench/ui_probe.h"
#include "brackwell/dashboard_figures.h"
#include "brackwell/definition.h"
#include "brackwell/payment_plan.h"
#include "brackwell/reports.h"
#include "brackwell/rules.h"
#include "brackwell/sales_fields.h"
#include "morvane_core/formatting.h"
#include "morvane_core/platform.h"
#include "morvane_core/record_database.h"
#include "morvane_records/record_changes.h"
#include "morvane_records/record_values.h"

using namespace brackwell;
using morvane::Json;
using morvane::MoneyFormatter;
using morvane::Record;
using morvane::RecordDatabase;
using morvane::ReportTable;

namespace {

const QDate benchToday(2026, 6, 15);

// Built on the first call and then shared by every case, so the receipts one case adds are still
// there for the next. It is never deleted, which keeps the references handed out valid until the
// process ends.
RecordDatabase& business() {
    static RecordDatabase* db = [] {
        // Milliseconds times 1000 give the microseconds the clock returns. The clock is fixed
        // before the data is made and stays fixed, so "today", and with it which bookings are
        // late, does not depend on the day the benchmark runs.
        const std::int64_t noon = QDateTime(benchToday, QTime(12, 0)).toMSecsSinceEpoch() * 1000;
        morvane::platform().clock = [noon] { return noon; };
        auto* database = new RecordDatabase;
        bench::SalesBusinessShape shape;
        shape.projects = 50;
        shape.units = 5000;
        shape.clients = 2000;
        shape.dealers = 200;
        shape.bookings = 5000;
        shape.receipts = 60000;
        shape.varied = true;
        shape.today = benchToday;
        bench::putSalesBusiness(*database, shape);
        return database;
    }();
    return *db;
}

// ---- The plain algorithm: every plan scans the whole receipts table, every unit the whole bookings table
// (quadratic, as the figures and reports are defined); and a linear plain baseline that groups the receipts by
// booking and the live bookings by unit in one pass each at the start of every build, so that the ratio to it says
// what the index and what it keeps between builds buy.

struct PlainLookups {
    // The only two questions the plain builders ask about other tables: the sum received for a
    // booking, and the live booking of a unit, null when there is none. Both ways of answering
    // must agree, or the two baselines would compute different results.
    std::function<double(const Record& booking)> received;
    std::function<const Record*(const Record& unit)> liveBooking;
};

// Walks all receipts for a single booking, so 5,000 bookings against 60,000 receipts cost 300
// million visits. A booking without receipts gives 0.
double plainReceived(RecordDatabase& db, const Record& booking) {
    double sum = 0;
    const std::string id = morvane::toUtf8(booking.id);
    db.table(tables::payments).forEach([&](const Record& receipt) {
        // The type is tested before get_ref, which may only be asked for a string when the value
        // is one; a receipt with no booking, or one that isn't text, counts for nobody.
        const auto found = receipt.values.find("booking");
        if (found != receipt.values.end() && found->is_string() && found->get_ref<const std::string&>() == id)
            sum += morvane::recordNumber(receipt, fields::amount);
    });
    return sum;
}

// The first live booking in table order wins, and the walk still runs to the end of the table. The
// result points at the record forEach handed out, so use it only while the bookings table stays
// unchanged.
const Record* plainLiveBooking(RecordDatabase& db, const Record& unit) {
    const Record* live = nullptr;
    const std::string id = morvane::toUtf8(unit.id);
    db.table(tables::bookings).forEach([&](const Record& booking) {
        if (!live && isLiveBooking(booking) && booking.values.value("unit", std::string()) == id) live = &booking;
    });
    return live;
}

// Does no work itself: each scan happens when a lookup is called. The lambdas hold db by
// reference, so the database must outlive them, and they see changes made to it later.
PlainLookups quadraticLookups(RecordDatabase& db) {
    return {[&db](const Record& booking) { return plainReceived(db, booking); },
            [&db](const Record& unit) { return plainLiveBooking(db, unit); }};
}

// Answers from two maps filled here, a snapshot: a receipt saved afterwards is not in the sums, so
// the lookups must be made again after each change. The lambdas share ownership of the maps, which
// therefore live as long as any copy of the lookups.
PlainLookups linearLookups(RecordDatabase& db) {
    // operator[] starts a new booking at 0, so receipts of 300 and 200 for the same booking leave
    // 500 in the map.
    auto received = std::make_shared<std::unordered_map<std::string, double>>();
    db.table(tables::payments).forEach([&](const Record& receipt) {
        const auto found = receipt.values.find("booking");
        if (found != receipt.values.end() && found->is_string())
            (*received)[found->get_ref<const std::string&>()] += morvane::recordNumber(receipt, fields::amount);
    });
    auto live = std::make_shared<std::unordered_map<std::string, const Record*>>();
    db.table(tables::bookings).forEach([&](const Record& booking) {
        const auto found = booking.values.find("unit");
        // try_emplace leaves an existing entry alone, so the first live booking of a unit stays,
        // the same choice plainLiveBooking makes. Plain assignment would keep the last one
        // instead.
        if (isLiveBooking(booking) && found != booking.values.end() && found->is_string())
            live->try_emplace(found->get_ref<const std::string&>(), &booking);
    });
    return {[received](const Record& booking) {
                // A booking without receipts has no entry, so a miss means 0 received rather than
                // an error. find also leaves the shared map unchanged.
                const auto found = received->find(morvane::toUtf8(booking.id));
                return found == received->end() ? 0.0 : found->second;
            },
            [live](const Record& unit) -> const Record* {
                const auto found = live->find(morvane::toUtf8(unit.id));
                return found == live->end() ? nullptr : found->second;
            }};
}

using PlainPlanFor = std::function<PaymentPlan(const Record&)>;
// The returned function refers to the caller's lookups without copying them, so it must not be
// kept longer than they are. The plain builders use it only within their own call.
PlainPlanFor plainPlanFor(const PlainLookups& lookups) {
    return [&lookups](const Record& booking) { return planForBooking(booking, lookups.received(booking)); };
}

// No live booking is passed on as nullopt, not as a balance of 0, so that unitStatusGiven can tell
// an unbooked unit from one whose booking is paid in full.
QString plainUnitStatus(const PlainLookups& lookups, const Record& unit) {
    const Record* live = lookups.liveBooking(unit);
    if (!live) return unitStatusGiven(unit, std::nullopt);
    return unitStatusGiven(unit, planBalance(planForBooking(*live, lookups.received(*live))));
}

template <typename F> void forEachRecord(RecordDatabase& db, const QString& table, F&& visit) {
    db.table(table).forEach(visit);
}

// Returns formatted text in the order available, sold or booked, receivable, overdue, received
// this month. figures() must yield the same order, because sameResults compares the two lists
// position by position.
QStringList plainFigures(RecordDatabase& db, const PlainLookups& lookups) {
    [[maybe_unused]] const PlainPlanFor plainPlan = plainPlanFor(lookups);
    const MoneyFormatter money;
    const QDate now = morvane::today();
    long long available = 0, soldOrBooked = 0;
    forEachRecord(db, tables::units, [&](const Record& unit) {
        // The status asks for the live booking and the next line asks again, so the quadratic
        // lookups scan the bookings twice per unit: 2 x 5,000 x 5,000 = 50 million visits.
        if (plainUnitStatus(lookups, unit) == QLatin1String("Available")) ++available;
        if (lookups.liveBooking(unit)) ++soldOrBooked;
    });
    double receivable = 0, overdue = 0, thisMonth = 0;
    forEachRecord(db, tables::bookings, [&](const Record& booking) {
        // The receivable counts live bookings, while the overdue sum below counts active ones.
        // They are different tests, so the two walks can't be merged under one condition.
        if (isLiveBooking(booking)) receivable += planBalance(plainPlan(booking));
    });
    forEachRecord(db, tables::bookings, [&](const Record& booking) {
        if (isActiveBooking(booking)) overdue += overdueAmount(plainPlan(booking), now);
    });
    forEachRecord(db, tables::payments, [&](const Record& receipt) {
        if (isSameMonth(morvane::recordDate(receipt, fields::date), now))
            thisMonth += morvane::recordNumber(receipt, fields::amount);
    });
    return {QString::number(available), QString::number(soldOrBooked), morvane::formatMoney(money, receivable),
            morvane::formatMoney(money, overdue), morvane::formatMoney(money, thisMonth)};
}

// The sort keys are computed once here as well: computing two plans at every comparison would make the plain
// side take minutes.
std::vector<Record> plainOverdueList(RecordDatabase& db, const PlainLookups& lookups) {
    [[maybe_unused]] const PlainPlanFor plainPlan = plainPlanFor(lookups);
    const QDate now = morvane::today();
    // Pairs the overdue amount, which is the sort key, with a copy of the booking, so each plan is
    // computed once per booking and the sort moves only this list.
    std::vector<std::pair<double, Record>> late;
    forEachRecord(db, tables::bookings, [&](const Record& booking) {
        if (!isActiveBooking(booking)) return;
        const auto plan = plainPlan(booking);
        if (daysLate(plan, now) > 0) late.emplace_back(overdueAmount(plan, now), booking);
    });
    // Largest amount first. The sort is stable, so equal amounts keep table order: A 500, B 900, C
    // 500 become B, A, C. sameResults compares ids by position, so ties need a fixed order.
    std::stable_sort(late.begin(), late.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Record> list;
    for (auto& entry : late)
        list.push_back(std::move(entry.second));
    return list;
}

// Visits every unit for every project, 50 x 5,000 = 250,000 visits, but looks up bookings only for
// the project's own units. A project without units still gets a row, with zeros.
ReportTable plainInventory(RecordDatabase& db, const PlainLookups& lookups) {
    [[maybe_unused]] const PlainPlanFor plainPlan = plainPlanFor(lookups);
    ReportTable table;
    forEachRecord(db, tables::projects, [&](const Record& project) {
        long long units = 0, available = 0, booked = 0;
        double unsold = 0, bookedValue = 0;
        const std::string id = morvane::toUtf8(project.id);
        forEachRecord(db, tables::units, [&](const Record& unit) {
            if (unit.values.value("project", std::string()) != id) return;
            units += 1;
            if (plainUnitStatus(lookups, unit) == QLatin1String("Available")) {
                available += 1;
                unsold += morvane::recordNumber(unit, fields::price);
            }
            if (const Record* live = lookups.liveBooking(unit)) {
                booked += 1;
                // This sum takes the price from the booking, whereas unsold above takes it from
                // the unit.
                bookedValue += morvane::recordNumber(*live, fields::price);
            }
        });
        table.rows.push_back(
            {morvane::recordText(project, fields::name), units, available, booked, unsold, bookedValue});
    });
    return table;
}

// Covers the same bookings as plainOverdueList, active and at least one day late, but orders them
// by days late instead of by amount.
ReportTable plainOverdueByAge(RecordDatabase& db, const PlainLookups& lookups) {
    [[maybe_unused]] const PlainPlanFor plainPlan = plainPlanFor(lookups);
    ReportTable table;
    const QDate now = morvane::today();
    std::vector<std::pair<long long, std::vector<morvane::Cell>>> rows;
    forEachRecord(db, tables::bookings, [&](const Record& booking) {
        if (!isActiveBooking(booking)) return;
        const auto plan = plainPlan(booking);
        const long long days = daysLate(plan, now);
        if (days < 1) return;
        // The client can be null; the phone is then left as an empty string instead of being read
        // through the pointer.
        const Record* client = bookingClient(booking, db);
        rows.push_back(
            {days,
             {morvane::recordText(booking, fields::number), clientName(client),
              client ? morvane::recordText(*client, fields::phone) : QString(), unitLabel(bookingUnit(booking, db), db),
              days, ageBucket(days), overdueAmount(plan, now), planBalance(plan)}});
    });
    // Days late are kept beside each row so that the sort need not look inside the cells. The
    // longest overdue come first, and rows with equal days stay in table order.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& row : rows)
        table.rows.push_back(std::move(row.second));
    return table;
}

// No payment plan is needed here, so the choice of lookups makes no difference: either way 200
// dealers each walk 5,000 bookings, a million visits. A dealer without live bookings still gets a
// row with a count of 0.
ReportTable plainDealerCommissions(RecordDatabase& db, const PlainLookups& lookups) {
    [[maybe_unused]] const PlainPlanFor plainPlan = plainPlanFor(lookups);
    ReportTable table;
    forEachRecord(db, tables::dealers, [&](const Record& dealer) {
        long long count = 0;
        double sales = 0;
        const std::string id = morvane::toUtf8(dealer.id);
        forEachRecord(db, tables::bookings, [&](const Record& booking) {
            const auto found = booking.values.find("dealer");
            if (found == booking.values.end() || !found->is_string() || *found != id || !isLiveBooking(booking)) return;
            count += 1;
            sales += morvane::recordNumber(booking, fields::price);
        });
        // The rate is a percentage of the booking prices, not of the money received: sales of
        // 2,000,000 at a rate of 2.5 give 50,000.
        const double rate = morvane::recordNumber(dealer, fields::commission);
        table.rows.push_back({morvane::recordText(dealer, fields::name), morvane::recordText(dealer, fields::agency),
                              count, sales, rate, sales * rate / 100});
    });
    return table;
}

ReportTable plainMonthlyReceipts(RecordDatabase& db, const PlainLookups& lookups) {
    [[maybe_unused]] const PlainPlanFor plainPlan = plainPlanFor(lookups);
    ReportTable table;
    // Descending keys put the newest month first, which works because year-month text sorts in
    // date order. Months without receipts get no row.
    std::map<QString, double, std::greater<>> byMonth;
    forEachRecord(db, tables::payments, [&](const Record& receipt) {
        // The first seven characters are the month, so "2026-06-15" is added under "2026-06". A
        // missing or shorter date goes under "?", which sorts above the digits and so heads the
        // table.
        const QString date = morvane::recordText(receipt, fields::date);
        byMonth[date.size() >= 7 ? date.left(7) : QStringLiteral("?")] +=
            morvane::recordNumber(receipt, fields::amount);
    });
    for (const auto& [month, sum] : byMonth)
        table.rows.push_back({month, sum});
    return table;
}

// ---- What the application runs.

QStringList figures(RecordDatabase& db) {
    QStringList values;
    for (const auto& figure : appDefinition().dashboardFigures)
        values.append(figure.value(db, MoneyFormatter{}));
    return values;
}

// The index counts from 0 in the order of the definition's reports and isn't checked. Callers use
// 0 to 3, in the order of plainReports.
ReportTable report(RecordDatabase& db, int index) { return appDefinition().reports[std::size_t(index)].builder(db); }

// ---- Benchmarks

// Before each run of ours, as after a save: one new receipt, or, cold, a booking saved again unchanged
// (everything gathered and every summary made afresh, as the first build after opening does).
void resave(benchmark::State& state, RecordDatabase& db, bool cold) {
    // The save itself is kept out of the measured time; only the build that follows it counts.
    state.PauseTiming();
    if (cold) {
        const auto& table = db.table(tables::bookings);
        // A slot can be empty, in which case atSlot gives null, so the loop looks for the first
        // one that holds a record. It must stop there: one saved booking is enough, and the table
        // has just been written to.
        for (std::size_t slot = 0; slot < table.slotCount(); ++slot) {
            if (const Record* record = table.atSlot(slot)) {
                db.putRecord(Record(*record));
                break;
            }
        }
    } else {
        // Each call makes the business grow by one receipt. With 20 iterations and 5 repetitions
        // that is 100 per case, or 700 over the seven cases, little beside the 60,000 it starts
        // with.
        db.putRecord(bench::newBenchReceipt(db));
    }
    state.ResumeTiming();
}

// The order matters: the values index buildNames, and the four reports, taken relative to
// inventory, index the report arrays. dealerCommissions is 4 and inventory 2, which gives report
// 2. everything has to stay last, since the loops over all builds end at it.
enum class Build { figures, overdueList, inventory, overdueByAge, dealerCommissions, monthlyReceipts, everything };
const char* const buildNames[] = {"figures",           "overdue list",       "inventory by project",
                                  "overdue by age",    "dealer commissions", "monthly receipts",
                                  "all after one save"};

// DoNotOptimize makes each result count as used, so the compiler can't drop the work being timed.
void runOurs(RecordDatabase& db, Build build) {
    switch (build) {
    case Build::figures:
        benchmark::DoNotOptimize(figures(db));
        break;
    case Build::overdueList:
        benchmark::DoNotOptimize(appDefinition().dashboardLists[0].builder(db));
        break;
    case Build::everything:
        benchmark::DoNotOptimize(figures(db));
        benchmark::DoNotOptimize(appDefinition().dashboardLists[0].builder(db));
        for (int r = 0; r < 4; ++r)
            benchmark::DoNotOptimize(report(db, r));
        break;
    default:
        benchmark::DoNotOptimize(report(db, int(build) - int(Build::inventory)));
    }
}

// Same order as the report values in Build and as the reports in the definition; sameResults pairs
// the two sides by this index, so a swap here would show up as differing results.
ReportTable (*const plainReports[])(RecordDatabase&, const PlainLookups&) = {
    plainInventory, plainOverdueByAge, plainDealerCommissions, plainMonthlyReceipts};

void runPlain(RecordDatabase& db, Build build, const PlainLookups& lookups) {
    switch (build) {
    case Build::figures:
        benchmark::DoNotOptimize(plainFigures(db, lookups));
        break;
    case Build::overdueList:
        benchmark::DoNotOptimize(plainOverdueList(db, lookups));
        break;
    case Build::everything:
        benchmark::DoNotOptimize(plainFigures(db, lookups));
        benchmark::DoNotOptimize(plainOverdueList(db, lookups));
        for (auto* plain : plainReports)
            benchmark::DoNotOptimize(plain(db, lookups));
        break;
    default:
        benchmark::DoNotOptimize(plainReports[int(build) - int(Build::inventory)](db, lookups));
    }
}

void BM_Ours(benchmark::State& state, Build build, bool cold) {
    auto& db = business();
    for (auto _ : state) {
        // Runs in every iteration, because a second build on unchanged data would measure only
        // what was kept from the first.
        resave(state, db, cold);
        runOurs(db, build);
    }
}

// The linear baseline builds its groups inside the timing, as a build without an index would at every call.
void BM_Plain(benchmark::State& state, Build build, bool linear) {
    auto& db = business();
    for (auto _ : state) {
        const PlainLookups lookups = linear ? linearLookups(db) : quadraticLookups(db);
        runPlain(db, build, lookups);
    }
}

// Used both to register a case and to look up its median, so the two spellings can't drift apart.
// Build::overdueList with "BM_Ours_cold" gives "BM_Ours_cold/overdue_list".
std::string caseName(const char* kind, Build build) {
    std::string name = std::string(kind) + "/" + buildNames[int(build)];
    for (char& c : name)
        if (c == ' ') c = '_';
    return name;
}

void registerBenchmarks() {
    for (int b = 0; b <= int(Build::everything); ++b) {
        const Build build = Build(b);
        // A fixed count: each run adds a receipt, and the business should stay the size it states.
        benchmark::RegisterBenchmark(caseName("BM_Ours_after_receipt", build).c_str(), BM_Ours, build, false)
            ->Iterations(20)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(caseName("BM_Ours_cold", build).c_str(), BM_Ours, build, true)
            ->Iterations(20)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
        // No fixed iteration count here: the plain builds change nothing, so the library can
        // choose how many runs it needs.
        benchmark::RegisterBenchmark(caseName("BM_Plain_linear", build).c_str(), BM_Plain, build, true)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
        // Seconds per run: once each, three times, the median taken.
        if (build != Build::everything)
            benchmark::RegisterBenchmark(caseName("BM_Plain_quadratic", build).c_str(), BM_Plain, build, false)
                ->Iterations(1)
                ->Repetitions(3)
                ->ReportAggregatesOnly(true)
                ->Unit(benchmark::kMillisecond);
    }
}

// Keeps the median of every case's repetitions, in milliseconds, for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The function name leaves out the iteration and repetition suffixes the library appends,
        // so it equals what caseName returned. The adjusted time is in the unit set for the case,
        // milliseconds for all of them.
        for (const auto& run : runs)
            if (run.aggregate_name == "median") times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // Gives -1 for a case that did not run, for instance because a filter left it out. Callers
    // have to test for that before dividing or comparing.
    double time(const std::string& name) const {
        const auto found = times.find(name);
        return found == times.end() ? -1 : found->second;
    }
    std::map<std::string, double> times;
};

// The fast builds must give what the plain algorithm gives, or the timings compare different work.
bool sameResults(RecordDatabase& db, const PlainLookups& lookups) {
    // Nothing here is timed. Linear lookups passed in must have been made after the last save, or
    // their sums would lack the newest receipts.
    bool same = figures(db) == plainFigures(db, lookups);
    const auto list = appDefinition().dashboardLists[0].builder(db);
    const auto plainList = plainOverdueList(db, lookups);
    same = same && list.size() == plainList.size();
    // The sizes are compared first and the loop runs only while same holds, so plainList is never
    // read past its end. Only the ids and their order are compared, not the whole records.
    for (std::size_t i = 0; same && i < list.size(); ++i)
        same = list[i]->id == plainList[i].id;
    for (int r = 0; r < 4; ++r)
        same = same && report(db, r).rows == plainReports[r](db, lookups).rows;
    return same;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Takes the library's own flags, such as the filter, out of the arguments before anything else
    // happens.
    benchmark::Initialize(&argc, argv);
    auto& db = business();
    std::printf("business: %zu units, %zu bookings, %zu receipts, %zu dealers; overdue bookings %zu\n",
                db.table(tables::units).size(), db.table(tables::bookings).size(), db.table(tables::payments).size(),
                db.table(tables::dealers).size(), appDefinition().dashboardLists[0].builder(db).size());

    registerBenchmarks();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nmedians in ms; ratio = plain / ours\n%-20s %12s %12s %11s %11s %14s %14s\n", "build", "quadratic",
                "linear", "ours", "ours cold", "quadratic/ours", "linear/ours");
    for (int b = 0; b <= int(Build::everything); ++b) {
        const Build build = Build(b);
        // The quadratic form of the combined build is never registered, so its column shows "-".
        const double quadratic = build == Build::everything ? -1 : reporter.time(caseName("BM_Plain_quadratic", build));
        const double linear = reporter.time(caseName("BM_Plain_linear", build));
        const double ours = reporter.time(caseName("BM_Ours_after_receipt", build));
        const double cold = reporter.time(caseName("BM_Ours_cold", build));
        // Without our time there is no ratio to print; this also prevents a division by zero.
        if (ours <= 0) continue;
        char q[32] = "-", qr[32] = "-", lr[48] = "-";
        if (quadratic > 0) {
            std::snprintf(q, sizeof q, "%.1f", quadratic);
            std::snprintf(qr, sizeof qr, "%.1f", quadratic / ours);
        }
        // With linear at 40 ms, ours at 2 and cold at 20, this prints "20.00 (cold 2.00)".
        if (linear > 0) std::snprintf(lr, sizeof lr, "%.2f (cold %.2f)", linear / ours, cold > 0 ? linear / cold : 0);
        std::printf("%-20s %12s %12.1f %11.2f %11.2f %14s %14s\n", buildNames[b], q, linear, ours, cold, qr, lr);
    }
    // Runs after all timings, so the receipts they added are part of the check. The linear groups
    // are made here from the current tables.
    const bool same = sameResults(db, quadraticLookups(db)) && sameResults(db, linearLookups(db));
    std::printf("results equal to the plain algorithm (quadratic and linear): %s\n", same ? "yes" : "NO");
    // The goals of the dashboard and the four reports, held at this size as at a decade of records.
    const double linearAll = reporter.time(caseName("BM_Plain_linear", Build::everything));
    char plain[96];
    std::snprintf(plain, sizeof plain, "%.1f ms (linear, grouped afresh); results %s", linearAll,
                  same ? "equal" : "DIFFER");
    const double afterReceipt = reporter.time(caseName("BM_Ours_after_receipt", Build::everything));
    const double cold = reporter.time(caseName("BM_Ours_cold", Build::everything));
    // The test for at least 0 matters: a case that was filtered out reports -1, which would
    // otherwise pass as below 100. A fast build with wrong results misses the goal too.
    bench::printGoal("dashboard and four reports, after a receipt", afterReceipt, "ms", "< 100",
                     afterReceipt >= 0 && afterReceipt < 100 && same, plain);
    bench::printGoal("dashboard and four reports, cold", cold, "ms", "< 500", cold >= 0 && cold < 500 && same, plain);
    benchmark::Shutdown();
    return 0;
}
