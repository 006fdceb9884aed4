/*
 * Shows a short message along the bottom edge of a page, or of the window when there is no page,
 * and removes it after a set time. showMessageBar picks the host, drops the bar already there and
 * starts the timer; messageBarFor wraps this up as a failure handler for tasks that may outlast
 * their screen.
 */
#include "morvane_core/ui/message_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "morvane_core/logging.h"
#include "morvane_core/ui/page.h"
#include "morvane_core/ui/theme.h"

namespace morvane {

namespace {

class MessageBar : public QFrame {
public:
    MessageBar(QWidget* host, const QString& text) : QFrame(host) {
        setObjectName(QStringLiteral("messageBar"));
        const Theme& theme = currentTheme();
        // Inverse surface, as snack bars are drawn.
        const QColor back = theme.isDark() ? theme.scheme.surfaceContainerHighest.lighter(170) : theme.scheme.onSurface;
        const QColor fore = theme.isDark() ? theme.scheme.onSurface.darker(400) : theme.scheme.surface;
        setStyleSheet(QStringLiteral("QFrame#messageBar { background: %1; border-radius: 8px; } QLabel { color: %2; }")
                          .arg(cssColor(back), cssColor(fore)));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 14, 16, 14);
        label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("messageBarText"));
        label->setWordWrap(true);
        row->addWidget(label);
        // The bar sits outside the host's layout, so it watches the host's resizes to move itself.
        host->installEventFilter(this);
        place();
        raise();
        show();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize) place();
        return false;
    }

private:
    void place() {
        QWidget* host = parentWidget();
        // A host 400 wide gives a bar of 368; one 1000 wide gives 560, starting at 220.
        const int width = std::min(host->width() - 32, 560);
        label->setMinimumWidth(0);
        const int height = std::max(48, heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height());
        setGeometry((host->width() - width) / 2, host->height() - height - 16, width, height);
    }

    QLabel* label = nullptr;
};

} // namespace

QWidget* messageBarHost(QWidget* from) {
    if (!from) return nullptr;
    Page* page = pageOf(from);
    // Climbs from page to enclosing page and stops at the outermost.
    while (page && page->parentWidget()) {
        Page* outer = pageOf(page->parentWidget());
        if (!outer) break;
        page = outer;
    }
    return page ? page : from->window();
}

void showMessageBar(QWidget* from, const QString& text) {
    if (!from) return;
    QWidget* host = pageOf(from);
    if (!host) host = from->window();
    // Direct children alone, so bars on pages nested inside this host are left as they are.
    for (auto* old : host->findChildren<QFrame*>(QStringLiteral("messageBar"), Qt::FindDirectChildrenOnly)) {
        old->deleteLater();
    }
    QPointer<QFrame> bar = new MessageBar(host, text);
    // With the bar as context, the timer does nothing if a newer message has deleted it first.
    QTimer::singleShot(messageBarMilliseconds, bar, [bar] {
        if (bar) bar->deleteLater();
    });
}

} // namespace morvane

namespace morvane {

FailureHandler messageBarFor(QWidget* from) {
    // A QPointer turns null when the screen is deleted, which selects the log below.
    return [screen = QPointer<QWidget>(from)](const QString& message) {
        if (screen)
            showMessageBar(screen, message);
        else
            qCWarning(lcTasks) << "failed after its screen closed:" << message;
    };
}

} // namespace morvane
