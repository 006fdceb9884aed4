#pragma once

#include <QDialog>
#include <QPushButton>
#include <QString>
#include <optional>

namespace morvane {

// "Update" in the header once the download location offers a newer version; until then (and when the check
// fails or finds nothing) it is hidden and takes no room.
class UpdateButton : public QPushButton {
    Q_OBJECT
public:
    explicit UpdateButton(QString slug, QWidget* parent = nullptr);
    void refresh();
    std::optional<QString> version() const { return latest; }

private:
    void startCheck();
    QString slug;
    std::optional<QString> latest;
};

class UpdateDialog : public QDialog {
    Q_OBJECT
public:
    UpdateDialog(QString version, QString productSlug, QWidget* parent = nullptr);
    // The text of the dialog's message, for the given versions.
    static QString messageText(const QString& version, const QString& current);
};

} // namespace morvane
