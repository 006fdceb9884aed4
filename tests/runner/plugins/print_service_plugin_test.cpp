#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <cstdlib>

#include "morvane_core/qt_translators.h"
#include "morvane_core/translation.h"
#include "morvane_records/print/print_document.h"
#include "runner/plugins/print_service_plugin.h"
#include "support/fake_platform.h"
#include "support/pdf_readback.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

using namespace morvane;
using morvane::testing::runTask;

namespace {

QByteArray twoPageDocument() {
    PrintDocument document;
    document.title = QStringLiteral("Statement of account");
    document.subtitle = QStringLiteral("BK-0003");
    PrintTable table;
    table.header = {QStringLiteral("#"), QStringLiteral("Amount")};
    for (int i = 0; i < 45; ++i)
        table.rows.append({QString::number(i), QStringLiteral("1,000")});
    document.tables = {table};
    return runTask(buildPdfBytes(document, DocumentHeader{QStringLiteral("Harrow Estates"), {}, {}, {}}));
}

// How far apart two pages look: the mean difference of their grey levels, at a size where details wash out.
double pageDifference(const QByteArray& a, int pageA, const QByteArray& b, int pageB) {
    const auto render = [](const QByteArray& bytes, int page, QTemporaryFile& file, QPdfDocument& pdf) {
        file.open();
        file.write(bytes);
        file.flush();
        pdf.load(file.fileName());
        // On white paper: the rendered page itself is transparent where nothing is drawn.
        QImage sheet(119, 168, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        painter.drawImage(0, 0, pdf.render(page, sheet.size()));
        painter.end();
        return sheet.convertToFormat(QImage::Format_Grayscale8);
    };
    QTemporaryFile fileA, fileB;
    QPdfDocument pdfA, pdfB;
    const QImage imageA = render(a, pageA, fileA, pdfA);
    const QImage imageB = render(b, pageB, fileB, pdfB);
    if (imageA.size() != imageB.size() || imageA.isNull()) return 255;
    double sum = 0;
    for (int y = 0; y < imageA.height(); ++y)
        for (int x = 0; x < imageA.width(); ++x)
            sum += std::abs(int(imageA.constScanLine(y)[x]) - int(imageB.constScanLine(y)[x]));
    return sum / (imageA.width() * imageA.height());
}

// Answers the dialogs the way a test says, and remembers what the print dialog was shown.
struct ScriptedDialogs {
    bool acceptPrint = true;
    QPageSize::PageSizeId paper = QPageSize::A4; // what the user picks
    QString printTo;
    QString saveTo;
    QString proposedDocName;
    QPageSize::PageSizeId proposedPaper = QPageSize::Custom;
    QString suggestedFileName;
    QStringList errors;
    int printDialogs = 0;

    runner::PrintDialogs dialogs() {
        runner::PrintDialogs d;
        d.choosePrinter = [this](QPrinter& printer, QWidget*) {
            ++printDialogs;
            proposedDocName = printer.docName();
            proposedPaper = printer.pageLayout().pageSize().id();
            if (!acceptPrint) return false;
            printer.setPageSize(QPageSize(paper));
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printTo);
            printer.setResolution(100);
            return true;
        };
        d.chooseSaveFile = [this](QWidget*, const QString& name) {
            suggestedFileName = name;
            return saveTo;
        };
        d.showError = [this](QWidget*, const QString& message) { errors.append(message); };
        return d;
    }
};

QPushButton* button(QWidget* window, const char* name) {
    return window->findChild<QPushButton*>(QString::fromLatin1(name));
}

// Starts a job, lets `act` work the preview window, and runs the job to its end.
template <typename Act>
void runJob(runner::PrintServicePlugin& service, const QByteArray& bytes, QPageSize* requested, Act act) {
    bool finished = false;
    auto job = [&]() -> QCoro::Task<void> {
        std::function<QByteArray(const QPageSize&)> build = [&](const QPageSize& size) {
            *requested = size;
            return bytes;
        };
        co_await service.layoutPdf(QStringLiteral("Statement of account BK-0003"), std::move(build));
        finished = true;
    };
    QCoro::Task<void> task = job();
    ASSERT_TRUE(service.currentWindow);
    QPointer<runner::PrintPreviewWindow> window = service.currentWindow;
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Statement of account BK-0003"));
    QTRY_COMPARE(window->document().status(), QPdfDocument::Status::Ready);
    EXPECT_EQ(window->document().pageCount(), 2);
    act(window.data());
    runTask(std::move(task));
    EXPECT_TRUE(finished);
    QTRY_VERIFY(window.isNull()); // closed and deleted with the job
}

TEST(PrintServicePlugin, printsEveryPageOfTheA4LayoutWithTheJobNameOnThePaperChosen) {
    const QByteArray bytes = twoPageDocument();
    const struct {
        QPageSize::PageSizeId paper;
        double width;
        double sameLimit;
    } cases[] = {{QPageSize::A4, 595.28, 6.0}, {QPageSize::Letter, 612.0, 30.0}};
    for (const auto& c : cases) {
        QTemporaryDir folder;
        ScriptedDialogs script;
        script.paper = c.paper;
        script.printTo = folder.filePath(QStringLiteral("printed.pdf"));
        runner::PrintServicePlugin service(nullptr, script.dialogs());
        QPageSize requested;
        runJob(service, bytes, &requested, [](QWidget* window) { button(window, "printButton")->click(); });

        EXPECT_EQ(requested.id(), QPageSize::A4);
        EXPECT_EQ(script.proposedPaper, QPageSize::A4);
        EXPECT_EQ(script.proposedDocName, QStringLiteral("Statement of account BK-0003"));
        QFile printed(script.printTo);
        ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
        const QByteArray paperBytes = printed.readAll();
        const PdfReadback paper = readPdf(paperBytes);
        EXPECT_EQ(paper.pageCount(), 2);
        EXPECT_NEAR(paper.firstPageSize.width(), c.width, 1.0);
        // Each printed page shows its own page of the document, in place, and not the other one.
        for (int page = 0; page < 2; ++page)
            EXPECT_LT(pageDifference(bytes, page, paperBytes, page), c.sameLimit) << page;
        EXPECT_LT(pageDifference(bytes, 0, paperBytes, 0), pageDifference(bytes, 1, paperBytes, 0));
        EXPECT_LT(pageDifference(bytes, 1, paperBytes, 1), pageDifference(bytes, 0, paperBytes, 1));
        EXPECT_TRUE(script.errors.isEmpty());
    }
}

TEST(PrintServicePlugin, cancellingThePrintDialogKeepsThePreviewAndClosingEndsTheJobNormally) {
    const QByteArray bytes = twoPageDocument();
    ScriptedDialogs script;
    script.acceptPrint = false;
    runner::PrintServicePlugin service(nullptr, script.dialogs());
    QPageSize requested;
    runJob(service, bytes, &requested, [&](QWidget* window) {
        button(window, "printButton")->click();
        EXPECT_EQ(script.printDialogs, 1);
        EXPECT_TRUE(window->isVisible());
        button(window, "closeButton")->click();
    });
    EXPECT_TRUE(script.errors.isEmpty());
}

TEST(PrintServicePlugin, saveAsPdfWritesTheVeryBytesAndReportsAFailedWrite) {
    const QByteArray bytes = twoPageDocument();
    QTemporaryDir folder;
    ScriptedDialogs script;
    runner::PrintServicePlugin service(nullptr, script.dialogs());
    QPageSize requested;
    runJob(service, bytes, &requested, [&](QWidget* window) {
        script.saveTo = folder.filePath(QStringLiteral("statement.pdf"));
        button(window, "saveButton")->click();
        script.saveTo = folder.filePath(QStringLiteral("no/such/folder/statement.pdf"));
        button(window, "saveButton")->click();
        script.saveTo.clear(); // the save dialog cancelled
        button(window, "saveButton")->click();
        window->close();
    });
    EXPECT_EQ(script.suggestedFileName, QStringLiteral("Statement of account BK-0003.pdf"));
    QFile saved(folder.filePath(QStringLiteral("statement.pdf")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), bytes);
    EXPECT_EQ(script.errors, QStringList{QStringLiteral("The file could not be saved.")});
}

TEST(PrintServicePlugin, bytesThatAreNoPdfPrintNothingAndSaySo) {
    ScriptedDialogs script;
    runner::PrintPreviewWindow window(QStringLiteral("Receipt voucher"), QByteArray("not a PDF"), script.dialogs());
    window.print();
    EXPECT_EQ(script.printDialogs, 0);
    EXPECT_EQ(script.errors, QStringList{QStringLiteral("The document could not be printed.")});
}

TEST(PrintServicePlugin, suggestsAFileNameThatStaysInTheChosenFolder) {
    const struct {
        const char* jobName;
        const char* fileName;
    } cases[] = {
        {"Receipt voucher RV-0042", "Receipt voucher RV-0042.pdf"},
        {"Receipt voucher RV/2024/07", "Receipt voucher RV-2024-07.pdf"},
        {"../../etc/passwd", "-..-etc-passwd.pdf"},
        {"Statement: \"A\" <1>|?*", "Statement- -A- -1----.pdf"},
        {"", "document.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runner::suggestedPdfFileName(QString::fromUtf8(c.jobName)), QString::fromUtf8(c.fileName))
            << c.jobName;
}

TEST(PrintServicePlugin, thePreviewSpeaksTheApplicationsLanguageThroughQt) {
    morvane::testing::installFakePlatform();
    resetLanguageStateForTesting();
    // What the application installs at start; the program itself links none of it.
    AppTextTranslator appTexts;
    QCoreApplication::installTranslator(&appTexts);
    runTask(loadLanguage(QStringLiteral("hi")));
    QString shownError;
    runner::PrintDialogs dialogs;
    dialogs.showError = [&](QWidget*, const QString& message) { shownError = message; };
    runner::PrintPreviewWindow window(QStringLiteral("Receipt voucher RV-0001"), QByteArray("not a pdf"), dialogs);
    EXPECT_EQ(window.findChild<QPushButton*>(QStringLiteral("printButton"))->text(), translateText("Print"));
    EXPECT_EQ(window.findChild<QPushButton*>(QStringLiteral("saveButton"))->text(), translateText("Save as PDF"));
    EXPECT_EQ(window.findChild<QPushButton*>(QStringLiteral("closeButton"))->text(), translateText("Close"));
    EXPECT_NE(translateText("Save as PDF"), QStringLiteral("Save as PDF"));
    window.print();
    EXPECT_EQ(shownError, translateText("The document could not be printed."));
    EXPECT_NE(shownError, QStringLiteral("The document could not be printed."));
    QCoreApplication::removeTranslator(&appTexts);
    resetLanguageStateForTesting();
}

} // namespace
