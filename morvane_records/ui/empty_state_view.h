#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace morvane {

// The centred icon, title and message of a welcome or an empty list. Texts are shown as given (callers
// translate them).
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    EmptyStateView(QString icon, QString title, QString message, QWidget* parent = nullptr);
    void setContent(const QString& icon, const QString& title, const QString& message);
    QString title() const;
    QString message() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateIcon();
    QString iconName;
    QLabel* iconLabel = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* messageLabel = nullptr;
};

} // namespace morvane
