#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QDialog>
#include <QPdfDocument>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "morvane_core/app_host.h"
#include "morvane_core/platform.h"
#include "runner/plugins/print_queue.h"

class QPdfView;
class QPrintDialog;
class QPrinter;
class QPushButton;

namespace runner {

// The preview's own texts in the application's language: the application answers Qt's translate() for them
// (AppTextTranslator), so the program reaches its translation without linking it. English until it does.
QString appText(const char* text);

// How the preview reaches the user's choices; the defaults open the platform's dialogs, tests answer them.
struct PrintDialogs {
    // Shows the print dialog for `printer` (A4 and the job name already set) and gives what the user chose there;
    // nothing when the user cancels. Pages that are painted go to `printer` as the dialog left it.
    std::function<std::optional<PrintChoice>(QPrinter& printer, QWidget* parent)> choosePrinter;
    // The file to save under, suggested `name`; empty when the user cancels.
    std::function<QString(QWidget* parent, const QString& name)> chooseSaveFile;
    // Tells the user that something went wrong.
    std::function<void(QWidget* parent, const QString& message)> showError;
};
PrintDialogs platformPrintDialogs();

// The platform's print dialog for `printer`, its buttons as wide as their texts need in the application's style.
std::unique_ptr<QPrintDialog> makePrintDialog(QPrinter& printer, QWidget* parent);

// The file name that Save as PDF suggests: the job name with the characters that a file name cannot hold (or
// that would lead into another folder) replaced, and ".pdf".
QString suggestedPdfFileName(const QString& jobName);

// Paints the pages of the PDF (every page, or those of `pages`) onto the printer at the printer's own resolution,
// fitted to its paper: for a printer that takes no PDF. False when the printer could not be started.
bool printPdfPages(QPdfDocument& pdf, QPrinter& printer, const QPageRanges& pages = {});

// A window that shows the PDF bytes themselves, with Print and Save as PDF. Saving and Print to File write the very
// bytes, and a printer whose queue takes PDF gets them too.
class PrintPreviewWindow : public QDialog {
    Q_OBJECT
public:
    PrintPreviewWindow(QString jobName, QByteArray bytes, PrintDialogs dialogs, PrintQueue queue = PrintQueue(),
                       QWidget* parent = nullptr);

    QPdfDocument& document() { return pdf; }
    void print();
    void saveAsPdf();

private:
    // Hands the document to where the user chose; false (said to the user) when it could not.
    bool deliver(const PrintChoice& choice, QPrinter& printer);
    bool writeBytes(const QString& path) const;

    QString jobName;
    QByteArray bytes;
    QBuffer buffer;
    QPdfDocument pdf;
    PrintDialogs dialogs;
    PrintQueue queue;
    QPdfView* view = nullptr;
};

// The print service the program registers: a preview window per job, closed when printed or dismissed.
class PrintServicePlugin : public morvane::PrintService {
public:
    explicit PrintServicePlugin(QWidget* parent = nullptr, PrintDialogs dialogs = platformPrintDialogs(),
                                PrintQueue queue = PrintQueue());
    QCoro::Task<void> layoutPdf(QString jobName, std::function<QByteArray(const QPageSize&)> build) override;

    // The window of the job in progress, if any; for tests.
    QPointer<PrintPreviewWindow> currentWindow;

private:
    QPointer<QWidget> parent;
    PrintDialogs dialogs;
    PrintQueue queue;
};

// What the runner registers as the application's print service: put it into AppHost::printService.
std::shared_ptr<morvane::PrintService> makePrintService(QWidget* parent = nullptr);

} // namespace runner
