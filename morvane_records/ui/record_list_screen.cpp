/*
 * Shows one table's records as a searchable, filterable list, with buttons to add, import and
 * export. Search text and filter value go through RecordListFilter, whose matching ids fill
 * RecordListModel; the delegate looks each record up by id only when its row is painted.
 * updateRows() is the single path from a changed search, filter or record to the visible rows, and
 * also picks between the list and the empty view. The constructor builds the widgets without
 * texts, so applyTexts() has to run after it has made them, and refresh() runs it again.
 */
#include "morvane_records/ui/record_list_screen.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "morvane_core/app_controller.h"
#include "morvane_core/translation.h"
#include "morvane_core/ui/flow_layout.h"
#include "morvane_core/ui/icons.h"
#include "morvane_core/ui/inputs.h"
#include "morvane_core/ui/message_bar.h"
#include "morvane_core/ui/screen_hooks.h"
#include "morvane_core/ui/theme.h"
#include "morvane_records/ui/empty_state_view.h"
#include "morvane_records/ui/record_list_row.h"

namespace morvane {

// A flat list: a valid parent is a row, and rows have no children.
int RecordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
}

// Hands out nothing but the record's id, also as the display text; what the row shows is up to the
// delegate. Invalid indexes and rows past the end give an empty QVariant.
QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows.size())) return {};
    if (role == idRole || role == Qt::DisplayRole) return rows[static_cast<std::size_t>(index.row())];
    return {};
}

void RecordListModel::setIds(std::vector<QString> ids) {
    // The same ids in the same order can still stand for changed records. Announcing the data as
    // changed repaints them without a reset, which would lose the view's state such as its current
    // row.
    if (ids == rows) {
        // The check keeps an empty list from announcing a last row of -1.
        if (!rows.empty()) emit dataChanged(index(0), index(static_cast<int>(rows.size()) - 1));
        return;
    }
    // Any difference, even one id more, replaces all rows in one reset. The swap must stay between
    // begin and end, since views drop their indexes there.
    beginResetModel();
    rows = std::move(ids);
    endResetModel();
}

RecordListDelegate::RecordListDelegate(AppController& appController, const TableDefinition& listed, QObject* parent)
    : QStyledItemDelegate(parent), controller(appController), table(listed) {}

QSize RecordListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // No width of its own: the list stretches its rows to its width, down to the narrowest window, where a row of
    // fixed width would push its badge out of sight behind a sideways scroll.
    return {0, recordRowHeight};
}

// Builds the row's content anew at each paint, so it shows the record as it is now and costs work
// only for rows in sight.
void RecordListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const Record* record = controller.database.table(table.key).find(index.data(RecordListModel::idRole).toString());
    // The ids may be older than the table: a record deleted since the last updateRows() leaves its
    // row blank until the ids are set again.
    if (!record) return;
    const RecordRowContent row = recordRowContent(controller, table, *record);
    paintRecordRow(*painter, option.rect, row, option.font, option.state & QStyle::State_MouseOver, option.direction);
    // A line between rows, so the last row has none. QRect::bottom() is the last pixel row inside,
    // so the line covers the row's own edge: y 75 in a row of 76 starting at 0.
    if (index.row() + 1 < index.model()->rowCount()) {
        painter->fillRect(QRect(option.rect.left(), option.rect.bottom(), option.rect.width(), 1),
                          withOpacity(currentTheme().scheme.outlineVariant, 0.7));
    }
}

RecordListScreen::RecordListScreen(AppController& appController, const TableDefinition& listed, QWidget* parent)
    : Page(parent), controller(appController), table(listed), records(appController, listed) {
    setObjectName(QStringLiteral("recordListScreen_") + table.key);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);

    auto* tools = new QWidget(this);
    tools->setObjectName(QStringLiteral("listTools"));
    auto* flow = new FlowLayout(tools, 12, 12);
    searchBox = new SearchField(tools);
    searchBox->setObjectName(QStringLiteral("searchBox"));
    searchBox->setFixedWidth(280);
    connect(searchBox, &QLineEdit::textChanged, this, [this](const QString& text) {
        search = text;
        updateRows();
    });
    flow->addWidget(searchBox);

    // Only a table with a choice field gets the drop-down; elsewhere filterBox has to be checked
    // before use.
    if (const FieldDefinition* field = records.filterField()) {
        filterBox = new DropDown(tools);
        filterBox->setObjectName(QStringLiteral("filterBox"));
        filterBox->setMaximumWidth(200);
        filterBox->setMinimumWidth(150);
        // The first item stands for no particular choice. Item texts stay blank here and come from
        // applyTexts(), while the data keeps the untranslated choice, so filtering does not depend
        // on the language.
        filterBox->addItem(QString(), QString());
        for (const QString& choice : field->choices)
            filterBox->addItem(QString(), choice);
        // activated() comes only from the user's choice, not from setCurrentIndex(), so
        // applyTexts() can restore the selection without starting a search.
        connect(filterBox, &QComboBox::activated, this, [this](int index) {
            filter = filterBox->itemData(index).toString();
            updateRows();
        });
        flow->addWidget(filterBox);
    }

    newButton = new QPushButton(tools);
    newButton->setObjectName(QStringLiteral("newButton"));
    newButton->setProperty("variant", QStringLiteral("filled"));
    newButton->setIconSize(QSize(20, 20));
    connect(newButton, &QPushButton::clicked, this, &RecordListScreen::openNew);
    flow->addWidget(newButton);

    moreButton = new QToolButton(tools);
    moreButton->setObjectName(QStringLiteral("moreButton"));
    moreButton->setPopupMode(QToolButton::InstantPopup);
    moreButton->setIconSize(QSize(24, 24));
    moreMenu = new QMenu(moreButton);
    moreMenu->setObjectName(QStringLiteral("moreMenu"));
    QAction* import = moreMenu->addAction(QString());
    import->setObjectName(QStringLiteral("import"));
    QAction* exportCsv = moreMenu->addAction(QString());
    exportCsv->setObjectName(QStringLiteral("export"));
    // Actions are told apart by object name, as their texts change with the language. Whatever is
    // not "export" counts as the import, so a further action needs a branch of its own here and in
    // applyTexts(). An action whose hook is not set does nothing.
    connect(moreMenu, &QMenu::triggered, this, [this](QAction* action) {
        const ScreenHooks& hooks = screenHooks();
        if (action->objectName() == QLatin1String("export")) {
            if (hooks.exportTableCsv)
                runDetached(hooks.exportTableCsv(this, controller, table), messageBarFor(this), "the export");
        } else if (hooks.runImportAction) {
            runDetached(hooks.runImportAction(this, controller, table), messageBarFor(this), "the import");
        }
    });
    moreButton->setMenu(moreMenu);
    flow->addWidget(moreButton);
    column->addWidget(tools);

    content = new QStackedWidget(this);
    auto* card = new QFrame(content);
    card->setProperty("card", true);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(1, 6, 1, 6);
    list = new QListView(card);
    list->setObjectName(QStringLiteral("recordList"));
    list->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row and use that size for all, which holds because the delegate
    // gives every row the same height.
    list->setUniformItemSizes(true);
    list->setMouseTracking(true);
    list->viewport()->setCursor(Qt::PointingHandCursor);
    // Clicks are still reported with selection off, and a click is what opens a record.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolling per pixel makes this step a number of pixels, about a third of a 76-pixel row.
    list->verticalScrollBar()->setSingleStep(24);
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    // A view does not own its model or delegate; making the list their parent ties their lifetime
    // to it.
    model = new RecordListModel(list);
    list->setModel(model);
    list->setItemDelegate(new RecordListDelegate(controller, table, list));
    connect(list, &QListView::clicked, this, [this](const QModelIndex& index) {
        openRecordDetail(this, controller, table.key, index.data(RecordListModel::idRole).toString());
    });
    cardLayout->addWidget(list);
    empty = new EmptyStateView(table.icon, QString(), QString(), content);
    auto* emptyHolder = new QWidget(content);
    auto* emptyColumn = new QVBoxLayout(emptyHolder);
    emptyColumn->addWidget(empty);
    // Takes up the height left over, so the empty view stays at the top.
    emptyColumn->addStretch(1);
    // The order matters: updateRows() picks the pages by number, 0 for the list and 1 for the
    // empty view.
    content->addWidget(card);
    content->addWidget(emptyHolder);
    column->addWidget(content, 1);

    // An interval of 0 fires whenever the event loop has worked off its pending events. The timer
    // stops itself once all texts are in hand.
    gatherTimer.setInterval(0);
    connect(&gatherTimer, &QTimer::timeout, this, [this] {
        if (records.gatherSome(1500)) gatherTimer.stop();
    });
    // These come last: they use the widgets made above, among them the model and both pages of the
    // stack.
    applyTexts();
    updateRows();
    gatherTimer.start();
}

// Sets whatever depends on the language or the colour scheme. Icons are included because they are
// drawn in a fixed colour of the current scheme and would keep the old one after a change.
void RecordListScreen::applyTexts() {
    searchBox->setPlaceholderText(translateWithTitle(QStringLiteral("Search {what}"), table.pluralTitle));
    if (filterBox) {
        filterBox->setItemText(0, translateText(QStringLiteral("All")));
        // Starts at 1 because the first item's text is not made from its data. With three choices
        // the box has four items, and 1 to 3 are translated.
        for (int i = 1; i < filterBox->count(); ++i)
            filterBox->setItemText(i, translateText(filterBox->itemData(i).toString()));
        // Selects the item of the filter in use; findData() gives -1 when no item has that value,
        // and the first item is shown then.
        const int current = filterBox->findData(filter);
        filterBox->setCurrentIndex(current < 0 ? 0 : current);
    }
    newButton->setText(translateWithTitle(QStringLiteral("New {what}"), table.singularTitle));
    newButton->setIcon(materialIcon(QStringLiteral("add"), currentTheme().scheme.onPrimary));
    moreButton->setIcon(materialIcon(QStringLiteral("more_vert"), currentTheme().scheme.onSurface));
    moreButton->setToolTip(translateText(QStringLiteral("More")));
    for (QAction* action : moreMenu->actions()) {
        const bool isExport = action->objectName() == QLatin1String("export");
        action->setText(
            translateText(isExport ? QStringLiteral("Export CSV") : QStringLiteral("Import from CSV or Excel")));
        action->setIcon(materialIcon(isExport ? QStringLiteral("file_download") : QStringLiteral("file_upload"),
                                     currentTheme().scheme.onSurface));
    }
}

void RecordListScreen::updateRows() {
    // Keep the reading position when the rows are replaced under the user.
    const int scroll = list->verticalScrollBar()->value();
    // The position is read before this call and set after it, since a reset sends the view back to
    // the top.
    model->setIds(records.matching(search, filter));
    list->verticalScrollBar()->setValue(scroll);
    if (!model->ids().empty()) {
        content->setCurrentIndex(0);
        return;
    }
    // No rows are shown for one of two reasons: records exist but none match, or the table has
    // none. With 40 records and a search that finds nothing, the user is told to search
    // differently rather than to add a first record.
    if (records.tableSize() > 0) {
        empty->setContent(table.icon, translateText(QStringLiteral("No matches")),
                          translateText(QStringLiteral("Try another search.")));
    } else {
        empty->setContent(table.icon, translateWithTitle(QStringLiteral("No {what} yet"), table.pluralTitle),
                          translateText(QStringLiteral("Add your first one with the New button.")));
    }
    content->setCurrentIndex(1);
}

void RecordListScreen::openNew() {
    Record record = controller.newRecord(table);
    // The new record moves into the form. Without a form hook it is dropped and a placeholder page
    // opens under the same title.
    if (const auto& open = screenHooks().openRecordForm) {
        runDetached(open(this, controller, std::move(record)), messageBarFor(this), "the record form");
        return;
    }
    pushPage(this, placeholderPage(translateWithTitle(QStringLiteral("New {what}"), table.singularTitle)));
}

// Brings the page up to date after a change to records, language or theme; search text, filter and
// reading position are kept.
void RecordListScreen::refresh() {
    applyTexts();
    updateRows();
    list->viewport()->update();
    // Changed records may need their texts gathered again. If none do, the first tick finds that
    // out and stops the timer.
    gatherTimer.start();
}

} // namespace morvane
