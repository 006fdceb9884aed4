/*
 * Holds the text constants with which the rules and SalesIndex look up tables, read fields and
 * compare statuses. A record points to another by keeping its id in a field, so a table key and a
 * field key are often used as a pair, such as bookings with unit. Changing a text changes what is
 * looked up or matched, and records saved with the old text would no longer be found by it. The
 * lists repeat the single texts by hand and need the same care when a choice is added.
 */
#pragma once

#include <QString>
#include <QStringList>

// The table and field keys of the installment-sales business, and the texts its statuses and choices are stored
// and compared as, named once.
namespace brackwell {

namespace tables {
inline const QString projects = QStringLiteral("projects");
inline const QString units = QStringLiteral("units");
inline const QString bookings = QStringLiteral("bookings");
// SalesIndex calls these records receipts.
inline const QString payments = QStringLiteral("payments");
inline const QString clients = QStringLiteral("clients");
inline const QString dealers = QStringLiteral("dealers");
inline const QString transfers = QStringLiteral("transfers");
} // namespace tables

namespace fields {
inline const QString number = QStringLiteral("number");
inline const QString name = QStringLiteral("name");
inline const QString location = QStringLiteral("location");
inline const QString type = QStringLiteral("type");
inline const QString notes = QStringLiteral("notes");
// On a unit, the id of its project; project columns find their units by it.
inline const QString project = QStringLiteral("project");
inline const QString block = QStringLiteral("block");
inline const QString size = QStringLiteral("size");
inline const QString features = QStringLiteral("features");
// Bookings carry their own price, and sale values and commissions are worked out from that one.
inline const QString price = QStringLiteral("price");
inline const QString hold = QStringLiteral("hold");
// On a booking, the id of its unit; the search for a unit's live booking matches on it.
inline const QString unit = QStringLiteral("unit");
inline const QString client = QStringLiteral("client");
// On a booking, the id of its dealer. When no dealer matches, the commission is 0.
inline const QString dealer = QStringLiteral("dealer");
// Used on receipts and transfers. SalesIndex takes a receipt's month from the first seven
// characters, so "2024-03-15" counts towards "2024-03" and a shorter text towards "?".
inline const QString date = QStringLiteral("date");
inline const QString down = QStringLiteral("down");
inline const QString count = QStringLiteral("count");
inline const QString frequency = QStringLiteral("frequency");
inline const QString status = QStringLiteral("status");
// On receipts and transfers, the id of the booking they belong to.
inline const QString booking = QStringLiteral("booking");
inline const QString amount = QStringLiteral("amount");
inline const QString method = QStringLiteral("method");
inline const QString ref = QStringLiteral("ref");
inline const QString father = QStringLiteral("father");
inline const QString idno = QStringLiteral("idno");
inline const QString phone = QStringLiteral("phone");
inline const QString email = QStringLiteral("email");
inline const QString address = QStringLiteral("address");
inline const QString kin = QStringLiteral("kin");
inline const QString agency = QStringLiteral("agency");
// A percentage kept on the dealer, so 2 means 2 out of every 100 of the price.
inline const QString commission = QStringLiteral("commission");
// On a transfer, this and the next key hold client ids, not names; the history table looks the
// names up.
inline const QString from = QStringLiteral("from");
inline const QString to = QStringLiteral("to");
inline const QString fee = QStringLiteral("fee");
} // namespace fields

// A booking's "status".
namespace bookingStatuses {
inline const QString active = QStringLiteral("Active");
inline const QString completed = QStringLiteral("Completed");
inline const QString cancelled = QStringLiteral("Cancelled");
inline const QString refunded = QStringLiteral("Refunded");
// Must stay below the texts it copies, since these variables are initialised in the order they are
// defined.
inline const QStringList all = {active, completed, cancelled, refunded};
} // namespace bookingStatuses

// A unit's computed status, and its badge for a sold unit.
namespace unitStatuses {
inline const QString available = QStringLiteral("Available");
inline const QString onHold = QStringLiteral("On hold");
inline const QString booked = QStringLiteral("Booked");
// The full status, used in comparisons and the status column; the badge shows the shorter text
// below.
inline const QString soldFullyPaid = QStringLiteral("Sold (fully paid)");
inline const QString soldBadge = QStringLiteral("Sold");
} // namespace unitStatuses

// A unit's "hold".
namespace unitHolds {
// unitStatusGiven tests only for onHold, so this text and an empty hold have the same effect.
inline const QString openForSale = QStringLiteral("Open for sale");
// Same wording as unitStatuses::onHold but a different thing: this one is stored on the unit, that
// one is computed and gives way to a live booking.
inline const QString onHold = QStringLiteral("On hold");
inline const QStringList all = {openForSale, onHold};
} // namespace unitHolds

// A booking's "frequency".
namespace frequencies {
inline const QString monthly = QStringLiteral("Monthly");
inline const QString weekly = QStringLiteral("Weekly");
inline const QString everyTwoWeeks = QStringLiteral("Every 2 weeks");
inline const QString quarterly = QStringLiteral("Quarterly");
inline const QString everySixMonths = QStringLiteral("Every 6 months");
inline const QString yearly = QStringLiteral("Yearly");
// Not in order of length: monthly stands before weekly.
inline const QStringList all = {monthly, weekly, everyTwoWeeks, quarterly, everySixMonths, yearly};
} // namespace frequencies

// A receipt's "method".
namespace paymentMethods {
inline const QString cash = QStringLiteral("Cash");
inline const QString bankTransfer = QStringLiteral("Bank transfer");
inline const QString cheque = QStringLiteral("Cheque");
inline const QString payOrder = QStringLiteral("Pay order");
inline const QString mobileWallet = QStringLiteral("Mobile wallet");
// A method defined above is not in this list until it is added here as well.
inline const QStringList all = {cash, bankTransfer, cheque, payOrder, mobileWallet};
} // namespace paymentMethods

} // namespace brackwell
