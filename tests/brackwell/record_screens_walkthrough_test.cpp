// A clerk's first day in the real window with the installment-sales definition: a project, a unit, a client and
// a booking entered through the forms, the booking's detail looked at and edited, a deletion refused while the
// record is in use and one allowed.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "brackwell/definition.h"
#include "morvane_core/ui/window_fixture.h"
#include "morvane_records/ui/delete_confirmation.h"
#include "morvane_records/ui/record_detail_screen.h"
#include "morvane_records/ui/record_form_screen.h"
#include "morvane_records/ui/record_list_row.h"
#include "morvane_records/ui/record_list_screen.h"

namespace morvane::testing {
namespace {

// Drives the window as a user would: lists are screens of the shell, found by table key, while a
// form or a detail is whatever page lies on top of `root`. Helpers that use ASSERT_ macros return
// void because those macros require it.
class RecordScreensWalkthrough : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        definition = brackwell::appDefinition();
    }

    // Until `done` holds: the documents are written on the save thread meanwhile.
    template <typename Done> void wait(Done done) {
        // Each round waits at least 5 ms, so about 2.5 seconds pass before it gives up. Running
        // out of rounds is silent, which is why addThroughForm and the test assert the awaited
        // page again afterwards.
        for (int i = 0; i < 500 && !done(); ++i) {
            settle();
            QTest::qWait(5);
        }
    }

    RecordListScreen* listOf(const QString& key) {
        // The shell stays on the list that was found. Position 0 is not tried, and a screen that
        // is no record list fails the cast and is passed over.
        for (int entry = 1; entry < 10; ++entry) {
            shell()->selectDestination(entry);
            settle();
            auto* list = qobject_cast<RecordListScreen*>(shell()->currentScreen());
            if (list && list->table.key == key) return list;
        }
        return nullptr;
    }

    RecordFormScreen* form() const { return qobject_cast<RecordFormScreen*>(root->topPage()); }

    // Opens the list's "New" form, types each value into its field's box and presses "Save".
    void addThroughForm(const QString& key, const std::vector<std::pair<const char*, const char*>>& typed) {
        RecordListScreen* list = listOf(key);
        ASSERT_NE(list, nullptr) << key.toStdString();
        list->findChild<QPushButton*>(QStringLiteral("newButton"))->click();
        settle();
        ASSERT_NE(form(), nullptr);
        for (const auto& [field, text] : typed) {
            auto* box = qobject_cast<QLineEdit*>(form()->editorOf(QString::fromLatin1(field)));
            ASSERT_NE(box, nullptr) << field;
            box->setFocus();
            QTest::keyClicks(box, QString::fromUtf8(text));
        }
        form()->submitButton()->click();
        // The shell coming back on top is taken as the sign that the form was accepted, so the
        // shell must have been on top before the form opened.
        wait([&] { return root->topPage() == shell(); });
        ASSERT_EQ(root->topPage(), shell()) << key.toStdString();
    }

    RecordDetailScreen* openFirst(const QString& key) {
        RecordListScreen* list = listOf(key);
        // Needs a list that shows at least one record, since front() on an empty list is
        // undefined.
        openRecordDetail(list, *controller, key, list->shownIds().front());
        settle();
        return qobject_cast<RecordDetailScreen*>(root->topPage());
    }

    void confirmDelete(RecordDetailScreen* detail) {
        detail->findChild<QToolButton*>(QStringLiteral("deleteButton"))->click();
        DeleteConfirmation* dialog = nullptr;
        for (int i = 0; i < 20 && !dialog; ++i) {
            settle();
            dialog = window->findChild<DeleteConfirmation*>();
        }
        ASSERT_NE(dialog, nullptr);
        dialog->deleteButton()->click();
        // A successful deletion may destroy the detail, so from here on its address is only
        // compared. While that page is still on top, a visible message bar ends the wait as the
        // refused outcome.
        const QWidget* page = detail;
        wait([&] { return root->topPage() != page || !texts(root->topPage(), "messageBarText").isEmpty(); });
    }

    QStringList texts(QWidget* page, const char* name) {
        QStringList all;
        // Hidden labels are left out, so a message bar that exists but is not showing counts as no
        // message.
        for (auto* label : page->findChildren<QLabel*>(QString::fromLatin1(name)))
            if (label->isVisible()) all << label->text();
        return all;
    }
};

TEST_F(RecordScreensWalkthrough, EnterLookEditAndDelete) {
    open();
    // The order matters: the unit names the project, and the booking names the unit and the
    // client. References are typed in lower case and must still find their records.
    addThroughForm(QStringLiteral("projects"), {{"name", "Green Valley"}});
    addThroughForm(QStringLiteral("units"), {{"project", "green valley"}, {"number", "101"}, {"price", "2,500,000"}});
    addThroughForm(QStringLiteral("clients"), {{"name", "Usman Tariq"}, {"phone", "0300 1234567"}});
    addThroughForm(QStringLiteral("bookings"),
                   {{"unit", "101"}, {"client", "usman tariq"}, {"price", "3,000,000"}, {"down", "500,000"}});
    ASSERT_EQ(controller->database.table(QStringLiteral("bookings")).size(), 1u);

    RecordDetailScreen* booking = openFirst(QStringLiteral("bookings"));
    ASSERT_NE(booking, nullptr);
    EXPECT_EQ(booking->title(), QStringLiteral("Booking \u00B7 BK-0001"));
    EXPECT_EQ(texts(booking, "sectionTitle"), (QStringList{"Payment plan", "Transfer history", "Receipts"}));
    EXPECT_TRUE(texts(booking, "cellValue").contains(QStringLiteral("Usman Tariq")));

    booking->findChild<QToolButton*>(QStringLiteral("editButton"))->click();
    settle();
    ASSERT_EQ(form()->title(), QStringLiteral("Edit booking"));
    auto* price = qobject_cast<QLineEdit*>(form()->editorOf(QStringLiteral("price")));
    // The edit box holds the plain number, while typing accepts grouping commas and the detail
    // page shows "Rs 3,200,000".
    EXPECT_EQ(price->text(), QStringLiteral("3000000"));
    price->selectAll();
    QTest::keyClicks(price, QStringLiteral("3,200,000"));
    // Return inside the box submits the form, where addThroughForm presses the button.
    QTest::keyClick(price, Qt::Key_Return);
    wait([&] { return root->topPage() == booking; });
    ASSERT_EQ(root->topPage(), booking);
    EXPECT_TRUE(texts(booking, "cellValue").contains(QStringLiteral("Rs 3,200,000")));
    closePage(booking);
    settle();

    RecordDetailScreen* client = openFirst(QStringLiteral("clients"));
    // Booking BK-0001 refers to this client, so the deletion must be refused, with the page left
    // open and the booking named.
    confirmDelete(client);
    EXPECT_EQ(root->topPage(), client);
    EXPECT_EQ(texts(root->topPage(), "messageBarText"),
              QStringList{"This record is used by 1 other records (booking BK-0001). Delete or change those first."});
    closePage(client);
    settle();

    // The booking was entered without a dealer, so nothing refers to this record and its page
    // closes once it is deleted.
    addThroughForm(QStringLiteral("dealers"), {{"name", "Free Dealer"}});
    confirmDelete(openFirst(QStringLiteral("dealers")));
    EXPECT_EQ(root->topPage(), shell());
    EXPECT_TRUE(controller->database.table(QStringLiteral("dealers")).empty());
}

} // namespace
} // namespace morvane::testing
