#pragma once

#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

namespace morvane {

// What the one who started a task does with its failure: usually a screen showing the text in its message bar.
using FailureHandler = std::function<void(const QString& message)>;

// Runs `task` to its end without anyone awaiting it; the task has already run to its first wait. Its failure
// goes to `onFailure` with the error's message, or, without a handler, to the log under `what`. Every task that
// is started and not awaited goes through here, so that no failure vanishes.
void runDetached(QCoro::Task<void> task, FailureHandler onFailure = {}, const char* what = "a task");

namespace detail {
template <typename T> QCoro::Task<void> withoutResult(QCoro::Task<T> task) { co_await std::move(task); }
} // namespace detail

// The same for a task whose result nobody needs.
template <typename T>
void runDetached(QCoro::Task<T> task, FailureHandler onFailure = {}, const char* what = "a task") {
    runDetached(detail::withoutResult(std::move(task)), std::move(onFailure), what);
}

// The message of an error for the user: the text of an error of this application, else what the error says.
QString failureMessage(const std::exception& error);

} // namespace morvane
