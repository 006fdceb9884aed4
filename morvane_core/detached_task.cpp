/*
 * Awaits a task inside a wrapper coroutine and turns its failure into one text for the handler or
 * the log.
 */
#include "morvane_core/detached_task.h"

#include <exception>

#include "morvane_core/logging.h"

namespace morvane {

namespace {

// Taken by value, the task and handler live in the coroutine's frame across waits; `what` is only
// a pointer and must outlast them, as a literal does.
QCoro::Task<void> awaitReporting(QCoro::Task<void> task, FailureHandler onFailure, const char* what) {
    QString message;
    try {
        co_await std::move(task);
        co_return;
    } catch (const std::exception& error) {
        message = failureMessage(error);
    } catch (...) {
        // There is no message to pass on, so a given handler is not called.
        qCWarning(lcTasks) << what << "failed with an error that is no exception";
        co_return;
    }
    if (onFailure) {
        onFailure(message);
    } else {
        qCWarning(lcTasks) << what << "failed:" << message;
    }
}

} // namespace

QString failureMessage(const std::exception& error) { return QString::fromUtf8(error.what()); }

void runDetached(QCoro::Task<void> task, FailureHandler onFailure, const char* what) {
    // The wrapper is itself a task nobody awaits; it cannot fail, so dropping it loses nothing.
    [[maybe_unused]] auto running = awaitReporting(std::move(task), std::move(onFailure), what);
}

} // namespace morvane
