/*
 * Builds a form page from a list of field definitions, checks and collects what was entered, and
 * hands it to a save operation supplied by the opener. Text-like fields keep their value in their
 * own box, while dates, choices, references and switches keep theirs in `formState.formValues`;
 * `collect` joins the two into one JSON object. A submit runs `saveRecordForm`, which commits
 * typing, validates, collects, awaits the save and closes the page. The functions at the end open
 * such a page and wait for its destructor to report whether it was saved. Work that suspends holds
 * a guard on the page, since the page can be gone when it resumes.
 */
#include "morvane_records/ui/record_form_screen.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <cmath>
#include <qcoro/qcorosignal.h>

#include "morvane_core/app_controller.h"
#include "morvane_core/formatting.h"
#include "morvane_core/logging.h"
#include "morvane_core/platform.h"
#include "morvane_core/translation.h"
#include "morvane_core/ui/flow_layout.h"
#include "morvane_core/ui/inputs.h"
#include "morvane_core/ui/message_bar.h"
#include "morvane_core/ui/notice_banner.h"
#include "morvane_core/ui/theme.h"
#include "morvane_records/record_changes.h"
#include "morvane_records/record_values.h"
#include "morvane_records/ui/failure_messages.h"
#include "morvane_records/ui/form_editors.h"
#include "morvane_records/ui/reference_field.h"
#include "morvane_records/value_parsing.h"

namespace morvane {

namespace {
constexpr int wideWindow = 820;
constexpr int editorWidth = 360;
// Two normal editors and the gap between them: 360 + 16 + 360 = 736, so a multi-line box lines up
// with a row of two.
constexpr int multilineWidth = 736;
constexpr int gap = 16;
const QDate firstPickableDate(1950, 1, 1);
const QDate lastPickableDate(2100, 1, 1);

// Gives an empty text for any widget that is neither a line edit nor a plain text area, so callers
// ask only for text-like fields.
QString boxText(const QWidget* editor) {
    if (const auto* line = qobject_cast<const QLineEdit*>(editor)) return line->text();
    if (const auto* area = qobject_cast<const QPlainTextEdit*>(editor)) return area->toPlainText();
    return {};
}

void markInvalid(QWidget* editor, bool invalid) {
    if (auto* date = qobject_cast<DateBox*>(editor)) {
        date->setInvalid(invalid);
        return;
    }
    // An unset property reads as false, so an editor that was never invalid skips the restyling
    // below.
    if (editor->property("invalid").toBool() == invalid) return;
    editor->setProperty("invalid", invalid);
    // Qt does not apply style sheet rules that depend on a property again when the property
    // changes; unpolishing and polishing makes the style look at it anew.
    editor->style()->unpolish(editor);
    editor->style()->polish(editor);
}

// A task that only puts the values where the caller can find them.
QCoro::Task<void> keepValues(std::shared_ptr<std::optional<Json>> slot, Json values) {
    *slot = std::move(values);
    // Makes this function a coroutine, so it gives back a finished task of the type a save
    // operation must return.
    co_return;
}

// The shared pointer is taken by value, so the coroutine itself keeps the record alive while
// `saveRecord` works on a reference to it, even if the page and its save operation are destroyed
// meanwhile.
QCoro::Task<void> mergeAndSave(AppController& controller, std::shared_ptr<Record> record, Json values) {
    // Keys the form does not know (the number) stay as they are.
    for (auto& [key, value] : values.items())
        record->values[key] = std::move(value);
    // The values are already in the record at this point. If the save throws, they stay there, and
    // a second submit merges the newer values over them.
    co_await saveRecord(controller, *record);
}

// Waits until the page is gone and tells whether it was saved.
QCoro::Task<bool> pageClosing(RecordFormScreen* page) {
    // The coroutine owns the watcher, so it outlives the page and lasts until the signal has been
    // received.
    auto watcher = std::make_unique<FormClosing>();
    page->watchClosing(watcher.get());
    // A QCoro task runs at once up to its first suspension, so the watcher is registered and
    // listened to by the time the call returns. Callers rely on this by calling it before they
    // push the page.
    const bool saved = co_await qCoro(watcher.get(), &FormClosing::closed);
    co_return saved;
}

// Drops the bool, because `runDetached` is given a task without a result here. An exception from
// the form still passes through.
QCoro::Task<void> leaveResult(QCoro::Task<bool> form) { co_await std::move(form); }
} // namespace

// Decides where a field's value lives: true means the text box is read by `collect` and
// `problemOf`, false means `formState.formValues` or the editor's own selection is. A type added
// here also needs an editor that `boxText` can read.
bool isTextLikeField(FieldType type) {
    switch (type) {
    case FieldType::text:
    case FieldType::multiline:
    case FieldType::number:
    case FieldType::money:
    case FieldType::percent:
    case FieldType::phone:
    case FieldType::email:
        return true;
    default:
        return false;
    }
}

bool isNumberLikeField(FieldType type) {
    return type == FieldType::number || type == FieldType::money || type == FieldType::percent;
}

QString initialBoxText(const Json& value) {
    if (value.is_null()) return {};
    if (value.is_number()) {
        // 36.0 has no remainder when divided by 1 and is written without decimals as 36; 2.5
        // leaves 0.5 and goes on to `valueText`. Infinity and NaN are kept out of the remainder
        // test and go the same way.
        const double number = value.get<double>();
        if (std::isfinite(number) && std::fmod(number, 1.0) == 0) return QString::number(number, 'f', 0);
    }
    return valueText(value);
}

RecordFormScreen::RecordFormScreen(QString title, QString label, AppController& appController,
                                   std::vector<FieldDefinition> fields, Json initialValues, SaveOperation save,
                                   QWidget* parent)
    : TitledPage(std::move(title), parent), controller(appController), formFields(std::move(fields)),
      submitLabel(std::move(label)), onSave(std::move(save)) {
    setObjectName(QStringLiteral("recordForm"));
    // Anything but an object, null included, starts the form with no values, so the key lookups
    // below always work on an object.
    formState.formValues = initialValues.is_object() ? std::move(initialValues) : Json::object();

    submit = new QPushButton(this);
    submit->setObjectName(QStringLiteral("submitButton"));
    submit->setProperty("variant", QStringLiteral("filled"));
    connect(submit, &QPushButton::clicked, this, &RecordFormScreen::submitLater);
    headerActions()->addWidget(submit);

    body()->setContentsMargins(0, 0, 0, 0);
    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("formScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("scrollContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 12, 20, 20);
    column->setSpacing(gap);
    // The banner is the first thing inside the scrolled content, so it can be out of sight when a
    // save fails; `setErrorMessage` therefore scrolls to it.
    banner = new NoticeBanner(QString(), true, content);
    banner->hide();
    column->addWidget(banner);
    auto* holder = new QWidget(content);
    holder->setObjectName(QStringLiteral("formFields"));
    auto* flow = new FlowLayout(holder, gap, gap);
    flow->setContentsMargins(0, 0, 0, 0);
    editors.reserve(formFields.size());
    // Each editor keeps a pointer to its definition in `formFields`, so that vector must not be
    // changed or reallocated while the page lives.
    for (const FieldDefinition& field : formFields) {
        buildEditor(field, holder);
        flow->addWidget(editors.back().box);
        flow->setAlignment(editors.back().box, Qt::AlignTop);
    }
    column->addWidget(holder);
    column->addStretch(1);
    scroll->setWidget(content);
    body()->addWidget(scroll);
    // The editors were built without labels or choice texts; those are filled in here, and again
    // by the same method on each refresh.
    applyTexts();
    fitWidths();
    // Must come after all editors are built, because `collect` reads the boxes. Taking the start
    // through the same method means its conversions, such as an empty number becoming 0, do not
    // count as a change in `holdsInput`.
    startValues = collect();
}

// Every way of closing the page ends here, so leaving it reports false and a finished save reports
// true. The members still exist while this body runs, and `closing` is null if the watcher has
// gone first.
RecordFormScreen::~RecordFormScreen() {
    emit closed(saved);
    if (closing) emit closing->closed(saved);
}

void RecordFormScreen::buildEditor(const FieldDefinition& field, QWidget* parent) {
    Editor editor;
    editor.field = &field;
    editor.box = new QWidget(parent);
    editor.box->setObjectName(QStringLiteral("field_") + field.key);
    auto* column = new QVBoxLayout(editor.box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    editor.label = new QLabel(editor.box);
    editor.label->setObjectName(QStringLiteral("fieldLabel"));
    QFont labelFont = editor.label->font();
    labelFont.setWeight(QFont::DemiBold);
    labelFont.setPointSizeF(labelFont.pointSizeF() * 0.92);
    editor.label->setFont(labelFont);
    column->addWidget(editor.label);

    const std::string key = toUtf8(field.key);
    // The key is looked for first because `[]` would add a missing one as null. The reference
    // keeps the resulting temporary alive until the method ends.
    const Json& value = formState.formValues.contains(key) ? formState.formValues[key] : Json();
    switch (field.type) {
    case FieldType::ref: {
        auto* reference = new ReferenceField(controller, field, editor.box);
        // Set before the signal is connected, so showing the stored value does not write to
        // `formValues`.
        reference->setValue(value);
        connect(reference, &ReferenceField::picked, this, [this, key](const QString& id) {
            // An empty id means nothing is chosen and is kept as null, not as an empty text.
            formState.formValues[key] = id.isEmpty() ? Json() : Json(toUtf8(id));
        });
        editor.editor = reference;
        break;
    }
    case FieldType::choice: {
        auto* choices = new DropDown(editor.box);
        // Each item holds the untranslated choice as its data and an empty text; `applyTexts`
        // writes the translated text, so a change of language never alters the value saved.
        for (const QString& choice : field.choices)
            choices->addItem(QString(), choice);
        // Only one of the choices is shown; any other stored text shows as nothing chosen.
        choices->setCurrentIndex(value.is_string() ? choices->findData(valueText(value)) : -1);
        connect(choices, &QComboBox::currentIndexChanged, this, [this, key, choices](int index) {
            if (index >= 0) formState.formValues[key] = toUtf8(choices->itemData(index).toString());
        });
        editor.editor = choices;
        break;
    }
    case FieldType::toggle: {
        auto* toggle = new ToggleSwitch(editor.box);
        // Null or any value that is not a boolean shows as off. As the signal is connected
        // afterwards, that value itself is kept until the switch is used.
        toggle->setChecked(value.is_boolean() && value.get<bool>());
        connect(toggle, &QAbstractButton::toggled, this, [this, key](bool on) { formState.formValues[key] = on; });
        editor.editor = toggle;
        break;
    }
    case FieldType::date: {
        auto* date = new DateBox(editor.box);
        const QString fieldKey = field.key;
        // The box only shows the date. A click starts the picker, and the value goes to
        // `formValues`, not into the widget.
        connect(date, &QAbstractButton::clicked, this,
                [this, fieldKey] { runDetached(pickFormDate(fieldKey), messageBarFor(this), "the date picker"); });
        editor.editor = date;
        break;
    }
    case FieldType::multiline: {
        auto* area = new QPlainTextEdit(editor.box);
        // Tab moves on to the next field instead of being typed into the text.
        area->setTabChangesFocus(true);
        area->setPlainText(initialBoxText(value));
        area->installEventFilter(this);
        // Room for four lines of text plus 16 pixels, following the font in use.
        area->setFixedHeight(area->fontMetrics().lineSpacing() * 4 + 16);
        editor.editor = area;
        formState.controllers[field.key] = area;
        break;
    }
    default: {
        QLineEdit* line = nullptr;
        if (isNumberLikeField(field.type)) {
            auto* number = new AffixLineEdit(editor.box);
            number->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            line = number;
        } else {
            line = new QLineEdit(editor.box);
            if (field.type == FieldType::phone) line->setInputMethodHints(Qt::ImhDialableCharactersOnly);
            if (field.type == FieldType::email) line->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        }
        line->setText(initialBoxText(value));
        // Setting the text leaves the caret at its end; moving it to the start shows the beginning
        // of a text longer than the box.
        line->setCursorPosition(0);
        line->installEventFilter(this);
        editor.editor = line;
        formState.controllers[field.key] = line;
        break;
    }
    }
    editor.editor->setObjectName(QStringLiteral("editor_") + field.key);
    column->addWidget(editor.editor);
    editor.message = new QLabel(editor.box);
    editor.message->setObjectName(QStringLiteral("fieldMessage"));
    editor.message->setProperty("error", true);
    editor.message->setWordWrap(true);
    // The line is kept when empty, so a message appearing does not push the fields around.
    editor.message->setMinimumHeight(editor.message->fontMetrics().height());
    column->addWidget(editor.message);
    column->addStretch(1);
    editors.push_back(editor);
    // A date box is given no text above, so it is filled from `formValues` here.
    if (field.type == FieldType::date) showDate(editors.back());
}

// Can run at any time, as it touches only labels, hints, affixes and messages, never a value or a
// selection.
void RecordFormScreen::applyTexts() {
    submit->setText(translateText(submitLabel));
    const MoneyFormatter money = moneyFormatter(controller);
    for (Editor& editor : editors) {
        const FieldDefinition& field = *editor.field;
        const QString label = translateText(field.label) + (field.required ? QStringLiteral(" *") : QString());
        editor.label->setText(label);
        if (auto* toggle = qobject_cast<ToggleSwitch*>(editor.editor)) {
            // The switch carries its title itself; the label above only keeps the rows in line.
            toggle->setText(label);
            editor.label->setText(QStringLiteral(" "));
        }
        // Changing an item's text leaves the current index as it is, so the user's choice
        // survives.
        if (auto* choices = qobject_cast<QComboBox*>(editor.editor)) {
            for (int i = 0; i < choices->count(); ++i)
                choices->setItemText(i, translateText(choices->itemData(i).toString()));
        }
        if (auto* number = qobject_cast<AffixLineEdit*>(editor.editor)) {
            number->setPrefix(field.type == FieldType::money ? money.currency : QString());
            number->setSuffix(field.type == FieldType::percent ? QStringLiteral("%") : QString());
        }
        const QString hint = field.hint ? translateText(*field.hint) : QString();
        // A reference field is a line edit too, but its placeholder is left alone.
        if (auto* line = qobject_cast<QLineEdit*>(editor.editor); line && !qobject_cast<ReferenceField*>(line))
            line->setPlaceholderText(hint);
        if (auto* area = qobject_cast<QPlainTextEdit*>(editor.editor)) area->setPlaceholderText(hint);
        // The message is stored untranslated, so one already showing can be put into the language
        // now in use.
        if (!editor.messageText.isEmpty()) editor.message->setText(translateText(editor.messageText));
    }
}

void RecordFormScreen::refresh() {
    TitledPage::refresh();
    // The entries of the drop-downs follow the data; what the user typed and picked stays.
    for (Editor& editor : editors)
        if (auto* reference = qobject_cast<ReferenceField*>(editor.editor)) reference->refresh();
    applyTexts();
}

// Goes to the first editor that is enabled and accepts focus; a form without one leaves it to the
// base page.
void RecordFormScreen::takeFocus() {
    for (const Editor& editor : editors) {
        if (editor.editor->focusPolicy() == Qt::NoFocus || !editor.editor->isEnabled()) continue;
        editor.editor->setFocus(Qt::OtherFocusReason);
        return;
    }
    TitledPage::takeFocus();
}

// Compares values and not keystrokes: a text changed and typed back, or a number rewritten with
// the same value, counts as unchanged.
bool RecordFormScreen::holdsInput() const {
    for (const Editor& editor : editors)
        if (auto* reference = qobject_cast<ReferenceField*>(editor.editor); reference && reference->holdsTyping())
            return true;
    return collect() != startValues;
}

bool RecordFormScreen::eventFilter(QObject* watched, QEvent* event) {
    // A value the program put in (the proposed amount) is taken whole when the keyboard arrives, so typing
    // replaces it; a click still places the caret, and a closing menu or window leaves the selection alone.
    const auto given = [](QEvent* e) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
        return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason ||
               reason == Qt::OtherFocusReason;
    };
    // The type is tested first, because `given` casts the event to a focus event and may only be
    // called with one.
    if (event->type() == QEvent::FocusIn && given(event)) {
        if (auto* line = qobject_cast<QLineEdit*>(watched); line && !line->isModified()) line->selectAll();
        if (auto* area = qobject_cast<QPlainTextEdit*>(watched); area && !area->document()->isModified())
            area->selectAll();
    }
    // The filter only adds a selection; the event itself still reaches the editor unless the base
    // class takes it.
    return TitledPage::eventFilter(watched, event);
}

void RecordFormScreen::resizeEvent(QResizeEvent* event) {
    TitledPage::resizeEvent(event);
    fitWidths();
}

void RecordFormScreen::fitWidths() {
    const int window = width();
    for (const Editor& editor : editors) {
        // 40 is the left and right margin of the scrolled column, 20 each. A window of 600 gives
        // boxes of 560, one of 820 gives 360 or 736, and one of 150 would give 110 but is held at
        // 120.
        int w = window - 40;
        if (window >= wideWindow) w = editor.field->type == FieldType::multiline ? multilineWidth : editorWidth;
        editor.box->setFixedWidth(std::max(w, 120));
    }
}

QWidget* RecordFormScreen::editorOf(const QString& fieldKey) const {
    const Editor* editor = editorFor(fieldKey);
    return editor ? editor->editor : nullptr;
}

QString RecordFormScreen::messageOf(const QString& fieldKey) const {
    const Editor* editor = editorFor(fieldKey);
    return editor && !editor->messageText.isEmpty() ? editor->message->text() : QString();
}

RecordFormScreen::Editor* RecordFormScreen::editorFor(const QString& fieldKey) {
    for (Editor& editor : editors)
        if (editor.field->key == fieldKey) return &editor;
    return nullptr;
}

const RecordFormScreen::Editor* RecordFormScreen::editorFor(const QString& fieldKey) const {
    for (const Editor& editor : editors)
        if (editor.field->key == fieldKey) return &editor;
    return nullptr;
}

void RecordFormScreen::showDate(const Editor& editor) {
    auto* date = qobject_cast<DateBox*>(editor.editor);
    if (!date) return;
    const std::string key = toUtf8(editor.field->key);
    const Json& value = formState.formValues.contains(key) ? formState.formValues[key] : Json();
    const std::optional<QDate> shown = toDateOnly(value);
    date->setText(shown ? formatDate(shown) : QString());
}

// Returns the untranslated message, or nothing when the field is valid. It changes nothing, so it
// can also judge a single field again after a date is picked.
std::optional<QString> RecordFormScreen::problemOf(const Editor& editor) const {
    const FieldDefinition& field = *editor.field;
    const QString required = QStringLiteral("Required");
    if (isTextLikeField(field.type)) {
        const QString text = boxText(editor.editor).trimmed();
        if (field.required && text.isEmpty()) return required;
        // A text that cannot be read as a number parses to NaN. An empty box is let through, so an
        // optional number may be left blank.
        if (isNumberLikeField(field.type) && !text.isEmpty() && std::isnan(parseImportNumber(text)))
            return QStringLiteral("Enter a number");
        return std::nullopt;
    }
    // Only text-like fields can be wrong in themselves; the rest can only be missing, so an
    // optional one is finished here.
    if (!field.required) return std::nullopt;
    switch (field.type) {
    case FieldType::ref:
        if (qobject_cast<ReferenceField*>(editor.editor)->chosenId().trimmed().isEmpty()) return required;
        return std::nullopt;
    case FieldType::choice:
        // Tests what is shown, not what is stored: a stored text outside the choices has index -1
        // and must be replaced before a required field passes.
        if (qobject_cast<QComboBox*>(editor.editor)->currentIndex() < 0) return required;
        return std::nullopt;
    case FieldType::date: {
        const std::string key = toUtf8(field.key);
        const QString text = formState.formValues.contains(key) ? valueText(formState.formValues[key]) : QString();
        if (text.trimmed().isEmpty()) return required;
        return std::nullopt;
    }
    default:
        return std::nullopt; // switches are never invalid
    }
}

// Passing no problem clears an earlier message and the invalid mark, so it is called for valid
// fields as well.
void RecordFormScreen::showProblem(Editor& editor, const std::optional<QString>& problem) {
    editor.messageText = problem.value_or(QString());
    editor.message->setText(problem ? translateText(*problem) : QString());
    markInvalid(editor.editor, problem.has_value());
}

bool RecordFormScreen::validate() {
    Editor* first = nullptr;
    // Goes through all editors without stopping at the first problem, so every message is brought
    // up to date in one submit.
    for (Editor& editor : editors) {
        const std::optional<QString> problem = problemOf(editor);
        showProblem(editor, problem);
        if (problem && !first) first = &editor;
    }
    if (first) {
        first->editor->setFocus(Qt::OtherFocusReason);
        // Scrolls to the whole box, so the label and the message come into view along with the
        // editor.
        scroll->ensureWidgetVisible(first->box);
    }
    return !first;
}

// Gives one entry per field, also for fields never touched. Keys in the initial values that belong
// to no field are left out.
Json RecordFormScreen::collect() const {
    Json values = Json::object();
    for (const Editor& editor : editors) {
        const FieldDefinition& field = *editor.field;
        const std::string key = toUtf8(field.key);
        if (isTextLikeField(field.type)) {
            const QString text = boxText(editor.editor).trimmed();
            if (isNumberLikeField(field.type)) {
                const double number = text.isEmpty() ? 0 : parseImportNumber(text);
                // An empty box gives 0, and so does an unreadable one. The latter happens only
                // when `holdsInput` asks during typing, since `validate` stops a submit before
                // this.
                values[key] = std::isnan(number) ? 0.0 : number;
            } else {
                values[key] = toUtf8(text);
            }
            continue;
        }
        // A field without a stored value is given as null.
        values[key] = formState.formValues.contains(key) ? formState.formValues[key] : Json();
    }
    return values;
}

void RecordFormScreen::setErrorMessage(const QString& message) {
    formState.errorMessage = message;
    banner->setMessage(message, true);
    banner->show();
    scroll->ensureWidgetVisible(banner);
}

void RecordFormScreen::submitLater() { runDetached(saveRecordForm(), messageBarFor(this), "the form's save"); }

QCoro::Task<void> RecordFormScreen::saveRecordForm() {
    // A second press while the first save still writes would store the same record again.
    if (saving) co_return;
    for (Editor& editor : editors)
        if (auto* reference = qobject_cast<ReferenceField*>(editor.editor)) reference->commitTyping();
    // Follows the commit above, because a required reference is judged by its chosen id. A form
    // that fails here has not set `saving`, so it can be submitted again at once.
    if (!validate()) co_return;
    Json values = collect();
    QPointer<RecordFormScreen> guard(this);
    // A copy held by this coroutine: the page may be destroyed during the wait and `onSave` with
    // it, while the operation is still running.
    const SaveOperation save = onSave;
    saving = true;
    try {
        co_await save(std::move(values));
    } catch (const UserError& error) {
        // Without the page there are no members to touch. The same test comes first after every
        // way out of the wait.
        if (!guard) co_return;
        saving = false;
        setErrorMessage(translateText(error.message));
        co_return;
    } catch (const std::exception& error) {
        // A write that failed after the change was made: the change is in memory only, and the user must
        // know. Everything entered stays, so saving again writes it.
        if (!guard) {
            qCWarning(lcStore) << "a form's save failed after the form closed:" << failureMessage(error);
            co_return;
        }
        saving = false;
        setErrorMessage(translateText(failureMessage(error)));
        // The failed write may have left its change in memory, so the open pages are refreshed to
        // show it. A `UserError` is shown without this.
        refreshOpenPages(this);
        co_return;
    }
    if (!guard) co_return;
    saving = false;
    // Must be set before the page closes, since the destructor reports this flag to whoever waits
    // for the form.
    saved = true;
    closePage(this);
}

QCoro::Task<void> RecordFormScreen::pickFormDate(QString fieldKey) {
    // The copied pointer keeps the picker alive for as long as it is open.
    const std::shared_ptr<DatePicker> picker = platform().datePicker;
    if (!picker || !editorFor(fieldKey)) co_return;
    const std::string key = toUtf8(fieldKey);
    const std::optional<QDate> current =
        toDateOnly(formState.formValues.contains(key) ? formState.formValues[key] : Json());
    QPointer<RecordFormScreen> guard(this);
    // Opens at the stored date, or at today when there is none or it cannot be read as a date.
    const std::optional<QDate> chosen =
        co_await picker->pickDate(this, firstPickableDate, lastPickableDate, current.value_or(today()));
    // Leaving the picker without a date keeps the old value and any message under the field.
    if (!guard || !chosen) co_return;
    formState.formValues[key] = toUtf8(isoDateText(*chosen));
    Editor* editor = editorFor(fieldKey);
    showDate(*editor);
    // Judges the field again only if it already shows a message, so a picked date removes
    // "Required" at once while untouched fields get no message early.
    if (!editor->messageText.isEmpty()) showProblem(*editor, problemOf(*editor));
    editor->editor->setFocus(Qt::OtherFocusReason);
}

void RecordFormScreen::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Enter on the number pad carries the keypad modifier, which is therefore ignored; with Shift,
    // Ctrl or Alt held the key goes on to the base page.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(event->modifiers() & ~Qt::KeypadModifier)) {
        // Reaches here from every editor that leaves Enter alone: all but the multi-line box (buttons take it as
        // Space, the root view sees to that).
        submitLater();
        event->accept();
        return;
    }
    TitledPage::keyPressEvent(event);
}

QCoro::Task<bool> openRecordForm(QWidget* context, AppController& controller, Record record) {
    const TableDefinition& table = tableByKey(controller.definition, record.tableKey);
    // Asked before the record is moved away below.
    const bool isNew = controller.isNewRecord(record);
    const QString title = isNew ? translateWithTitle(QStringLiteral("New {what}"), table.singularTitle)
                                : translateWithTitle(QStringLiteral("Edit {what}"), table.singularTitle);
    auto owned = std::make_shared<Record>(std::move(record));
    // The page keeps this operation and may call it again after a failure, so it shares the record
    // instead of owning it. The controller is held by reference and must outlive the form.
    RecordFormScreen::SaveOperation save = [&controller, owned](Json values) {
        return mergeAndSave(controller, owned, std::move(values));
    };
    // The form gets copies of the fields and values, so the record stays untouched until a submit
    // and leaving the form drops the edits.
    auto* page =
        new RecordFormScreen(title, QStringLiteral("Save"), controller, table.fields, owned->values, std::move(save));
    // Starts the wait before the page is pushed, so its closing cannot be missed.
    QCoro::Task<bool> closing = pageClosing(page);
    pushPage(context, page);
    co_return co_await std::move(closing);
}

void startRecordForm(QWidget* from, AppController& controller, Record record) {
    runDetached(leaveResult(openRecordForm(from, controller, std::move(record))), messageBarFor(from),
                "the record form");
}

QCoro::Task<std::optional<Json>> showFieldDialog(QWidget* context, AppController& controller, QString title,
                                                 std::vector<FieldDefinition> fields, QString submitLabel,
                                                 Json initialValues) {
    // Shared between the save operation, which fills it, and this coroutine, which reads it after
    // the page has been destroyed.
    auto slot = std::make_shared<std::optional<Json>>();
    RecordFormScreen::SaveOperation save = [slot](Json values) { return keepValues(slot, std::move(values)); };
    auto* page = new RecordFormScreen(translateText(title), std::move(submitLabel), controller, std::move(fields),
                                      std::move(initialValues), std::move(save));
    QCoro::Task<bool> closing = pageClosing(page);
    pushPage(context, page);
    // True is reported only after the save operation has finished, so the slot holds the values
    // when the next line reads it.
    if (!co_await std::move(closing)) co_return std::nullopt;
    co_return *slot;
}

} // namespace morvane
