/*
 * Runs the print service from layoutPdf through its preview window to what reaches a file or a
 * queue. ScriptedDialogs answers the dialogs, FakeLp is a shell script that records how it was
 * called, and runJob starts a job, hands the open window to the test and waits for the end.
 * Document bytes are compared exactly where they should pass through unchanged, and by rendered
 * grey levels where pages are painted anew. Further tests cover failures, file names, translation
 * and the real Qt dialogs. The window has to be closed or print successfully, or the job does not
 * end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QPainter>
#include <QPageRanges>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "morvane_core/qt_translators.h"
#include "morvane_core/translation.h"
#include "morvane_records/print/print_document.h"
#include "runner/plugins/print_service_plugin.h"
#include "support/fake_platform.h"
#include "support/pdf_readback.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/temporary_home.h"

using namespace morvane;
using morvane::testing::runTask;

namespace {

QByteArray twoPageDocument() {
    PrintDocument document;
    document.title = QStringLiteral("Statement of account");
    document.subtitle = QStringLiteral("BK-0003");
    PrintTable table;
    table.header = {QStringLiteral("#"), QStringLiteral("Amount")};
    // Forty-five rows do not fit on one page and run on to a second. runJob expects exactly two
    // pages, and the page range tests need a second page that looks different from the first.
    for (int i = 0; i < 45; ++i)
        table.rows.append({QString::number(i), QStringLiteral("1,000")});
    document.tables = {table};
    return runTask(buildPdfBytes(document, DocumentHeader{QStringLiteral("Harrow Estates"), {}, {}, {}}));
}

// How far apart two pages look: the mean difference of their grey levels, at a size where details wash out.
double pageDifference(const QByteArray& a, int pageA, const QByteArray& b, int pageB) {
    // The document is loaded by file name, so the bytes are flushed to disk first. The file and
    // the document belong to the caller and stay alive while both pages are rendered.
    const auto render = [](const QByteArray& bytes, int page, QTemporaryFile& file, QPdfDocument& pdf) {
        file.open();
        file.write(bytes);
        file.flush();
        pdf.load(file.fileName());
        // On white paper: the rendered page itself is transparent where nothing is drawn.
        QImage sheet(119, 168, QImage::Format_RGB32);
        // The sheet is A4 at a fifth of its size in points: 595 / 5 = 119 and 842 / 5 = 168. Pages
        // on any paper are rendered to these same dimensions, so they can be compared pixel by
        // pixel.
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
    // 255 is the largest difference two grey levels can have, so a page that cannot be compared
    // counts as entirely different and fails the limits.
    if (imageA.size() != imageB.size() || imageA.isNull()) return 255;
    double sum = 0;
    for (int y = 0; y < imageA.height(); ++y)
        for (int x = 0; x < imageA.width(); ++x)
            sum += std::abs(int(imageA.constScanLine(y)[x]) - int(imageB.constScanLine(y)[x]));
    // An average over all pixels: if a tenth of them differ by 50 and the rest match, the result
    // is 5.
    return sum / (imageA.width() * imageA.height());
}

// Answers the dialogs the way a test says, and remembers what the print dialog was shown. Pages that are painted
// land in `printTo`, as a PDF of their pictures.
struct ScriptedDialogs {
    // The callbacks made by dialogs() hold a pointer to this object. It has to outlive the service
    // or window that uses them, and a field changed between two clicks takes effect at the next
    // call.
    bool acceptPrint = true;
    QPageSize::PageSizeId paper = QPageSize::A4; // what the user picks
    QString printTo;
    QString printerName; // none: Print to File into `printTo`
    int copies = 1;
    QPageRanges pages;
    QStringList queueOptions;
    // Left empty, it stands for a save dialog that was cancelled.
    QString saveTo;
    QString proposedDocName;
    // Starts as a size no test expects, so a print dialog that was never asked for cannot pass for
    // one that proposed A4.
    QPageSize::PageSizeId proposedPaper = QPageSize::Custom;
    QString suggestedFileName;
    QStringList errors;
    int printDialogs = 0;

    runner::PrintDialogs dialogs() {
        runner::PrintDialogs d;
        d.choosePrinter = [this](QPrinter& printer, QWidget*) -> std::optional<runner::PrintChoice> {
            ++printDialogs;
            // Name and paper are noted before the printer is touched, so they show what the
            // service proposed and not what the script picks.
            proposedDocName = printer.docName();
            proposedPaper = printer.pageLayout().pageSize().id();
            // No choice stands for a cancelled print dialog. The call has been counted and its
            // proposal noted by then.
            if (!acceptPrint) return std::nullopt;
            printer.setPageSize(QPageSize(paper));
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printTo);
            // At 100 dots per inch an A4 page is about 827 by 1169 dots, enough for the comparison
            // at 119 by 168.
            printer.setResolution(100);
            printer.setCopyCount(copies);
            printer.setCollateCopies(true);
            // Both calls are needed: the ranges say which pages, and the range mode says that they
            // apply.
            if (!pages.isEmpty()) {
                printer.setPrintRange(QPrinter::PageRange);
                printer.setPageRanges(pages);
            }
            // Reads the printer's settings, so it comes after all of them are made. The name and
            // the queue options are then set on the choice itself.
            runner::PrintChoice choice = runner::printChoiceOf(printer);
            // A named printer cannot be set up where the machine has none: the choice says it instead.
            choice.printerName = printerName;
            choice.queueOptions = queueOptions;
            return choice;
        };
        d.chooseSaveFile = [this](QWidget*, const QString& name) {
            suggestedFileName = name;
            return saveTo;
        };
        d.showError = [this](QWidget*, const QString& message) { errors.append(message); };
        return d;
    }
};

// An lp that keeps its arguments and the file it was given in its folder, and ends with the code in "exit".
struct FakeLp {
    QTemporaryDir folder;
    // Built from folder, which therefore has to be declared first: members are initialised in the
    // order of their declaration.
    QString program = folder.filePath(QStringLiteral("lp"));

    explicit FakeLp(int exitCode = 0) {
        QFile script(program);
        script.open(QIODevice::WriteOnly);
        // The script writes its arguments one per line, and the loop leaves the last one in a
        // variable. That last argument is the file to print, which is copied beside the script
        // because the caller deletes its own file after the job.
        script.write("#!/bin/sh\n"
                     "here=$(dirname \"$0\")\n"
                     "for a in \"$@\"; do printf '%s\\n' \"$a\"; last=$a; done > \"$here/arguments\"\n"
                     "cp \"$last\" \"$here/spooled.pdf\"\n"
                     "exit " +
                     QByteArray::number(exitCode) + "\n");
        // Closing writes the text out, so the script is complete before anything runs it.
        script.close();
        // The execute permission lets the script be started like a program. The shell named in its
        // first line interprets it.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QStringList arguments() const {
        QFile file(folder.filePath(QStringLiteral("arguments")));
        // No such file means the script never ran, and the empty list lets a test check exactly
        // that. Empty arguments are dropped by the split as well.
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    QByteArray spooled() const {
        QFile file(folder.filePath(QStringLiteral("spooled.pdf")));
        // Gives empty bytes when nothing was copied, which no comparison with a real document
        // would accept.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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
        // The service calls this with the paper it wants the document laid out for. The size goes
        // to the caller, and the bytes are the same for any paper.
        std::function<QByteArray(const QPageSize&)> build = [&](const QPageSize& size) {
            *requested = size;
            return bytes;
        };
        co_await service.layoutPdf(QStringLiteral("Statement of account BK-0003"), std::move(build));
        finished = true;
    };
    // A QCoro task starts running at the call and stops at its first real wait. The preview is
    // therefore already open when job() returns, although nothing has awaited the task yet. The
    // lambda and its captures are locals of this function, so the task has to be finished before
    // it returns.
    QCoro::Task<void> task = job();
    ASSERT_TRUE(service.currentWindow);
    // The window is deleted at the end of the job, and the guarded pointer then becomes null,
    // which the last check waits for.
    QPointer<runner::PrintPreviewWindow> window = service.currentWindow;
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Statement of account BK-0003"));
    // Waits for the preview to load the document, since a click on Print before that would find
    // nothing to print.
    QTRY_COMPARE(window->document().status(), QPdfDocument::Status::Ready);
    EXPECT_EQ(window->document().pageCount(), 2);
    // The action has to bring the job to an end, by a print that succeeds or by closing the
    // window. Otherwise the next line would go on waiting.
    act(window.data());
    runTask(std::move(task));
    EXPECT_TRUE(finished);
    QTRY_VERIFY(window.isNull()); // closed and deleted with the job
}

TEST(PrintServicePlugin, printToFileAndAPrinterWhoseQueueTakesPdfGetTheDocumentsOwnBytes) {
    const QByteArray bytes = twoPageDocument();
    // The first pair goes to a file, the second to a queue. Letter appears in both, to show that
    // the choice of paper does not alter the bytes, and the last case adds copies and a page
    // range.
    const struct {
        bool toQueue;
        QPageSize::PageSizeId paper;
        int copies;
        QPageRanges pages;
    } cases[] = {
        {false, QPageSize::A4, 1, {}},
        {false, QPageSize::Letter, 1, {}}, // the A4 layout all the same
        {true, QPageSize::A4, 1, {}},
        {true, QPageSize::Letter, 2, QPageRanges::fromString(QStringLiteral("2"))},
    };
    for (const auto& c : cases) {
        QTemporaryDir folder;
        FakeLp lp;
        ScriptedDialogs script;
        script.paper = c.paper;
        script.copies = c.copies;
        script.pages = c.pages;
        script.printTo = folder.filePath(QStringLiteral("printed.pdf"));
        if (c.toQueue) {
            script.printerName = QStringLiteral("Office");
            // A flat list in which names and values alternate: job-sheets with none,none, then
            // job-billing with a text that contains spaces and quotes.
            script.queueOptions = {QStringLiteral("job-sheets"), QStringLiteral("none,none"),
                                   QStringLiteral("job-billing"), QStringLiteral("Dept 7 \"A\"")};
        }
        runner::PrintServicePlugin service(nullptr, script.dialogs(), runner::PrintQueue(lp.program));
        QPageSize requested;
        runJob(service, bytes, &requested, [](QWidget* window) { button(window, "printButton")->click(); });

        EXPECT_EQ(requested.id(), QPageSize::A4);
        EXPECT_EQ(script.proposedPaper, QPageSize::A4);
        EXPECT_EQ(script.proposedDocName, QStringLiteral("Statement of account BK-0003"));
        EXPECT_TRUE(script.errors.isEmpty());
        if (!c.toQueue) {
            QFile printed(script.printTo);
            ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
            // Equal bytes show that the file was copied from the document and not painted again,
            // even with Letter chosen.
            EXPECT_EQ(printed.readAll(), bytes);
            EXPECT_TRUE(lp.arguments().isEmpty());
            continue;
        }
        // The scripted printer was set to write to this file, so its absence shows that nothing
        // was painted on the way to the queue.
        EXPECT_FALSE(QFile::exists(script.printTo));
        EXPECT_EQ(lp.spooled(), bytes);
        QStringList arguments = lp.arguments();
        ASSERT_FALSE(arguments.isEmpty());
        // The path of the temporary file differs from run to run, so it is taken off the list
        // before the rest is compared.
        const QString spooledFile = arguments.takeLast();
        EXPECT_FALSE(QFile::exists(spooledFile)) << spooledFile.toStdString(); // the temporary file is gone
        QStringList expected = {QStringLiteral("-d"), QStringLiteral("Office"), QStringLiteral("-t"),
                                QStringLiteral("Statement of account BK-0003")};
        // In the fourth case this gives -n 2 -o collate=true -P 2. A single copy of the whole
        // document has none of these arguments.
        if (c.copies > 1)
            expected << QStringLiteral("-n") << QStringLiteral("2") << QStringLiteral("-o")
                     << QStringLiteral("collate=true") << QStringLiteral("-P") << QStringLiteral("2");
        // Each option follows an -o of its own. A value with spaces is put in double quotes and
        // its inner quotes are escaped, so Dept 7 "A" becomes "Dept 7 \"A\"", while none,none
        // stays as it is.
        expected << QStringLiteral("-o") << QStringLiteral("sides=one-sided") << QStringLiteral("-o")
                 << (c.paper == QPageSize::A4 ? QStringLiteral("media=A4") : QStringLiteral("media=Letter"))
                 << QStringLiteral("-o") << QStringLiteral("job-sheets=none,none") << QStringLiteral("-o")
                 << QStringLiteral("job-billing=\"Dept 7 \\\"A\\\"\"");
        EXPECT_EQ(arguments, expected);
    }
}

TEST(PrintServicePlugin, aPrinterWithoutAPdfQueueAndAPartOfTheFileGetPicturesOfTheirPages) {
    const QByteArray bytes = twoPageDocument();
    // Widths are in points: A4 is 210 mm or 595.28, Letter is 8.5 inches or 612. The limit for the
    // mean grey difference is 6 on the same paper and 30 on Letter, where the A4 page has to fit a
    // sheet of another shape. The last case is Print to File with a page range, which cannot pass
    // the whole document through.
    const struct {
        QString printerName;
        QPageSize::PageSizeId paper;
        double width;
        double sameLimit;
        QPageRanges pages;
    } cases[] = {
        {QStringLiteral("Office"), QPageSize::A4, 595.28, 6.0, {}},
        {QStringLiteral("Office"), QPageSize::Letter, 612.0, 30.0, {}},
        {QStringLiteral("Office"), QPageSize::A4, 595.28, 6.0, QPageRanges::fromString(QStringLiteral("2"))},
        {QString(), QPageSize::A4, 595.28, 6.0, QPageRanges::fromString(QStringLiteral("2"))},
    };
    for (const auto& c : cases) {
        QTemporaryDir folder;
        ScriptedDialogs script;
        script.paper = c.paper;
        script.printerName = c.printerName;
        script.pages = c.pages;
        script.printTo = folder.filePath(QStringLiteral("printed.pdf"));
        // The queue gets no program to run, so even the named printer has to be served by painting
        // the pages.
        runner::PrintServicePlugin service(nullptr, script.dialogs(), runner::PrintQueue(QString()));
        QPageSize requested;
        runJob(service, bytes, &requested, [](QWidget* window) { button(window, "printButton")->click(); });

        QFile printed(script.printTo);
        ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
        const QByteArray paperBytes = printed.readAll();
        const PdfReadback paper = readPdf(paperBytes);
        EXPECT_NEAR(paper.firstPageSize.width(), c.width, 1.0);
        EXPECT_TRUE(script.errors.isEmpty());
        if (!c.pages.isEmpty()) {
            // Only the page asked for, and it is the document's second page.
            ASSERT_EQ(paper.pageCount(), 1);
            // Ranges count pages from one and the comparison counts from zero, so page 2 of the
            // document is index 1. It is the first and only page of the output, index 0.
            EXPECT_LT(pageDifference(bytes, 1, paperBytes, 0), c.sameLimit);
            // The limit alone might also admit the other page, as both are mostly white. The right
            // page has to be the closer match too.
            EXPECT_LT(pageDifference(bytes, 1, paperBytes, 0), pageDifference(bytes, 0, paperBytes, 0));
            continue;
        }
        EXPECT_EQ(paper.pageCount(), 2);
        // Each printed page shows its own page of the document, in place, and not the other one.
        for (int page = 0; page < 2; ++page)
            EXPECT_LT(pageDifference(bytes, page, paperBytes, page), c.sameLimit) << page;
        // The same cross-check for the full print: each output page has to be closer to its own
        // page than to the other, which would catch swapped or repeated pages.
        EXPECT_LT(pageDifference(bytes, 0, paperBytes, 0), pageDifference(bytes, 1, paperBytes, 0));
        EXPECT_LT(pageDifference(bytes, 1, paperBytes, 1), pageDifference(bytes, 0, paperBytes, 1));
    }
}

TEST(PrintServicePlugin, aQueueThatRefusesTheJobSaysSoKeepsThePreviewAndLeavesNoFileBehind) {
    const QByteArray bytes = twoPageDocument();
    // The script still records its arguments and copies the file, then ends with 1, which the
    // service has to take as a refusal.
    FakeLp lp(1);
    ScriptedDialogs script;
    script.printerName = QStringLiteral("Office");
    runner::PrintServicePlugin service(nullptr, script.dialogs(), runner::PrintQueue(lp.program));
    QPageSize requested;
    runJob(service, bytes, &requested, [&](QWidget* window) {
        // The refusal is reported during the click, and the preview is still there afterwards.
        // Closing it is what ends the job here.
        button(window, "printButton")->click();
        EXPECT_TRUE(window->isVisible());
        button(window, "closeButton")->click();
    });
    EXPECT_EQ(script.errors, QStringList{QStringLiteral("The document could not be printed.")});
    const QStringList arguments = lp.arguments();
    ASSERT_FALSE(arguments.isEmpty());
    // The temporary file is removed after a refusal just as after a successful job.
    EXPECT_FALSE(QFile::exists(arguments.last()));
}

TEST(PrintServicePlugin, cancellingThePrintDialogKeepsThePreviewAndClosingEndsTheJobNormally) {
    const QByteArray bytes = twoPageDocument();
    ScriptedDialogs script;
    script.acceptPrint = false;
    runner::PrintServicePlugin service(nullptr, script.dialogs());
    QPageSize requested;
    runJob(service, bytes, &requested, [&](QWidget* window) {
        button(window, "printButton")->click();
        // The dialog was shown once and cancelled. The preview staying visible lets the user try
        // again, so the test has to close it to end the job.
        EXPECT_EQ(script.printDialogs, 1);
        EXPECT_TRUE(window->isVisible());
        button(window, "closeButton")->click();
    });
    // Cancelling is the user's decision and not a failure, so no message is shown.
    EXPECT_TRUE(script.errors.isEmpty());
}

TEST(PrintServicePlugin, saveAsPdfWritesTheVeryBytesAndReportsAFailedWrite) {
    const QByteArray bytes = twoPageDocument();
    QTemporaryDir folder;
    ScriptedDialogs script;
    runner::PrintServicePlugin service(nullptr, script.dialogs());
    QPageSize requested;
    runJob(service, bytes, &requested, [&](QWidget* window) {
        // The three clicks on Save differ only in this path: one that can be written, one in a
        // folder that does not exist, and none at all.
        script.saveTo = folder.filePath(QStringLiteral("statement.pdf"));
        button(window, "saveButton")->click();
        script.saveTo = folder.filePath(QStringLiteral("no/such/folder/statement.pdf"));
        button(window, "saveButton")->click();
        script.saveTo.clear(); // the save dialog cancelled
        button(window, "saveButton")->click();
        // Closes the window itself instead of using its button. runJob then confirms that this
        // ends the job as well.
        window->close();
    });
    EXPECT_EQ(script.suggestedFileName, QStringLiteral("Statement of account BK-0003.pdf"));
    QFile saved(folder.filePath(QStringLiteral("statement.pdf")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), bytes);
    // Exactly one message for three clicks: the missing folder gives it, while the successful save
    // and the cancelled dialog add none.
    EXPECT_EQ(script.errors, QStringList{QStringLiteral("The file could not be saved.")});
}

TEST(PrintServicePlugin, bytesThatAreNoPdfPrintNothingAndSaySo) {
    ScriptedDialogs script;
    // Made directly, without the service, because runJob waits for a loaded document and these
    // bytes never load.
    runner::PrintPreviewWindow window(QStringLiteral("Receipt voucher"), QByteArray("not a PDF"), script.dialogs());
    window.print();
    // The document is checked before the printer is asked for, so the user does not choose a
    // printer for something that cannot be printed.
    EXPECT_EQ(script.printDialogs, 0);
    EXPECT_EQ(script.errors, QStringList{QStringLiteral("The document could not be printed.")});
}

TEST(PrintServicePlugin, suggestsAFileNameThatStaysInTheChosenFolder) {
    // Characters with a meaning in paths become hyphens, one for one: the four in >|?* give four
    // hyphens. Leading dots are dropped, so ../../etc/passwd first becomes ..-..-etc-passwd and
    // then -..-etc-passwd. An empty name falls back to document.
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
    // The translator and the language have to be in place before the window is made, so that its
    // buttons get translated texts when they are created.
    QCoreApplication::installTranslator(&appTexts);
    runTask(loadLanguage(QStringLiteral("hi")));
    QString shownError;
    runner::PrintDialogs dialogs;
    // The printer and save callbacks stay unset. That works because print() stops at the
    // unreadable document and reports it before asking for a printer.
    dialogs.showError = [&](QWidget*, const QString& message) { shownError = message; };
    runner::PrintPreviewWindow window(QStringLiteral("Receipt voucher RV-0001"), QByteArray("not a pdf"), dialogs);
    EXPECT_EQ(window.findChild<QPushButton*>(QStringLiteral("printButton"))->text(), translateText("Print"));
    EXPECT_EQ(window.findChild<QPushButton*>(QStringLiteral("saveButton"))->text(), translateText("Save as PDF"));
    EXPECT_EQ(window.findChild<QPushButton*>(QStringLiteral("closeButton"))->text(), translateText("Close"));
    // Without this the comparisons above could pass with English on both sides, if the language
    // had no text for the button or had not loaded.
    EXPECT_NE(translateText("Save as PDF"), QStringLiteral("Save as PDF"));
    window.print();
    EXPECT_EQ(shownError, translateText("The document could not be printed."));
    EXPECT_NE(shownError, QStringLiteral("The document could not be printed."));
    // The translator is a local object registered with the whole application, and the language is
    // shared too. Both are undone here so that later tests start from the default texts.
    QCoreApplication::removeTranslator(&appTexts);
    resetLanguageStateForTesting();
}

} // namespace

namespace {

TEST(PrintServicePlugin, saveAsPdfStartsInTheDocumentsFolderOrElseTheHomeFolder) {
    for (const bool withDocuments : {false, true}) {
        // Sets up a home folder with or without a documents folder, and dialogFolder then names
        // the folder the dialog should start in. It lasts for one round of the loop.
        morvane::testing::TemporaryHome home(withDocuments);
        const QString expected = home.dialogFolder();
        QString shownFolder;
        QStringList shownFiles;
        // chooseSaveFile does not return until its dialog is closed, so the inspection is queued
        // beforehand. It runs inside the dialog's own event loop, notes the folder and the
        // proposed file, and rejects the dialog to let the call return.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            shownFolder = dialog->directory().absolutePath();
            shownFiles = dialog->selectedFiles();
            dialog->reject();
        });
        const QString chosen = runner::platformPrintDialogs().chooseSaveFile(nullptr, QStringLiteral("RV-0001.pdf"));
        // A rejected dialog gives an empty path, the same answer the preview takes as a cancelled
        // save.
        EXPECT_TRUE(chosen.isEmpty());
        EXPECT_EQ(shownFolder, expected);
        EXPECT_EQ(shownFiles, QStringList{QDir(expected).filePath(QStringLiteral("RV-0001.pdf"))});
    }
}

TEST(PrintServicePlugin, thePrintDialogsButtonsHaveRoomForTheirTextsInTheApplicationsStyle) {
    const QString sheet = qApp->styleSheet();
    // The sheet makes buttons wider than the dialog's own layout may expect: at least 48 pixels of
    // content plus 18 of padding on both sides, 84 in all.
    qApp->setStyleSheet(QStringLiteral("QPushButton { min-height: 48px; min-width: 48px; padding: 0 18px; }"));
    {
        QPrinter printer;
        // Declared after the printer it works on, so it is destroyed before it. The enclosing
        // block also ends both before the style sheet is put back.
        const std::unique_ptr<QPrintDialog> dialog = runner::makePrintDialog(printer, nullptr);
        dialog->show();
        // Lets Qt apply the style sheet and lay out the dialog, so the widths read below are the
        // ones on the screen.
        QCoreApplication::processEvents();
        const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
        ASSERT_FALSE(buttons.isEmpty());
        for (QPushButton* shown : buttons) {
            // Hidden buttons may never have been given a size by the layout, so their widths say
            // nothing about the room for their texts.
            if (shown->isVisible()) {
                EXPECT_GE(shown->width(), shown->sizeHint().width()) << shown->text().toStdString();
            }
        }
        dialog->reject();
    }
    // The style sheet belongs to the whole application, so the earlier one is restored for the
    // tests that follow.
    qApp->setStyleSheet(sheet);
}

} // namespace
