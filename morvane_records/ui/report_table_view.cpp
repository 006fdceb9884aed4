#include "morvane_records/ui/report_table_view.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "morvane_core/formatting.h"
#include "morvane_core/record_database.h"
#include "morvane_core/translation.h"
#include "morvane_core/ui/theme.h"

namespace morvane {

namespace {

bool holdsRightToLeftLetters(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const QChar::Direction direction = c.direction();
        return direction == QChar::DirR || direction == QChar::DirAL;
    });
}

// In a right-to-left table, a cell of left-to-right words and numbers ("05 Mar 2024", "Rs 1,500") would be
// reordered by its digits ("Mar 2024 05"); a left-to-right mark in front keeps it in one left-to-right run.
class ReportCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override {
        QString text = QStyledItemDelegate::displayText(value, locale);
        const auto* view = qobject_cast<const QWidget*>(parent());
        if (view && view->layoutDirection() == Qt::RightToLeft && !text.isEmpty() && !holdsRightToLeftLetters(text))
            text.prepend(QChar(0x200E));
        return text;
    }
};

} // namespace

ReportTableView::ReportTableView(AppController& controller, ReportTable table, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("reportTable"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (table.rows.empty()) {
        auto* nothing = new QLabel(translateText(QStringLiteral("Nothing to show yet.")), this);
        nothing->setObjectName(QStringLiteral("reportNothing"));
        setMuted(nothing);
        column->addWidget(nothing);
        return;
    }
    setProperty("card", true);
    column->setContentsMargins(1, 1, 1, 1);
    const int columns = static_cast<int>(table.header.size());
    const int lines = static_cast<int>(table.rows.size()) + (table.totals ? 1 : 0);
    auto* grid = new QTableWidget(lines, columns, this);
    grid->setObjectName(QStringLiteral("reportGrid"));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setFocusPolicy(Qt::NoFocus);
    grid->setShowGrid(false);
    grid->verticalHeader()->hide();
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->setItemDelegate(new ReportCellDelegate(grid));

    std::vector<bool> numeric(static_cast<std::size_t>(columns));
    for (int k = 0; k < columns; ++k) {
        numeric[static_cast<std::size_t>(k)] = isNumericColumn(table.rows, k);
        auto* head = new QTableWidgetItem(translateText(table.header[k]));
        head->setTextAlignment(Qt::AlignVCenter |
                               (numeric[static_cast<std::size_t>(k)] ? Qt::AlignRight : Qt::AlignLeft));
        grid->setHorizontalHeaderItem(k, head);
    }
    const auto fillLine = [&](int line, const std::vector<Cell>& cells, bool bold) {
        for (int k = 0; k < columns; ++k) {
            const bool money = table.moneyColumns.count(k) > 0;
            const QString text = k < static_cast<int>(cells.size())
                                     ? cellText(controller, cells[static_cast<std::size_t>(k)], money)
                                     : QString();
            auto* item = new QTableWidgetItem(text);
            item->setTextAlignment(Qt::AlignVCenter |
                                   (numeric[static_cast<std::size_t>(k)] ? Qt::AlignRight : Qt::AlignLeft));
            if (bold) {
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
            }
            grid->setItem(line, k, item);
        }
    };
    for (int r = 0; r < static_cast<int>(table.rows.size()); ++r)
        fillLine(r, table.rows[static_cast<std::size_t>(r)], false);
    if (table.totals) fillLine(lines - 1, *table.totals, true);
    grid->resizeRowsToContents();
    int height = grid->horizontalHeader()->sizeHint().height() + 2;
    for (int r = 0; r < lines; ++r)
        height += grid->rowHeight(r);
    grid->setFixedHeight(height + grid->horizontalScrollBar()->sizeHint().height());
    column->addWidget(grid);
}

} // namespace morvane
