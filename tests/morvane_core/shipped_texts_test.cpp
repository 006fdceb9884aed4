#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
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

// Every fixed English text the sources hand to the translator as the first argument of translateText, with the
// file it comes from. Texts chosen at run time (definition labels, stored choices) are checked apart.
std::map<QString, QString> textsHandedToTheTranslator() {
    static const QRegularExpression call(QStringLiteral(R"((?<![A-Za-z0-9_])translateText\s*\()"));
    static const QRegularExpression literal(QStringLiteral(R"re(QStringLiteral\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\))re"));
    static const QRegularExpression piece(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    std::map<QString, QString> texts;
    for (const QString folder : {"morvane_core", "morvane_records", "brackwell"}) {
        QDirIterator it(sourceRoot + u'/' + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) continue;
            const QString source = QString::fromUtf8(file.readAll());
            for (auto calls = call.globalMatch(source); calls.hasNext();) {
                const auto match = calls.next();
                const qsizetype start = match.capturedEnd();
                const QString argument = source.mid(start, firstArgumentEnd(source, start) - start);
                for (auto literals = literal.globalMatch(argument); literals.hasNext();) {
                    QString text;
                    const QString pieces = literals.next().captured(1);
                    for (auto parts = piece.globalMatch(pieces); parts.hasNext();)
                        text += unescape(parts.next().captured(1));
                    texts.emplace(text, QDir(sourceRoot).relativeFilePath(path));
                }
            }
        }
    }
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
    for (const QString known : {"Back", "Menu", "New {what}", "Yes", "Update available"})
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

} // namespace
