#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "morvane_core/json.h"
#include "morvane_records/schema.h"

class QWidget;

namespace morvane {

class AppController;

// The field dialog as the application's actions reach it: context, controller, untranslated title, the fields,
// the submit label (untranslated; "Save" is the usual one) and the initial values (field key to value, an empty
// object for none); the entered values (field key to value: texts trimmed, numbers as numbers, dates as
// yyyy-MM-dd text, a reference's id or null for "None", a choice's stored text, a switch's boolean), or nothing
// when the page was left without submitting. It stores nothing itself.
using FieldDialogFunction = std::function<QCoro::Task<std::optional<Json>>(
    QWidget* context, AppController& controller, QString title, std::vector<FieldDefinition> fields,
    QString submitLabel, Json initialValues)>;

// Set once at start to `showFieldDialogHook`; an action that finds it unset fails.
FieldDialogFunction& fieldDialogHook();
// The record form's field dialog (showFieldDialog) taken as a function value.
FieldDialogFunction showFieldDialogHook();

} // namespace morvane
