#include "morvane_core/ui/page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

#include "morvane_core/translation.h"
#include "morvane_core/ui/icons.h"
#include "morvane_core/ui/root_view.h"
#include "morvane_core/ui/theme.h"

namespace morvane {

Page* pageOf(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* page = qobject_cast<Page*>(w)) return page;
    }
    return nullptr;
}

void pushPage(QWidget* from, Page* page) {
    RootView* root = RootView::of(from);
    if (!root) {
        delete page;
        return;
    }
    root->pushPage(page);
}

void closePage(QWidget* widget) {
    Page* page = pageOf(widget);
    if (RootView* root = RootView::of(widget); root && page) root->closePage(page);
}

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
    connect(backButton, &QToolButton::clicked, this, [this] { closePage(this); });
    titleLabel = new QLabel(std::move(title), header);
    titleLabel->setObjectName(QStringLiteral("pageTitle"));
    titleLabel->setFont(headingFont(titleLabel->font(), 1.45));
    row->addWidget(backButton);
    row->addWidget(titleLabel, 1);
    outer->addWidget(header);

    auto* content = new QWidget(this);
    bodyLayout = new QVBoxLayout(content);
    bodyLayout->setContentsMargins(24, 8, 24, 24);
    bodyLayout->setSpacing(12);
    outer->addWidget(content, 1);
    updateBackIcon();
}

void TitledPage::setTitle(const QString& title) { titleLabel->setText(title); }

void TitledPage::refresh() { updateBackIcon(); }

void TitledPage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::PaletteChange) updateBackIcon();
    Page::changeEvent(event);
}

void TitledPage::updateBackIcon() {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    backButton->setIcon(materialIcon(rtl ? QStringLiteral("arrow_forward") : QStringLiteral("arrow_back"),
                                     currentTheme().scheme.onSurface));
    backButton->setToolTip(translateText(QStringLiteral("Back")));
}

} // namespace morvane
