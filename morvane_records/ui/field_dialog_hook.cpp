/*
 * Keeps one shared slot for the field dialog, which callers read and assign through a reference,
 * and supplies the function for it, which passes its arguments on to the record form's dialog.
 */
#include "morvane_records/ui/field_dialog_hook.h"

#include "morvane_records/ui/record_form_screen.h"

namespace morvane {

FieldDialogFunction& fieldDialogHook() {
    static FieldDialogFunction hook;
    return hook;
}

FieldDialogFunction showFieldDialogHook() {
    return [](QWidget* context, AppController& controller, QString title, std::vector<FieldDefinition> fields,
              QString submitLabel, Json initialValues) {
        return showFieldDialog(context, controller, std::move(title), std::move(fields), std::move(submitLabel),
                               std::move(initialValues));
    };
}

} // namespace morvane
