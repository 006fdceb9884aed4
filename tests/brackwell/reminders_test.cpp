/*
 * Pins the exact wording of payment reminders and the chat address that carries them. The booking
 * tests add records and receipts to the fixture's database, then compare the whole message, so
 * amounts, dates and punctuation all count. Two of the address tests change the chat service or
 * the URL launcher in morvane::platform(), which is shared by the whole process, and must put them
 * back before they end.
 */
#include "brackwell/reminders.h"

#include <gtest/gtest.h>

#include "morvane_core/platform.h"

#include "sales_fixture.h"

namespace brackwell {
namespace {

using testing::text;

class RemindersTest : public testing::SalesTest {
protected:
    void SetUp() override {
        SalesTest::SetUp();
        db.settings["business"] = "Larkmoor Estates";
    }

    // The phone is compared as the client record holds it, punctuation included; reducing it to
    // digits belongs to the address. Without a reminder the phone check is skipped and nullopt
    // comes back.
    std::optional<QString> message(const Record& booking, const morvane::MoneyFormatter& formatter = {}) {
        const auto reminder = bookingReminder(booking, db, formatter);
        if (!reminder) return std::nullopt;
        EXPECT_EQ(reminder->phone, QStringLiteral("+92 (301) 555-0142"));
        return reminder->message;
    }

    // These records are made while the fixture is constructed, before SetUp writes the business
    // name.
    Record plot = unit(project());
    Record buyer = client(QStringLiteral("Ayesha Malik"), QStringLiteral("+92 (301) 555-0142"));
};

TEST_F(RemindersTest, OverdueMessageStatesEverythingOverdue) {
    // Three installments of 1,000 due 14 May, 14 Jun and 14 Jul: two are behind.
    const auto behind = booking(plot, buyer, 3000, 0, 3, QDate(2024, 4, 14));
    EXPECT_EQ(message(behind), QStringLiteral("Dear Ayesha Malik, Rs 2,000 is overdue on Plot 101, Green Valley "
                                              "Housing (booking BK-0001). Kindly clear it to avoid a late charge. "
                                              "Larkmoor Estates"));
    // The receipt comes off the overdue sum: 2,000 - 500.25 = 1,499.75. The formatter with two
    // decimals is needed to see the fraction.
    receipt(behind, 500.25, now);
    EXPECT_EQ(message(behind, {QStringLiteral("Rs"), 2}),
              QStringLiteral("Dear Ayesha Malik, Rs 1,499.75 is overdue on Plot 101, Green Valley Housing (booking "
                             "BK-0001). Kindly clear it to avoid a late charge. Larkmoor Estates"));
}

TEST_F(RemindersTest, UpToDateMessageNamesTheNextOpenItem) {
    // Installments due 15 May, 15 Jun (today, not yet overdue) and 15 Jul.
    const auto current = booking(plot, buyer, 3000, 0, 3, QDate(2024, 4, 15));
    // 1,250 settles the first installment and 250 of the second, so 750 is left on the item due
    // today.
    receipt(current, 1250, now);
    EXPECT_EQ(message(current), QStringLiteral("Dear Ayesha Malik, your next installment of Rs 750 for Plot 101, "
                                               "Green Valley Housing is due on 15 Jun 2024. Larkmoor Estates"));

    // Without a business name the message still ends in the space that would precede it.
    db.settings = morvane::Json::object();
    EXPECT_EQ(message(current), QStringLiteral("Dear Ayesha Malik, your next installment of Rs 750 for Plot 101, "
                                               "Green Valley Housing is due on 15 Jun 2024. "));
}

TEST_F(RemindersTest, NoReminderWithoutAnOpenItemOrAClient) {
    const auto settled = booking(plot, buyer, 3000, 0, 3, QDate(2024, 4, 15));
    // Only 0.004 stays unpaid, which counts as nothing open.
    receipt(settled, 2999.996, now);
    EXPECT_EQ(message(settled), std::nullopt);
    const auto orphan =
        booking(plot, buyer, 3000, 0, 3, QDate(2024, 4, 15), QStringLiteral("Active"), {{"client", "gone"}});
    EXPECT_EQ(bookingReminder(orphan, db, {}), std::nullopt);
}

TEST_F(RemindersTest, BusinessNameIsTheSettingsText) {
    EXPECT_EQ(businessName(db), QStringLiteral("Larkmoor Estates"));
    // A setting that is not text is read as its text form, and an absent one as an empty string.
    db.settings["business"] = 7;
    EXPECT_EQ(businessName(db), QStringLiteral("7"));
    db.settings.erase("business");
    EXPECT_EQ(businessName(db), QString());
}

TEST(ChatAddress, DigitsOfThePhoneAndTheMessageAsAUriComponent) {
    // This base ends in a slash and the one in the launcher test does not; both must give a single
    // slash before the digits.
    morvane::platform().addresses.chatService = QStringLiteral("https://chat.example/");
    // The message mixes characters that must be escaped, such as "&", "%", "+", "#" and the line
    // break, with ones that stay as they are, such as "!", "(", "~", "*" and the apostrophe.
    const morvane::Reminder reminder{QStringLiteral("+92 (301) 555-0142"),
                                     QString::fromUtf8("Dear Zoë, Rs 1,000 & more? 50% (now)! a~b_c.d-e*f'g "
                                                       "\u0634\u06A9\u0631\u06CC\u06C1\n#/+=")};
    EXPECT_EQ(whatsAppReminderUrl(reminder).toString(QUrl::FullyEncoded),
              QStringLiteral("https://chat.example/923015550142?text=Dear%20Zo%C3%AB%2C%20Rs%201%2C000%20%26%20more%3F"
                             "%2050%25%20(now)!%20a~b_c.d-e*f'g%20%D8%B4%DA%A9%D8%B1%DB%8C%DB%81%0A%23%2F%2B%3D"));
    morvane::platform().addresses.chatService = QStringLiteral(LARKMOOR_CHAT_BASE_URL);
    EXPECT_EQ(chatBaseUrl(), QStringLiteral(LARKMOOR_CHAT_BASE_URL));
    // Adjacent literals are joined here, so the macro must expand to a string literal.
    EXPECT_TRUE(whatsAppReminderUrl(reminder).toString().startsWith(QStringLiteral(LARKMOOR_CHAT_BASE_URL "/9230")));
}

class RecordingLauncher : public morvane::UrlLauncher {
public:
    // The body never suspends, so the task is finished when the call returns, and the test can
    // check isReady() without an event loop. Taking the address by value keeps it valid for the
    // coroutine.
    QCoro::Task<bool> launch(QString url) override {
        urls.append(url);
        co_return false;
    }
    QStringList urls;
};

TEST(ChatAddress, OpensTheAddressWithTheUrlLauncher) {
    auto launcher = std::make_shared<RecordingLauncher>();
    // The local pointer keeps the launcher alive for reading its addresses, and the previous one
    // is kept for restoring.
    const auto previous = std::exchange(morvane::platform().urlLauncher, launcher);
    morvane::platform().addresses.chatService = QStringLiteral("https://chat.example");
    auto opening = openWhatsAppReminder({QStringLiteral("+1 555 0100"), QStringLiteral("Dear A, hi")});
    EXPECT_TRUE(opening.isReady()); // a launcher that cannot open it changes nothing and reports nothing
    EXPECT_EQ(launcher->urls, (QStringList{"https://chat.example/15550100?text=Dear%20A%2C%20hi"}));
    morvane::platform().addresses.chatService = QStringLiteral(LARKMOOR_CHAT_BASE_URL);
    morvane::platform().urlLauncher = previous;
}

TEST(ChatAddress, PhoneDigits) {
    EXPECT_EQ(phoneDigits(QStringLiteral("+92 (301) 555-0142")), QStringLiteral("923015550142"));
    EXPECT_EQ(phoneDigits(QStringLiteral("ext. none")), QString());
    // Digits of other scripts are dropped like punctuation; only "12" remains.
    EXPECT_EQ(phoneDigits(QString::fromUtf8("\u0669\u0660 12")), QStringLiteral("12"));
}

} // namespace
} // namespace brackwell
