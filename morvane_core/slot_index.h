#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace morvane {

// Record ids to the slots of a table, for TableMap. Open addressing with linear probing in one flat array: each
// bucket holds 32 bits of the id's hash beside the slot, so a lookup compares ids (through `idAt`, the id stored
// in a slot) only where those bits match, and a table of half a million records is indexed in a few milliseconds
// with a tenth of the allocations of a node-based hash. Removal shifts the following buckets back, so no marks of
// removed entries pile up.
class SlotIndex {
public:
    using Hash = std::uint32_t;
    static Hash hashOf(const QString& id);

    std::size_t size() const { return count; }
    void clear();
    // Room for `records` entries without growing.
    void reserve(std::size_t records);

    // The slot of the id, if it is there.
    template <typename IdAt> std::optional<std::size_t> find(const QString& id, Hash hash, IdAt&& idAt) const {
        const std::size_t at = bucketOf(id, hash, idAt);
        if (at == npos) return std::nullopt;
        return slotIn(buckets[at]);
    }
    // Brings the id's first bucket towards the cache, for a lookup or insertion a little later.
    void prefetch(Hash hash) const {
#if defined(__GNUC__)
        if (!buckets.empty()) __builtin_prefetch(&buckets[hash & (buckets.size() - 1)]);
#endif
    }
    // Adds an id that is not in the index yet.
    void insert(Hash hash, std::size_t slot);
    // Removes the id; false when it was not there.
    template <typename IdAt> bool erase(const QString& id, Hash hash, IdAt&& idAt) {
        const std::size_t at = bucketOf(id, hash, idAt);
        if (at == npos) return false;
        eraseBucket(at);
        return true;
    }
    // Every slot renumbered: `moved[old]` is the new slot of the record that was at `old`.
    void renumber(const std::vector<std::size_t>& moved);

private:
    using Bucket = std::uint64_t; // hash bits above, slot + 1 below; 0 is an empty bucket
    static constexpr std::size_t npos = std::size_t(-1);
    static Hash hashIn(Bucket bucket) { return Hash(bucket >> 32); }
    static std::size_t slotIn(Bucket bucket) { return std::size_t(bucket & 0xffffffffu) - 1; }
    static Bucket bucketFor(Hash hash, std::size_t slot) { return (Bucket(hash) << 32) | Bucket(slot + 1); }

    template <typename IdAt> std::size_t bucketOf(const QString& id, Hash hash, IdAt& idAt) const {
        if (buckets.empty()) return npos;
        const std::size_t mask = buckets.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const Bucket bucket = buckets[at];
            if (bucket == 0) return npos;
            if (hashIn(bucket) == hash && idAt(slotIn(bucket)) == id) return at;
        }
    }
    void eraseBucket(std::size_t at);
    void rehash(std::size_t bucketCount);

    std::vector<Bucket> buckets; // a power of two in size, at most half full
    std::size_t count = 0;
};

} // namespace morvane
