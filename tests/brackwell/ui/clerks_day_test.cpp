// The program's acceptance test: one working day of a clerk, in the real window started through the real entry
// point, from an empty data folder. Only what lies outside the program is a fake: the print service, the URL
// launcher, the secure store and the file dialogs.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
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
namespace {

using namespace morvane;
using morvane::testing::RecordingPrintService;
using morvane::testing::RecordingUrlLauncher;
using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

using FieldValues = std::vector<std::pair<QString, QString>>;

class ClerksDay : public ::testing::Test {
protected:
    void SetUp() override {
        morvane::testing::installFakePlatform();
        morvane::resetLanguageStateForTesting();
        screenHooks() = ScreenHooks{};
        platform().fileDialogs = std::make_shared<morvane::testing::FakeFileDialogs>();
    }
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
        if (larkmoor_app_main(&host) != 0) return AssertionFailure() << "the entry point refused to start";
        window->show();
        root = qobject_cast<RootView*>(window->centralWidget());
        if (!root) return AssertionFailure() << "the entry point put no root view into the window";
        return waitFor([this] { return controller() && controller()->isLoaded() && root->shell(); },
                       "the documents to load");
    }
    // Closes the window and ends the application's controller, as quitting the program does.
    void stop() {
        window.reset();
        root = nullptr;
        delete controller();
        settle();
    }

    AppController* controller() const { return qApp->findChild<AppController*>(QString(), Qt::FindDirectChildrenOnly); }
    RecordDatabase& data() const { return controller()->database; }
    Page* top() const { return root->topPage(); }

    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
    }
    template <typename Done> static AssertionResult waitFor(Done done, const char* what) {
        for (int waited = 0; waited < 10000 && !done(); waited += 10)
            QTest::qWait(10);
        settle();
        return done() ? AssertionSuccess() : AssertionFailure() << "waited in vain for " << what;
    }

    AssertionResult press(const QString& buttonName) {
        auto* button = top()->findChild<QAbstractButton*>(buttonName);
        if (!button || !button->isVisible())
            return AssertionFailure() << "no button " << buttonName.toStdString() << " on the page";
        button->click();
        settle();
        return AssertionSuccess();
    }

    AssertionResult showList(const QString& tableKey) {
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
        for (const auto& [key, value] : values) {
            QWidget* editor = form->editorOf(key);
            if (auto* reference = qobject_cast<ReferenceField*>(editor)) {
                reference->setText(value);
                reference->commitTyping();
                if (reference->chosenId().isEmpty())
                    return AssertionFailure() << "no " << key.toStdString() << " titled " << value.toStdString();
            } else if (auto* choices = qobject_cast<QComboBox*>(editor)) {
                choices->setCurrentIndex(choices->findData(value));
            } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
                line->setText(value);
            } else {
                return AssertionFailure() << "the form has no box for " << key.toStdString();
            }
        }
        form->submitButton()->click();
        const QPointer<RecordFormScreen> open(form);
        if (waitFor([&] { return !open; }, "the form to close")) return AssertionSuccess();
        QStringList problems;
        for (const auto& [key, value] : values)
            if (!open->messageOf(key).isEmpty()) problems << key + ": " + open->messageOf(key);
        return AssertionFailure() << "the form stayed open: " << problems.join("; ").toStdString();
    }

    AssertionResult addRecord(const QString& tableKey, const FieldValues& values) {
        if (AssertionResult shown = showList(tableKey); !shown) return shown;
        if (AssertionResult pressed = press("newButton"); !pressed) return pressed;
        return fillAndSubmit(values);
    }

    // The detail page of the list's first record.
    AssertionResult openFirst(const QString& tableKey) {
        if (AssertionResult shown = showList(tableKey); !shown) return shown;
        auto* list = root->shell()->findChild<RecordListScreen*>("recordListScreen_" + tableKey);
        auto* rows = list->findChild<QAbstractItemView*>("recordList");
        if (!waitFor([&] { return rows->model()->rowCount() > 0; }, "a row in the list")) return AssertionFailure();
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(0, 0)).center());
        return waitFor([&] { return qobject_cast<RecordDetailScreen*>(top()); }, "the detail page");
    }

    // The text of the PDF that the print service got last, under the job name expected.
    AssertionResult printed(const QString& jobName, QString& text) {
        if (!waitFor([&] { return !printer->jobs.empty() && printer->jobs.back().name == jobName; },
                     "the print job"))
            return AssertionFailure() << "no print job " << jobName.toStdString() << " (message: "
                                      << messageBars().join("; ").toStdString() << ")";
        text = readPdf(printer->jobs.back().pdf).allText();
        return AssertionSuccess();
    }

    template <typename T> T* openDialog() const {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<T*>(widget); dialog && dialog->isVisible()) return dialog;
        return nullptr;
    }

    QStringList messageBars() const {
        QStringList texts;
        for (auto* label : window->findChildren<QLabel*>("messageBarText"))
            if (label->isVisible()) texts << label->text();
        return texts;
    }

    std::shared_ptr<RecordingPrintService> printer = std::make_shared<RecordingPrintService>();
    std::shared_ptr<RecordingUrlLauncher> launcher = std::make_shared<RecordingUrlLauncher>();
    std::unique_ptr<QMainWindow> window;
    RootView* root = nullptr;
};

TEST_F(ClerksDay, FromAnEmptyFolderToAReceiptATransferAndARestart) {
    ASSERT_TRUE(start());

    // Set up the business: a project, two units, two clients, a booking of twelve monthly installments.
    ASSERT_TRUE(addRecord(tables::projects, {{"name", "Green Valley Housing"}, {"location", "Ring Road"}}));
    ASSERT_TRUE(addRecord(tables::units, {{"project", "Green Valley Housing"}, {"number", "101"}, {"price", "120000"}}));
    ASSERT_TRUE(addRecord(tables::units, {{"project", "Green Valley Housing"}, {"number", "102"}, {"price", "90000"}}));
    ASSERT_TRUE(addRecord(tables::clients, {{"name", "Ayesha Malik"}, {"phone", "0300 111 2233"}}));
    ASSERT_TRUE(addRecord(tables::clients, {{"name", "Bilal Ahmed"}, {"phone", "+92 (321) 555-0199"}}));
    ASSERT_TRUE(addRecord(tables::bookings, {{"unit", "101"},
                                             {"client", "Ayesha Malik"},
                                             {"price", "120000"},
                                             {"count", "12"},
                                             {"frequency", "Monthly"}}));

    // Receive the proposed amount, the first installment, and read the voucher that went to the printer.
    ASSERT_TRUE(openFirst(tables::bookings));
    ASSERT_TRUE(press("action_0")) << "Receive payment";
    auto* dialog = qobject_cast<RecordFormScreen*>(top());
    ASSERT_NE(dialog, nullptr) << "the payment dialog did not open";
    EXPECT_EQ(qobject_cast<QLineEdit*>(dialog->editorOf("amount"))->text(), "10000") << "the proposed amount";
    ASSERT_TRUE(fillAndSubmit({}));
    QString voucher;
    ASSERT_TRUE(printed("Receipt voucher RV-0001", voucher));
    for (const char* expected : {"RV-0001", "Rs 10,000", "Ayesha Malik", "Rs 110,000"})
        EXPECT_TRUE(voucher.contains(expected)) << "the voucher lacks " << expected << ":\n" << voucher.toStdString();

    // The statement of account.
    ASSERT_TRUE(press("document_1")) << "Statement";
    QString statement;
    ASSERT_TRUE(printed("Statement of account BK-0001", statement));
    for (const char* expected : {"Ayesha Malik", "12 × monthly", "RV-0001", "Rs 110,000"})
        EXPECT_TRUE(statement.contains(expected)) << "the statement lacks " << expected;

    // Transfer to the other client; the allotment letter then names the new owner.
    ASSERT_TRUE(press("action_1")) << "Transfer to new owner";
    ASSERT_TRUE(fillAndSubmit({{"to", "Bilal Ahmed"}})) << "the transfer dialog";
    EXPECT_EQ(messageBars(), QStringList{"Transferred. Print a new allotment letter for the new owner."});
    ASSERT_TRUE(press("document_0")) << "Allotment letter";
    QString letter;
    ASSERT_TRUE(printed("Allotment letter BK-0001", letter));
    EXPECT_TRUE(letter.contains("Bilal Ahmed")) << "the letter does not name the new owner";
    EXPECT_FALSE(letter.contains("Ayesha Malik")) << "the letter still names the old owner";

    // The booking cannot be deleted: its transfer refers to it.
    auto* deleteButton = top()->findChild<QAbstractButton*>("deleteButton");
    ASSERT_NE(deleteButton, nullptr);
    deleteButton->click();
    DeleteConfirmation* confirmation = nullptr;
    ASSERT_TRUE(waitFor([&] { return (confirmation = openDialog<DeleteConfirmation>()) != nullptr; },
                        "the confirmation"));
    confirmation->deleteButton()->click();
    ASSERT_TRUE(waitFor([&] { return !messageBars().isEmpty(); }, "the refusal"));
    EXPECT_TRUE(messageBars().front().startsWith("This record is used by 1 other records (transfer "))
        << messageBars().front().toStdString();
    EXPECT_EQ(data().table(tables::bookings).size(), 1u) << "the booking was deleted";

    // The reminder goes to the new owner's phone, digits only.
    ASSERT_TRUE(press("reminderButton"));
    ASSERT_TRUE(waitFor([&] { return !launcher->urls.isEmpty(); }, "the reminder address"));
    const QUrl reminder(launcher->urls.back());
    EXPECT_EQ(reminder.path(), "/923215550199");
    EXPECT_TRUE(QUrlQuery(reminder).queryItemValue("text", QUrl::FullyDecoded).startsWith("Dear Bilal Ahmed, "));

    // Quit and start again from the same folder: everything is still there.
    stop();
    ASSERT_TRUE(start()) << "the restart";
    EXPECT_EQ(data().table(tables::projects).size(), 1u);
    EXPECT_EQ(data().table(tables::units).size(), 2u);
    EXPECT_EQ(data().table(tables::clients).size(), 2u);
    EXPECT_EQ(data().table(tables::transfers).size(), 1u);
    ASSERT_EQ(data().table(tables::payments).size(), 1u);
    const Record receipt = data().recordsOf(tables::payments).front();
    EXPECT_EQ(recordText(receipt, fields::number), "RV-0001");
    EXPECT_EQ(recordNumber(receipt, fields::amount), 10000);
    ASSERT_TRUE(openFirst(tables::bookings)) << "the booking after the restart";
    const Record* booking = findRecord(data(), tables::bookings, qobject_cast<RecordDetailScreen*>(top())->recordId);
    ASSERT_NE(booking, nullptr);
    EXPECT_EQ(clientName(bookingClient(*booking, data())), "Bilal Ahmed");
}

} // namespace
} // namespace brackwell::testing
