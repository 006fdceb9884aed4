#pragma once

#include <QDate>
#include <QDialog>

#include "morvane_core/platform.h"

class QCalendarWidget;
class QPushButton;

namespace morvane {

// A month calendar with month and year navigation, bounded to [first, last], in the current language and
// reading direction, weeks starting on the locale's first day. Enter or a double click on a day chooses it.
class DateDialog : public QDialog {
    Q_OBJECT
public:
    DateDialog(QDate first, QDate last, QDate initial, QWidget* parent = nullptr);
    QCalendarWidget* calendar() const { return view; }
    QDate chosenDate() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColours();
    QCalendarWidget* view = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* okButton = nullptr;
};

// The platform's date picker on the desktop: the dialog above, modal to the asking widget's window and awaited.
// An initial date outside the bounds opens on the nearest bound.
class QtDatePicker : public DatePicker {
public:
    QCoro::Task<std::optional<QDate>> pickDate(QObject* parent, QDate first, QDate last, QDate initial) override;
};

} // namespace morvane
