/*
 * Runs the whole application inside a test and operates it through its widgets. start() passes the
 * fakes to the entry point and waits until the documents are loaded; from then on the helpers
 * reach the current page through `root` and the records through the controller. Helpers that act
 * return an AssertionResult whose text says what was missing, so a test can wrap them in
 * ASSERT_TRUE. Waiting runs the event loop in this thread, which lets saving, loading and page
 * changes proceed. stop() followed by start() is a restart on the same data.
 */
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "brackwell/rules.h"
#include "brackwell/sales_fields.h"
#include "morvane_core/app_controller.h"
#include "morvane_core/app_host.h"
#include "morvane_core/translation.h"
#include "morvane_core/ui/navigation_shell.h"
#include "morvane_core/ui/root_view.h"
#include "morvane_core/ui/screen_hooks.h"
#include "morvane_records/record_values.h"
#include "morvane_records/ui/delete_confirmation.h"
#include "morvane_records/ui/record_detail_screen.h"
#include "morvane_records/ui/record_form_screen.h"
#include "morvane_records/ui/record_list_screen.h"
#include "morvane_records/ui/reference_field.h"
#include "support/fake_file_dialogs.h"
#include "support/fake_platform.h"
#include "support/pdf_readback.h"
#include "support/recording_services.h"

namespace brackwell::testing {

using namespace morvane;
using morvane::testing::RecordingPrintService;
using morvane::testing::RecordingUrlLauncher;
using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

using FieldValues = std::vector<std::pair<QString, QString>>;

// The real window started through the application's entry point on a fresh data folder, with fakes for the
// services outside the program, and what a test needs to drive it as a user would.
class SalesWindowTest : public ::testing::Test {
protected:
    // Language state and screen hooks are global and would carry over from one test to the next,
    // so they are reset here. The window is not opened yet: a test or a derived fixture calls
    // start() itself.
    void SetUp() override {
        morvane::testing::installFakePlatform();
        morvane::resetLanguageStateForTesting();
        screenHooks() = ScreenHooks{};
        platform().fileDialogs = std::make_shared<morvane::testing::FakeFileDialogs>();
    }
    // Also runs after a failed or missing start(): resetting an empty window and deleting a null
    // controller do nothing.
    void TearDown() override {
        stop();
        morvane::resetLanguageStateForTesting();
    }

    // Opens the window as the program does and waits for the documents to load.
    AssertionResult start() {
        window = std::make_unique<QMainWindow>();
        window->resize(1280, 800);
        AppHost host;
        host.window = window.get();
        host.secureStore = morvane::testing::fakeSecureStore();
        host.printService = printer;
        host.urlLauncher = launcher;
        // The entry point reports success with 0. It puts the root view into the window as central
        // widget, which is where it is picked up below.
        if (larkmoor_app_main(&host) != 0) return AssertionFailure() << "the entry point refused to start";
        window->show();
        root = qobject_cast<RootView*>(window->centralWidget());
        if (!root) return AssertionFailure() << "the entry point put no root view into the window";
        // The order of the conditions matters: controller() is null until the application has made
        // one, so it is tested before it is used.
        return waitFor([this] { return controller() && controller()->isLoaded() && root->shell(); },
                       "the documents to load");
    }
    // Closes the window and ends the application's controller, as quitting the program does.
    void stop() {
        // The root view is destroyed together with the window, so the plain pointer to it is
        // cleared at once. Deleting the controller removes it from the application's children, and
        // controller() then gives null until the next start().
        window.reset();
        root = nullptr;
        delete controller();
        settle();
    }

    // Finds the controller by type among the application's direct children; the empty name matches
    // any name. Gives null before start() and after stop().
    AppController* controller() const { return qApp->findChild<AppController*>(QString(), Qt::FindDirectChildrenOnly); }
    // Belongs to the running controller, so a reference kept across stop() and start() would
    // dangle; fetch it again after a restart.
    RecordDatabase& data() const { return controller()->database; }
    Page* top() const { return root->topPage(); }

    // Deferred deletions are sent explicitly because processEvents() alone does not carry them out
    // when no event loop is running. Handling one event may post others, hence several rounds.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
    }
    template <typename Done> static AssertionResult waitFor(Done done, const char* what) {
        // Polls every 10 ms for up to 10,000 ms, so `done` may run about a thousand times and must
        // bear repetition. A condition that already holds costs no wait.
        for (int waited = 0; waited < 10000 && !done(); waited += 10)
            QTest::qWait(10);
        settle();
        // Asked again after settling: a condition that held only for a moment counts as a failure.
        return done() ? AssertionSuccess() : AssertionFailure() << "waited in vain for " << what;
    }

    // Searches the top page only and treats a hidden button as absent. Success means that the
    // button was found and clicked; what the click led to is for the caller to check.
    AssertionResult press(const QString& buttonName) {
        auto* button = top()->findChild<QAbstractButton*>(buttonName);
        if (!button || !button->isVisible())
            return AssertionFailure() << "no button " << buttonName.toStdString() << " on the page";
        button->click();
        settle();
        return AssertionSuccess();
    }

    AssertionResult showList(const QString& tableKey) {
        // Searched in the shell and not in the top page, since the navigation lies outside the
        // pages. For a key "units" the name is "railEntry_table:units".
        const QString entry = QStringLiteral("railEntry_table:") + tableKey;
        auto* button = root->shell()->findChild<QAbstractButton*>(entry);
        if (!button) return AssertionFailure() << "no navigation entry for " << tableKey.toStdString();
        button->click();
        return waitFor([&] { return root->shell()->findChild<RecordListScreen*>("recordListScreen_" + tableKey); },
                       "the list to show");
    }

    // Types the values into the form on top and submits it; true once the form has closed.
    AssertionResult fillAndSubmit(const FieldValues& values) {
        auto* form = qobject_cast<RecordFormScreen*>(top());
        if (!form) return AssertionFailure() << "no form is open";
        // With no values the loop is skipped and the form is submitted with the proposals it
        // opened with.
        for (const auto& [key, value] : values) {
            QWidget* editor = form->editorOf(key);
            if (auto* reference = qobject_cast<ReferenceField*>(editor)) {
                // Setting the text alone chooses nothing; commitTyping() turns the title into a
                // record, and an empty id means that no record was found for it.
                reference->setText(value);
                reference->commitTyping();
                if (reference->chosenId().isEmpty())
                    return AssertionFailure() << "no " << key.toStdString() << " titled " << value.toStdString();
            } else if (auto* choices = qobject_cast<QComboBox*>(editor)) {
                // Matches the stored value, not the label on show. An unknown value gives index
                // -1, which clears the choice.
                choices->setCurrentIndex(choices->findData(value));
            } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
                line->setText(value);
            } else {
                return AssertionFailure() << "the form has no box for " << key.toStdString();
            }
        }
        form->submitButton()->click();
        const QPointer<RecordFormScreen> open(form);
        // The pointer turns null when the form is destroyed, and that is the sign of acceptance. A
        // form that rejects its input stays alive until the wait runs out, and its messages are
        // then collected.
        if (waitFor([&] { return !open; }, "the form to close")) return AssertionSuccess();
        QStringList problems;
        // Only the fields passed in are asked for their messages, so a complaint about another
        // field is not listed.
        for (const auto& [key, value] : values)
            if (!open->messageOf(key).isEmpty()) problems << key + ": " + open->messageOf(key);
        return AssertionFailure() << "the form stayed open: " << problems.join("; ").toStdString();
    }

    AssertionResult addRecord(const QString& tableKey, const FieldValues& values) {
        // The list must come first, because "newButton" is looked for on the page on top.
        if (AssertionResult shown = showList(tableKey); !shown) return shown;
        if (AssertionResult pressed = press("newButton"); !pressed) return pressed;
        return fillAndSubmit(values);
    }

    // The detail page of the list's first record.
    AssertionResult openFirst(const QString& tableKey) {
        if (AssertionResult shown = showList(tableKey); !shown) return shown;
        auto* list = root->shell()->findChild<RecordListScreen*>("recordListScreen_" + tableKey);
        auto* rows = list->findChild<QAbstractItemView*>("recordList");
        // The rows may arrive after the list itself, and without a first row there is no rectangle
        // to click.
        if (!waitFor([&] { return rows->model()->rowCount() > 0; }, "a row in the list")) return AssertionFailure();
        // Item views take mouse events on their viewport, and visualRect() is in the viewport's
        // coordinates.
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(0, 0)).center());
        return waitFor([&] { return qobject_cast<RecordDetailScreen*>(top()); }, "the detail page");
    }

    // The text of the PDF that the print service got last, under the job name expected.
    AssertionResult printed(const QString& jobName, QString& text) {
        // Compares the latest job only. If that job already has the expected name, an older
        // printout satisfies the wait at once.
        if (!waitFor([&] { return !printer->jobs.empty() && printer->jobs.back().name == jobName; }, "the print job"))
            return AssertionFailure() << "no print job " << jobName.toStdString()
                                      << " (message: " << messageBars().join("; ").toStdString() << ")";
        // `text` is set only on success; after a failure it keeps what it held.
        text = readPdf(printer->jobs.back().pdf).allText();
        return AssertionSuccess();
    }

    // Searches the application's top-level windows, since such a dialog is not a page and top()
    // would not return it. Gives null while none is visible, which suits polling with waitFor().
    template <typename T> T* openDialog() const {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<T*>(widget); dialog && dialog->isVisible()) return dialog;
        return nullptr;
    }

    // Hidden bars can still be in the widget tree, so only visible ones count as messages to the
    // user.
    QStringList messageBars() const {
        QStringList texts;
        for (auto* label : window->findChildren<QLabel*>("messageBarText"))
            if (label->isVisible()) texts << label->text();
        return texts;
    }

    // The fakes are made with the fixture and outlive each window, so jobs and addresses recorded
    // before a restart are still there after it.
    std::shared_ptr<RecordingPrintService> printer = std::make_shared<RecordingPrintService>();
    std::shared_ptr<RecordingUrlLauncher> launcher = std::make_shared<RecordingUrlLauncher>();
    std::unique_ptr<QMainWindow> window;
    // Not owned: the window's widget tree holds it. Null outside start() and stop(), so top() and
    // the helpers built on it need a running window.
    RootView* root = nullptr;
};

} // namespace brackwell::testing
