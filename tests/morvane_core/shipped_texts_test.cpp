#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <map>

#include "brackwell/definition.h"
#include "brackwell/demo_data.h"
#include "morvane_core/record_database.h"
#include "morvane_core/translation.h"
#include "morvane_records/schema.h"
#include "support/qt_printers.h"

using namespace morvane;

namespace {

const QString sourceRoot = QStringLiteral(LARKMOOR_TEST_DATA_DIR "/../..");

QString unescape(const QString& body) {
    QString text;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body[i] != u'\\' || i + 1 == body.size()) {
            text += body[i];
            continue;
        }
        const QChar next = body[++i];
        text += next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : next;
    }
    return text;
}

// The end of the first argument of a call whose opening parenthesis ends just before `from`: the first comma or
// closing parenthesis outside brackets and string literals.
qsizetype firstArgumentEnd(const QString& source, qsizetype from) {
    int depth = 0;
    for (qsizetype i = from; i < source.size(); ++i) {
        const QChar c = source[i];
        if (c == u'"') {
            for (++i; i < source.size() && source[i] != u'"'; ++i)
                if (source[i] == u'\\') ++i;
        } else if (c == u'\'') {
            for (++i; i < source.size() && source[i] != u'\''; ++i)
                if (source[i] == u'\\') ++i;
        } else if (c == u'(' || c == u'{' || c == u'[') {
            ++depth;
        } else if (c == u')' || c == u'}' || c == u']') {
            if (depth == 0) return i;
            --depth;
        } else if (c == u',' && depth == 0) {
            return i;
        }
    }
    return source.size();
}

// A call of one of the translation functions in the sources: the fixed English text of its first argument, the
// text of its further arguments, and the file it stands in.
struct TranslationCall {
    QString function;
    QString text;
    QString rest;
    QString file;
};

std::vector<TranslationCall> translationCalls() {
    static const QRegularExpression call(QStringLiteral(R"((?<![A-Za-z0-9_])(translateText|translateWithTitle)\s*\()"));
    static const QRegularExpression literal(QStringLiteral(R"re(QStringLiteral\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\))re"));
    static const QRegularExpression piece(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    std::vector<TranslationCall> calls;
    for (const QString folder : {"morvane_core", "morvane_records", "brackwell"}) {
        QDirIterator it(sourceRoot + u'/' + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) continue;
            const QString source = QString::fromUtf8(file.readAll());
            for (auto matches = call.globalMatch(source); matches.hasNext();) {
                const auto match = matches.next();
                const qsizetype start = match.capturedEnd();
                const qsizetype end = firstArgumentEnd(source, start);
                const QString argument = source.mid(start, end - start);
                const qsizetype close =
                    end < source.size() && source[end] == u',' ? firstArgumentEnd(source, end + 1) : end;
                for (auto literals = literal.globalMatch(argument); literals.hasNext();) {
                    QString text;
                    const QString pieces = literals.next().captured(1);
                    for (auto parts = piece.globalMatch(pieces); parts.hasNext();)
                        text += unescape(parts.next().captured(1));
                    calls.push_back({match.captured(1), text, source.mid(end, close - end),
                                     QDir(sourceRoot).relativeFilePath(path)});
                }
            }
        }
    }
    // The program's print preview asks for the application's texts through Qt (appText).
    static const QRegularExpression appText(
        QStringLiteral(R"re((?<![A-Za-z0-9_])appText\(\s*"((?:[^"\\]|\\.)*)"\s*\))re"));
    QDirIterator it(sourceRoot + QStringLiteral("/runner/plugins"), {QStringLiteral("*.cpp")}, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString source = QString::fromUtf8(file.readAll());
        for (auto matches = appText.globalMatch(source); matches.hasNext();)
            calls.push_back({QStringLiteral("appText"), unescape(matches.next().captured(1)), QString(),
                             QDir(sourceRoot).relativeFilePath(path)});
    }
    return calls;
}

// Every fixed English text the sources hand to the translator, with the file it comes from. Texts chosen at run
// time (definition labels, stored choices) are checked apart.
std::map<QString, QString> textsHandedToTheTranslator() {
    std::map<QString, QString> texts;
    for (const TranslationCall& call : translationCalls())
        texts.emplace(call.text, call.file);
    return texts;
}

// The texts of the definition that the screens show through the translator.
QStringList definitionTexts() {
    const AppDefinition& definition = brackwell::appDefinition();
    QStringList texts{definition.description};
    RecordDatabase demo;
    brackwell::seedDemoData(demo);
    for (const TableDefinition& table : definition.tables) {
        texts << table.pluralTitle << table.singularTitle;
        for (const FieldDefinition& field : table.fields) {
            texts << field.label << field.choices;
            if (field.hint) texts << *field.hint;
        }
        for (const ListColumn& column : table.listColumns)
            texts << column.label;
        for (const RecordAction& action : table.actions)
            texts << action.label;
        for (const DocumentTemplate& document : table.documents)
            texts << document.title;
        // Section headings, and badges as the sample business shows them (some with their day count written in).
        demo.table(table.key).forEach([&](const Record& record) {
            for (const DetailSection& section : table.detailSections)
                texts << section.title << section.builder(record, demo).header;
            if (table.badge)
                if (const auto badge = table.badge(record, demo)) texts << badge->text;
        });
    }
    for (const DashboardFigure& figure : definition.dashboardFigures)
        texts << figure.label;
    for (const DashboardList& list : definition.dashboardLists)
        texts << list.title << list.emptyText;
    for (const ReportDefinition& report : definition.reports)
        texts << report.title << report.description << report.builder(demo).header;
    // Signs such as the "#" heading read the same in every language.
    static const QRegularExpression letter(QStringLiteral(R"(\p{L})"));
    texts = texts.filter(letter);
    texts.removeDuplicates();
    return texts;
}

// The entry the look-up would use: the text itself, or its form with the first number replaced by "{n}".
bool hasEntry(const Json& table, const QString& text) {
    static const QRegularExpression number(QStringLiteral(R"(\d[\d,.]*)"));
    if (table.contains(toUtf8(text))) return true;
    const auto match = number.match(text);
    if (!match.hasMatch()) return false;
    QString form = text;
    form.replace(match.capturedStart(), match.capturedLength(), QStringLiteral("{n}"));
    return table.contains(toUtf8(form));
}

Json shippedTable(const QString& code) {
    QFile file(QStringLiteral(":/assets/l10n/") + code + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly)) return Json();
    const QByteArray bytes = file.readAll();
    return Json::parse(bytes.begin(), bytes.end(), nullptr, false);
}

TEST(ShippedTexts, everyLanguageTranslatesEveryTextTheScreensShow) {
    const auto fixed = textsHandedToTheTranslator();
    // The scan must keep finding the calls, or the check below would pass on nothing.
    for (const QString known : {"Back", "Menu", "New {what}", "Yes", "Update available", "Save as PDF"})
        ASSERT_TRUE(fixed.count(known)) << known.toStdString();

    const QStringList fromDefinition = definitionTexts();
    ASSERT_TRUE(fromDefinition.contains("Bookings"));
    ASSERT_TRUE(fromDefinition.contains("Payment plan"));

    for (const LanguageEntry& language : supportedLanguages()) {
        if (language.code == "en") continue;
        const Json table = shippedTable(language.code);
        ASSERT_TRUE(table.is_object()) << language.code.toStdString();
        for (const auto& [text, file] : fixed)
            EXPECT_TRUE(hasEntry(table, text))
                << language.code.toStdString() << ": \"" << text.toStdString() << "\" from " << file.toStdString();
        for (const QString& text : fromDefinition)
            EXPECT_TRUE(hasEntry(table, text)) << language.code.toStdString() << ": \"" << text.toStdString() << '"';
    }
}

// A template composed with a table's title, in one of its forms: the singular or the plural title. `file` names
// the source that composes it, empty for a template that only the tables hold (a screen yet to use it), which is
// taken in both forms.
struct TitledTemplate {
    QString text;
    bool plural;
    QString file;
};

std::vector<TitledTemplate> titledTemplates() {
    std::vector<TitledTemplate> templates;
    const auto known = [&](const QString& text) {
        return std::any_of(templates.begin(), templates.end(), [&](const auto& t) { return t.text == text; });
    };
    for (const TranslationCall& call : translationCalls()) {
        if (call.function != QLatin1String("translateWithTitle")) continue;
        // A table's document is named by the table's plural title.
        const bool plural = call.rest.contains(QStringLiteral("pluralTitle")) ||
                            call.rest.contains(QStringLiteral("documentSourceTitle"));
        if (!plural && !call.rest.contains(QStringLiteral("singularTitle"))) continue; // a title chosen at run time
        if (!known(call.text)) templates.push_back({call.text, plural, call.file});
    }
    QStringList held;
    for (const LanguageEntry& language : supportedLanguages())
        if (const Json table = shippedTable(language.code); table.is_object())
            for (const auto& [key, value] : table.items())
                if (const QString text = fromUtf8(key); text.contains(QStringLiteral("{what}"))) held << text;
    held.removeDuplicates();
    for (const QString& text : held) {
        if (known(text)) continue;
        templates.push_back({text, false, {}});
        templates.push_back({text, true, {}});
    }
    return templates;
}

// Every key of every language's table.
QSet<QString> keysOfEveryTable() {
    QSet<QString> keys;
    for (const LanguageEntry& language : supportedLanguages())
        if (const Json table = shippedTable(language.code); table.is_object())
            for (const auto& [key, value] : table.items())
                keys.insert(fromUtf8(key));
    return keys;
}

QStringList placeholdersOf(const QString& text) {
    static const QRegularExpression placeholder(QStringLiteral(R"(\{[A-Za-z]+\})"));
    QStringList names;
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
        names << it.next().captured();
    names.sort();
    return names;
}

TEST(ShippedTexts, textsWithATableTitleGoThroughTheComposedLookUp) {
    // Slotting a translated, lower-cased title into a template is what breaks German nouns and Arabic agreement;
    // the composed look-up lets a language hold the whole text instead.
    for (const TranslationCall& call : translationCalls())
        EXPECT_FALSE(call.function == QLatin1String("translateText") && call.text.contains(QStringLiteral("{what}")))
            << "\"" << call.text.toStdString() << "\" in " << call.file.toStdString()
            << " takes a table's title: translate it with translateWithTitle";
    const auto templates = titledTemplates();
    for (const QString known : {"New {what}", "Search {what}", "No {what} yet", "Imported {n} {what}."})
        ASSERT_TRUE(std::any_of(templates.begin(), templates.end(), [&](const auto& t) { return t.text == known; }))
            << known.toStdString();
}

// The first letter of a text, past opening punctuation such as "¿"; none when it begins with a placeholder.
QChar leadingLetter(const QString& text) {
    for (const QChar c : text) {
        if (c == u'{') return {};
        if (c.isLetter()) return c;
    }
    return {};
}

TEST(ShippedTexts, everyLanguageHoldsEveryComposedTextOfEveryTableWhole) {
    const AppDefinition& definition = brackwell::appDefinition();
    const auto templates = titledTemplates();
    for (const QString known :
         {"Delete this {what}?", "Edit {what}", "Add {what} first.",
          "This record is used by {n} other records ({what} {name}). Delete or change those first.",
          "The {what} could not be read; the file was kept as {file}."})
        ASSERT_TRUE(std::any_of(templates.begin(), templates.end(), [&](const auto& t) { return t.text == known; }))
            << known.toStdString();
    // Korean writes its particle after the noun's last sound; a text showing both forms was joined from pieces.
    static const QRegularExpression bothParticles(
        QStringLiteral(R"(을\(를\)|를\(을\)|이\(가\)|가\(이\)|은\(는\)|는\(은\)|\(으\)로|과\(와\)|와\(과\))"));
    const QSet<QString> heldSomewhere = keysOfEveryTable();
    for (const LanguageEntry& language : supportedLanguages()) {
        if (language.code == "en") continue;
        const Json table = shippedTable(language.code);
        ASSERT_TRUE(table.is_object()) << language.code.toStdString();
        for (const auto& [key, value] : table.items())
            EXPECT_FALSE(value.is_string() && bothParticles.match(fromUtf8(value.get<std::string>())).hasMatch())
                << language.code.toStdString() << ": \"" << key << "\" shows both particles";
        for (const TitledTemplate& composed : templates) {
            const bool used = !composed.file.isEmpty();
            QStringList whole;
            QStringList missing;
            QStringList wrongForm;
            for (const TableDefinition& t : definition.tables) {
                const QString title = composed.plural ? t.pluralTitle : t.singularTitle;
                const QString other = composed.plural ? t.singularTitle : t.pluralTitle;
                const QString text = composedText(composed.text, title);
                if (table.contains(toUtf8(text))) {
                    whole << text;
                    const QString translated = fromUtf8(table[toUtf8(text)].get<std::string>());
                    EXPECT_EQ(placeholdersOf(translated), placeholdersOf(text))
                        << language.code.toStdString() << ": \"" << text.toStdString() << "\"";
                    // Buttons, titles and messages begin with a capital wherever the script has one.
                    const QChar first = leadingLetter(translated);
                    if (leadingLetter(text).isUpper()) {
                        EXPECT_FALSE(first.isLower())
                            << language.code.toStdString() << ": \"" << translated.toStdString() << "\" for \""
                            << text.toStdString() << "\" begins with a small letter";
                    }
                } else {
                    missing << text;
                    // A template only the tables hold is translated all the same, through the title.
                    if (!used && heldSomewhere.contains(text)) {
                        EXPECT_TRUE(hasEntry(table, composed.text) && hasEntry(table, title))
                            << language.code.toStdString() << ": \"" << text.toStdString() << "\" has no translation";
                    }
                }
                const QString otherText = composedText(composed.text, other);
                if (used && otherText != text && table.contains(toUtf8(otherText))) wrongForm << otherText;
            }
            // A sentence a screen builds from a template and a title is right in no language but English, so each
            // language holds it whole for every table. One the tables hold for no screen is held for all or none.
            if (used) {
                EXPECT_TRUE(missing.isEmpty()) << language.code.toStdString() << " lacks the whole text of \""
                                               << composed.text.toStdString() << "\" (" << composed.file.toStdString()
                                               << ") for: " << missing.join(QStringLiteral(" | ")).toStdString();
            } else {
                EXPECT_TRUE(whole.isEmpty() || missing.isEmpty())
                    << language.code.toStdString() << " holds \"" << composed.text.toStdString()
                    << "\" whole for some tables but lacks: " << missing.join(QStringLiteral(" | ")).toStdString();
            }
            EXPECT_TRUE(wrongForm.isEmpty())
                << language.code.toStdString() << " holds \"" << composed.text.toStdString() << "\" with the "
                << (composed.plural ? "singular" : "plural") << " title, which " << composed.file.toStdString()
                << " never composes: " << wrongForm.join(QStringLiteral(" | ")).toStdString();
        }
    }
}

} // namespace
