#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "morvane_core/json.h"
#include "morvane_core/record.h"
#include "morvane_core/ui/page.h"
#include "morvane_records/schema.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace morvane {

class AppController;
class FlowLayout;
class NoticeBanner;

bool isTextLikeField(FieldType type);
bool isNumberLikeField(FieldType type);
// What a text box starts with for a stored value: nothing for no value, the digits of a whole number (36.0 gives
// 36), any other value's usual text (2.5, or a text as it is); no separators or currency.
QString initialBoxText(const Json& value);

// What one shown form holds: the values of the editors that have no text box (date, choice, reference, switch),
// made from the initial values and changed as the user picks; the text box of each text-like field; the
// message of the last failed save.
struct RecordFormState {
    Json formValues = Json::object();
    std::map<QString, QWidget*> controllers;
    std::optional<QString> errorMessage;
};

// Tells whoever waits for a form page how it closed. It lives apart from the page, so the news of the page's
// end still arrives once the page is gone.
class FormClosing : public QObject {
    Q_OBJECT
signals:
    void closed(bool saved);
};

// The form page: the title and the submit button in the header, an error banner after a failed save, and one
// editor per field flowing in rows (360 wide, multi-line ones 736, when the window is at least 820 wide; as
// wide as the window less 40 otherwise). Enter submits (but in a multi-line box, or on a button, which it
// presses); Escape leaves without saving while nothing was changed.
class RecordFormScreen : public TitledPage {
    Q_OBJECT
public:
    // Called with the collected values once every editor is valid.
    using SaveOperation = std::function<QCoro::Task<void>(Json values)>;
    RecordFormScreen(QString title, QString submitLabel, AppController& controller, std::vector<FieldDefinition> fields,
                     Json initialValues, SaveOperation onSave, QWidget* parent = nullptr);
    // Tells `closed`, and the watcher given, whether the form was saved.
    ~RecordFormScreen() override;
    void watchClosing(FormClosing* watcher) { closing = watcher; }

    AppController& controller;
    const RecordFormState& state() const { return formState; }
    const std::vector<FieldDefinition>& fields() const { return formFields; }
    QWidget* editorOf(const QString& fieldKey) const;
    // The message under a field after the last submit ("Required", "Enter a number"), translated; "" when none.
    QString messageOf(const QString& fieldKey) const;
    QPushButton* submitButton() const { return submit; }
    NoticeBanner* errorBanner() const { return banner; }
    bool isSaved() const { return saved; }

    // Validates every editor and, when all are valid, hands the values to the save operation; closes the page
    // once that is done. A failed save shows its message in the banner and keeps everything entered.
    QCoro::Task<void> saveRecordForm();
    // Asks the platform's date picker for the date of a date field (1 January 1950 to 1 January 2100).
    QCoro::Task<void> pickFormDate(QString fieldKey);

    void refresh() override;
    void takeFocus() override;
    // Whether any editor now gives another value than the form started with (or holds typing not yet taken).
    bool holdsInput() const override;

signals:
    void closed(bool saved);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Editor {
        const FieldDefinition* field = nullptr;
        QWidget* box = nullptr;
        QLabel* label = nullptr;
        QWidget* editor = nullptr;
        QLabel* message = nullptr;
        QString messageText; // untranslated
    };
    void buildEditor(const FieldDefinition& field, QWidget* parent);
    void applyTexts();
    void fitWidths();
    bool validate();
    std::optional<QString> problemOf(const Editor& editor) const;
    void showProblem(Editor& editor, const std::optional<QString>& problem);
    Json collect() const;
    void setErrorMessage(const QString& message);
    void showDate(const Editor& editor);
    void submitLater();
    Editor* editorFor(const QString& fieldKey);
    const Editor* editorFor(const QString& fieldKey) const;

    std::vector<FieldDefinition> formFields;
    QString submitLabel;
    SaveOperation onSave;
    RecordFormState formState;
    Json startValues;
    std::vector<Editor> editors;
    QPushButton* submit = nullptr;
    NoticeBanner* banner = nullptr;
    QScrollArea* scroll = nullptr;
    bool saving = false;
    bool saved = false;
    QPointer<FormClosing> closing;
};

// Opens the form for a record the caller owns (a new one, or a copy of a stored one): "New {what}" or
// "Edit {what}", submit "Save". On submit the values are merged into the record, which is then saved
// (saveRecord). True when the form was saved and closed, false when it was left.
QCoro::Task<bool> openRecordForm(QWidget* context, AppController& controller, Record record);
// The same without waiting for it; a failure shows in the message bar of the page of `from`.
void startRecordForm(QWidget* from, AppController& controller, Record record);

// The form for fields of no table: the entered values (field key to value) when submitted, nothing when left.
// The title is translated here, the submit label by the form. Stores nothing itself.
QCoro::Task<std::optional<Json>> showFieldDialog(QWidget* context, AppController& controller, QString title,
                                                 std::vector<FieldDefinition> fields,
                                                 QString submitLabel = QStringLiteral("Save"),
                                                 Json initialValues = Json::object());

} // namespace morvane
