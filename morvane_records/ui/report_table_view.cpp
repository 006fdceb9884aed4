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

// In a right-to-left table, a cell of left-to-right words and numbers ("05 Mar 2024", "Rs 1,500") would be
// reordered by its digits ("Mar 2024 05"); a left-to-right mark in front keeps it in one left-to-right run.
class ReportCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override {
        QString text = QStyledItemDelegate::displayText(value, locale);
        const auto* view = qobject_cast<const QWidget*>(parent());
        return view && view->layoutDirection() == Qt::RightToLeft ? leftToRightRun(text) : text;
    }
};

// The style sheet's inset of a cell's text from its column's edges.
constexpr int cellInset = 12;

// The grid, with its measure of one line open to the view. Its columns keep the widths their texts need and
// share whatever room is left among them all, so that no column alone runs to the far edge.
class ReportGrid : public QTableWidget {
public:
    using QTableWidget::QTableWidget;
    using QTableWidget::sizeHintForRow;

    std::vector<int> naturalWidths;
    std::vector<bool> numeric;

    void spreadColumns() {
        const int count = static_cast<int>(naturalWidths.size());
        if (count == 0) return;
        int needed = 0;
        for (const int width : naturalWidths)
            needed += width;
        const int extra = std::max(0, viewport()->width() - needed);
        for (int k = 0; k < count; ++k)
            horizontalHeader()->resizeSection(
                k, naturalWidths[static_cast<std::size_t>(k)] + extra / count + (k < extra % count ? 1 : 0));
    }

    // The headings at their cells' edge: a header takes no mirrored alignment of its own in a right-to-left
    // table, and the cells' text sits a focus margin further in than the header's padding puts it.
    void alignHeadings() {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (int k = 0; k < columnCount(); ++k) {
            const bool right = numeric[static_cast<std::size_t>(k)] != rtl;
            if (QTableWidgetItem* head = horizontalHeaderItem(k))
                head->setTextAlignment(Qt::AlignVCenter | Qt::AlignAbsolute | (right ? Qt::AlignRight : Qt::AlignLeft));
        }
        const int inset = cellInset + style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
        horizontalHeader()->setStyleSheet(
            QStringLiteral("QHeaderView::section { padding-left: %1px; padding-right: %1px; }").arg(inset));
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QTableWidget::resizeEvent(event);
        spreadColumns();
    }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::StyleChange) alignHeadings();
        QTableWidget::changeEvent(event);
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
    auto* grid = new ReportGrid(lines, columns, this);
    grid->setObjectName(QStringLiteral("reportGrid"));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setFocusPolicy(Qt::NoFocus);
    grid->setShowGrid(false);
    grid->verticalHeader()->hide();
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->setItemDelegate(new ReportCellDelegate(grid));

    std::vector<bool>& numeric = grid->numeric;
    numeric.resize(static_cast<std::size_t>(columns));
    for (int k = 0; k < columns; ++k) {
        numeric[static_cast<std::size_t>(k)] = isNumericColumn(table.rows, k);
        grid->setHorizontalHeaderItem(k, new QTableWidgetItem(translateText(table.header[k])));
    }
    grid->alignHeadings();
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
    // Widths and row height measured once from the texts: the views' own measuring asks every cell (and again
    // at every layout), which costs tens of milliseconds for a payment plan of a few hundred lines. Every line
    // holds one line of text, so one height serves all.
    QFont bold = grid->font();
    bold.setBold(true);
    const QFontMetrics plainMetrics(grid->font());
    const QFontMetrics boldMetrics(bold);
    constexpr int cellPadding = 2 * cellInset + 10; // the style sheet's padding, and room so nothing is cut
    for (int k = 0; k < columns; ++k) {
        int width = boldMetrics.horizontalAdvance(grid->horizontalHeaderItem(k)->text());
        for (int line = 0; line < lines; ++line) {
            const QTableWidgetItem* item = grid->item(line, k);
            const QFontMetrics& metrics = table.totals && line == lines - 1 ? boldMetrics : plainMetrics;
            width = std::max(width, metrics.horizontalAdvance(item->text()));
        }
        grid->naturalWidths.push_back(width + cellPadding);
    }
    grid->spreadColumns();
    const int rowHeight = std::max(grid->sizeHintForRow(0), boldMetrics.height() + 18);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(rowHeight);
    const int height = grid->horizontalHeader()->sizeHint().height() + 2 + lines * rowHeight;
    grid->setFixedHeight(height + grid->horizontalScrollBar()->sizeHint().height());
    column->addWidget(grid);
}

} // namespace morvane
