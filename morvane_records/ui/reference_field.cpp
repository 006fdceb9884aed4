/*
 * Implements the reference box: a line edit whose completer lists the records of another table.
 * referenceEntries builds the sorted entries, ReferenceEntries serves them to the completer, and
 * EntryDelegate paints those that need a second text. The field itself keeps the chosen id; the
 * title shown for it is derived by titleOf. gather fills the model only when the stale flag is
 * set, so refresh just sets the flag and the next focus, showAll or commitTyping pays for the
 * build. A choice by the user ends in choose, which stores the id, shows the title and emits
 * picked.
 */
#include "morvane_records/ui/reference_field.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QCompleter>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "morvane_core/app_controller.h"
#include "morvane_core/translation.h"
#include "morvane_core/ui/icons.h"
#include "morvane_core/ui/theme.h"
#include "morvane_records/record_values.h"

namespace morvane {

namespace {
constexpr int chevronSize = 32;
constexpr int detailGap = 12;

// What tells a record apart from others of the same title: its parent's title, else its number.
QString distinction(AppController& controller, const TableDefinition& table, const Record& record) {
    // A parent field that is no reference, or whose record cannot be found, falls through to the
    // number. Two records titled "Main" under parents "North" and "South" get those two parent
    // titles.
    if (table.parentField) {
        const FieldDefinition* parent = fieldByKey(table, *table.parentField);
        if (parent && parent->type == FieldType::ref && parent->referenceTable) {
            const Record* owner =
                findRecord(controller.database, *parent->referenceTable, recordText(record, *table.parentField));
            if (owner) return recordTitle(controller, owner);
        }
    }
    return table.numberPrefix ? recordText(record, QStringLiteral("number")) : QString();
}

// An entry with a distinction shows it at the trailing end, muted, after the title cut to make room.
class EntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QString detail = index.data(ReferenceEntries::detailRole).toString();
        if (detail.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        const QString title = item.text;
        // With the text cleared, the style draws only the rest of the entry, such as its
        // background and highlight; the title and the detail are then painted over it by hand.
        item.text.clear();
        const QWidget* view = option.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, view);

        // Inset as far as the style insets an entry's text, so titles line up with those of the other entries.
        item.text = title;
        const bool rtl = item.direction == Qt::RightToLeft;
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &item, view);
        // The gap is measured from the leading edge: the right in a right-to-left layout,
        // otherwise the left. It is then applied at both ends of the row.
        const int inset = (rtl ? item.rect.right() - text.right() : text.left() - item.rect.left()) + margin;
        const QRect area = item.rect.adjusted(inset, 0, -inset, 0);
        const QFontMetrics metrics(item.font);
        // The width is rounded up with one pixel to spare, so rounding does not elide the detail,
        // and is capped at half the area. For an area 300 wide and a detail 80.2 wide it is 82,
        // which leaves 300 - (82 + 12) = 206 for the title.
        const int detailWidth =
            std::min(int(std::ceil(QFontMetricsF(item.font).horizontalAdvance(detail))) + 1, area.width() / 2);
        QRect titleArea = area.adjusted(0, 0, -(detailWidth + detailGap), 0);
        QRect detailArea(area.right() - detailWidth + 1, area.top(), detailWidth, area.height());
        if (rtl) {
            titleArea.moveRight(area.right());
            detailArea.moveLeft(area.left());
        }
        painter->save();
        painter->setFont(item.font);
        painter->setPen(item.palette.color(QPalette::Text));
        painter->drawText(titleArea, Qt::AlignVCenter | leadingEdge(rtl),
                          metrics.elidedText(title, Qt::ElideRight, titleArea.width()));
        painter->setPen(currentTheme().mutedText());
        painter->drawText(detailArea, Qt::AlignVCenter | leadingEdge(!rtl),
                          metrics.elidedText(detail, Qt::ElideRight, detailArea.width()));
        painter->restore();
    }
};

} // namespace

int ReferenceEntries::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
}

QVariant ReferenceEntries::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows.size())) return {};
    const Entry& entry = rows[static_cast<std::size_t>(index.row())];
    // The completer matches on Qt::EditRole unless told otherwise, so that role has to return the
    // title.
    if (role == Qt::DisplayRole || role == Qt::EditRole) return entry.title;
    if (role == Qt::ToolTipRole)
        return entry.detail.isEmpty() ? entry.title : entry.title + QStringLiteral(" \u00B7 ") + entry.detail;
    if (role == idRole) return entry.id;
    if (role == detailRole) return entry.detail;
    return {};
}

void ReferenceEntries::setEntries(std::vector<Entry> entries) {
    beginResetModel();
    rows = std::move(entries);
    endResetModel();
}

std::vector<ReferenceEntries::Entry> referenceEntries(AppController& controller, const FieldDefinition& field) {
    std::vector<ReferenceEntries::Entry> entries;
    // "None" goes in before the sort, which covers only the records, so it stays first. A field
    // without a referenced table gets at most this entry.
    if (!field.required) entries.push_back({translateText(QStringLiteral("None")), QString(), QString()});
    if (!field.referenceTable) return entries;
    struct Keyed {
        QString key;
        ReferenceEntries::Entry entry;
        const Record* record;
    };
    std::vector<Keyed> records;
    const TableMap& table = controller.database.table(*field.referenceTable);
    records.reserve(table.size());
    table.forEach([&](const Record& record) {
        QString title = recordTitle(controller, &record);
        QString key = title.toLower();
        records.push_back({std::move(key), {std::move(title), record.id, QString()}, &record});
    });
    // Character by character, so the order does not hang on the locale's collation.
    std::stable_sort(records.begin(), records.end(),
                     [](const Keyed& a, const Keyed& b) { return QString::compare(a.key, b.key) < 0; });
    // Equal titles sort next to each other; only those need telling apart.
    const TableDefinition& referenced = tableByKey(controller.definition, *field.referenceTable);
    // Walks over runs of equal titles. With "Alpha", "Beta", "Beta", "Gamma", i = 1 gives end = 3,
    // so both "Beta" entries are given a detail; the runs of one get none.
    for (std::size_t i = 0; i < records.size();) {
        std::size_t end = i + 1;
        while (end < records.size() && records[end].entry.title == records[i].entry.title)
            ++end;
        if (end - i > 1) {
            for (std::size_t k = i; k < end; ++k)
                records[k].entry.detail = distinction(controller, referenced, *records[k].record);
        }
        i = end;
    }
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
    // After the completer, which puts in its own.
    popup->setItemDelegate(new EntryDelegate(popup));
    setCompleter(completer);
    // After the completer's own filter, so this one sees the keys first.
    popup->installEventFilter(this);
    // The id is read from the picked entry, not looked up by its text, because several records may
    // share a title.
    connect(completer, qOverload<const QModelIndex&>(&QCompleter::activated), this,
            [this](const QModelIndex& index) { choose(index.data(ReferenceEntries::idRole).toString()); });

    chevron = new QToolButton(this);
    chevron->setObjectName(QStringLiteral("referenceChevron"));
    // Without a focus of its own, a click on the chevron leaves the focus in the box, so no
    // focusOutEvent commits half-typed text.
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
    // The empty prefix matches every entry, whatever the box holds. It also keeps the completion
    // rows in step with the model's, which lets the loop below use i as a row of the completion
    // model.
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
    // Unchanged text returns here, so passing through the field emits nothing, even for an empty
    // box with nothing chosen. Retyping a title shared by several records also keeps the current
    // choice.
    if (typed == current) return;
    if (typed.isEmpty()) {
        choose(QString());
        return;
    }
    gather();
    const QString wanted = typed.toLower();
    const ReferenceEntries::Entry* match = nullptr;
    int matches = 0;
    // Counts every match instead of stopping at the first, as a title shared by two records does
    // not say which is meant. Typing "beta" with one "Beta" chooses it; with two, matches is 2 and
    // the former title comes back. The title of the "None" entry matches with an empty id and
    // clears the choice.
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

// A chosen record that is gone from the table is dropped without emitting picked. The text is left
// alone while the box has focus, so a refresh does not overwrite typing.
void ReferenceField::refresh() {
    stale = true;
    applyTexts();
    if (!chosen.isEmpty() && field.referenceTable && !controller.database.table(*field.referenceTable).contains(chosen))
        chosen.clear();
    if (!hasFocus()) setText(titleOf(chosen));
}

void ReferenceField::applyTexts() {
    const QString pluralTitle =
        field.referenceTable ? tableByKey(controller.definition, *field.referenceTable).pluralTitle : QString();
    if (referencedTableEmpty())
        setPlaceholderText(translateWithTitle(QStringLiteral("Add {what} first."), pluralTitle));
    else if (!field.required)
        setPlaceholderText(translateText(QStringLiteral("None")));
    else
        setPlaceholderText(translateWithTitle(QStringLiteral("Search {what}"), pluralTitle));
    chevron->setIcon(materialIcon(QStringLiteral("expand_more"), currentTheme().scheme.onSurfaceVariant));
}

void ReferenceField::fitPopup() {
    // The completer sizes its list for a frame thinner than the style sheet's, so one entry would scroll.
    const int rows = std::min(popup->model() ? popup->model()->rowCount() : 0, completer->maxVisibleItems());
    if (rows <= 0) return;
    const QMargins frame = popup->contentsMargins();
    const int wanted = rows * popup->sizeHintForRow(0) + frame.top() + frame.bottom() +
                       (popup->horizontalScrollBar()->isVisible() ? popup->horizontalScrollBar()->height() : 0);
    QRect place = popup->geometry();
    // setGeometry at the end causes another Resize event and so another call; it stops here
    // because the height then matches.
    if (place.height() == wanted) return;
    // A list opened above the box keeps its lower edge on the box.
    if (place.top() < mapToGlobal(QPoint(0, 0)).y())
        place.setTop(place.bottom() + 1 - wanted);
    else
        place.setHeight(wanted);
    // A list above the box at y 200 to 299 that wants 128 has had its top moved to 172 and its
    // bottom left at 299.
    popup->setGeometry(place);
}

bool ReferenceField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == popup && (event->type() == QEvent::Show || event->type() == QEvent::Resize)) fitPopup();
    if (watched == popup && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter takes the first entry that matches when none is highlighted, rather than leaving the list.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !popup->currentIndex().isValid() &&
            completer->completionCount() > 0)
            popup->setCurrentIndex(completer->completionModel()->index(0, 0));
    }
    // The key is passed on, not swallowed, so the completer's own filter now sees Enter with an
    // entry highlighted and picks it.
    return QLineEdit::eventFilter(watched, event);
}

void ReferenceField::focusInEvent(QFocusEvent* event) {
    gather();
    QLineEdit::focusInEvent(event);
}

void ReferenceField::focusOutEvent(QFocusEvent* event) {
    // Losing the focus to a popup does not mean the user has left the box; committing then could
    // throw away half-typed text.
    if (event->reason() != Qt::PopupFocusReason) commitTyping();
    QLineEdit::focusOutEvent(event);
}

void ReferenceField::keyPressEvent(QKeyEvent* event) {
    const bool alt = event->modifiers() & Qt::AltModifier;
    const int key = event->key();
    // Down counts only on its own or with Alt, while F4 works with any modifier; other keys, and
    // every key while the list is open, go to the base class.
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
    // Keeps typed text clear of the chevron. In a left-to-right box 300 wide and 48 high the right
    // margin is 32 - 4 = 28, and the chevron sits at x = 300 - 8 - 32 = 260, y = (48 - 32) / 2 =
    // 8.
    setTextMargins(rtl ? chevronSize - 4 : 0, 0, rtl ? 0 : chevronSize - 4, 0);
    chevron->move(rtl ? 8 : width() - 8 - chevronSize, (height() - chevronSize) / 2);
}

} // namespace morvane
