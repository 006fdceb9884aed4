#include "morvane_records/ui/record_list_filter.h"

#include <QElapsedTimer>
#include <QHash>
#include <algorithm>
#include <atomic>
#include <optional>

#include "morvane_core/app_controller.h"
#include "morvane_core/translation.h"
#include "morvane_core/worker_thread.h"
#include "morvane_records/record_values.h"

namespace morvane {

namespace {
// Joins the searched texts of one record; no typed search can contain it, so a match never spans two texts.
const QChar separator(0x1F);
} // namespace

RecordListFilter::RecordListFilter(AppController& appController, const TableDefinition& listed)
    : controller(appController), table(listed) {
    for (const FieldDefinition& field : table.fields) {
        if (field.type == FieldType::choice) {
            filterBy = &field;
            break;
        }
    }
    // A reference shows the referred record's title, which may itself be a reference, and so on.
    titleSources = referredTitleTables(controller.definition, table);
}

std::size_t RecordListFilter::tableSize() { return controller.database.table(table.key).size(); }

std::vector<std::uint64_t> RecordListFilter::dependencySignature() {
    std::vector<std::uint64_t> sig;
    sig.reserve(titleSources.size() + 2);
    for (const QString& key : titleSources) {
        const TableMap& map = controller.database.table(key);
        // Mutation counts are never reused, so a replaced database shows as a change too.
        sig.push_back(map.mutationCount());
    }
    // Money follows the settings; choices, toggles and "(untitled)" follow the language.
    sig.push_back(qHash(fromUtf8(controller.database.settings.dump())));
    sig.push_back(qHash(CurrentLanguage::instance().code()));
    return sig;
}

void RecordListFilter::revalidate() {
    const TableMap& map = controller.database.table(table.key);
    std::vector<std::uint64_t> now = dependencySignature();
    const bool dependenciesChanged = now != dependencies;
    const bool listedChanged = map.mutationCount() != listedMutations || &map != listedMap;
    if (!dependenciesChanged && !listedChanged) return;
    if (dependenciesChanged) {
        dependencies = std::move(now);
        bySlot.clear();
    }
    listedMutations = map.mutationCount();
    listedMap = &map;
    // Stamps come from one clock and are never reused, so an equal stamp at a slot is the very put gathered.
    bySlot.resize(map.slotCount());
    for (std::size_t slot = 0; slot < bySlot.size(); ++slot) {
        Texts& entry = bySlot[slot];
        if (entry.gathered && entry.stamp != map.stampAtSlot(slot)) {
            entry.gathered = false;
            entry.searched.clear();
        }
    }
    gatherCursor = 0;
    ++textsEpoch;
}

namespace {

// Lower-cases the text from `from` on, as QString::toLower does; ASCII in place.
void lowerFrom(QString& text, qsizetype from) {
    QChar* chars = text.data();
    for (qsizetype i = from; i < text.size(); ++i) {
        const char16_t c = chars[i].unicode();
        if (c >= 0x80) {
            const QString lowered = QStringView(text).mid(i).toString().toLower();
            text.truncate(i);
            text += lowered;
            return;
        }
        if (c >= u'A' && c <= u'Z') chars[i] = QChar(char16_t(c + (u'a' - u'A')));
    }
}

} // namespace

void RecordListFilter::appendJoinedTexts(QString& out, const DisplayTexts& texts, const Record& record) const {
    const qsizetype start = out.size();
    texts.appendTitle(out, record);
    lowerFrom(out, start);
    for (std::size_t i = 0; i < table.fields.size(); ++i) {
        out += separator;
        const qsizetype from = out.size();
        texts.appendField(out, record, i);
        lowerFrom(out, from);
    }
}

const QString& RecordListFilter::searchTexts(std::size_t slot, const Record& record, const DisplayTexts& texts) {
    Texts& entry = bySlot[slot];
    if (!entry.gathered) {
        // Made in a buffer that keeps its room for the next record, then copied at its size.
        scratch.truncate(0);
        appendJoinedTexts(scratch, texts, record);
        entry.searched = QString(scratch.constData(), scratch.size());
        entry.stamp = controller.database.table(table.key).stampAtSlot(slot);
        entry.gathered = true;
    }
    return entry.searched;
}

void RecordListFilter::gatherSideBySide(std::size_t fromCursor, std::size_t untilCursor, const DisplayTexts& texts) {
    const TableMap& map = controller.database.table(table.key);
    const std::size_t slotTotal = map.slotCount();
    std::vector<std::size_t> pending;
    for (std::size_t cursor = fromCursor; cursor < untilCursor; ++cursor) {
        const std::size_t slot = table.newestFirst ? slotTotal - 1 - cursor : cursor;
        if (!bySlot[slot].gathered && map.atSlot(slot)) pending.push_back(slot);
    }
    if (pending.size() < sideBySideGathering) return;
    // The threads only read the database: `texts` made the tables that titles are looked up in, if missing.
    // Each thread writes its texts one after another into a buffer of its own, kept with its room from one
    // stretch to the next, and this thread makes the records' texts of them: fresh memory taken on many threads at
    // once costs them far more than making the texts (they queue on the heaps' locks and the kernel's page faults).
    const std::size_t threads =
        std::clamp<std::size_t>(pending.size() / (sideBySideGathering / 2), 1, sliceThreadLimit());
    if (sideBySideBuffers.size() < threads) sideBySideBuffers.resize(threads);
    // Threads take the records a run at a time, so that one held up by the machine leaves its share to the others.
    struct Span {
        std::size_t buffer = 0;
        qsizetype from = 0, size = 0;
    };
    std::vector<Span> spans(pending.size());
    constexpr std::size_t run = 64;
    std::atomic<std::size_t> nextRun{0};
    runSideBySide(threads, [&](std::size_t thread) {
        QString& buffer = sideBySideBuffers[thread];
        buffer.truncate(0);
        for (std::size_t first; (first = nextRun.fetch_add(run, std::memory_order_relaxed)) < pending.size();) {
            for (std::size_t i = first; i < std::min(pending.size(), first + run); ++i) {
                const qsizetype from = buffer.size();
                appendJoinedTexts(buffer, texts, *map.atSlot(pending[i]));
                spans[i] = {thread, from, buffer.size() - from};
            }
        }
    });
    for (std::size_t i = 0; i < pending.size(); ++i) {
        Texts& entry = bySlot[pending[i]];
        entry.searched = QString(sideBySideBuffers[spans[i].buffer].constData() + spans[i].from, spans[i].size);
        entry.stamp = map.stampAtSlot(pending[i]);
        entry.gathered = true;
    }
}

bool RecordListFilter::gatherSome(std::chrono::milliseconds budget) {
    revalidate();
    QElapsedTimer clock;
    clock.start();
    const TableMap& map = controller.database.table(table.key);
    const DisplayTexts texts(controller, table);
    const std::size_t first = gatherCursor;
    for (; gatherCursor < bySlot.size(); ++gatherCursor) {
        if ((gatherCursor & 31) == 0 && gatherCursor > first && clock.elapsed() >= budget.count()) return false;
        const Record* record = map.atSlot(gatherCursor);
        if (record && !bySlot[gatherCursor].gathered) searchTexts(gatherCursor, *record, texts);
    }
    return true;
}

void RecordListFilter::startSearch(const QString& searchText, const QString& filterValue) {
    needle = searchText.toLower();
    wanted = filterValue;
    restartSearch();
}

void RecordListFilter::restartSearch() {
    if (!needle.isEmpty()) revalidate();
    const TableMap& map = controller.database.table(table.key);
    searchedMutations = map.mutationCount();
    searchedMap = &map;
    searchedEpoch = textsEpoch;
    searchCursor = 0;
    hits.clear();
    ++searchGeneration;
}

bool RecordListFilter::continueSearch(std::optional<std::chrono::milliseconds> budget) {
    // Slots move when the table changes, and texts when what they show does: what was found may no longer hold.
    if (!needle.isEmpty()) revalidate();
    const TableMap& current = controller.database.table(table.key);
    if (current.mutationCount() != searchedMutations || &current != searchedMap ||
        (!needle.isEmpty() && textsEpoch != searchedEpoch))
        restartSearch();
    const TableMap& map = current;
    QElapsedTimer clock;
    clock.start();
    const bool filtering = !wanted.isEmpty() && filterBy;
    const std::size_t slotTotal = map.slotCount();
    if (hits.empty()) hits.reserve(map.size());
    // Texts still to be gathered are gathered a stretch ahead of the search, on several threads while this one
    // waits: a first search of a large list would otherwise gather every record's texts on this thread alone.
    const std::size_t stretch = sideBySideGathering * 2 * std::max<std::size_t>(1, sliceThreadLimit());
    std::size_t gatheredUntil = searchCursor;
    std::optional<DisplayTexts> texts;
    if (!needle.isEmpty()) texts.emplace(controller, table);
    // Every slice makes progress, whatever its budget.
    const std::size_t first = searchCursor;
    for (; searchCursor < slotTotal; ++searchCursor) {
        if (budget && (searchCursor & 63) == 0 && searchCursor > first && clock.elapsed() >= budget->count())
            return false;
        if (!needle.isEmpty() && searchCursor >= gatheredUntil) {
            gatheredUntil = std::min(slotTotal, searchCursor + stretch);
            gatherSideBySide(searchCursor, gatheredUntil, *texts);
        }
        const std::size_t slot = table.newestFirst ? slotTotal - 1 - searchCursor : searchCursor;
        const Record* record = map.atSlot(slot);
        if (!record) continue;
        if (filtering && recordText(*record, filterBy->key) != wanted) continue;
        if (!needle.isEmpty() && !searchTexts(slot, *record, *texts).contains(needle)) continue;
        hits.push_back(record->id);
    }
    // The gathering threads' buffers are needed again only by a search that meets records without texts.
    sideBySideBuffers.clear();
    return true;
}

std::vector<QString> RecordListFilter::matching(const QString& searchText, const QString& filterValue) {
    startSearch(searchText, filterValue);
    continueSearch(std::nullopt);
    return hits;
}

} // namespace morvane
