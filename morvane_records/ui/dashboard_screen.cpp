/*
 * Shows the dashboard: a welcome block while every table is empty, a grid of figure tiles, and one
 * card of records for each list. The constructor creates the lasting widgets once and ends with
 * refresh(), which reads the controller's definition and database and fills in the contents.
 * Figures pass through DashboardTileGrid::setTiles to tiles that paint themselves, while
 * fillListCard rebuilds the rows of each card. Entries of `lists` match the definition's
 * dashboardLists by index, so that vector must not shrink or change order after construction.
 */
#include "morvane_records/ui/dashboard_screen.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "morvane_core/app_controller.h"
#include "morvane_core/formatting.h"
#include "morvane_core/translation.h"
#include "morvane_core/ui/flow_layout.h"
#include "morvane_core/ui/icons.h"
#include "morvane_core/ui/message_bar.h"
#include "morvane_core/ui/text_lines.h"
#include "morvane_core/ui/theme.h"
#include "morvane_records/ui/empty_state_view.h"
#include "morvane_records/ui/record_list_row.h"

namespace morvane {

namespace {
constexpr int tileGap = 8;
constexpr int tileHeight = 108;
constexpr int tilePadding = 16;
constexpr int listRowLimit = 8;

} // namespace

int dashboardTileColumns(int width, int tileCount) {
    // On a wide grid 8 tiles make two full rows of 4 and 6 tiles make two full rows of 3. The
    // result is at least 2 even for no tiles, so callers can divide by it.
    if (width > 700) return tileCount % 4 == 0 ? 4 : 3;
    return 2;
}

// ---- tiles

DashboardTileView::DashboardTileView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dashboardTile"));
}

void DashboardTileView::setTile(const DashboardTile& tile) {
    content = tile;
    // The tooltip carries the label and value in full, since painting may cut the label short or
    // shrink the value until it is hard to read.
    setToolTip(tile.label + QStringLiteral(": ") + tile.value);
    update();
}

QFont DashboardTileView::valueFont() const {
    QFont f = font();
    f.setPixelSize(26);
    f.setWeight(QFont::Bold);
    return f;
}

double DashboardTileView::valueScale() const {
    // For a tile 200 wide the room is 200 - 32 = 168; a value that needs 240 is then drawn at 168
    // / 240 = 0.7.
    const int room = width() - 2 * tilePadding;
    const int need = QFontMetrics(valueFont()).horizontalAdvance(content.value);
    // An empty value needs no width and leaves here, before the division.
    if (need <= 0 || need <= room) return 1.0;
    // A tile narrower than its two paddings has negative room; the clamp keeps the factor from
    // turning negative and mirroring the text.
    return std::max(0.0, static_cast<double>(room) / need);
}

void DashboardTileView::paintEvent(QPaintEvent*) {
    const Theme& theme = currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withOpacity(theme.scheme.outlineVariant, 0.6), 1));
    painter.setBrush(theme.cardColor());
    // The one-pixel pen is centred on the outline, so insetting by half a pixel puts the border on
    // whole pixels and keeps it inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const Qt::Alignment leading = leadingEdge(rtl);
    // In a tile 108 high this leaves 80 pixels of height, shared by the label, a gap of 4 and the
    // value.
    const QRect inner = rect().adjusted(tilePadding, 14, -tilePadding, -14);
    QFont labelFont = font();
    labelFont.setWeight(QFont::Medium);
    painter.setFont(labelFont);
    painter.setPen(theme.mutedText());
    const QFont vf = valueFont();
    const QFontMetrics valueMetrics(vf);
    // Two lines at most above the value, the second cut with an ellipsis; measured as drawn, so a label in a taller
    // script keeps within the tile.
    const TextLines label(content.label, labelFont, inner.width(), 2, inner.height() - valueMetrics.height() - 4,
                          rtl ? Qt::RightToLeft : Qt::LeftToRight);
    label.draw(painter, QRectF(inner.left(), inner.top(), inner.width(), label.height()), leading | Qt::AlignTop);

    const double scale = valueScale();
    painter.setFont(vf);
    painter.setPen(content.colour.value_or(theme.scheme.onSurface));
    // The value is placed from the bottom up, so its baseline stays put however many lines the
    // label takes.
    const int baseline = inner.bottom() - valueMetrics.descent();
    painter.save();
    // The scaled width is needed to place the text in a right-to-left layout, where its right end
    // meets the inner edge. QRect::right() is one less than left plus width, hence the + 1 below.
    const double textWidth = valueMetrics.horizontalAdvance(content.value) * scale;
    const double x = rtl ? inner.right() + 1 - textWidth : inner.left();
    // The origin moves to the baseline before scaling. In the other order the offsets would be
    // scaled too, and a shrunken value would drift from its corner.
    painter.translate(x, baseline);
    painter.scale(scale, scale);
    painter.drawText(QPointF(0, 0), content.value);
    painter.restore();
}

DashboardTileGrid::DashboardTileGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tileGrid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The number of rows depends on the width, so the layout has to ask heightForWidth instead of
    // relying on a fixed preferred height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void DashboardTileGrid::setTiles(const std::vector<DashboardTile>& tiles) {
    // Existing tiles are kept and just the difference is added or removed. Removing from the back
    // leaves the other views at their index, which is also their place in the grid.
    while (views.size() > tiles.size()) {
        delete views.back();
        views.pop_back();
    }
    while (views.size() < tiles.size()) {
        auto* view = new DashboardTileView(this);
        // A child created after its parent is already on screen stays hidden until it is shown
        // explicitly.
        view->show();
        views.push_back(view);
    }
    for (std::size_t i = 0; i < tiles.size(); ++i)
        views[i]->setTile(tiles[i]);
    // The parent layout is told that the wanted height may have changed. place() still has to be
    // called here, because no resize event comes when the grid keeps its size.
    updateGeometry();
    place();
}

int DashboardTileGrid::columnCount() const { return dashboardTileColumns(width(), static_cast<int>(views.size())); }

int DashboardTileGrid::heightForWidth(int w) const {
    const int n = static_cast<int>(views.size());
    // Without this case, zero rows would give a height of -8 from the gap term below.
    if (n == 0) return 0;
    const int c = dashboardTileColumns(w, n);
    // Rounds up: 5 tiles in 3 columns give (5 + 2) / 3 = 2 rows, so the height is 2 * 108 + 8 =
    // 224.
    const int rows = (n + c - 1) / c;
    return rows * tileHeight + (rows - 1) * tileGap;
}

// The hint's height belongs to the present width, not to the preferred 800; the lower bound of 1
// covers a grid that has no width yet.
QSize DashboardTileGrid::sizeHint() const { return {800, heightForWidth(std::max(width(), 1))}; }

void DashboardTileGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void DashboardTileGrid::place() {
    const int n = static_cast<int>(views.size());
    if (n == 0) return;
    const int c = columnCount();
    // Kept as a fraction so that rounding errors do not add up: 800 wide with 3 columns gives 784
    // / 3, about 261.33.
    const double tileWidth = (width() - (c - 1) * tileGap) / static_cast<double>(c);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < n; ++i) {
        const int row = i / c;
        const int col = i % c;
        const int x0 = qRound(col * (tileWidth + tileGap));
        // Both edges are rounded, not the width. In the 800 example the tiles span 0 to 261, 269
        // to 531 and 539 to 800, so the last one ends exactly at the grid's edge.
        const int x1 = qRound(col * (tileWidth + tileGap) + tileWidth);
        // Right-to-left mirrors the finished edges: the first tile, 0 to 261, starts at 800 - 261
        // = 539.
        const int x = rtl ? width() - x1 : x0;
        views[static_cast<std::size_t>(i)]->setGeometry(x, row * (tileHeight + tileGap), x1 - x0, tileHeight);
    }
    // Holds the grid at the full height of its rows. Raising the minimum can resize the widget and
    // lead back here, but at the same width the two heights then agree and nothing more is set.
    if (minimumHeight() != heightForWidth(width())) setMinimumHeight(heightForWidth(width()));
}

// ---- the screen

DashboardScreen::DashboardScreen(AppController& appController, std::function<void(int)> select, QWidget* parent)
    : Page(parent), controller(appController), selectSection(std::move(select)) {
    setObjectName(QStringLiteral("dashboardScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("dashboardScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With a resizable content widget and no sideways scrolling, the content follows the
    // viewport's width, so tiles reflow and texts wrap.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* contentWidget = new QWidget(scroll);
    contentWidget->setObjectName(QStringLiteral("scrollContent"));
    auto* column = new QVBoxLayout(contentWidget);
    column->setContentsMargins(24, 20, 24, 32);
    column->setSpacing(12);

    const AppDefinition& definition = controller.definition;
    welcome = new QWidget(contentWidget);
    welcome->setObjectName(QStringLiteral("welcomeBlock"));
    auto* welcomeColumn = new QVBoxLayout(welcome);
    welcomeColumn->setContentsMargins(0, 0, 0, 16);
    // The texts start empty because refresh() supplies them whenever the welcome is shown.
    welcomeText = new EmptyStateView(definition.icon, QString(), QString(), welcome);
    welcomeColumn->addWidget(welcomeText);
    auto* buttonHolder = new QWidget(welcome);
    auto* buttons = new FlowLayout(buttonHolder, 12, 12);
    buttons->setCentered(true);
    startButton = new QPushButton(buttonHolder);
    startButton->setObjectName(QStringLiteral("startOwnButton"));
    startButton->setProperty("variant", QStringLiteral("filled"));
    startButton->setIconSize(QSize(20, 20));
    connect(startButton, &QPushButton::clicked, this, &DashboardScreen::openFirstTable);
    sampleButton = new QPushButton(buttonHolder);
    sampleButton->setObjectName(QStringLiteral("sampleDataButton"));
    sampleButton->setIconSize(QSize(20, 20));
    // The action is obtained from the controller and started at the click, not while the screen is
    // being built.
    connect(sampleButton, &QPushButton::clicked, this,
            [this] { runDetached(controller.addSampleDataAction()(), messageBarFor(this), "the sample data"); });
    buttons->addWidget(startButton);
    buttons->addWidget(sampleButton);
    welcomeColumn->addWidget(buttonHolder);
    column->addWidget(welcome);

    grid = new DashboardTileGrid(contentWidget);
    // Decided once, from the definition: refresh() changes the tiles but not whether the grid is
    // shown.
    grid->setVisible(!definition.dashboardFigures.empty());
    column->addWidget(grid);

    for (std::size_t i = 0; i < definition.dashboardLists.size(); ++i) {
        // A section holds plain pointers and owns nothing, so copying it into `lists` is enough;
        // the widgets belong to contentWidget, and the rows layout to its card.
        ListSection section;
        section.heading = new QLabel(contentWidget);
        section.heading->setObjectName(QStringLiteral("listHeading"));
        section.heading->setFont(headingFont(section.heading->font(), 1.2));
        section.heading->setContentsMargins(0, 14, 0, 0);
        section.emptyText = new QLabel(contentWidget);
        section.emptyText->setObjectName(QStringLiteral("listEmptyText"));
        section.emptyText->setWordWrap(true);
        section.card = new QFrame(contentWidget);
        section.card->setObjectName(QStringLiteral("listCard"));
        section.card->setProperty("card", true);
        section.rows = new QVBoxLayout(section.card);
        section.rows->setContentsMargins(1, 6, 1, 6);
        section.rows->setSpacing(0);
        column->addWidget(section.heading);
        column->addWidget(section.emptyText);
        column->addWidget(section.card);
        lists.push_back(section);
    }
    // The stretch takes up spare height, so a short dashboard stays at the top instead of
    // spreading out.
    column->addStretch(1);
    scroll->setWidget(contentWidget);
    outer->addWidget(scroll);
    // Must come last, since refresh() uses the scroll area, the welcome widgets, the grid and the
    // list sections.
    refresh();
}

bool DashboardScreen::isTableEmpty(const TableDefinition& table) {
    return controller.database.table(table.key).empty();
}

void DashboardScreen::openFirstTable() {
    // Index 1 is the entry after the dashboard, which is the shell's first. The callback may be
    // empty, and calling an empty std::function would throw.
    if (selectSection) selectSection(1);
}

// Asks whether the block itself was hidden, not whether it is visible on screen, so the answer
// also holds before the screen is shown.
bool DashboardScreen::showsWelcome() const { return !welcome->isHidden(); }

void DashboardScreen::refresh() {
    // Remembered because rebuilding the cards can shorten the content for a moment and pull the
    // scroll bar back; the last step of refresh() restores it.
    const int scrollValue = scroll->verticalScrollBar()->value();
    const AppDefinition& definition = controller.definition;
    // A definition without tables leaves this true and shows the welcome. After the first table
    // with records the && no longer asks the database.
    bool allEmpty = true;
    for (const TableDefinition& table : definition.tables)
        allEmpty = allEmpty && isTableEmpty(table);
    welcome->setVisible(allEmpty);
    if (allEmpty) {
        // Texts and icons are set again on each refresh that shows the welcome, so they follow the
        // current language and theme colours.
        welcomeText->setContent(definition.icon,
                                translateText(QStringLiteral("Welcome to {name}"),
                                              {{QStringLiteral("name"), toUtf8(definition.displayName)}}),
                                translateText(definition.description));
        startButton->setText(translateText(QStringLiteral("Start with my own records")));
        startButton->setIcon(materialIcon(QStringLiteral("add"), currentTheme().scheme.onPrimary));
        sampleButton->setText(translateText(QStringLiteral("Try with sample data")));
        sampleButton->setIcon(materialIcon(QStringLiteral("auto_awesome"), currentTheme().scheme.onSecondaryContainer));
    }

    const MoneyFormatter money = moneyFormatter(controller);
    std::vector<DashboardTile> tiles;
    tiles.reserve(definition.dashboardFigures.size());
    for (const DashboardFigure& figure : definition.dashboardFigures) {
        // A figure without a value function still gets a tile, with an empty value, so the others
        // keep their places.
        tiles.push_back({translateText(figure.label),
                         figure.value ? figure.value(controller.database, money) : QString(), figure.colour});
    }
    grid->setTiles(tiles);

    for (std::size_t i = 0; i < lists.size(); ++i)
        fillListCard(i);
    // Restored after the cards are filled; the bar limits the value to its range if the content
    // has become shorter.
    scroll->verticalScrollBar()->setValue(scrollValue);
}

void DashboardScreen::fillListCard(std::size_t index) {
    const DashboardList& list = controller.definition.dashboardLists[index];
    ListSection& section = lists[index];
    section.heading->setText(translateText(list.title));
    // takeAt hands over the layout item, but deleting the item does not delete its widget, so both
    // are deleted. Separator lines and the closing "more" line go the same way as the rows.
    while (QLayoutItem* item = section.rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::vector<const Record*> records =
        list.builder ? list.builder(controller.database) : std::vector<const Record*>{};
    // The empty text and the card exclude each other. A list without a builder counts as empty.
    section.emptyText->setVisible(records.empty());
    section.card->setVisible(!records.empty());
    if (records.empty()) {
        section.emptyText->setText(translateText(list.emptyText));
        setMuted(section.emptyText);
        return;
    }
    // With 11 records this gives 8 rows, and the line at the end reads "and 3 more"; with exactly
    // 8 there is no such line.
    const std::size_t shown = std::min<std::size_t>(records.size(), listRowLimit);
    for (std::size_t i = 0; i < shown; ++i) {
        // Lines go between rows only, so 8 rows get 7 of them and the card neither starts nor ends
        // with one.
        if (i > 0) {
            auto* line = new QFrame(section.card);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: %1; border: none;")
                                    .arg(cssColor(withOpacity(currentTheme().scheme.outlineVariant, 0.7))));
            section.rows->addWidget(line);
        }
        section.rows->addWidget(new RecordListRow(controller, *records[i], section.card));
    }
    if (records.size() > listRowLimit) {
        auto* more = new QLabel(
            translateText(QStringLiteral("and {n} more"), {{QStringLiteral("n"), Json(records.size() - listRowLimit)}}),
            section.card);
        more->setObjectName(QStringLiteral("moreLine"));
        more->setContentsMargins(66, 8, 16, 10);
        setMuted(more);
        section.rows->addWidget(more);
    }
}

} // namespace morvane
