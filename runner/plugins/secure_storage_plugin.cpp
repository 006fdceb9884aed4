#include "runner/plugins/secure_storage_plugin.h"

#include <QPointer>
#include <qt6keychain/keychain.h>

#include <qcoro/qcorosignal.h>

namespace runner {

namespace {

class KeychainStore : public morvane::SecureStore {
public:
    explicit KeychainStore(QString serviceName) : service(std::move(serviceName)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override {
        auto* job = new QKeychain::ReadPasswordJob(service);
        job->setAutoDelete(true);
        job->setKey(key);
        QPointer<QKeychain::Job> guard(job);
        job->start();
        co_await qCoro(job, &QKeychain::Job::finished);
        if (!guard || job->error() != QKeychain::NoError) co_return std::nullopt;
        co_return job->textData();
    }

    QCoro::Task<void> write(QString key, QString value) override {
        auto* job = new QKeychain::WritePasswordJob(service);
        job->setAutoDelete(true);
        job->setKey(key);
        job->setTextData(value);
        job->start();
        co_await qCoro(job, &QKeychain::Job::finished);
    }

    QCoro::Task<void> remove(QString key) override {
        auto* job = new QKeychain::DeletePasswordJob(service);
        job->setAutoDelete(true);
        job->setKey(key);
        job->start();
        co_await qCoro(job, &QKeychain::Job::finished);
    }

private:
    QString service;
};

} // namespace

std::shared_ptr<morvane::SecureStore> makeSecureStoragePlugin(QString service) {
    return std::make_shared<KeychainStore>(std::move(service));
}

} // namespace runner
