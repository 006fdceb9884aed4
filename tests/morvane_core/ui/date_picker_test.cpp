/*
 * Opens the date picker's dialog over a test window, answers it as a user would, and checks the
 * date that comes back. The first test goes through the asynchronous picker, the second builds the
 * dialog directly to check its first weekday and its bounds.
 */
#include <QCalendarWidget>
#include <QPushButton>

#include "morvane_core/ui/date_picker.h"
#include "window_fixture.h"

namespace morvane::testing {
namespace {

class DatePickerTest : public WindowTest {
protected:
    // The default locale is shared by the process and a test below changes it, so it is put back
    // before the window goes.
    void TearDown() override {
        QLocale::setDefault(QLocale::c());
        WindowTest::TearDown();
    }

    // Asks the real picker over the shell and answers its dialog with `answer` once it shows.
    std::optional<std::optional<QDate>> pick(QDate initial, const std::function<void(DateDialog*)>& answer) {
        // The outer optional tells whether the picker finished, the inner one holds the date and
        // is empty when the user cancelled.
        std::optional<std::optional<QDate>> result;
        auto asking = [&]() -> QCoro::Task<void> {
            result = co_await picker.pickDate(shell(), QDate(1950, 1, 1), QDate(2100, 1, 1), initial);
        };
        // Both the lambda and the task stay alive until the end of pick, because the coroutine
        // reaches its captures through the lambda.
        QCoro::Task<void> running = asking();
        DateDialog* dialog = nullptr;
        // The dialog appears only once events have run, so it is polled for a limited number of
        // rounds instead of waiting forever.
        for (int i = 0; i < 50 && !dialog; ++i) {
            settle();
            dialog = window->findChild<DateDialog*>();
        }
        if (!dialog) return result;
        answer(dialog);
        for (int i = 0; i < 5 && !result; ++i)
            settle();
        return result;
    }

    QtDatePicker picker;
};

TEST_F(DatePickerTest, BoundedCalendarThatGivesThePickedDateOrNothing) {
    open();
    const auto chosen = pick(QDate(2024, 3, 5), [](DateDialog* dialog) {
        QCalendarWidget* calendar = dialog->calendar();
        EXPECT_EQ(calendar->minimumDate(), QDate(1950, 1, 1));
        EXPECT_EQ(calendar->maximumDate(), QDate(2100, 1, 1));
        EXPECT_EQ(calendar->selectedDate(), QDate(2024, 3, 5));
        EXPECT_TRUE(calendar->isNavigationBarVisible()); // month and year navigation
        calendar->setSelectedDate(QDate(2024, 4, 30));
        dialog->findChild<QPushButton*>(QStringLiteral("dateOk"))->click();
    });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, QDate(2024, 4, 30));

    const auto cancelled = pick(QDate(2024, 3, 5), [](DateDialog* dialog) {
        dialog->findChild<QPushButton*>(QStringLiteral("dateCancel"))->click();
    });
    ASSERT_TRUE(cancelled);
    EXPECT_FALSE(*cancelled);

    // Escape must end the wait just as the cancel button does.
    const auto escaped = pick(QDate(2024, 3, 5), [](DateDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    ASSERT_TRUE(escaped);
    EXPECT_FALSE(*escaped);
}

TEST_F(DatePickerTest, OpensWithinItsBoundsAndWeeksStartAsTheLanguageHasThem) {
    const struct {
        const char* locale;
        Qt::DayOfWeek first;
    } cases[] = {{"en_US", Qt::Sunday}, {"de_DE", Qt::Monday}, {"ar_EG", Qt::Saturday}};
    for (const auto& c : cases) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        // The initial date of 1900 lies before the minimum, so the selection moves up to the first
        // of January 1950.
        DateDialog dialog(QDate(1950, 1, 1), QDate(2100, 1, 1), QDate(1900, 6, 1));
        EXPECT_EQ(dialog.calendar()->firstDayOfWeek(), c.first) << c.locale;
        EXPECT_EQ(dialog.calendar()->selectedDate(), QDate(1950, 1, 1)) << c.locale;
    }
}

} // namespace
} // namespace morvane::testing
