#pragma once

#include <QToolButton>

namespace morvane {

// The header's language menu: the 17 languages by their own names, the current one checked. Hidden (and taking
// no room) until the start-up language choice has begun.
class LanguagePickerButton : public QToolButton {
    Q_OBJECT
public:
    explicit LanguagePickerButton(QWidget* parent = nullptr);
    void refresh();

private:
    void rebuildMenu();
};

} // namespace morvane
