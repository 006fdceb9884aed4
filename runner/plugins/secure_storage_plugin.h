#pragma once

#include <QString>
#include <memory>

#include "morvane_core/platform.h"

namespace runner {

// The operating system's keyring through QtKeychain, under one service name. Every failure (no keyring, a
// locked one, a missing entry) reads as nothing and writes as done: the application never sees an error.
std::shared_ptr<morvane::SecureStore> makeSecureStoragePlugin(QString service = QStringLiteral("larkmoor"));

} // namespace runner
