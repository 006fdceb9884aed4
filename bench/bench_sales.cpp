#include <QDateTime>
// Dashboard figures, the overdue list and the four reports on a large business: 5,000 bookings, 60,000 receipts,
// 200 dealers and 5,000 units, against the plain algorithm that scans every receipt for every booking.
//
// Each of our builds runs after a receipt was saved (again, unchanged), so it gathers the receipts afresh, as
// the first build after a save does; the last case builds everything after one save, sharing what was gathered.
// Run: bench_sales [--benchmark_filter=...]. After the timings it prints, per build, plain time / our time.

#include <QCoreApplication>
#include <QDate>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>

#include "brackwell/dashboard_figures.h"
#include "brackwell/definition.h"
#include "brackwell/demo_data.h"
#include "brackwell/payment_plan.h"
#include "brackwell/reports.h"
#include "brackwell/rules.h"
#include "brackwell/sales_fields.h"
#include "morvane_core/formatting.h"
#include "morvane_core/platform.h"
#include "morvane_core/record_database.h"
#include "morvane_records/record_values.h"

using namespace brackwell;
using morvane::Json;
using morvane::MoneyFormatter;
using morvane::Record;
using morvane::RecordDatabase;
using morvane::ReportTable;

namespace {

constexpr int projectCount = 50;
constexpr int unitCount = 5000;
constexpr int dealerCount = 200;
constexpr int clientCount = 2000;
constexpr int bookingCount = 5000;
constexpr int receiptCount = 60000;
const QDate benchToday(2026, 6, 15);

Json text(const QString& value) { return Json(morvane::toUtf8(value)); }

RecordDatabase& business() {
    static RecordDatabase* db = [] {
        const std::int64_t noon = QDateTime(benchToday, QTime(12, 0)).toMSecsSinceEpoch() * 1000;
        morvane::platform().clock = [noon] { return noon; };
        auto* database = new RecordDatabase;
        std::mt19937 random(20260615);
        const auto pick = [&](int n) { return int(random() % unsigned(n)); };

        std::vector<Record> projects, units, dealers, clients, bookings;
        for (int i = 0; i < projectCount; ++i)
            projects.push_back(insertRecord(*database, tables::projects,
                                            {{"name", text(QStringLiteral("Project %1").arg(i))},
                                             {"location", "Ring Road"},
                                             {"type", "Housing society"}}));
        for (int i = 0; i < unitCount; ++i)
            units.push_back(insertRecord(*database, tables::units,
                                         {{"project", text(projects[std::size_t(i % projectCount)].id)},
                                          {"number", text(QString::number(100 + i))},
                                          {"type", i % 3 ? "Plot" : "Flat"},
                                          {"price", 1000000 + (i % 7) * 250000},
                                          {"hold", i % 40 == 0 ? "On hold" : "Open for sale"}}));
        for (int i = 0; i < dealerCount; ++i)
            dealers.push_back(insertRecord(*database, tables::dealers,
                                           {{"name", text(QStringLiteral("Dealer %1").arg(i))},
                                            {"agency", "Agency"},
                                            {"commission", 1 + (i % 5) * 0.5}}));
        for (int i = 0; i < clientCount; ++i)
            clients.push_back(insertRecord(*database, tables::clients,
                                           {{"name", text(QStringLiteral("Client %1").arg(i))},
                                            {"phone", text(QStringLiteral("+92 300 %1").arg(1000000 + i))}}));

        const char* statuses[] = {"Active", "Active", "Active", "Active",    "Active",
                                  "Active", "Active", "Active", "Completed", "Cancelled"};
        const char* frequencies[] = {"Monthly", "Monthly", "Monthly", "Quarterly", "Weekly"};
        const int counts[] = {12, 24, 36};
        for (int i = 0; i < bookingCount; ++i) {
            // Nine in ten units are booked once; the rest of the bookings land on units booked already.
            const Record& unit = units[std::size_t(i < 4500 ? i : pick(4500))];
            const double price = morvane::recordNumber(unit, fields::price);
            const QDate date = addMonths(benchToday, -1 - pick(36));
            Json values = {{"unit", text(unit.id)},
                           {"client", text(clients[std::size_t(pick(clientCount))].id)},
                           {"dealer", i % 3 ? text(dealers[std::size_t(pick(dealerCount))].id) : Json(nullptr)},
                           {"date", text(morvane::isoDateText(date))},
                           {"price", price},
                           {"down", price / 5},
                           {"count", counts[pick(3)]},
                           {"frequency", frequencies[pick(5)]},
                           {"status", i >= 4500 ? "Cancelled" : statuses[pick(10)]}};
            bookings.push_back(insertRecord(*database, tables::bookings, values, QStringLiteral("BK-")));
        }
        // Receipts of all bookings interleaved, as a real business records them day by day.
        for (int i = 0; i < receiptCount; ++i) {
            const Record& booking = bookings[std::size_t(pick(bookingCount))];
            const double price = morvane::recordNumber(booking, fields::price);
            insertRecord(*database, tables::payments,
                         {{"booking", text(booking.id)},
                          {"amount", i % 12 == 0 ? price / 5 : std::floor(price / 40)},
                          {"date", text(morvane::isoDateText(benchToday.addDays(-pick(1100))))},
                          {"method", "Bank transfer"}},
                         QStringLiteral("RV-"));
        }
        return database;
    }();
    return *db;
}

// ---- The plain algorithm: every plan scans the whole receipts table, every unit the whole bookings table.

double plainReceived(RecordDatabase& db, const Record& booking) {
    double sum = 0;
    const std::string id = morvane::toUtf8(booking.id);
    db.table(tables::payments).forEach([&](const Record& receipt) {
        const auto found = receipt.values.find("booking");
        if (found != receipt.values.end() && found->is_string() && found->get_ref<const std::string&>() == id)
            sum += morvane::recordNumber(receipt, fields::amount);
    });
    return sum;
}

PaymentPlan plainPlan(RecordDatabase& db, const Record& booking) {
    return planForBooking(booking, plainReceived(db, booking));
}

const Record* plainLiveBooking(RecordDatabase& db, const Record& unit) {
    const Record* live = nullptr;
    const std::string id = morvane::toUtf8(unit.id);
    db.table(tables::bookings).forEach([&](const Record& booking) {
        if (!live && isLiveBooking(booking) && booking.values.value("unit", std::string()) == id) live = &booking;
    });
    return live;
}

QString plainUnitStatus(RecordDatabase& db, const Record& unit) {
    const Record* live = plainLiveBooking(db, unit);
    if (!live) return unitStatusGiven(unit, std::nullopt);
    return unitStatusGiven(unit, planBalance(plainPlan(db, *live)));
}

template <typename F> void forEachRecord(RecordDatabase& db, const QString& table, F&& visit) {
    db.table(table).forEach(visit);
}

QStringList plainFigures(RecordDatabase& db) {
    const MoneyFormatter money;
    const QDate now = morvane::today();
    long long available = 0, soldOrBooked = 0;
    forEachRecord(db, tables::units, [&](const Record& unit) {
        if (plainUnitStatus(db, unit) == QLatin1String("Available")) ++available;
        if (plainLiveBooking(db, unit)) ++soldOrBooked;
    });
    double receivable = 0, overdue = 0, thisMonth = 0;
    forEachRecord(db, tables::bookings, [&](const Record& booking) {
        if (isLiveBooking(booking)) receivable += planBalance(plainPlan(db, booking));
    });
    forEachRecord(db, tables::bookings, [&](const Record& booking) {
        if (isActiveBooking(booking)) overdue += overdueAmount(plainPlan(db, booking), now);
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
std::vector<Record> plainOverdueList(RecordDatabase& db) {
    const QDate now = morvane::today();
    std::vector<std::pair<double, Record>> late;
    forEachRecord(db, tables::bookings, [&](const Record& booking) {
        if (!isActiveBooking(booking)) return;
        const auto plan = plainPlan(db, booking);
        if (daysLate(plan, now) > 0) late.emplace_back(overdueAmount(plan, now), booking);
    });
    std::stable_sort(late.begin(), late.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Record> list;
    for (auto& entry : late)
        list.push_back(std::move(entry.second));
    return list;
}

ReportTable plainInventory(RecordDatabase& db) {
    ReportTable table;
    forEachRecord(db, tables::projects, [&](const Record& project) {
        long long units = 0, available = 0, booked = 0;
        double unsold = 0, bookedValue = 0;
        const std::string id = morvane::toUtf8(project.id);
        forEachRecord(db, tables::units, [&](const Record& unit) {
            if (unit.values.value("project", std::string()) != id) return;
            units += 1;
            if (plainUnitStatus(db, unit) == QLatin1String("Available")) {
                available += 1;
                unsold += morvane::recordNumber(unit, fields::price);
            }
            if (const Record* live = plainLiveBooking(db, unit)) {
                booked += 1;
                bookedValue += morvane::recordNumber(*live, fields::price);
            }
        });
        table.rows.push_back(
            {morvane::recordText(project, fields::name), units, available, booked, unsold, bookedValue});
    });
    return table;
}

ReportTable plainOverdueByAge(RecordDatabase& db) {
    ReportTable table;
    const QDate now = morvane::today();
    std::vector<std::pair<long long, std::vector<morvane::Cell>>> rows;
    forEachRecord(db, tables::bookings, [&](const Record& booking) {
        if (!isActiveBooking(booking)) return;
        const auto plan = plainPlan(db, booking);
        const long long days = daysLate(plan, now);
        if (days < 1) return;
        const Record* client = bookingClient(booking, db);
        rows.push_back(
            {days,
             {morvane::recordText(booking, fields::number), clientName(client),
              client ? morvane::recordText(*client, fields::phone) : QString(), unitLabel(bookingUnit(booking, db), db),
              days, ageBucket(days), overdueAmount(plan, now), planBalance(plan)}});
    });
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& row : rows)
        table.rows.push_back(std::move(row.second));
    return table;
}

ReportTable plainDealerCommissions(RecordDatabase& db) {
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
        const double rate = morvane::recordNumber(dealer, fields::commission);
        table.rows.push_back({morvane::recordText(dealer, fields::name), morvane::recordText(dealer, fields::agency),
                              count, sales, rate, sales * rate / 100});
    });
    return table;
}

ReportTable plainMonthlyReceipts(RecordDatabase& db) {
    ReportTable table;
    std::map<QString, double, std::greater<>> byMonth;
    forEachRecord(db, tables::payments, [&](const Record& receipt) {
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

ReportTable report(RecordDatabase& db, int index) { return appDefinition().reports[std::size_t(index)].builder(db); }

// ---- Benchmarks

// Saves a receipt again unchanged before each run, as after a save: what the builds gather from the receipts is
// gathered afresh every time, while the results stay those of the plain algorithm.
void resave(benchmark::State& state, RecordDatabase& db) {
    state.PauseTiming();
    const auto& receipts = db.table(tables::payments);
    for (std::size_t slot = 0; slot < receipts.slotCount(); ++slot) {
        if (const Record* receipt = receipts.atSlot(slot)) {
            db.putRecord(Record(*receipt));
            break;
        }
    }
    state.ResumeTiming();
}

void BM_Figures(benchmark::State& state) {
    auto& db = business();
    for (auto _ : state) {
        resave(state, db);
        benchmark::DoNotOptimize(figures(db));
    }
}
void BM_OverdueList(benchmark::State& state) {
    auto& db = business();
    for (auto _ : state) {
        resave(state, db);
        benchmark::DoNotOptimize(appDefinition().dashboardLists[0].builder(db));
    }
}
void BM_Dashboard(benchmark::State& state) {
    auto& db = business();
    for (auto _ : state) {
        resave(state, db);
        benchmark::DoNotOptimize(figures(db));
        benchmark::DoNotOptimize(appDefinition().dashboardLists[0].builder(db));
    }
}
void BM_Report(benchmark::State& state) {
    auto& db = business();
    for (auto _ : state) {
        resave(state, db);
        benchmark::DoNotOptimize(report(db, int(state.range(0))));
    }
}
// The dashboard and the four reports after one save: everything after the first build shares what it gathered.
void BM_DashboardAndReports(benchmark::State& state) {
    auto& db = business();
    for (auto _ : state) {
        resave(state, db);
        benchmark::DoNotOptimize(figures(db));
        benchmark::DoNotOptimize(appDefinition().dashboardLists[0].builder(db));
        for (int r = 0; r < 4; ++r)
            benchmark::DoNotOptimize(report(db, r));
    }
}
void BM_PlainFigures(benchmark::State& state) {
    auto& db = business();
    for (auto _ : state)
        benchmark::DoNotOptimize(plainFigures(db));
}
void BM_PlainOverdueList(benchmark::State& state) {
    auto& db = business();
    for (auto _ : state)
        benchmark::DoNotOptimize(plainOverdueList(db));
}
void BM_PlainReport(benchmark::State& state) {
    auto& db = business();
    ReportTable (*const builders[])(RecordDatabase&) = {plainInventory, plainOverdueByAge, plainDealerCommissions,
                                                        plainMonthlyReceipts};
    for (auto _ : state)
        benchmark::DoNotOptimize(builders[state.range(0)](db));
}

BENCHMARK(BM_Figures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverdueList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dashboard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Report)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DashboardAndReports)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFigures)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainOverdueList)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReport)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration, in milliseconds, for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime(); // in the run's unit, ms here
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

// The fast builds must give what the plain algorithm gives, or the timings compare different work.
bool sameResults(RecordDatabase& db) {
    bool same = figures(db) == plainFigures(db);
    const auto list = appDefinition().dashboardLists[0].builder(db);
    const auto plainList = plainOverdueList(db);
    same = same && list.size() == plainList.size();
    for (std::size_t i = 0; same && i < list.size(); ++i)
        same = list[i].id == plainList[i].id;
    ReportTable (*const builders[])(RecordDatabase&) = {plainInventory, plainOverdueByAge, plainDealerCommissions,
                                                        plainMonthlyReceipts};
    for (int r = 0; r < 4; ++r)
        same = same && report(db, r).rows == builders[r](db).rows;
    return same;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto& db = business();
    std::printf("business: %zu units, %zu bookings, %zu receipts, %zu dealers; overdue bookings %zu\n",
                db.table(tables::units).size(), db.table(tables::bookings).size(), db.table(tables::payments).size(),
                db.table(tables::dealers).size(), appDefinition().dashboardLists[0].builder(db).size());

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto ratio = [&](const char* label, const std::string& plain, const std::string& ours) {
        const auto p = reporter.times.find(plain), o = reporter.times.find(ours);
        if (p == reporter.times.end() || o == reporter.times.end() || o->second <= 0) return;
        std::printf("%-22s plain %10.1f ms   ours %8.2f ms   ratio %8.1f\n", label, p->second, o->second,
                    p->second / o->second);
    };
    std::printf("\n");
    ratio("figures", "BM_PlainFigures/iterations:1", "BM_Figures");
    ratio("overdue list", "BM_PlainOverdueList/iterations:1", "BM_OverdueList");
    const char* reports[] = {"inventory by project", "overdue by age", "dealer commissions", "monthly receipts"};
    for (int r = 0; r < 4; ++r)
        ratio(reports[r], "BM_PlainReport/" + std::to_string(r) + "/iterations:1", "BM_Report/" + std::to_string(r));
    double ours = 0, plain = 0;
    for (const auto& [name, time] : reporter.times) {
        if (name == "BM_Figures" || name == "BM_OverdueList" || name.rfind("BM_Report/", 0) == 0) ours += time;
        if (name.rfind("BM_Plain", 0) == 0) plain += time;
    }
    if (ours > 0 && plain > 0)
        std::printf("%-22s plain %10.1f ms   ours %8.2f ms   ratio %8.1f\n", "dashboard + 4 reports", plain, ours,
                    plain / ours);
    if (const auto shared = reporter.times.find("BM_DashboardAndReports"); shared != reporter.times.end() && plain > 0)
        std::printf("%-22s plain %10.1f ms   ours %8.2f ms   ratio %8.1f\n", "all after one save", plain,
                    shared->second, plain / shared->second);
    if (plain > 0) std::printf("results equal to the plain algorithm: %s\n", sameResults(db) ? "yes" : "NO");
    benchmark::Shutdown();
    return 0;
}
