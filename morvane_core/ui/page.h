#pragma once

#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

class QToolButton;

namespace morvane {

// A screen of the application. `refresh` re-reads the data and the language and updates what it shows in
// place: it keeps what the user is typing and where they scrolled.
class Page : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void refresh() {}
};

// The page that holds `widget`, or nothing.
Page* pageOf(QWidget* widget);
// Pushes `page` above the page that `from` belongs to; it is shown until it is closed. The stack takes the page.
void pushPage(QWidget* from, Page* page);
// Closes the pushed page that holds `widget` (never the bottom page).
void closePage(QWidget* widget);

// A pushed page with a header bar: a back button and a title, then the body.
class TitledPage : public Page {
    Q_OBJECT
public:
    explicit TitledPage(QString title, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QVBoxLayout* body() const { return bodyLayout; }
    void refresh() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateBackIcon();
    QToolButton* backButton = nullptr;
    QLabel* titleLabel = nullptr;
    QVBoxLayout* bodyLayout = nullptr;
};

} // namespace morvane
