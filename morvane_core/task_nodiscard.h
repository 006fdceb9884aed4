#pragma once

// Included before every source (see cmake/warnings.cmake): a task that is started and dropped loses its failure
// without a trace, so the library's task type is declared [[nodiscard]] before its own header defines it, and
// dropping one is a compile error. A task that is meant to run on its own goes through runDetached.
namespace QCoro {
template <typename T> class [[nodiscard]] Task;
} // namespace QCoro
