/*
 * Shows the controller's reports as a scrolling column of clickable cards and pushes a new page
 * for the one clicked. The cards are built once, in the constructors; a later refresh renews their
 * texts, colours and icons but adds or removes none. Cards and click handlers refer to the
 * controller's definitions without copying them, so those must outlive the screen and stay where
 * they are in memory.
 */
#include "morvane_records/ui/reports_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "morvane_core/app_controller.h"
#include "morvane_core/translation.h"
#include "morvane_core/ui/icons.h"
#include "morvane_core/ui/theme.h"
#include "morvane_records/ui/report_screen.h"

namespace morvane {

namespace {
constexpr int markSize = 40;
} // namespace

ReportCard::ReportCard(const ReportDefinition& shown, QWidget* parent) : QAbstractButton(parent), report(shown) {
    setObjectName(QStringLiteral("reportCard"));
    setCursor(Qt::PointingHandCursor);
    // Keyboard focus only, so a click leaves no focus ring behind.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 12, 14);
    row->setSpacing(14);
    mark = new QLabel(this);
    mark->setFixedSize(markSize, markSize);
    mark->setAlignment(Qt::AlignCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title = new QLabel(this);
    title->setObjectName(QStringLiteral("reportTitle"));
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.08);
    title->setFont(titleFont);
    description = new QLabel(this);
    description->setObjectName(QStringLiteral("reportDescription"));
    description->setWordWrap(true);
    setMuted(description);
    texts->addWidget(title);
    texts->addWidget(description);
    chevron = new QLabel(this);
    chevron->setFixedSize(24, 24);
    row->addWidget(mark, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    // Presses and hovering over the labels go to the card itself, so its whole surface acts as one
    // button.
    for (QWidget* child : {static_cast<QWidget*>(mark), static_cast<QWidget*>(title),
                           static_cast<QWidget*>(description), static_cast<QWidget*>(chevron)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Comes last because refresh() writes to all four labels, which must exist by then.
    refresh();
}

// Takes the height the layout asks for, but at least 72: 60 becomes 72, 90 stays 90. The width of
// 480 is only a preference, as the horizontal policy lets the card expand.
QSize ReportCard::sizeHint() const { return {480, std::max(layout()->sizeHint().height(), 72)}; }

void ReportCard::refresh() {
    const Theme& theme = currentTheme();
    title->setText(translateText(report.title));
    description->setText(translateText(report.description));
    // A hidden label takes no room in the layout, so a title without a description sits centred
    // beside the mark.
    description->setVisible(!report.description.isEmpty());
    setAccessibleName(title->text());
    mark->setPixmap(
        materialPixmap(QStringLiteral("insert_chart"), theme.scheme.onPrimaryContainer, 22, devicePixelRatioF()));
    mark->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 10px;").arg(cssColor(theme.scheme.primaryContainer)));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    chevron->setPixmap(materialPixmap(rtl ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"),
                                      theme.mutedText(), 24, devicePixelRatioF()));
}

void ReportCard::enterEvent(QEnterEvent* event) {
    hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ReportCard::leaveEvent(QEvent* event) {
    hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// The pixmaps and the mark's style sheet hold the colours and direction of the moment they were
// made, so either change has to rebuild them.
void ReportCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::PaletteChange) refresh();
    QAbstractButton::changeEvent(event);
}

void ReportCard::paintEvent(QPaintEvent*) {
    const Theme& theme = currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(hasFocus() ? theme.scheme.primary : withOpacity(theme.scheme.outlineVariant, 0.6), 1));
    painter.setBrush(theme.cardColor());
    // Half a pixel in on each side, the one-pixel outline covers whole pixels instead of being
    // blurred over two and cut at the edge.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(card, 14, 14);
    // A pressed card gets the stronger tint even without the pointer over it, as when the space
    // key holds it down. The labels stay untinted, since child widgets paint after their parent.
    if (!hovered && !isDown()) return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(theme.scheme.onSurface, isDown() ? 0.08 : 0.04));
    painter.drawRoundedRect(card, 14, 14);
}

ReportsScreen::ReportsScreen(AppController& appController, QWidget* parent) : Page(parent), controller(appController) {
    setObjectName(QStringLiteral("reportsScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("scrollContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 32);
    column->setSpacing(10);
    for (const ReportDefinition& report : controller.definition.reports) {
        auto* card = new ReportCard(report, content);
        // The handler runs long after this iteration, so it keeps the address of the definition's
        // own entry.
        const ReportDefinition* shown = &report;
        connect(card, &QAbstractButton::clicked, this, [this, shown] { openReport(*shown); });
        column->addWidget(card);
        reportCards.push_back(card);
    }
    // Takes the spare height, so that a few cards stay together at the top.
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
}

void ReportsScreen::refresh() {
    for (ReportCard* card : reportCards)
        card->refresh();
}

void ReportsScreen::openReport(const ReportDefinition& report) { pushPage(this, new ReportScreen(controller, report)); }

} // namespace morvane
