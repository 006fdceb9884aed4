#include "morvane_core/update_check.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QRegularExpression>
#include <memory>

#include <qcoro/qcorosignal.h>

#include "morvane_core/detached_task.h"
#include "morvane_core/http_exchange.h"
#include "morvane_core/logging.h"
#include "morvane_core/platform.h"

namespace morvane {

namespace {

// The pending or finished result of one fetch, shared by every caller for its slug.
class PendingVersion : public QObject {
    Q_OBJECT
public:
    bool done = false;
    std::optional<QString> version;
signals:
    void finished();
};

QHash<QString, std::shared_ptr<PendingVersion>>& versionCache() {
    static QHash<QString, std::shared_ptr<PendingVersion>> cache;
    return cache;
}

QCoro::Task<void> fillPending(std::shared_ptr<PendingVersion> pending, QString slug) {
    // Done whatever happens, or every caller would wait for ever.
    try {
        pending->version = co_await fetchLatestVersion(slug);
    } catch (const std::exception& error) {
        qCWarning(lcPlatform) << "version check failed:" << error.what();
        pending->version.reset();
    }
    pending->done = true;
    emit pending->finished();
}

} // namespace

QString downloadLocation() {
    QString address = platform().addresses.downloadLocation;
    while (address.endsWith(u'/'))
        address.chop(1);
    return address;
}

QCoro::Task<std::optional<QString>> latestVersion(QString slug) {
    std::shared_ptr<PendingVersion> pending = versionCache().value(slug);
    if (!pending) {
        pending = std::make_shared<PendingVersion>();
        versionCache().insert(slug, pending);
        // Runs to its first wait at once; the entry is already in place.
        runDetached(fillPending(pending, slug), {}, "the version check");
    }
    if (!pending->done) co_await qCoro(pending.get(), &PendingVersion::finished);
    // A copy: the task's result would otherwise be moved out of the shared entry.
    std::optional<QString> version = pending->version;
    co_return version;
}

QCoro::Task<std::optional<QString>> fetchLatestVersion(QString slug) {
    try {
        // Gone only once the event loop is back: this coroutine ends inside the reply's own signal, and the
        // manager takes its replies with it.
        const auto later = [](QNetworkAccessManager* manager) { manager->deleteLater(); };
        const std::unique_ptr<QNetworkAccessManager, decltype(later)> client(new QNetworkAccessManager, later);
        const QUrl address(downloadLocation() + QStringLiteral("/downloads/") + slug + QStringLiteral(".version"));
        const auto response = co_await exchangeWithin(*client, QNetworkRequest(address), "GET", {},
                                                      platform().addresses.versionRequestBound);
        if (!response || response->status != 200) co_return std::nullopt;
        const QString version = response->text.trimmed();
        if (!isNewerVersion(version)) co_return std::nullopt;
        co_return version;
    } catch (const std::exception& error) {
        // The check never reports a failure to the user.
        qCWarning(lcPlatform) << "version check failed:" << error.what();
        co_return std::nullopt;
    }
}

long long versionPart(const QString& part) {
    bool ok = false;
    const long long number = part.toLongLong(&ok, 10);
    return ok ? number : 0;
}

bool isNewerVersion(const QString& version) {
    static const QRegularExpression separators(QStringLiteral("[.+]"));
    const auto parts = [](const QString& text) {
        const QStringList split = text.split(separators);
        std::array<long long, 3> numbers{0, 0, 0};
        for (qsizetype i = 0; i < 3 && i < split.size(); ++i)
            numbers[std::size_t(i)] = versionPart(split[i]);
        return numbers;
    };
    const auto fetched = parts(version);
    const auto running = parts(currentVersion);
    for (std::size_t i = 0; i < 3; ++i)
        if (fetched[i] != running[i]) return fetched[i] > running[i];
    return false;
}

QUrl installerAddress(const QString& slug) {
    return QUrl(downloadLocation() + QStringLiteral("/downloads/") + slug + installerSuffix);
}

} // namespace morvane

#include "update_check.moc"
