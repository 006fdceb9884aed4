/*
 * Paints status badges, alone and inside a list row, onto transparent images and fails if any
 * pixel lands outside the given rectangle. The texts come from the sample data and are translated
 * into each supported language in turn. Loading a language and then applying the theme has to come
 * before fonts are read or anything is painted. Language and theme are shared by the whole
 * process, so the fixture resets them after each test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <qcoro/qcorotask.h>

#include "brackwell/definition.h"
#include "brackwell/demo_data.h"
#include "morvane_core/record_database.h"
#include "morvane_core/translation.h"
#include "morvane_core/ui/theme.h"
#include "morvane_records/ui/record_list_row.h"
#include "support/fake_platform.h"

namespace morvane::testing {
namespace {

// Every badge the sample business shows (some with their day count written in), and texts longer than a pill.
QStringList badgeTexts() {
    // The texts are returned untranslated, since each test translates them after switching
    // language. A table may have no badge function, and a record may have no badge, so both are
    // checked.
    RecordDatabase demo;
    brackwell::seedDemoData(demo);
    QStringList texts;
    for (const TableDefinition& table : brackwell::appDefinition().tables) {
        if (!table.badge) continue;
        demo.table(table.key).forEach([&](const Record& record) {
            if (const auto badge = table.badge(record, demo)) texts << badge->text;
        });
    }
    texts.removeDuplicates();
    return texts;
}

// Pixels painted outside `shape` on a canvas that was transparent.
int pixelsOutside(const QImage& canvas, const QRect& shape) {
    // Coverage is judged by alpha alone, so even a faint antialiased edge counts. A rectangle at x
    // 20 and 100 wide covers columns 20 to 119, and a pixel at 120 is outside.
    int count = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (!shape.contains(x, y) && qAlpha(canvas.pixel(x, y)) != 0) ++count;
    return count;
}

class StatusBadgeLanguages : public ::testing::Test {
protected:
    void SetUp() override {
        installFakePlatform();
        resetLanguageStateForTesting();
    }
    void TearDown() override {
        resetLanguageStateForTesting();
        applyTheme(lightTheme());
    }
};

TEST_F(StatusBadgeLanguages, aPillHoldsItsTextInEveryLanguage) {
    QStringList texts = badgeTexts();
    // Guards the loops below, which would pass without checking anything if the sample data had no
    // badges.
    ASSERT_GE(texts.size(), 3);
    texts << QStringLiteral("A badge text that is far too long to fit on two lines of the pill at all");
    for (const LanguageEntry& language : supportedLanguages()) {
        QCoro::waitFor(loadLanguage(language.code));
        applyTheme(lightTheme()); // the fallback fonts follow the language
        const QFont font = statusBadgeFont(QApplication::font());
        for (const QString& text : texts) {
            const QString shown = translateText(text);
            const QSize size = statusBadgeSize(font, shown);
            EXPECT_LE(size.width(), 130) << language.code.toStdString() << ": " << shown.toStdString();
            // Leaves 20 pixels free on each side: a pill of 130 by 40 gets a canvas of 170 by 80.
            // Without the margin, paint beyond the pill would be clipped and go unnoticed.
            QImage canvas(size + QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
            canvas.fill(Qt::transparent);
            const QRect shape(QPoint(20, 20), size);
            {
                // The painter's scope ends before the pixels are read, so painting is finished by
                // then.
                QPainter painter(&canvas);
                paintStatusBadge(painter, shape, shown, QColor(0xB4, 0x38, 0x2A), font);
            }
            EXPECT_EQ(pixelsOutside(canvas, shape), 0) << language.code.toStdString() << ": " << shown.toStdString();
        }
    }
}

TEST_F(StatusBadgeLanguages, aRowAtItsNarrowestHoldsItsBadgeInEveryLanguage) {
    // The list's rows at the narrowest window, with a long title and summary beside the badge.
    const QRect row(20, 20, 300, recordRowHeight);
    for (const LanguageEntry& language : supportedLanguages()) {
        QCoro::waitFor(loadLanguage(language.code));
        applyTheme(lightTheme());
        // Right-to-left languages are painted mirrored, which puts the badge and the long title
        // under the same test from the other side.
        const Qt::LayoutDirection direction = language.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
        for (const QString& text : badgeTexts()) {
            const QString shown = translateText(text);
            const QSize badge = statusBadgeSize(statusBadgeFont(QApplication::font()), shown);
            // Keeps at least 8 pixels of the row's height free of the badge, however many lines
            // the translation takes.
            EXPECT_LE(badge.height(), recordRowHeight - 8)
                << language.code.toStdString() << ": " << shown.toStdString();
            RecordRowContent content{
                QStringLiteral("grid_view"), QStringLiteral("Plot 114, Block C, Phase II extension"),
                QStringLiteral("Rahim Uddin · Lakeview Gardens · 12,500,000"), Badge{text, QColor(0xB4, 0x38, 0x2A)}};
            QImage canvas(row.size() + QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
            canvas.fill(Qt::transparent);
            {
                QPainter painter(&canvas);
                paintRecordRow(painter, row, content, QApplication::font(), true, direction);
            }
            EXPECT_EQ(pixelsOutside(canvas, row), 0) << language.code.toStdString() << ": " << shown.toStdString();
        }
    }
}

} // namespace
} // namespace morvane::testing
