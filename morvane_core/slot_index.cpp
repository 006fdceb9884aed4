#include "morvane_core/slot_index.h"

#include <QHashFunctions>
#include <bit>

namespace morvane {

SlotIndex::Hash SlotIndex::hashOf(const QString& id) {
    // Seeded as the toolkit's own hashes are, so ids chosen to collide cannot be made up ahead of time.
    const std::size_t hash = qHash(id, QHashSeed::globalSeed());
    return Hash(hash ^ (hash >> 32));
}

void SlotIndex::clear() {
    buckets.clear();
    count = 0;
}

void SlotIndex::reserve(std::size_t records) {
    const std::size_t wanted = std::bit_ceil(std::max<std::size_t>(16, records * 2));
    if (wanted > buckets.size()) rehash(wanted);
}

void SlotIndex::insert(Hash hash, std::size_t slot) {
    if ((count + 1) * 2 > buckets.size()) rehash(std::max<std::size_t>(16, buckets.size() * 2));
    const std::size_t mask = buckets.size() - 1;
    std::size_t at = hash & mask;
    while (buckets[at] != 0)
        at = (at + 1) & mask;
    buckets[at] = bucketFor(hash, slot);
    ++count;
}

void SlotIndex::eraseBucket(std::size_t at) {
    // Every bucket after the hole up to the next empty one moves into the hole when its home does not lie
    // between the hole and itself, so that each entry stays reachable from its home without a gap.
    const std::size_t mask = buckets.size() - 1;
    std::size_t hole = at;
    for (std::size_t next = (hole + 1) & mask; buckets[next] != 0; next = (next + 1) & mask) {
        const std::size_t home = hashIn(buckets[next]) & mask;
        const bool reachable = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (reachable) continue;
        buckets[hole] = buckets[next];
        hole = next;
    }
    buckets[hole] = 0;
    --count;
}

void SlotIndex::renumber(const std::vector<std::size_t>& moved) {
    for (Bucket& bucket : buckets)
        if (bucket != 0) bucket = bucketFor(hashIn(bucket), moved[slotIn(bucket)]);
}

void SlotIndex::rehash(std::size_t bucketCount) {
    std::vector<Bucket> old = std::exchange(buckets, std::vector<Bucket>(bucketCount, 0));
    const std::size_t mask = bucketCount - 1;
    for (const Bucket bucket : old) {
        if (bucket == 0) continue;
        std::size_t at = hashIn(bucket) & mask;
        while (buckets[at] != 0)
            at = (at + 1) & mask;
        buckets[at] = bucket;
    }
}

} // namespace morvane
