#pragma once

#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// The services of the platform that the application reaches. The program installs the real ones at start;
// tests install fakes (tests/support/fake_platform.h). Nothing here is reached before it is installed.
namespace morvane {

// Secure key-value store (OS keyring). Implementations may throw; callers that must never fail go through
// readSecureValue / writeSecureValue, which swallow failures.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

// Lays out and prints a PDF: shows the platform's print dialog with a preview of the bytes that `build`
// gives for the chosen page format. Cancelling is not a failure.
class PrintService {
public:
    virtual ~PrintService() = default;
    virtual QCoro::Task<void> layoutPdf(QString jobName, std::function<QByteArray(const QPageSize&)> build) = 0;
};

// Opens links in the user's browser. Returns whether the link could be handed on.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    virtual QCoro::Task<bool> launch(QString url) = 0;
};

// A file chosen in an open-file dialog: its name, a size query that may fail, and its whole content.
struct PickedFileSource {
    QString name;
    std::function<QCoro::Task<std::optional<qint64>>()> size;
    std::function<QCoro::Task<QByteArray>()> readAll;
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Extensions without dot ("csv", "xlsx"); empty means any file. Nothing when the user cancels.
    virtual QCoro::Task<std::optional<PickedFileSource>> openFile(QStringList extensions) = 0;
    // Writes the bytes where the user chooses and gives that place back; nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QByteArray bytes) = 0;
};

class DatePicker {
public:
    virtual ~DatePicker() = default;
    // `parent` is the widget asking (a QWidget*, kept as QObject* so the logic layer stays free of widgets).
    virtual QCoro::Task<std::optional<QDate>> pickDate(QObject* parent, QDate first, QDate last, QDate initial) = 0;
};

// The outside services the application calls: the build's addresses unless a test points them elsewhere.
struct ServiceAddresses {
    QString syncService;       // scheme, host and port; requests go below "/api/sync/"
    QString downloadLocation;  // the version file and the installer lie below "/downloads/"
    QString chatService;       // the click-to-chat host
    std::chrono::milliseconds syncRequestBound{30000};
    std::chrono::milliseconds versionRequestBound{6000};
};

struct Platform {
    std::shared_ptr<SecureStore> secureStore;
    std::shared_ptr<PrintService> printService;
    std::shared_ptr<UrlLauncher> urlLauncher;
    std::shared_ptr<FileDialogs> fileDialogs;
    std::shared_ptr<DatePicker> datePicker;
    // The user's application-support folder; nothing when the platform has none.
    std::function<std::optional<QString>()> applicationSupportFolder;
    // BCP 47 names of the user's preferred locales, most preferred first.
    std::function<QStringList()> preferredLocales;
    std::function<bool()> systemDarkMode;
    // Microseconds since 1970-01-01 00:00 UTC: the one clock of today's date, record ids and sync revisions.
    std::function<std::int64_t()> clock;
    ServiceAddresses addresses;
    // Where the translation tables "<code>.json" are read from; the compiled-in resources unless a test says.
    QString translationFolder = QStringLiteral(":/assets/l10n");
};

// The installed platform. Starts with desktop defaults for the folder, locales, dark mode, clock and addresses and
// no services.
Platform& platform();

// The addresses the build names, as `Platform::addresses` holds them by default.
ServiceAddresses buildServiceAddresses();
// The system's clock, as `Platform::clock` gives it by default.
std::int64_t systemClockMicros();
// Today's local date by the platform's clock.
QDate today();

} // namespace morvane
