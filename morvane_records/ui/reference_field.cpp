#include "morvane_records/ui/reference_field.h"

#include <QAbstractProxyModel>
#include <QCompleter>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QListView>
#include <QToolButton>
#include <algorithm>

#include "morvane_core/app_controller.h"
#include "morvane_core/translation.h"
#include "morvane_core/ui/icons.h"
#include "morvane_core/ui/theme.h"
#include "morvane_records/record_values.h"

namespace morvane {

namespace {
constexpr int chevronSize = 32;

QString lowerTitle(const QString& title) { return translateText(title).toLower(); }
} // namespace

int ReferenceEntries::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
}

QVariant ReferenceEntries::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows.size())) return {};
    const Entry& entry = rows[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole) return entry.title;
    if (role == idRole) return entry.id;
    return {};
}

void ReferenceEntries::setEntries(std::vector<Entry> entries) {
    beginResetModel();
    rows = std::move(entries);
    endResetModel();
}

std::vector<ReferenceEntries::Entry> referenceEntries(AppController& controller, const FieldDefinition& field) {
    std::vector<ReferenceEntries::Entry> entries;
    if (!field.required) entries.push_back({translateText(QStringLiteral("None")), QString()});
    if (!field.referenceTable) return entries;
    struct Keyed {
        QString key;
        ReferenceEntries::Entry entry;
    };
    std::vector<Keyed> records;
    const TableMap& table = controller.database.table(*field.referenceTable);
    records.reserve(table.size());
    table.forEach([&](const Record& record) {
        QString title = recordTitle(controller, &record);
        QString key = title.toLower();
        records.push_back({std::move(key), {std::move(title), record.id}});
    });
    // Character by character, so the order does not hang on the locale's collation.
    std::stable_sort(records.begin(), records.end(),
                     [](const Keyed& a, const Keyed& b) { return QString::compare(a.key, b.key) < 0; });
    entries.reserve(entries.size() + records.size());
    for (Keyed& keyed : records)
        entries.push_back(std::move(keyed.entry));
    return entries;
}

ReferenceField::ReferenceField(AppController& appController, const FieldDefinition& definition, QWidget* parent)
    : QLineEdit(parent), controller(appController), field(definition) {
    model = new ReferenceEntries(this);
    completer = new QCompleter(this);
    completer->setModel(model);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setMaxVisibleItems(8);
    popup = new QListView;
    popup->setObjectName(QStringLiteral("completerPopup"));
    // Every entry is one line of the same height: the list never measures thousands of rows.
    popup->setUniformItemSizes(true);
    popup->setTextElideMode(Qt::ElideRight);
    completer->setPopup(popup);
    setCompleter(completer);
    // After the completer's own filter, so this one sees the keys first.
    popup->installEventFilter(this);
    connect(completer, qOverload<const QModelIndex&>(&QCompleter::activated), this,
            [this](const QModelIndex& index) { choose(index.data(ReferenceEntries::idRole).toString()); });

    chevron = new QToolButton(this);
    chevron->setObjectName(QStringLiteral("referenceChevron"));
    chevron->setFocusPolicy(Qt::NoFocus);
    chevron->setCursor(Qt::PointingHandCursor);
    chevron->setStyleSheet(QStringLiteral("QToolButton { min-height: 0; min-width: 0; border-radius: 8px; }"));
    chevron->setFixedSize(chevronSize, chevronSize);
    chevron->setIconSize(QSize(20, 20));
    connect(chevron, &QToolButton::clicked, this, [this] {
        setFocus(Qt::MouseFocusReason);
        showAll();
    });
    applyTexts();
    placeChevron();
}

bool ReferenceField::referencedTableEmpty() const {
    return !field.referenceTable || controller.database.table(*field.referenceTable).empty();
}

QString ReferenceField::titleOf(const QString& id) const {
    if (id.isEmpty() || !field.referenceTable) return {};
    const Record* record = controller.database.table(*field.referenceTable).find(id);
    return record ? recordTitle(controller, record) : QString();
}

void ReferenceField::setValue(const Json& value) {
    const QString id = valueText(value);
    const bool known =
        !id.isEmpty() && field.referenceTable && controller.database.table(*field.referenceTable).contains(id);
    chosen = known ? id : QString();
    setText(titleOf(chosen));
}

ReferenceEntries* ReferenceField::entries() {
    gather();
    return model;
}

void ReferenceField::gather() {
    if (!stale) return;
    stale = false;
    model->setEntries(referenceEntries(controller, field));
}

void ReferenceField::showAll() {
    gather();
    completer->setCompletionPrefix(QString());
    completer->complete();
    // Open on the chosen entry, as a drop-down does.
    const auto& rows = model->entries();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (chosen.isEmpty() || rows[i].id != chosen) continue;
        const QModelIndex index = completer->completionModel()->index(static_cast<int>(i), 0);
        popup->setCurrentIndex(index);
        popup->scrollTo(index, QAbstractItemView::PositionAtCenter);
        break;
    }
}

void ReferenceField::choose(const QString& id) {
    chosen = id;
    setText(titleOf(id));
    emit picked(id);
}

void ReferenceField::commitTyping() {
    const QString typed = text().trimmed();
    const QString current = titleOf(chosen);
    if (typed == current) return;
    if (typed.isEmpty()) {
        choose(QString());
        return;
    }
    gather();
    const QString wanted = typed.toLower();
    const ReferenceEntries::Entry* match = nullptr;
    int matches = 0;
    for (const ReferenceEntries::Entry& entry : model->entries()) {
        if (entry.title.toLower() != wanted) continue;
        match = &entry;
        ++matches;
    }
    if (matches == 1) {
        choose(match->id);
        return;
    }
    setText(current);
}

void ReferenceField::refresh() {
    stale = true;
    applyTexts();
    if (!chosen.isEmpty() && field.referenceTable && !controller.database.table(*field.referenceTable).contains(chosen))
        chosen.clear();
    if (!hasFocus()) setText(titleOf(chosen));
}

void ReferenceField::applyTexts() {
    const QString what = field.referenceTable
                             ? lowerTitle(tableByKey(controller.definition, *field.referenceTable).pluralTitle)
                             : QString();
    if (referencedTableEmpty())
        setPlaceholderText(
            translateText(QStringLiteral("Add {what} first."), {{QStringLiteral("what"), toUtf8(what)}}));
    else if (!field.required)
        setPlaceholderText(translateText(QStringLiteral("None")));
    else
        setPlaceholderText(translateText(QStringLiteral("Search {what}"), {{QStringLiteral("what"), toUtf8(what)}}));
    chevron->setIcon(materialIcon(QStringLiteral("expand_more"), currentTheme().scheme.onSurfaceVariant));
}

bool ReferenceField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == popup && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter takes the first entry that matches when none is highlighted, rather than leaving the list.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !popup->currentIndex().isValid() &&
            completer->completionCount() > 0)
            popup->setCurrentIndex(completer->completionModel()->index(0, 0));
    }
    return QLineEdit::eventFilter(watched, event);
}

void ReferenceField::focusInEvent(QFocusEvent* event) {
    gather();
    QLineEdit::focusInEvent(event);
}

void ReferenceField::focusOutEvent(QFocusEvent* event) {
    if (event->reason() != Qt::PopupFocusReason) commitTyping();
    QLineEdit::focusOutEvent(event);
}

void ReferenceField::keyPressEvent(QKeyEvent* event) {
    const bool alt = event->modifiers() & Qt::AltModifier;
    const int key = event->key();
    if (!popup->isVisible() && (key == Qt::Key_F4 || (key == Qt::Key_Down && (alt || event->modifiers() == 0)))) {
        showAll();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void ReferenceField::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    placeChevron();
}

void ReferenceField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) placeChevron();
    if (event->type() == QEvent::PaletteChange) applyTexts();
}

void ReferenceField::placeChevron() {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    setTextMargins(rtl ? chevronSize - 4 : 0, 0, rtl ? 0 : chevronSize - 4, 0);
    chevron->move(rtl ? 8 : width() - 8 - chevronSize, (height() - chevronSize) / 2);
}

} // namespace morvane
