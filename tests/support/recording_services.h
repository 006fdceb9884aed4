#pragma once

#include <QByteArray>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "morvane_core/platform.h"

namespace morvane::testing {

// Keeps every print job: its name and the PDF that it gives for A4, and for Letter too (a printer may ask for
// another paper). Nothing prints.
class RecordingPrintService : public PrintService {
public:
    struct Job {
        QString name;
        QByteArray pdf;
        QByteArray letterPdf;
    };
    QCoro::Task<void> layoutPdf(QString jobName, std::function<QByteArray(const QPageSize&)> build) override {
        QByteArray a4 = build(QPageSize(QPageSize::A4));
        jobs.push_back({jobName, std::move(a4), build(QPageSize(QPageSize::Letter))});
        co_return;
    }
    // The name of the latest job; empty when nothing was printed.
    QString lastName() const { return jobs.empty() ? QString() : jobs.back().name; }
    QStringList jobNames() const {
        QStringList names;
        for (const Job& job : jobs)
            names << job.name;
        return names;
    }
    // The PDF of the latest job; empty when nothing was printed.
    QByteArray lastPdf() const { return jobs.empty() ? QByteArray() : jobs.back().pdf; }
    std::vector<Job> jobs;
};

// Keeps every address it is asked to open and says it opened it.
class RecordingUrlLauncher : public UrlLauncher {
public:
    QCoro::Task<bool> launch(QString url) override {
        urls.append(url);
        co_return true;
    }
    QStringList urls;
};

} // namespace morvane::testing
