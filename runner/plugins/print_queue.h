#pragma once

#include <QByteArray>
#include <QPageRanges>
#include <QPageSize>
#include <QPrinter>
#include <QString>
#include <QStringList>

namespace runner {

// What the user chose in the print dialog, read off the printer it set up.
struct PrintChoice {
    QString printerName; // empty for Print to File
    QString fileName;    // where Print to File writes
    QPageSize paper = QPageSize(QPageSize::A4);
    int copies = 1;
    bool collate = false;
    QPrinter::DuplexMode duplex = QPrinter::DuplexNone;
    bool lastPageFirst = false;
    QPageRanges pages; // counted from 1; empty for every page
    // Name and value, in turns: what the dialog's printer properties chose for the print system (CUPS).
    QStringList queueOptions;

    bool toFile() const { return printerName.isEmpty(); }
};
PrintChoice printChoiceOf(QPrinter& printer);

// The system's print queue, reached through its lp command: it takes the PDF itself and makes of it what the
// printer needs (CUPS does), so the paper gets the document's text and lines rather than pictures of its pages.
class PrintQueue {
public:
    // `lpProgram`: the command to run; none means that the system has no queue that takes PDF.
    explicit PrintQueue(QString lpProgram = systemLpProgram());

    // The lp command of the system (none on Windows, or where no lp is installed).
    static QString systemLpProgram();

    // Whether the printer chosen is reached through this queue.
    bool takesPdf(const PrintChoice& choice) const;
    // Queues the bytes as one job on the printer chosen, with its copies, pages and options. The bytes go through a
    // temporary file that is removed afterwards. False when the queue refused them (said in the log).
    bool submitPdf(const PrintChoice& choice, const QString& jobName, const QByteArray& pdf) const;

private:
    QString program;
};

// The arguments that hand `file` to lp for the choice, one argument each: nothing goes through a shell.
QStringList lpArguments(const PrintChoice& choice, const QString& jobName, const QString& file);

} // namespace runner
