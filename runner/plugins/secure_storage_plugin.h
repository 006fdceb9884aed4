#pragma once

#include <QString>
#include <memory>

#include "morvane_core/platform.h"

namespace runner {

// The operating system's keyring through QtKeychain, under one service name. A missing entry reads as nothing
// and removes as done; every other failure (no keyring, a locked one, a refused access) fails the call with
// std::runtime_error, so that a value the store did not keep never passes for kept.
std::shared_ptr<morvane::SecureStore> makeSecureStoragePlugin(QString service = QStringLiteral("larkmoor"));

} // namespace runner
