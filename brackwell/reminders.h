#pragma once

#include <QString>
#include <QUrl>
#include <optional>

#include <qcoro/qcorotask.h>

#include "morvane_core/formatting.h"
#include "morvane_core/record_database.h"
#include "morvane_records/schema.h"

namespace brackwell {

// The reminder for a booking's client, or nothing when the booking has no client or nothing left to pay.
std::optional<morvane::Reminder> bookingReminder(const morvane::Record& booking, morvane::RecordDatabase& database,
                                                 const morvane::MoneyFormatter& formatter);
// The settings value "business" as text; the empty text when it is absent.
QString businessName(morvane::RecordDatabase& database);

// The decimal digits of a phone text, in order: blanks, hyphens, parentheses and a plus sign dropped.
QString phoneDigits(const QString& phone);
// The click-to-chat address of a reminder: the service's host, "/" and the phone's digits, and the message as
// the query parameter "text".
QUrl whatsAppReminderUrl(const morvane::Reminder& reminder);
// The message as a URI component: its UTF-8 bytes percent-encoded, a blank as %20.
QByteArray encodeUriComponent(const QString& text);
// Opens the click-to-chat address with the platform's URL launcher. Reports nothing: when the launcher cannot
// open it (or none is installed) the reminder simply has no effect.
QCoro::Task<void> openWhatsAppReminder(morvane::Reminder reminder);
// The click-to-chat service's base address: the platform's.
QString chatBaseUrl();

} // namespace brackwell
