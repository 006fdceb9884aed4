#include "morvane_records/ui/field_dialog_hook.h"

namespace morvane {

namespace {
FieldDialogFunction& installedDialog() {
    static FieldDialogFunction dialog;
    return dialog;
}
} // namespace

FieldDialogFunction& fieldDialogHook() {
    static FieldDialogFunction hook;
    return hook;
}

FieldDialogFunction showFieldDialogHook() { return installedDialog(); }

void installShowFieldDialog(FieldDialogFunction dialog) { installedDialog() = std::move(dialog); }

} // namespace morvane
