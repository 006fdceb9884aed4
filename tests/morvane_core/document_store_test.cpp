/*
 * Drives DocumentStore against a fake support folder and checks both what it returns and what
 * lands on disk. The fixture gets a newly reset folder before each test, and its helpers plant,
 * read and list files without going through the store, so a wrong write can't be masked by a
 * matching wrong read. Reads and writes are tasks, and nothing may be asserted about their effect
 * until runTask has finished them. Throughout, a failing write throws, while a read that can't
 * deliver gives nullopt.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "morvane_core/document_store.h"
#include "support/fake_platform.h"
#include "support/run_task.h"

using namespace morvane;
using morvane::testing::resetFakeSupportFolder;
using morvane::testing::runTask;

namespace {

class DocumentStoreTest : public ::testing::Test {
protected:
    void SetUp() override { support = resetFakeSupportFolder(); }

    // Must end in the same name the store below is constructed with, or the helpers look in a
    // different folder from the store.
    QString folder() const { return support + "/larkmoor"; }

    // The marker keeps a file that is missing apart from one that is empty.
    QByteArray fileBytes(const QString& fileName) const {
        QFile file(folder() + "/" + fileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Takes the name as it is on disk, so callers add the store's own ".json" themselves. The
    // folder is made here because a test may plant a file before the store has created it.
    void putFile(const QString& fileName, const QByteArray& bytes) const {
        QDir().mkpath(folder());
        QFile file(folder() + "/" + fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Lists folders as well as files, so a leftover of either kind breaks the comparison.
    QStringList folderEntries() const {
        return QDir(folder()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QString support;
    // Constructed before SetUp runs, so the tests rely on the store looking up its folder at first
    // use and not in its constructor.
    DocumentStore store{"larkmoor"};
};

} // namespace

// The length bound is tried from both sides: 64 letters pass, and the same name with one more is
// refused.
TEST(DocumentNames, acceptsLowerCaseNamesAndRefusesEverythingElse) {
    const QString longest(64, u'a');
    for (const QString& name :
         {QString("settings.json"), QString("sync-state.json"), QString("larkmoor"), QString("0_a.b-c"), longest})
        EXPECT_EQ(DocumentStore::checkDocumentName(name), name);

    // "-a" and "_a" fail only for their first character: "0_a.b-c" above has both signs further
    // in. "a..json" fails although single dots are accepted.
    for (const QString& name :
         {QString("Settings.json"), QString(".json"), QString("a..json"), QString("my file"), QString(), longest + "a",
          QString("-a"), QString("_a"), QString("a/b"), QString("a\\b"), QString("caf\u00e9"), QString("a\nb")}) {
        // Caught by hand, not with EXPECT_THROW, because the error must also carry the argument's
        // name and the refused value.
        try {
            DocumentStore::checkDocumentName(name);
            ADD_FAILURE() << "accepted " << name.toStdString();
        } catch (const InvalidArgument& error) {
            EXPECT_EQ(error.argument, "name");
            EXPECT_EQ(error.value, name);
        }
    }
    EXPECT_THROW(DocumentStore("Larkmoor"), InvalidArgument);
}

TEST_F(DocumentStoreTest, dataFolderIsCreatedInTheSupportFolderAndKept) {
    EXPECT_EQ(store.dataFolder(), folder());
    EXPECT_TRUE(QDir(folder()).exists());
    // Found once, then kept even if the platform would now answer differently.
    resetFakeSupportFolder();
    EXPECT_EQ(store.dataFolder(), folder());
    // The suffix is added even to a name that already ends in ".json".
    EXPECT_EQ(store.documentPath("settings.json"), folder() + "/settings.json.json");
    EXPECT_THROW(store.documentPath("../x"), InvalidArgument);
}

TEST_F(DocumentStoreTest, withoutASupportFolderWritesFailAndReadsGiveNothing) {
    // Swaps the process-wide platform hook and puts it back on destruction, so a failing assertion
    // can't leave later tests without a support folder.
    struct NoSupportFolder {
        NoSupportFolder() : saved(platform().applicationSupportFolder) {
            platform().applicationSupportFolder = []() -> std::optional<QString> { return std::nullopt; };
        }
        ~NoSupportFolder() { platform().applicationSupportFolder = saved; }
        std::function<std::optional<QString>()> saved;
    } noSupportFolder;
    DocumentStore lost("larkmoor");
    EXPECT_THROW(lost.dataFolder(), std::exception);
    EXPECT_THROW(runTask(lost.writeDocument("settings.json", "{}")), std::exception);
    EXPECT_EQ(runTask(lost.readDocument("settings.json")), std::nullopt);
}

TEST_F(DocumentStoreTest, writeReplacesTheDocumentThroughATemporaryFile) {
    runTask(store.writeDocument("counters.json", R"({"bookings":1})"));
    // Shorter than the first text (11 bytes against 14), so any remainder of the old document
    // would show in the bytes compared below.
    runTask(store.writeDocument("counters.json", "{\"caf\u00e9\":2}"));
    EXPECT_EQ(folderEntries(), QStringList{"counters.json.json"});                 // no temporary file left behind
    EXPECT_EQ(fileBytes("counters.json.json"), QByteArray("{\"caf\xc3\xa9\":2}")); // UTF-8, no byte-order mark
    EXPECT_EQ(runTask(store.readDocument("counters.json")), "{\"caf\u00e9\":2}");
}

TEST_F(DocumentStoreTest, aWriteThatFailsLeavesTheDocumentAsItWas) {
    runTask(store.writeDocument("units.json", "[1]"));
    // A folder in the temporary file's place makes the write fail before the rename.
    ASSERT_TRUE(QDir().mkpath(folder() + "/units.json.json.tmp"));
    EXPECT_THROW(runTask(store.writeDocument("units.json", "[2]")), std::system_error);
    EXPECT_EQ(fileBytes("units.json.json"), "[1]");
    // A bad name is an InvalidArgument, a different error from the std::system_error of a failed
    // write.
    EXPECT_THROW(runTask(store.writeDocument("Units.json", "[2]")), InvalidArgument);
}

TEST_F(DocumentStoreTest, theWriteLimitIsOnTheEncodedBytes) {
    const qsizetype limit = DocumentStore::maxDocumentBytes;
    runTask(store.writeDocument("big.json", QString(limit, u'a')));
    EXPECT_EQ(fileBytes("big.json.json").size(), limit);

    struct Case {
        const char* what;
        QString text;
    };
    const Case tooLarge[] = {
        {"one character over", QString(limit + 1, u'a')},
        // Fewer characters than the limit, but two bytes each once encoded: refused, or it could never be read.
        {"encoded form over", QString(limit / 2 + 1, QChar(0xe9))},
    };
    for (const Case& c : tooLarge) {
        try {
            runTask(store.writeDocument("big.json", c.text));
            ADD_FAILURE() << c.what << " was written";
        } catch (const StateError& error) {
            EXPECT_STREQ(error.what(), "document too large") << c.what;
        }
        // The document of exactly the limit, written first, must survive each refusal.
        EXPECT_EQ(fileBytes("big.json.json").size(), limit) << c.what;
    }
    EXPECT_EQ(folderEntries(), QStringList{"big.json.json"});
}

TEST_F(DocumentStoreTest, readGivesNothingForMissingOversizedOrBrokenDocuments) {
    const qsizetype limit = DocumentStore::maxDocumentBytes;
    // An empty file is a valid document and gives an empty text; only nullopt means that nothing
    // could be read.
    struct Case {
        const char* name;
        std::optional<QByteArray> bytes; // nothing: no file
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"missing.json", std::nullopt, std::nullopt},
        {"empty.json", QByteArray(), QString()},
        {"limit.json", QByteArray(limit, 'x'), QString(limit, u'x')},
        {"over.json", QByteArray(limit + 1, 'x'), std::nullopt},
        {"latin1.json", QByteArray("[\"caf\xe9\"]"), std::nullopt},
        {"utf8.json", QByteArray("[\"caf\xc3\xa9\"]"), QString("[\"caf\u00e9\"]")},
    };
    for (const Case& c : cases) {
        if (c.bytes) putFile(QString(c.name) + ".json", *c.bytes);
        EXPECT_EQ(runTask(store.readDocument(c.name)), c.expected) << c.name;
    }
    // Reading with a refused name gives nothing, where documentPath throws for the same kind of
    // name.
    EXPECT_EQ(runTask(store.readDocument("../settings.json")), std::nullopt);
}
