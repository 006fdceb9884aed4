#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "morvane_core/ui/text_lines.h"
#include "morvane_core/ui/theme.h"

namespace morvane::testing {
namespace {

// The interface font with its fallbacks for every script, as the screens use it.
QFont screenFont() {
    applyTheme(lightTheme());
    return QApplication::font();
}

// Pixels painted outside `shape` on a canvas that was transparent.
int pixelsOutside(const QImage& canvas, const QRectF& shape) {
    int count = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (!shape.contains(x + 0.5, y + 0.5) && qAlpha(canvas.pixel(x, y)) != 0) ++count;
    return count;
}

TEST(TextLines, wrapsWithinTheLinesAndTheHeightGivenAndCutsTheLastKeptLine) {
    const QFont font = screenFont();
    const QString longText = QStringLiteral("Sold or booked units across every project of the business this year");
    const qreal line = TextLines(QStringLiteral("One"), font, 500, 1).height();
    struct Case {
        QString text;
        qreal width;
        int maxLines;
        qreal maxHeight;
        int lines; // -1: more than two
        bool cut;
    };
    const Case cases[] = {
        {QStringLiteral("Available"), 200, 2, 1000, 1, false},
        {longText, 1000, 2, 1000, 1, false},
        {longText, 150, 2, 1000, 2, true},
        {longText, 150, 9, 1000, -1, false},     // as many lines as the text takes
        {longText, 150, 2, 1.5 * line, 1, true}, // a second line would not fit under the first
        {longText, 150, 2, 1, 1, true},          // one line is kept even where none fits
        {QString(), 150, 2, 1000, 0, false},
    };
    for (const Case& c : cases) {
        const TextLines lines(c.text, font, c.width, c.maxLines, c.maxHeight);
        if (c.lines >= 0) {
            EXPECT_EQ(lines.count(), c.lines) << c.width << " " << c.maxLines << " " << c.maxHeight;
        }
        EXPECT_LE(lines.width(), c.width);
        if (c.lines < 0) {
            EXPECT_GT(lines.count(), 2);
        }
        if (lines.isEmpty()) continue;
        EXPECT_EQ(lines.texts().back().endsWith(QChar(0x2026)), c.cut) << lines.texts().join(u'|').toStdString();
        if (c.lines > 1) {
            EXPECT_LE(lines.height(), c.maxHeight);
        }
    }
}

TEST(TextLines, measuresTheFallbackFontsAndDrawsInsideWhatItMeasured) {
    const QFont font = screenFont();
    const QFontMetricsF metrics(font);
    struct Case {
        QString text;
        Qt::LayoutDirection direction;
    };
    const Case cases[] = {
        {QStringLiteral("31 دن کی تاخیر، قسط ابھی باقی ہے"), Qt::RightToLeft},
        {QStringLiteral("31 दिन की देरी, किस्त अभी बाकी है"), Qt::LeftToRight},
        {QStringLiteral("৩১ দিন দেরি, কিস্তি এখনও বাকি"), Qt::LeftToRight},
        {QStringLiteral("売却済みまたは予約済みの物件"), Qt::LeftToRight},
        {QStringLiteral("Просрочка: 33 дн., платёж не внесён"), Qt::LeftToRight},
        {QStringLiteral("Plot 114 · بقایا: Rs 4,218,750"), Qt::RightToLeft},
    };
    bool tallerThanTheMainFont = false;
    for (const Case& c : cases) {
        const TextLines lines(c.text, font, 120, 2, 1000, c.direction);
        ASSERT_FALSE(lines.isEmpty());
        tallerThanTheMainFont |= lines.height() > lines.count() * metrics.height() + 1;
        for (const Qt::Alignment alignment :
             {Qt::AlignLeft | Qt::AlignAbsolute, Qt::AlignRight | Qt::AlignAbsolute, Qt::Alignment(Qt::AlignHCenter)}) {
            QImage canvas(200, 120, QImage::Format_ARGB32_Premultiplied);
            canvas.fill(Qt::transparent);
            // The measured box, two pixels around it for antialiasing.
            const QRectF box(30, 20, 140, lines.height());
            {
                QPainter painter(&canvas);
                painter.setPen(Qt::black);
                lines.draw(painter, box.adjusted(10, 0, -10, 0), alignment);
            }
            EXPECT_EQ(pixelsOutside(canvas, box.adjusted(-2, -2, 2, 2)), 0)
                << c.text.toStdString() << " aligned " << int(alignment);
        }
    }
    // The check above means something: some script's lines are taller than the main font's metrics tell.
    EXPECT_TRUE(tallerThanTheMainFont);
}

} // namespace
} // namespace morvane::testing
