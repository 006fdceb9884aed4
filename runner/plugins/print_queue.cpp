#include "runner/plugins/print_queue.h"

#include <QDir>
#include <QLoggingCategory>
#include <QPrintEngine>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <algorithm>

namespace runner {

namespace {

Q_LOGGING_CATEGORY(printLog, "larkmoor.print")

// Where Qt's print dialog keeps the options that its printer properties chose for CUPS (Qt's own CUPS engine
// reads them from there too); nothing for a printer that is not a CUPS one.
constexpr auto queueOptionsKey = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// lp splits an option's value at blanks and takes quotes and backslashes as its own: such a value goes quoted.
QString lpOption(const QString& name, const QString& value) {
    if (value.isEmpty()) return name;
    const bool plain = std::none_of(value.begin(), value.end(), [](QChar c) {
        return c.isSpace() || c == u'"' || c == u'\'' || c == u'\\';
    });
    if (plain) return name + u'=' + value;
    QString quoted = value;
    quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return name + QStringLiteral("=\"") + quoted + u'"';
}

QString sides(QPrinter::DuplexMode duplex) {
    switch (duplex) {
    case QPrinter::DuplexNone: return QStringLiteral("one-sided");
    case QPrinter::DuplexShortSide: return QStringLiteral("two-sided-short-edge");
    case QPrinter::DuplexAuto: // the document is portrait: bound along its long edge
    case QPrinter::DuplexLongSide: return QStringLiteral("two-sided-long-edge");
    }
    return QStringLiteral("one-sided");
}

// Bounds on how long lp may take: it only hands the file to the spooler and returns.
constexpr int lpStartMs = 10000;
constexpr int lpFinishMs = 60000;

} // namespace

PrintChoice printChoiceOf(QPrinter& printer) {
    PrintChoice choice;
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        choice.fileName = printer.outputFileName();
    } else {
        choice.printerName = printer.printerName();
    }
    choice.paper = printer.pageLayout().pageSize();
    choice.copies = std::max(1, printer.copyCount());
    choice.collate = printer.collateCopies();
    choice.duplex = printer.duplex();
    choice.lastPageFirst = printer.pageOrder() == QPrinter::LastPageFirst;
    if (printer.printRange() == QPrinter::PageRange) choice.pages = printer.pageRanges();
    if (QPrintEngine* engine = printer.printEngine()) choice.queueOptions = engine->property(queueOptionsKey).toStringList();
    return choice;
}

PrintQueue::PrintQueue(QString lpProgram) : program(std::move(lpProgram)) {}

QString PrintQueue::systemLpProgram() {
#ifdef Q_OS_WIN
    return {};
#else
    return QStandardPaths::findExecutable(QStringLiteral("lp"));
#endif
}

bool PrintQueue::takesPdf(const PrintChoice& choice) const { return !choice.toFile() && !program.isEmpty(); }

QStringList lpArguments(const PrintChoice& choice, const QString& jobName, const QString& file) {
    QStringList arguments{QStringLiteral("-d"), choice.printerName, QStringLiteral("-t"), jobName};
    if (choice.copies > 1) {
        arguments << QStringLiteral("-n") << QString::number(choice.copies);
        if (choice.collate) arguments << QStringLiteral("-o") << QStringLiteral("collate=true");
    }
    if (!choice.pages.isEmpty()) arguments << QStringLiteral("-P") << choice.pages.toString();
    arguments << QStringLiteral("-o") << lpOption(QStringLiteral("sides"), sides(choice.duplex));
    // The PDF stays A4; on other paper the print system fits it there.
    if (const QString media = choice.paper.key(); !media.isEmpty())
        arguments << QStringLiteral("-o") << lpOption(QStringLiteral("media"), media);
    if (choice.lastPageFirst) arguments << QStringLiteral("-o") << QStringLiteral("outputorder=reverse");
    for (qsizetype i = 0; i + 1 < choice.queueOptions.size(); i += 2)
        if (!choice.queueOptions[i].isEmpty())
            arguments << QStringLiteral("-o") << lpOption(choice.queueOptions[i], choice.queueOptions[i + 1]);
    // An absolute path: it cannot be taken for an option.
    arguments << QDir(file).absolutePath();
    return arguments;
}

bool PrintQueue::submitPdf(const PrintChoice& choice, const QString& jobName, const QByteArray& pdf) const {
    if (!takesPdf(choice)) return false;
    // Readable by the user alone, and removed when this returns: lp has handed it to the spooler by then.
    QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("larkmoor-print-XXXXXX.pdf")));
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush()) {
        qCWarning(printLog) << "the document could not be written for the print queue:" << file.errorString();
        return false;
    }
    file.close();

    QProcess lp;
    lp.setStandardInputFile(QProcess::nullDevice());
    lp.start(program, lpArguments(choice, jobName, file.fileName()));
    if (!lp.waitForStarted(lpStartMs)) {
        qCWarning(printLog) << "lp could not be started:" << lp.errorString();
        return false;
    }
    if (!lp.waitForFinished(lpFinishMs)) {
        qCWarning(printLog) << "lp did not finish in time; stopped";
        lp.kill();
        lp.waitForFinished(1000);
        return false;
    }
    if (lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0) {
        qCWarning(printLog).noquote() << "lp refused the document:"
                                      << QString::fromLocal8Bit(lp.readAllStandardError()).trimmed();
        return false;
    }
    return true;
}

} // namespace runner
