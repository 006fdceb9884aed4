/*
 * Links widgets to the root view's page stack and builds the pushed page with a back button,
 * title, actions and body. The free functions climb the parent chain from a widget, so code deep
 * inside a page can open or close pages without knowing the stack. In TitledPage the back button
 * and the shortcuts both end in the virtual leave(), which closes the page unless a subclass
 * overrides it. The back icon and tooltip are made anew on refresh and on palette or direction
 * changes.
 */
#include "morvane_core/ui/page.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>

#include "morvane_core/translation.h"
#include "morvane_core/ui/icons.h"
#include "morvane_core/ui/root_view.h"
#include "morvane_core/ui/theme.h"

namespace morvane {

// The search starts at the widget itself, so a page yields itself, and with nested pages the
// innermost one wins.
Page* pageOf(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* page = qobject_cast<Page*>(w)) return page;
    }
    return nullptr;
}

void pushPage(QWidget* from, Page* page) {
    RootView* root = RootView::of(from);
    if (!root) {
        // The page is taken over even on failure, so callers must not rely on their pointer after
        // the call. RootView::of falls back to the last root view built, so this happens when that
        // one is gone too.
        delete page;
        return;
    }
    root->pushPage(page);
}

void closePage(QWidget* widget) {
    Page* page = pageOf(widget);
    // A page that is not in the stack itself has index -1 there and is left alone, like the bottom
    // page at 0. The root view deletes with deleteLater, so a click handler inside the page can
    // still finish.
    if (RootView* root = RootView::of(widget); root && page) root->closePage(page);
}

namespace {

// A heading that gives up width before anything else in its row and cuts its text with an ellipsis.
class ElidedHeading : public QLabel {
public:
    ElidedHeading(QString text, QWidget* parent) : QLabel(std::move(text), parent) {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setTextFormat(Qt::PlainText);
    }
    // QLabel would ask for the full width of its unwrapped text here, and a long title would then
    // keep the window from getting narrower.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        const QRect area = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeading, shown);
        // The whole title on hover once it is cut.
        const QString tip = shown == text() ? QString() : text();
        // Painting runs often and setToolTip sends an event each time, so it is called just when
        // the tip changes.
        if (toolTip() != tip) setToolTip(tip);
    }
};

} // namespace

TitledPage::TitledPage(QString title, QWidget* parent) : Page(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("pageHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 8, 16, 8);
    row->setSpacing(8);
    backButton = new QToolButton(header);
    backButton->setObjectName(QStringLiteral("backButton"));
    backButton->setIconSize(QSize(24, 24));
    // The lambda calls the virtual leave() at click time, so a subclass's override runs.
    // holdsInput() is not asked on this path, unlike for the keys below.
    connect(backButton, &QToolButton::clicked, this, [this] { leave(); });
    titleLabel = new ElidedHeading(std::move(title), header);
    titleLabel->setObjectName(QStringLiteral("pageTitle"));
    titleLabel->setFont(headingFont(titleLabel->font(), 1.45));
    row->addWidget(backButton);
    row->addWidget(titleLabel, 1);
    actionsLayout = new QHBoxLayout;
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    actionsLayout->setSpacing(4);
    row->addLayout(actionsLayout);
    outer->addWidget(header);

    // As a desktop user expects of a page with a back control: Escape, and Alt+Left as in a browser. While a list,
    // menu or dialog is open the key is its own (the root view keeps it from the shortcuts), and a page holding
    // what the user entered stays.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Left)}) {
        auto* shortcut = new QShortcut(keys, this);
        // The shortcuts work while the focus is on this page or inside it, which is why the root
        // view calls takeFocus() after showing a pushed page.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (QApplication::activePopupWidget() || QApplication::activeModalWidget() || holdsInput()) return;
            leave();
        });
    }

    auto* content = new QWidget(this);
    bodyLayout = new QVBoxLayout(content);
    bodyLayout->setContentsMargins(24, 8, 24, 24);
    bodyLayout->setSpacing(12);
    outer->addWidget(content, 1);
    updateBackIcon();
}

void TitledPage::setTitle(const QString& title) { titleLabel->setText(title); }

QString TitledPage::title() const { return titleLabel->text(); }

void TitledPage::leave() { closePage(this); }

// Renews the back control alone, including its translated tooltip; an override has to call this
// and set its own title again if that depends on the language.
void TitledPage::refresh() { updateBackIcon(); }

void TitledPage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::PaletteChange) updateBackIcon();
    Page::changeEvent(event);
}

// Gets the keys that the focused child did not accept, so a text field that uses Home or End keeps
// them.
void TitledPage::keyPressEvent(QKeyEvent* event) {
    static constexpr std::pair<int, QAbstractSlider::SliderAction> moves[] = {
        {Qt::Key_PageDown, QAbstractSlider::SliderPageStepAdd},
        {Qt::Key_PageUp, QAbstractSlider::SliderPageStepSub},
        {Qt::Key_Home, QAbstractSlider::SliderToMinimum},
        {Qt::Key_End, QAbstractSlider::SliderToMaximum},
    };
    // Keys on the numeric pad carry KeypadModifier. Ctrl with End on the pad is reduced to Ctrl
    // and scrolls to the bottom as plain End does, while Shift+End falls through to the base
    // class.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Null until a subclass calls scrollWithKeys. The pointer is a plain one, so the area has to
    // live as long as the page takes keys.
    if (keyScroll && (modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier)) {
        for (const auto& [key, move] : moves) {
            if (event->key() != key) continue;
            keyScroll->verticalScrollBar()->triggerAction(move);
            event->accept();
            return;
        }
    }
    Page::keyPressEvent(event);
}

void TitledPage::updateBackIcon() {
    // Back points against the reading direction, so a right-to-left layout needs the arrow to the
    // right.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    backButton->setIcon(materialIcon(rtl ? QStringLiteral("arrow_forward") : QStringLiteral("arrow_back"),
                                     currentTheme().scheme.onSurface));
    backButton->setToolTip(translateText(QStringLiteral("Back")));
}

} // namespace morvane
