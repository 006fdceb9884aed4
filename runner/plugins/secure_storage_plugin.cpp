/*
 * Reaches the system's keyring with one QtKeychain job per call, suspending the coroutine until
 * the job reports that it has finished. Reading, writing and removing take the same path: set up a
 * job that deletes itself, start it, wait, make sure it still exists, then turn its error into a
 * result or an exception. The calls share nothing but the service name.
 */
#include "runner/plugins/secure_storage_plugin.h"

#include <QPointer>
#include <qt6keychain/keychain.h>
#include <stdexcept>

#include <qcoro/qcorosignal.h>

namespace runner {

namespace {

// A job that ended without an answer (deleted under us) or with an error other than a missing entry.
[[noreturn]] void throwJobError(const char* what, const QString& key, const QString& reason) {
    // The text names the operation, the key and the reason, but leaves out the value being stored.
    throw std::runtime_error(std::string("secure store ") + what + " of " + key.toStdString() +
                             " failed: " + reason.toStdString());
}

class KeychainStore : public morvane::SecureStore {
public:
    explicit KeychainStore(QString serviceName) : service(std::move(serviceName)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override {
        auto* job = new QKeychain::ReadPasswordJob(service);
        job->setAutoDelete(true);
        job->setKey(key);
        // The job deletes itself, so the raw pointer alone cannot tell after the wait whether it
        // is still there; the QPointer becomes null.
        QPointer<QKeychain::Job> guard(job);
        job->start();
        co_await qCoro(job, &QKeychain::Job::finished);
        // Must come before job->error(), which would otherwise read a deleted object.
        if (!guard) throwJobError("read", key, QStringLiteral("the job went away"));
        // Tested ahead of the general error check, which would turn a missing entry into an
        // exception.
        if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
        if (job->error() != QKeychain::NoError) throwJobError("read", key, job->errorString());
        // An entry that holds an empty text still comes back as a value, distinct from a missing
        // one.
        co_return job->textData();
    }

    QCoro::Task<void> write(QString key, QString value) override {
        auto* job = new QKeychain::WritePasswordJob(service);
        job->setAutoDelete(true);
        job->setKey(key);
        job->setTextData(value);
        QPointer<QKeychain::Job> guard(job);
        job->start();
        co_await qCoro(job, &QKeychain::Job::finished);
        if (!guard) throwJobError("write", key, QStringLiteral("the job went away"));
        // Here a missing entry gets no exception of its own: every error throws, so a normal
        // return means that the job reported success.
        if (job->error() != QKeychain::NoError) throwJobError("write", key, job->errorString());
    }

    QCoro::Task<void> remove(QString key) override {
        auto* job = new QKeychain::DeletePasswordJob(service);
        job->setAutoDelete(true);
        job->setKey(key);
        QPointer<QKeychain::Job> guard(job);
        job->start();
        co_await qCoro(job, &QKeychain::Job::finished);
        if (!guard) throwJobError("removal", key, QStringLiteral("the job went away"));
        // Removing what is not there leaves the store as the caller wants it.
        if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
            throwJobError("removal", key, job->errorString());
    }

private:
    QString service;
};

} // namespace

std::shared_ptr<morvane::SecureStore> makeSecureStoragePlugin(QString service) {
    return std::make_shared<KeychainStore>(std::move(service));
}

} // namespace runner
