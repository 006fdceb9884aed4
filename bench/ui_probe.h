#pragma once
// What a user feels of the window's thread: the longest gap of a 1 ms timer on it (how long the window could not
// paint or take input) and the CPU time that thread spent, both over the same stretch; and the process's peak
// memory. One probe for every benchmark that claims a freeze; `checkUiProbe` tells whether it reads a known block.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <pthread.h>
#include <string>

namespace bench {

// CPU time of one thread in milliseconds, readable from any thread.
class ThreadCpuClock {
public:
    ThreadCpuClock() { pthread_getcpuclockid(pthread_self(), &clock); }
    double millis() const {
        timespec now{};
        clock_gettime(clock, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    }

private:
    clockid_t clock{};
};

struct UiFigures {
    double longestGapMs = 0; // the longest the window could not answer
    double cpuMs = 0;        // the window thread's CPU time over the stretch
    double wallMs = 0;       // the stretch's length
};

// Made and started on the window's thread; its timer only ticks while that thread runs the event loop.
class UiProbe {
public:
    UiProbe() {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        clock.start();
        last = 0;
        longest = 0;
        cpuAtStart = cpu.millis();
        cpuAtMark = cpuAtStart;
        markAt = 0;
        markLongest = 0;
        timer.start();
    }
    // The longest gap so far, in milliseconds, counting the one up to now.
    double longestGapMs() {
        tick();
        return double(longest) / 1e6;
    }
    // What the stretch since the last mark (or the start) held; a gap that spans a mark counts in the stretch
    // where it ends.
    UiFigures mark() {
        tick();
        const qint64 now = clock.nsecsElapsed();
        const UiFigures figures{double(markLongest) / 1e6, cpu.millis() - cpuAtMark, double(now - markAt) / 1e6};
        markAt = now;
        markLongest = 0;
        cpuAtMark = cpu.millis();
        return figures;
    }
    UiFigures stop() {
        tick();
        timer.stop();
        return {double(longest) / 1e6, cpu.millis() - cpuAtStart, double(clock.nsecsElapsed()) / 1e6};
    }

private:
    void tick() {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        markLongest = std::max(markLongest, now - last);
        last = now;
    }
    QTimer timer;
    QElapsedTimer clock;
    ThreadCpuClock cpu;
    qint64 last = 0, longest = 0, markAt = 0, markLongest = 0;
    double cpuAtStart = 0, cpuAtMark = 0;
};

// Runs the event loop (paints included) until `done` holds, or for `atLeastMs` when that is longer. The loop waits
// for events between its checks, so that the window thread's CPU time is the work's, not this loop's.
inline void runEventsUntil(const std::function<bool()>& done, int atLeastMs = 0, int atMostMs = 60000) {
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (clock.elapsed() >= atMostMs || (clock.elapsed() >= atLeastMs && (!done || done()))) loop.quit();
    });
    check.start();
    loop.exec();
}

// Runs the event loop until no gap of a 1 ms timer has passed `quietGapMs` for `quietForMs`: the window is idle.
// Gives up after `atMostMs`.
inline void runUntilIdle(int quietForMs = 300, double quietGapMs = 20, int atMostMs = 20000) {
    QElapsedTimer clock, quietSince;
    clock.start();
    quietSince.start();
    qint64 last = clock.nsecsElapsed();
    runEventsUntil(
        [&] {
            const qint64 now = clock.nsecsElapsed();
            if (double(now - last) / 1e6 > quietGapMs) quietSince.restart();
            last = now;
            return quietSince.elapsed() >= quietForMs;
        },
        0, atMostMs);
}

// The window thread held for `ms` by a busy loop while a probe watches: it must read the block.
inline UiFigures probeKnownBlock(double ms = 50) {
    UiProbe probe;
    probe.start();
    runEventsUntil({}, 30);
    QElapsedTimer busy;
    busy.start();
    while (double(busy.nsecsElapsed()) / 1e6 < ms) {
    }
    runEventsUntil({}, 30);
    return probe.stop();
}

// Prints whether the probe reads a 50 ms block as 45-70 ms; a benchmark whose probe cannot see a block says so
// before any of its figures.
inline bool checkUiProbe() {
    const UiFigures known = probeKnownBlock(50);
    const bool right = known.longestGapMs >= 45 && known.longestGapMs <= 70;
    std::printf("probe self-check: a 50 ms block reads %.1f ms (UI CPU %.1f ms): %s\n", known.longestGapMs, known.cpuMs,
                right ? "right" : "WRONG, the freezes below cannot be trusted");
    std::fflush(stdout);
    return right;
}

// A field of /proc/self/status in MiB: "VmHWM" is the peak resident memory, "VmRSS" the present.
inline double statusMiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').front().toDouble() / 1024;
    return 0;
}
inline double peakMiB() { return statusMiB("VmHWM"); }

// One goal beside its figure and the plain way's: "goal met" or "goal missed", plainly.
inline void printGoal(const char* what, double figure, const char* unit, const char* goal, bool met,
                      const std::string& plain) {
    std::printf("%-56s %9.1f %-4s goal %-14s %-11s plain: %s\n", what, figure, unit, goal,
                met ? "goal met" : "goal missed", plain.c_str());
    std::fflush(stdout);
}

} // namespace bench
