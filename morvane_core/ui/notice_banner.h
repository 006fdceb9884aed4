#pragma once

#include <QFrame>
#include <QString>

class QLabel;

namespace morvane {

// A message box inside a screen: danger colours for errors, warning colours otherwise.
class NoticeBanner : public QFrame {
    Q_OBJECT
public:
    NoticeBanner(QString message, bool isError, QWidget* parent = nullptr);
    void setMessage(const QString& message, bool isError);
    QColor colour() const;
    QString message() const { return text; }
    bool isError() const { return error; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateColours();
    QString text;
    bool error = false;
    QLabel* iconLabel = nullptr;
    QLabel* messageLabel = nullptr;
};

} // namespace morvane
