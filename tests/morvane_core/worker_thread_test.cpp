#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <stdexcept>
#include <vector>

#include "morvane_core/worker_thread.h"
#include "support/run_task.h"

using namespace morvane;
using morvane::testing::runTask;

TEST(WorkerThread, RunsOffThisThreadReportsProgressAndPassesErrorsOn) {
    auto progress = std::make_shared<WorkProgress>();
    EXPECT_EQ(progress->permille(), -1);
    QThread* ranOn = nullptr;
    runTask(runOnWorkerThread(
        [&] {
            ranOn = QThread::currentThread();
            workCheckpoint(1, 4);
        },
        progress));
    EXPECT_NE(ranOn, QThread::currentThread());
    EXPECT_EQ(progress->permille(), 250);

    EXPECT_THROW(runTask(runOnWorkerThread([] { throw std::runtime_error("unreadable"); }, progress)),
                 std::runtime_error);
    // Outside any work a checkpoint does nothing.
    EXPECT_NO_THROW(workCheckpoint(1, 2));
}

TEST(WorkerThread, CancelledWorkStopsAtItsNextCheckpoint) {
    auto progress = std::make_shared<WorkProgress>();
    int reached = 0;
    const std::function<void()> work = [&] {
        for (reached = 0; reached < 1000000; ++reached) {
            if (reached == 10) progress->cancel();
            workCheckpoint(reached, 1000000);
        }
    };
    EXPECT_THROW(runTask(runOnWorkerThread(work, progress)), WorkCancelled);
    EXPECT_EQ(reached, 10); // the checkpoint right after the cancel throws
    // Work cancelled before it started never runs.
    reached = -1;
    EXPECT_THROW(runTask(runOnWorkerThread([&] { reached = 1; }, progress)), WorkCancelled);
    EXPECT_EQ(reached, -1);
}

TEST(RunSideBySide, CallsEverySliceOnceAndPassesOnAnError) {
    std::vector<std::atomic<int>> calls(5);
    runSideBySide(calls.size(), [&](std::size_t t) { ++calls[t]; });
    for (const auto& count : calls)
        EXPECT_EQ(count.load(), 1);
    // The other slices still end before the error passes on.
    std::atomic<int> ended{0};
    EXPECT_THROW(runSideBySide(4,
                               [&](std::size_t t) {
                                   if (t == 2) throw std::runtime_error("slice 2");
                                   ++ended;
                               }),
                 std::runtime_error);
    EXPECT_EQ(ended.load(), 3);

    // Items spread over the threads: each once, whether there are fewer than a thread's share or many.
    for (const std::size_t count : {std::size_t(0), std::size_t(3), std::size_t(1000)}) {
        std::vector<std::atomic<int>> items(count);
        forEachSideBySide(count, 8, [&](std::size_t i) { ++items[i]; });
        for (const auto& item : items)
            EXPECT_EQ(item.load(), 1) << count;
    }
}
