// The benchmarks' probe must read a known block of the window's thread right, or every freeze they print is wrong.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include "bench/ui_probe.h"

namespace {

void busyFor(double ms) {
    QElapsedTimer busy;
    busy.start();
    while (double(busy.nsecsElapsed()) / 1e6 < ms) {
    }
}

TEST(UiProbe, ReadsAKnownBlockAndItsCpuTime) {
    const bench::UiFigures known = bench::probeKnownBlock(50);
    EXPECT_GE(known.longestGapMs, 45);
    EXPECT_LE(known.longestGapMs, 70);
    EXPECT_GE(known.cpuMs, 40); // the busy loop's CPU is the window thread's
}

// A block that an event handler makes, between two turns of the loop, as the application's work does.
TEST(UiProbe, ReadsABlockInsideAnEvent) {
    bench::UiProbe probe;
    probe.start();
    QTimer::singleShot(20, [] { busyFor(50); });
    bench::runEventsUntil({}, 120);
    const bench::UiFigures seen = probe.stop();
    EXPECT_GE(seen.longestGapMs, 45);
    EXPECT_LE(seen.longestGapMs, 70);
}

TEST(UiProbe, AnIdleLoopShowsNoFreezeAndLittleCpu) {
    bench::UiProbe probe;
    probe.start();
    bench::runEventsUntil({}, 200);
    const bench::UiFigures seen = probe.stop();
    EXPECT_LT(seen.longestGapMs, 40);
    EXPECT_LT(seen.cpuMs, 100); // waiting, not spinning
    EXPECT_GE(seen.wallMs, 200);
}

// Each stretch between marks keeps its own longest gap and CPU time.
TEST(UiProbe, MarksSplitTheStretches) {
    bench::UiProbe probe;
    probe.start();
    bench::runEventsUntil({}, 20);
    busyFor(60);
    const bench::UiFigures first = probe.mark();
    bench::runEventsUntil({}, 50);
    const bench::UiFigures second = probe.mark();
    EXPECT_GE(first.longestGapMs, 55);
    EXPECT_GE(first.cpuMs, 50);
    EXPECT_LT(second.longestGapMs, 40);
    EXPECT_GE(probe.stop().longestGapMs, 55);
}

} // namespace
