#pragma once

#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

class QAbstractScrollArea;
class QHBoxLayout;
class QToolButton;

namespace morvane {

// A screen of the application. `refresh` re-reads the data and the language and updates what it shows in
// place: it keeps what the user is typing and where they scrolled.
class Page : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void refresh() {}
    // Called when the page is shown above the others: where the keyboard starts on it.
    virtual void takeFocus() { setFocus(Qt::OtherFocusReason); }
};

// The page that holds `widget`, or nothing.
Page* pageOf(QWidget* widget);
// Pushes `page` above the page that `from` belongs to; it is shown until it is closed. The stack takes the page.
void pushPage(QWidget* from, Page* page);
// Closes the pushed page that holds `widget` (never the bottom page).
void closePage(QWidget* widget);

// A pushed page with a header bar: a back button, a title (cut with an ellipsis when too long) and the header's
// trailing actions, then the body. Escape and Alt+Left leave it as the back button does, but only while the page
// holds nothing the user entered, and never while one of its popups or dialogs is open.
class TitledPage : public Page {
    Q_OBJECT
public:
    explicit TitledPage(QString title, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const;
    QVBoxLayout* body() const { return bodyLayout; }
    // Where the header's buttons go, after the title.
    QHBoxLayout* headerActions() const { return actionsLayout; }
    QToolButton* backControl() const { return backButton; }
    void refresh() override;
    // What the back control does: closes the page.
    virtual void leave();
    // Whether the page holds input that leaving would throw away; the keys then keep it open.
    virtual bool holdsInput() const { return false; }

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The area that Page Up, Page Down, Home and End scroll when the focused control leaves them alone.
    void scrollWithKeys(QAbstractScrollArea* area) { keyScroll = area; }

private:
    void updateBackIcon();
    QToolButton* backButton = nullptr;
    QLabel* titleLabel = nullptr;
    QHBoxLayout* actionsLayout = nullptr;
    QVBoxLayout* bodyLayout = nullptr;
    QAbstractScrollArea* keyScroll = nullptr;
};

} // namespace morvane
