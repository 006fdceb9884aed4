#include <QApplication>
#include <gtest/gtest.h>

#include "morvane_core/ui/theme.h"
#include "morvane_records/ui/form_editors.h"
#include "support/painted_texts.h"

namespace morvane {
namespace {

// Where the prefix and the amount are painted, in the form's coordinates.
struct AffixPlaces {
    QRectF prefix;
    QRectF amount;
};

AffixPlaces placesIn(Qt::LayoutDirection direction) {
    // The theme's style sheet gives text boxes their padding, which the prefix is placed in.
    applyTheme(lightTheme());
    QWidget form;
    form.setLayoutDirection(direction);
    form.resize(400, 60);
    auto* amount = new AffixLineEdit(&form);
    amount->setGeometry(0, 0, 400, 48);
    amount->setPrefix(QStringLiteral("Rs"));
    amount->setText(QStringLiteral("312500"));
    amount->setCursorPosition(0);
    form.show();
    QApplication::processEvents();
    AffixPlaces places;
    for (const testing::PaintedText& text : testing::paintedTexts(&form)) {
        if (text.text == QLatin1String("Rs")) places.prefix = text.box;
        if (text.text == QLatin1String("312500")) places.amount = text.box;
    }
    return places;
}

TEST(AffixLineEdit, keepsTheCurrencyRightBeforeTheAmountInEitherReadingDirection) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        const AffixPlaces places = placesIn(direction);
        ASSERT_FALSE(places.prefix.isEmpty() || places.amount.isEmpty()) << direction;
        // "Rs 312500": the prefix, a small gap, the amount.
        EXPECT_LT(places.prefix.right(), places.amount.left()) << direction;
        EXPECT_LT(places.amount.left() - places.prefix.right(), 16) << direction;
    }
}

} // namespace
} // namespace morvane
