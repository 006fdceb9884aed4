#pragma once

#include <QByteArray>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <vector>

#include "morvane_core/platform.h"

namespace morvane::testing {

// Keeps every print job: its name and the PDF that it gives for A4. Nothing prints.
class RecordingPrintService : public PrintService {
public:
    struct Job {
        QString name;
        QByteArray pdf;
    };
    QCoro::Task<void> layoutPdf(QString jobName, std::function<QByteArray(const QPageSize&)> build) override {
        jobs.push_back({jobName, build(QPageSize(QPageSize::A4))});
        co_return;
    }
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
