/*
 * Declares the derived values and badges of the sales records, with the colours they share. The
 * functions take a record and the database it refers into, and work the answer out at the time of
 * the call. Single lookups return a pointer that may be null, and unitLabel and clientName accept
 * null so that the calls can be chained. SalesIndex answers some of the same questions from
 * gathered data, which suits work over many records.
 */
#pragma once

#include <QColor>
#include <QDate>
#include <QString>
#include <optional>

#include "brackwell/payment_plan.h"
#include "morvane_core/record_database.h"
#include "morvane_records/schema.h"

namespace brackwell {

// Material palette, by meaning.
namespace colours {
// Nothing left to do or free to sell: available units, completed bookings and fully paid ones.
inline const QColor green{0x4C, 0xAF, 0x50};
// Booked units, and active bookings 1 to 90 days late.
inline const QColor orange{0xFF, 0x98, 0x00};
// Active bookings more than 90 days late, and the overdue highlight.
inline const QColor red{0xF4, 0x43, 0x36};
// Units on hold, and bookings that are neither active nor completed.
inline const QColor grey{0x9E, 0x9E, 0x9E};
// Active bookings that still owe money but are not late.
inline const QColor teal{0x00, 0x96, 0x88};
// The fallback of unitBadgeFor, used for sold units.
inline const QColor blue{0x21, 0x96, 0xF3};
} // namespace colours

bool isLiveBooking(const morvane::Record& booking);
// Empty when the unit has no live booking, including when all its bookings were cancelled or
// refunded.
std::optional<morvane::Record> liveBookingOfUnit(const morvane::Record& unit, morvane::RecordDatabase& database);
QString unitStatus(const morvane::Record& unit, morvane::RecordDatabase& database);
// The status given the plan balance of the unit's live booking, or nothing when it has none.
QString unitStatusGiven(const morvane::Record& unit, std::optional<double> liveBalance);
// Computes the status first; with the status already known, unitBadgeFor saves the lookups.
morvane::Badge unitBadge(const morvane::Record& unit, morvane::RecordDatabase& database);
morvane::Badge unitBadgeFor(const QString& status);
morvane::Badge bookingBadge(const morvane::Record& booking, morvane::RecordDatabase& database);
QString unitLabel(const morvane::Record* unit, morvane::RecordDatabase& database);
// Null when no unit matches the booking's reference, so check it before reading fields.
const morvane::Record* bookingUnit(const morvane::Record& booking, morvane::RecordDatabase& database);
const morvane::Record* bookingClient(const morvane::Record& booking, morvane::RecordDatabase& database);
// The client's name, the empty text when there is no client.
QString clientName(const morvane::Record* client);
double bookingDealerCommission(const morvane::Record& booking, morvane::RecordDatabase& database);

morvane::ReportTable paymentPlanSection(const morvane::Record& booking, morvane::RecordDatabase& database);
morvane::ReportTable transferHistorySection(const morvane::Record& booking, morvane::RecordDatabase& database);

// List-column values, one per column of the definition.
morvane::Cell projectUnitsValue(const morvane::Record& project, morvane::RecordDatabase& database);
// The project columns from here on visit each unit of the project, so their cost grows with its
// size.
morvane::Cell projectAvailableValue(const morvane::Record& project, morvane::RecordDatabase& database);
morvane::Cell projectSaleValueBookedValue(const morvane::Record& project, morvane::RecordDatabase& database);
morvane::Cell projectReceivedValue(const morvane::Record& project, morvane::RecordDatabase& database);
morvane::Cell projectReceivableValue(const morvane::Record& project, morvane::RecordDatabase& database);
morvane::Cell unitStatusValue(const morvane::Record& unit, morvane::RecordDatabase& database);
morvane::Cell unitOwnerValue(const morvane::Record& unit, morvane::RecordDatabase& database);
morvane::Cell bookingUnitValue(const morvane::Record& booking, morvane::RecordDatabase& database);
morvane::Cell bookingReceivedValue(const morvane::Record& booking, morvane::RecordDatabase& database);
morvane::Cell bookingBalanceValue(const morvane::Record& booking, morvane::RecordDatabase& database);
morvane::Cell bookingOverdueValue(const morvane::Record& booking, morvane::RecordDatabase& database);
morvane::Cell bookingDealerCommissionValue(const morvane::Record& booking, morvane::RecordDatabase& database);
morvane::Cell clientBookingsValue(const morvane::Record& client, morvane::RecordDatabase& database);
morvane::Cell clientBalanceDueValue(const morvane::Record& client, morvane::RecordDatabase& database);
morvane::Cell dealerBookingsValue(const morvane::Record& dealer, morvane::RecordDatabase& database);
morvane::Cell dealerCommissionEarnedValue(const morvane::Record& dealer, morvane::RecordDatabase& database);
// Empty means no highlight, not a colour of its own.
std::optional<QColor> overdueNowHighlight(const morvane::Record& booking, morvane::RecordDatabase& database);

// Both tests take the database only to share one signature; they decide from the booking alone.
bool receivePaymentShown(const morvane::Record& booking, morvane::RecordDatabase& database);
bool transferShown(const morvane::Record& booking, morvane::RecordDatabase& database);

} // namespace brackwell
