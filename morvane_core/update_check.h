#pragma once

#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

namespace morvane {

// The running version, as the build gives it.
inline const QString currentVersion = QStringLiteral(LARKMOOR_VERSION);
inline const QString installerSuffix = QStringLiteral("-setup.exe");

// The download location: the platform's address without a trailing "/".
QString downloadLocation();

// A version newer than the running one, asked of the download location once per process and slug; every later
// call gets the same result. Never fails.
QCoro::Task<std::optional<QString>> latestVersion(QString slug);
// One request for the slug's version file: its trimmed text when the status is 200 and it names a newer
// version; nothing otherwise, also when no answer arrives within the bound.
QCoro::Task<std::optional<QString>> fetchLatestVersion(QString slug);
bool isNewerVersion(const QString& version);
// A part of a version as a decimal whole number; 0 when it is not one.
long long versionPart(const QString& part);
QUrl installerAddress(const QString& slug);

} // namespace morvane
