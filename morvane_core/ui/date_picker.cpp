/*
 * Lets the user choose a day in a calendar dialog and hands it to a waiting coroutine. The picker
 * opens the dialog over a window, suspends in awaitDialog and takes the date from the accepted
 * signal. The buttons and the calendar's own activation close the dialog through the shared
 * helpers, which decide between a date and no date. Colours and arrow icons are set apart from the
 * layout, so that they can be renewed while the dialog is open.
 */
#include "morvane_core/ui/date_picker.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

#include "morvane_core/translation.h"
#include "morvane_core/ui/dialogs.h"
#include "morvane_core/ui/icons.h"
#include "morvane_core/ui/theme.h"

namespace morvane {

DateDialog::DateDialog(QDate first, QDate last, QDate initial, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dateDialog"));
    setWindowTitle(translateText(QStringLiteral("Choose a date")));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(12);
    auto* heading = new QLabel(windowTitle(), this);
    heading->setObjectName(QStringLiteral("dateDialogTitle"));
    heading->setFont(headingFont(heading->font(), 1.25));
    column->addWidget(heading);

    view = new QCalendarWidget(this);
    view->setObjectName(QStringLiteral("calendar"));
    const QLocale locale; // the current language, as the root view sets it
    view->setLocale(locale);
    view->setFirstDayOfWeek(locale.firstDayOfWeek());
    view->setDateRange(first, last);
    // An invalid initial date opens on the first day allowed. std::clamp needs ordered bounds, so
    // first must not lie after last.
    view->setSelectedDate(std::clamp(initial.isValid() ? initial : first, first, last));
    view->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    view->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    view->setGridVisible(false);
    view->setMinimumSize(340, 280);
    connect(view, &QCalendarWidget::activated, this, [this] { closeDialogYes(this); });
    column->addWidget(view, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    cancelButton = new QPushButton(translateText(QStringLiteral("Cancel")), this);
    cancelButton->setObjectName(QStringLiteral("dateCancel"));
    cancelButton->setProperty("variant", QStringLiteral("text"));
    // Push buttons in a dialog are auto-default and take over Enter while focused; with that off,
    // Enter stays with the OK button.
    cancelButton->setAutoDefault(false);
    connect(cancelButton, &QPushButton::clicked, this, [this] { closeDialogNo(this); });
    okButton = new QPushButton(translateText(QStringLiteral("OK")), this);
    okButton->setObjectName(QStringLiteral("dateOk"));
    okButton->setProperty("variant", QStringLiteral("filled"));
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, [this] { closeDialogYes(this); });
    buttons->addWidget(cancelButton);
    buttons->addWidget(okButton);
    column->addLayout(buttons);
    applyColours();
    view->setFocus();
}

QDate DateDialog::chosenDate() const { return view->selectedDate(); }

void DateDialog::changeEvent(QEvent* event) {
    // The text formats and icons hold fixed colours and a fixed arrow direction, which Qt does not
    // renew by itself when the palette or reading direction changes.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LayoutDirectionChange) applyColours();
    QDialog::changeEvent(event);
}

void DateDialog::applyColours() {
    const Theme& theme = currentTheme();
    // Every weekday alike (the calendar would paint weekends red), the headings muted, today marked.
    QTextCharFormat plain;
    plain.setForeground(theme.scheme.onSurface);
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
        view->setWeekdayTextFormat(static_cast<Qt::DayOfWeek>(day), plain);
    QTextCharFormat heading;
    heading.setForeground(theme.mutedText());
    heading.setFontWeight(QFont::DemiBold);
    view->setHeaderTextFormat(heading);
    QTextCharFormat todayFormat;
    todayFormat.setForeground(theme.scheme.primary);
    todayFormat.setFontWeight(QFont::Bold);
    // A null date clears the formats of all dates, so a day marked by an earlier call does not
    // stay marked once today has moved on.
    view->setDateTextFormat(QDate(), QTextCharFormat());
    view->setDateTextFormat(today(), todayFormat);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QColor iconColour = theme.scheme.onSurface;
    // The arrow buttons are not part of the calendar's public interface, so they are found by Qt's
    // internal object names. If a name is not found, that button keeps the icon it has. In
    // right-to-left layouts the previous month lies to the right, so the two chevrons swap.
    if (auto* previous = view->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth")))
        previous->setIcon(
            materialIcon(rtl ? QStringLiteral("chevron_right") : QStringLiteral("chevron_left"), iconColour));
    if (auto* next = view->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth")))
        next->setIcon(materialIcon(rtl ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"), iconColour));
}

QCoro::Task<std::optional<QDate>> QtDatePicker::pickDate(QObject* parent, QDate first, QDate last, QDate initial) {
    auto* asking = qobject_cast<QWidget*>(parent);
    // Without an asking widget (a null parent, or an object that is not a widget) the dialog
    // belongs to the active window.
    QWidget* window = asking ? asking->window() : QApplication::activeWindow();
    auto* dialog = new DateDialog(first, last, initial, window);
    QDate chosen;
    // The date is copied out on acceptance because awaitDialog deletes the dialog before it
    // returns. The captured reference stays valid during the wait, as chosen lives in the
    // coroutine's frame.
    QObject::connect(dialog, &QDialog::accepted, dialog, [&chosen, dialog] { chosen = dialog->chosenDate(); });
    if (!co_await awaitDialog(dialog) || !chosen.isValid()) co_return std::nullopt;
    co_return chosen;
}

} // namespace morvane
