/*
 * Opens the application window with sample data, walks its pages in every supported language and
 * inspects the texts the widgets paint. checkEveryPage drives the navigation and hands what it
 * reaches to check, which compares text boxes with their rooms and, in a right-to-left layout,
 * uses visualLines to rebuild what the eye reads. Findings gather in problems and are judged at
 * the end of a test, so one failing page does not hide the next. The strings in values have to be
 * filled for the loaded language before the pages are walked.
 */
#include <QLineEdit>
#include <QRegularExpression>
#include <algorithm>
#include <map>

#include "brackwell/definition.h"
#include "morvane_core/ui/floating_label_field.h"
#include "morvane_core/ui/page.h"
#include "morvane_core/ui/settings_screen.h"
#include "morvane_core/ui/window_fixture.h"
#include "morvane_records/report_cells.h"
#include "morvane_records/ui/record_detail_screen.h"
#include "morvane_records/ui/record_list_row.h"
#include "morvane_records/ui/record_list_screen.h"
#include "morvane_records/ui/reports_screen.h"
#include "support/painted_texts.h"

namespace morvane::testing {
namespace {

// One letter of class R (Hebrew) or AL (Arabic) is enough. Latin and Arabic-Indic digits belong to
// neither class, so a phone number written in them counts as free of right-to-left text.
bool holdsRightToLeft(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
    });
}

// Punctuation is dropped: "+1 202 555 0142" gives 1, 202, 555 and 0142, so it does not matter on
// which side the plus sign lands. Without the Unicode option \w would match ASCII only and lose
// Arabic words.
QStringList wordsOf(const QString& text) {
    static const QRegularExpression word(QStringLiteral("\\w+"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList words;
    for (auto it = word.globalMatch(text); it.hasNext();)
        words << it.next().captured();
    return words;
}

// Direction isolates and marks are in this category. They have no shape on screen, and a text made
// only of them would otherwise count as visible.
QString withoutFormatCharacters(QString text) {
    text.removeIf([](QChar c) { return c.category() == QChar::Other_Format; });
    return text;
}

QString describe(const PaintedText& t) {
    const QWidget* w = t.widget.data();
    const QString owner = w ? QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName() : QString();
    return QStringLiteral("\"%1\" (%2): box %3,%4 %5x%6 in room %7,%8 %9x%10")
        .arg(t.text, owner)
        .arg(t.box.x(), 0, 'f', 1)
        .arg(t.box.y(), 0, 'f', 1)
        .arg(t.box.width(), 0, 'f', 1)
        .arg(t.box.height(), 0, 'f', 1)
        .arg(t.room.x(), 0, 'f', 1)
        .arg(t.room.y(), 0, 'f', 1)
        .arg(t.room.width(), 0, 'f', 1)
        .arg(t.room.height(), 0, 'f', 1);
}

// The runs one widget painted on one baseline, as the eye reads them from left to right, split where a wide gap
// parts two texts (columns, a label and its badge).
std::vector<QString> visualLines(const std::vector<PaintedText>& texts) {
    std::map<std::pair<const QWidget*, int>, std::vector<const PaintedText*>> lines;
    for (const PaintedText& t : texts)
        lines[{t.widget.data(), int(std::lround(t.baseline))}].push_back(&t);
    std::vector<QString> shown;
    for (auto& [key, runs] : lines) {
        std::sort(runs.begin(), runs.end(),
                  [](const PaintedText* a, const PaintedText* b) { return a->box.left() < b->box.left(); });
        QString line;
        qreal end = -1e9;
        std::vector<const PaintedText*> drawn;
        for (const PaintedText* run : runs) {
            // A selected text is painted again over itself in the selection's colours: it reads once.
            const bool again = std::any_of(drawn.begin(), drawn.end(), [run](const PaintedText* other) {
                return other->text == run->text && other->box == run->box;
            });
            if (again) continue;
            drawn.push_back(run);
            // A run ending at 100 and one starting at 124 stay together; a start at 125 splits
            // them. The first run always passes the gap test because end starts far to the left,
            // and the test for an empty line keeps it from pushing a blank entry.
            if (run->box.left() - end > 24 && !line.isEmpty()) {
                shown.push_back(line);
                line.clear();
            }
            QString text = withoutFormatCharacters(run->text);
            // A right-to-left run holds its text in logical order, so it is turned round to give
            // the characters from left to right as they stand on screen.
            if (run->rightToLeft) std::reverse(text.begin(), text.end());
            line += text;
            end = run->box.right();
        }
        if (!line.isEmpty()) shown.push_back(line);
    }
    return shown;
}

// Every page of the shell (with each list's first record and its form), at the narrowest width that has the rail and at a wide one, in every language: no text
// is painted outside its box (cut by the widget's edge or its own clip), no label of the rail or caption is cut
// with an ellipsis, and in right-to-left languages every left-to-right value (phone, id number, record number,
// date, amount) reads in its own order.
class ScriptLayout : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        installSettingsScreen({});
        definition = brackwell::appDefinition();
    }

    // The record values that are left-to-right runs of several words, as the screens show them.
    QStringList leftToRightValues() {
        // A single word cannot be reordered and a text with right-to-left letters has no plain
        // left-to-right order to demand, so both are left out. Repeats are dropped, as check tries
        // each value on each line.
        QStringList found;
        for (const TableDefinition& table : controller->definition.tables) {
            for (const Record& one : controller->database.recordsOf(table.key)) {
                const Record* record = &one;
                QStringList shown;
                for (const FieldDefinition& field : table.fields)
                    shown << fieldDisplayText(*controller, *record, field.key);
                for (const ListColumn& column : table.listColumns)
                    if (column.value)
                        shown << cellText(*controller, column.value(*record, controller->database), column.money);
                shown << recordTitle(*controller, record);
                for (const QString& text : shown)
                    if (!holdsRightToLeft(text) && wordsOf(text).size() >= 2 && !found.contains(text)) found << text;
            }
        }
        return found;
    }

    // Adds to problems instead of failing, first for each painted text alone, then for whole
    // lines. The second part depends on the direction of the application, not on that of the
    // widget.
    void check(QWidget* widget, const QString& where) {
        const std::vector<PaintedText> texts = paintedTexts(widget);
        ++painted;
        for (const PaintedText& t : texts) {
            if (withoutFormatCharacters(t.text).trimmed().isEmpty()) continue;
            ++seen;
            // Scrolling can bring the rest of such a text into view, so it is excused from the cut
            // test, though not from the ellipsis test.
            const bool scrolledPartlyAway = t.scrollView && !t.scrollView->contains(t.box);
            // One pixel of slack on each side: a room from 0 to 100 accepts a box from -1 to 101.
            if (!scrolledPartlyAway && !t.room.adjusted(-1, -1, 1, 1).contains(t.box))
                problems << where + QStringLiteral(": cut: ") + describe(t);
            const QWidget* w = t.widget.data();
            const bool mustBeWhole = w && (qobject_cast<const NavigationItem*>(w) || qobject_cast<const QLineEdit*>(w));
            if (mustBeWhole && t.text.contains(QChar(0x2026)))
                problems << where + QStringLiteral(": cut with an ellipsis: ") + describe(t);
        }
        if (QGuiApplication::layoutDirection() != Qt::RightToLeft) return;
        for (const QString& line : visualLines(texts)) {
            const QStringList words = wordsOf(line);
            for (const QString& value : values) {
                const QStringList valueWords = wordsOf(value);
                const bool inOrder =
                    std::search(words.begin(), words.end(), valueWords.begin(), valueWords.end()) != words.end();
                // Counts matter, not just presence: a value with the words 12, 12 and 2024 needs
                // 12 twice in the line.
                const bool allThere = std::all_of(valueWords.begin(), valueWords.end(), [&](const QString& word) {
                    return words.count(word) >= valueWords.count(word);
                });
                // A line that lacks a word shows something else and is passed over. With 0142,
                // 555, 202, 1 on the line, all words of 1, 202, 555, 0142 are there but not as a
                // sequence, so the line is reported.
                if (allThere && !inOrder)
                    problems << where + QStringLiteral(": \"%1\" reads as \"%2\"").arg(value, line);
            }
        }
    }

    // Pages opened on top of the shell are closed again before the next destination is selected.
    void checkEveryPage(const QString& where) {
        const auto destinations = shell()->navigationDestinations();
        for (int i = 0; i < int(destinations.size()); ++i) {
            shell()->selectDestination(i);
            settle();
            const QString page = where + u' ' + destinations[std::size_t(i)].id;
            // Captions rise over filled fields.
            for (auto* field : shell()->currentScreen()->findChildren<FloatingLabelField*>())
                if (field->text().isEmpty()) field->setText(QStringLiteral("12 Mill Road"));
            check(window.get(), page);
            if (auto* list = qobject_cast<RecordListScreen*>(shell()->currentScreen());
                list && !list->shownIds().empty()) {
                openRecordDetail(list, *controller, list->table.key, list->shownIds().front());
                settle();
                check(window.get(), page + QStringLiteral(" record"));
                if (auto* detail = qobject_cast<RecordDetailScreen*>(root->topPage())) {
                    detail->editRecord();
                    settle();
                    check(window.get(), page + QStringLiteral(" form"));
                    // If editing put a form above the detail page, the form goes first. Closing
                    // without this test could remove the detail here, and the close after the
                    // block would then hit the page beneath it.
                    if (root->topPage() != detail) root->closePage(root->topPage());
                    settle();
                }
                root->closePage(root->topPage());
                settle();
            }
            if (auto* reports = qobject_cast<ReportsScreen*>(shell()->currentScreen())) {
                for (ReportCard* card : reports->cards()) {
                    reports->openReport(card->report);
                    settle();
                    check(window.get(), page + u' ' + card->report.title);
                    root->closePage(root->topPage());
                    settle();
                }
            }
        }
    }

    // While this is empty the reading-order test has nothing to look for.
    QStringList values;
    QStringList problems;
    // Counts the calls of check, and seen the texts that were not blank; together they show that
    // the walk really covered something.
    int painted = 0;
    int seen = 0;
};

TEST_F(ScriptLayout, theCheckFindsACutCaptionAndANumberReorderedInRightToLeftText) {
    open(1000, 700);
    runTask(loadLanguage(QStringLiteral("ar")));
    settle();
    QWidget box;
    box.setLayoutDirection(Qt::RightToLeft);
    box.resize(300, 60);
    // Clipped to a Latin line's height, Arabic loses its lower part.
    class CutCaption : public QWidget {
    public:
        using QWidget::QWidget;
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            painter.drawText(QRect(0, 0, width(), QFontMetrics(font()).height() - 4), Qt::AlignLeft,
                             QStringLiteral("رمز العملة"));
            painter.drawText(QRect(0, 30, width(), 30), Qt::AlignRight, QStringLiteral("عميل · +1 202 555 0142"));
        }
    };
    auto* caption = new CutCaption(&box);
    caption->resize(box.size());
    values = {QStringLiteral("+1 202 555 0142")};
    // Without this the order test could be skipped, whatever direction the box has.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    check(&box, QStringLiteral("fixture"));
    // Cut findings are added before order findings, so the two cuts take indexes 0 and 1 and the
    // reordered number index 2.
    ASSERT_EQ(problems.size(), 3) << problems.join(u'\n').toStdString();
    EXPECT_TRUE(problems[0].startsWith(QStringLiteral("fixture: cut: \"رمز\""))) << problems[0].toStdString();
    EXPECT_TRUE(problems[2].contains(QStringLiteral("reads as \"0142 555 202 1+"))) << problems[2].toStdString();
}

TEST_F(ScriptLayout, everyLanguageShowsEveryTextWholeAndInOrderAtTheNarrowAndTheWideWidth) {
    open(1280, 800);
    runTask(controller->addSampleData());
    settle();
    for (const int width : {900, 1280}) {
        resizeTo(width, 800);
        for (const LanguageEntry& language : supportedLanguages()) {
            runTask(loadLanguage(language.code));
            settle();
            values = leftToRightValues();
            checkEveryPage(language.code + u' ' + QString::number(width));
        }
    }
    // Below 900 the entries move into the drawer, whose labels are as whole as the rail's.
    resizeTo(899, 800);
    for (const LanguageEntry& language : supportedLanguages()) {
        runTask(loadLanguage(language.code));
        settle();
        shell()->openDrawer();
        settle();
        check(find<QWidget>(QStringLiteral("navigationDrawer")), language.code + QStringLiteral(" drawer"));
        shell()->closeDrawer();
    }
    // More than 680 checks and 6800 visible texts are required, so that an empty list of problems
    // cannot come from pages that painted nothing.
    EXPECT_GT(painted, 2 * 17 * 20); // the destinations, each list's record and form, the reports
    EXPECT_GT(seen, 2 * 17 * 200);
    // Language, width and page are part of an entry, so only repeats from the same place collapse.
    // The message gives the full count but prints at most 400 entries.
    problems.removeDuplicates();
    EXPECT_TRUE(problems.isEmpty()) << problems.size() << " problems:\n"
                                    << problems.mid(0, 400).join(u'\n').toStdString();
}

} // namespace
} // namespace morvane::testing
