// What the dashboard and the reports show, built by every builder of the sales definition, and compared to the
// bit with a build from nothing: shared by the benchmarks that time those builds on a decade of records.
#pragma once

#include <QElapsedTimer>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <thread>
#include <variant>
#include <vector>

#include "brackwell/definition.h"
#include "brackwell/sales_fields.h"
#include "morvane_core/formatting.h"
#include "morvane_core/record_database.h"
#include "morvane_core/worker_thread.h"

namespace bench {

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct DashboardOutputs {
    std::vector<QString> figures;
    // Copies of the records listed, as the database may change after the build.
    std::vector<std::vector<morvane::Record>> lists;
    std::vector<morvane::ReportTable> reports;
};

// Every figure, list and report once, as the screens build them; `laps` gets each builder's milliseconds,
// figures first, then lists, then reports.
inline DashboardOutputs buildDashboardOutputs(morvane::RecordDatabase& db, std::vector<double>* laps = nullptr) {
    const morvane::AppDefinition& d = brackwell::appDefinition();
    const morvane::MoneyFormatter money = morvane::moneyFormatter(db);
    DashboardOutputs out;
    QElapsedTimer timer;
    const auto lap = [&] {
        if (laps) laps->push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
    };
    timer.start();
    for (const auto& figure : d.dashboardFigures) {
        out.figures.push_back(figure.value(db, money));
        lap();
    }
    for (const auto& list : d.dashboardLists) {
        const std::vector<const morvane::Record*> records = list.builder(db);
        lap();
        auto& copies = out.lists.emplace_back();
        copies.reserve(records.size());
        for (const morvane::Record* record : records)
            copies.push_back(*record);
        timer.restart();
    }
    for (const auto& report : d.reports) {
        out.reports.push_back(report.builder(db));
        lap();
    }
    return out;
}

inline bool sameCells(const std::vector<morvane::Cell>& a, const std::vector<morvane::Cell>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].index() != b[i].index()) return false;
        // Money to the bit.
        if (const auto* x = std::get_if<double>(&a[i])) {
            if (std::bit_cast<std::uint64_t>(*x) != std::bit_cast<std::uint64_t>(std::get<double>(b[i]))) return false;
        } else if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

inline bool sameOutputs(const DashboardOutputs& a, const DashboardOutputs& b) {
    if (a.figures != b.figures || a.lists != b.lists || a.reports.size() != b.reports.size()) return false;
    for (std::size_t r = 0; r < a.reports.size(); ++r) {
        const morvane::ReportTable &x = a.reports[r], &y = b.reports[r];
        if (x.header != y.header || x.rows.size() != y.rows.size() || x.totals.has_value() != y.totals.has_value())
            return false;
        for (std::size_t i = 0; i < x.rows.size(); ++i)
            if (!sameCells(x.rows[i], y.rows[i])) return false;
        if (x.totals && !sameCells(*x.totals, *y.totals)) return false;
    }
    return true;
}

// A copy of every table put afresh, built on a thread of its own, where nothing was gathered or kept before, and
// with no work split over threads: the plain way. `millisTaken` gets the build's time.
inline DashboardOutputs freshDashboardOutputs(morvane::RecordDatabase& db, double* millisTaken) {
    DashboardOutputs out;
    morvane::setSliceThreadLimit(1);
    std::thread([&] {
        morvane::RecordDatabase copy;
        copy.settings = db.settings;
        copy.counters = db.counters;
        for (const auto& [key, table] : db.tables)
            copy.table(key).putAll(table.records());
        std::vector<double> laps;
        out = buildDashboardOutputs(copy, &laps);
        *millisTaken = 0;
        for (double lap : laps)
            *millisTaken += lap;
    }).join();
    morvane::setSliceThreadLimit(0);
    return out;
}

// One more receipt, numbered, of the booking in slot 7, dated the benchmarks' today.
inline morvane::Record newBenchReceipt(morvane::RecordDatabase& db) {
    const morvane::Record* booking = db.table(brackwell::tables::bookings).atSlot(7);
    morvane::Json values = {{"booking", morvane::toUtf8(booking->id)},
                            {"amount", 25000},
                            {"date", "2026-06-15"},
                            {"method", "Cash"},
                            {"number", morvane::toUtf8(db.nextNumber(brackwell::tables::payments, "RV-"))}};
    return morvane::Record{brackwell::tables::payments, db.newRecordId(), std::move(values)};
}

} // namespace bench
