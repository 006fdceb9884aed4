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
// the submit label and the initial values; the entered values, or nothing when closed without submitting.
using FieldDialogFunction = std::function<QCoro::Task<std::optional<Json>>(
    QWidget* context, AppController& controller, QString title, std::vector<FieldDefinition> fields,
    QString submitLabel, Json initialValues)>;

// Set once at start to `showFieldDialogHook`; an action that finds it unset fails.
FieldDialogFunction& fieldDialogHook();
// The record form's field dialog taken as a function value. The form installs it (installShowFieldDialog);
// until then it is empty.
FieldDialogFunction showFieldDialogHook();
void installShowFieldDialog(FieldDialogFunction dialog);

} // namespace morvane
