/*
 * Writes payment reminders for clients and opens them as a prepared chat message. bookingReminder
 * takes the figures from the booking's plan and returns the phone text with the message;
 * openWhatsAppReminder later turns that pair into an address and hands it to the platform's
 * launcher. The phone is kept as it was entered until the address is built.
 */
#include "brackwell/reminders.h"

#include "brackwell/payment_plan.h"
#include "brackwell/rules.h"
#include "brackwell/sales_fields.h"
#include "morvane_core/platform.h"
#include "morvane_records/record_values.h"

namespace brackwell {

using morvane::Record;
using morvane::RecordDatabase;
using morvane::recordText;

std::optional<morvane::Reminder> bookingReminder(const Record& booking, RecordDatabase& database,
                                                 const morvane::MoneyFormatter& formatter) {
    const Record* client = bookingClient(booking, database);
    const auto plan = planForBooking(booking, database);
    // Points into plan, which therefore has to stay alive until the message is complete.
    const PlanItem* open = firstOpenItem(plan);
    if (!client || !open) return std::nullopt;
    const double overdue = overdueAmount(plan, morvane::today());
    const QString unitText = unitLabel(bookingUnit(booking, database), database);
    const QString name = recordText(*client, fields::name);
    QString message;
    // The overdue text asks for the sum of all items past their date, while the other names only
    // what is left on the first open item and its due date.
    if (overdue > 0)
        message = QStringLiteral("Dear ") + name + QStringLiteral(", ") + morvane::formatMoney(formatter, overdue) +
                  QStringLiteral(" is overdue on ") + unitText + QStringLiteral(" (booking ") +
                  recordText(booking, fields::number) + QStringLiteral("). Kindly clear it to avoid a late charge. ") +
                  businessName(database);
    else
        message = QStringLiteral("Dear ") + name + QStringLiteral(", your next installment of ") +
                  morvane::formatMoney(formatter, amountLeft(*open)) + QStringLiteral(" for ") + unitText +
                  QStringLiteral(" is due on ") + morvane::formatDate(open->dueDate) + QStringLiteral(". ") +
                  businessName(database);
    return morvane::Reminder{recordText(*client, fields::phone), message};
}

QString businessName(RecordDatabase& database) {
    const auto& settings = database.settings;
    // The lookup by key makes sense only for an object; settings of any other kind give an empty
    // name.
    if (!settings.is_object()) return {};
    const auto found = settings.find("business");
    return found == settings.end() ? QString() : morvane::valueText(*found);
}

QByteArray encodeUriComponent(const QString& text) {
    // Beside letters, digits and "-._~", a URI component leaves "!*'()" as they are.
    return QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()"));
}

QString phoneDigits(const QString& phone) {
    QString digits;
    // Compares with the plain digits 0 to 9, since digits of other scripts would not survive the
    // conversion to Latin-1 in the address.
    for (const QChar c : phone)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
    return digits;
}

QUrl whatsAppReminderUrl(const morvane::Reminder& reminder) {
    const QString digits = phoneDigits(reminder.phone);
    QString base = chatBaseUrl();
    // Trailing slashes are removed so that exactly one stands between the base and the digits.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QByteArray address =
        base.toUtf8() + '/' + digits.toLatin1() + QByteArrayLiteral("?text=") + encodeUriComponent(reminder.message);
    // The message is already percent-encoded. Strict mode rejects a malformed address instead of
    // repairing it, and openWhatsAppReminder then stops at its validity check.
    return QUrl::fromEncoded(address, QUrl::StrictMode);
}

// Takes the reminder by value, because a coroutine can outlive the caller's object.
QCoro::Task<void> openWhatsAppReminder(morvane::Reminder reminder) {
    const QUrl address = whatsAppReminderUrl(reminder);
    const auto launcher = morvane::platform().urlLauncher;
    if (!launcher || !address.isValid()) co_return;
    co_await launcher->launch(address.toString(QUrl::FullyEncoded));
}

QString chatBaseUrl() { return morvane::platform().addresses.chatService; }

} // namespace brackwell
