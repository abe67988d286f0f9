/*
 * Finds vertex maps by type and name through a hash multimap, fetches map values lazily, and keeps
 * edits beside the records as read. Lookups, walks and counts all merge two lists in point order:
 * records skip those whose bit is cleared, and a value set hides the record at its point.
 * settleChanges merges the changes into new records and empties the changes. Cursors and walks
 * carry positions between calls so that lookups in ascending point order avoid a full search.
 */
#include "modeler/object/object.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <functional>

static uint64_t mapKey(LWID type, std::string_view name) {
    // Different types and names can share a key, so findMapIndex checks the type and name of each
    // candidate.
    return std::hash<std::string_view>()(name) * 31 + type;
}

uint32_t findMapIndex(const Layer &layer, LWID type, std::string_view name) {
    auto range = layer.mapIndex.equal_range(mapKey(type, name));
    for (auto it = range.first; it != range.second; ++it) {
        const VertexMap &map = layer.maps[it->second];
        if (map.type == type && map.name == name) return it->second;
    }
    return kNoValue;
}

VertexMap *findMap(Layer &layer, LWID type, std::string_view name) {
    uint32_t index = findMapIndex(layer, type, name);
    return index == kNoValue ? nullptr : &layer.maps[index];
}

const VertexMap *findMap(const Layer &layer, LWID type, std::string_view name) {
    uint32_t index = findMapIndex(layer, type, name);
    return index == kNoValue ? nullptr : &layer.maps[index];
}

// Memory short leaves the layer as it was: never an index entry for a map
// that was not added.
VertexMap &addMap(Layer &layer, LWID type, std::string_view name, int dimension) {
    // The map is added first so its index is known. If copying the name or adding the index entry
    // throws, the map is popped so the list and the index stay in step.
    VertexMap &map = layer.maps.emplace_back();
    try {
        map.name = name;
        layer.mapIndex.emplace(mapKey(type, name), uint32_t(layer.maps.size() - 1));
    } catch (...) {
        layer.maps.pop_back();
        throw;
    }
    map.type = type;
    map.dimension = dimension;
    return map;
}

void dropMapsFrom(Layer &layer, size_t count) {
    while (layer.maps.size() > count) {
        const VertexMap &map = layer.maps.back();
        auto range = layer.mapIndex.equal_range(mapKey(map.type, map.name));
        for (auto it = range.first; it != range.second; ++it) {
            // Several maps can share a key, so only the entry holding the last map's index is
            // erased.
            if (it->second != layer.maps.size() - 1) continue;
            layer.mapIndex.erase(it);
            break;
        }
        layer.maps.pop_back();
    }
}

bool fetchValues(const Object &object, VertexMap &map) {
    if (map.loaded) return true;
    // A map whose fetch failed is not fetched again.
    if (map.fetchFault != FetchFault::None) return false;
    FetchFault fault =
        object.fetcher.fetch ? object.fetcher.fetch(object.fetcher.context, map) : FetchFault::None;
    if (fault == FetchFault::None) {
        map.loaded = true;
        return true;
    }
    // Drops any partial values the failed fetch left.
    map.read = MapRecords{};
    map.fetchFault = fault;
    return false;
}

FetchFault fetchFaultOf(const Object &object) {
    for (const Layer &layer : object.layers)
        for (const VertexMap &map : layer.maps)
            if (map.fetchFault != FetchFault::None) return map.fetchFault;
    return FetchFault::None;
}

bool fetchAllValues(Object &object) {
    bool fetched = true;
    for (Layer &layer : object.layers)
        for (VertexMap &map : layer.maps)
            fetched = fetchValues(object, map) && fetched;
    return fetched;
}

size_t seekPointFar(const BulkVector<uint32_t> &points, uint32_t point, size_t hint) {
    size_t count = points.size();
    // Restarts from 0 when the hint is past the end or the answer lies before it. It then tries up
    // to four steps forward before a binary search from the hint.
    if (hint > count || (hint > 0 && points[hint - 1] >= point)) hint = 0;
    for (size_t steps = 0; hint < count && steps < 4; ++steps, ++hint)
        if (points[hint] >= point) return hint;
    return size_t(std::lower_bound(points.begin() + std::ptrdiff_t(hint), points.end(), point) -
                  points.begin());
}

static const float *recordValues(const MapRecords &records, size_t index, int dimension) {
    return dimension > 0 ? records.values.data() + index * size_t(dimension) : nullptr;
}

// For dimension 3 and count 1, the slot holds values[0], 0, 0; with count 5, the last two values
// are dropped.
void putValueAmid(MapChanges &changes, int dimension, uint32_t point, const float *values, int count,
                  MapCursor &cursor) {
    assert(dimension >= 0 && count >= 0);
    BulkVector<uint32_t> &set = changes.set.points;
    BulkVector<float> &floats = changes.set.values;
    size_t width = size_t(dimension);
    size_t copied = size_t(std::min(count, dimension));
    cursor.set = seekPoint(set, point, cursor.set);
    size_t at = cursor.set * width;
    // A new point gets a zeroed slot at its sorted place; a point already set is overwritten in
    // place.
    if (cursor.set == set.size() || set[cursor.set] != point) {
        set.insert(set.begin() + std::ptrdiff_t(cursor.set), point);
        floats.insert(floats.begin() + std::ptrdiff_t(at), width, 0.0f);
    }
    std::copy(values, values + copied, floats.begin() + std::ptrdiff_t(at));
    std::fill(floats.begin() + std::ptrdiff_t(at + copied), floats.begin() + std::ptrdiff_t(at + width),
              0.0f);
}

void eraseSetValue(MapChanges &changes, int dimension, size_t index) {
    size_t width = size_t(dimension);
    changes.set.points.erase(changes.set.points.begin() + std::ptrdiff_t(index));
    auto from = changes.set.values.begin() + std::ptrdiff_t(index * width);
    changes.set.values.erase(from, from + std::ptrdiff_t(width));
}

void clearRecord(MapChanges &changes, size_t record, size_t records) {
    std::vector<uint64_t> &bits = changes.cleared;
    // The bit set is sized on the first clear to cover all records, for example 3 words for 130
    // records. removeValue then sets bits without resizing.
    if (bits.empty()) bits.resize((records + 63) / 64, 0);
    bits[record / 64] |= uint64_t(1) << (record % 64);
}

bool hasChanges(const MapChanges &changes) {
    if (!changes.set.points.empty()) return true;
    // A sized bit set with no bit on counts as no change.
    for (uint64_t word : changes.cleared)
        if (word) return true;
    return false;
}

const float *mapValue(const VertexMap &map, uint32_t point) {
    // The fresh cursor makes each call a search of its own from the start.
    MapCursor cursor;
    const float *value = nullptr;
    return lookupValue(map.read, map.changes, map.dimension, point, cursor, value) ? value : nullptr;
}

bool hasValue(const VertexMap &map, uint32_t point) {
    assert(map.loaded && "the map's values were fetched");
    MapCursor cursor;
    const float *value = nullptr;
    return lookupValue(map.read, map.changes, map.dimension, point, cursor, value);
}

void setMapValue(VertexMap &map, uint32_t point, const float *values, int count) {
    // The cursors start at the ends, so a point after every existing one is appended or found
    // absent without a search.
    MapCursor cursor{map.read.points.size(), map.changes.set.points.size()};
    putValue(map.changes, map.dimension, point, values, count, cursor);
}

void clearMapValue(VertexMap &map, uint32_t point) {
    MapCursor cursor{map.read.points.size(), map.changes.set.points.size()};
    removeValue(map.read, map.changes, map.dimension, point, cursor);
}

void settleChanges(VertexMap &map) {
    if (!hasChanges(map.changes)) {
        // Also frees the memory of an empty bit set.
        map.changes = MapChanges{};
        return;
    }
    MapRecords settled;
    size_t width = size_t(map.dimension);
    // Reserves for the case where every value set is at a point the records lack.
    settled.points.reserve(map.read.points.size() + map.changes.set.points.size());
    settled.values.reserve(settled.points.capacity() * width);
    MapWalk walk = walkMap(map);
    uint32_t point;
    const float *value;
    while (nextValue(walk, point, value)) {
        settled.points.push_back(point);
        // A map of dimension 0 keeps points only.
        if (width) settled.values.insert(settled.values.end(), value, value + width);
    }
    map.read = std::move(settled);
    map.changes = MapChanges{};
}

MapWalk walkMap(const VertexMap &map, uint32_t first) {
    assert(map.loaded && "the map's values were fetched");
    MapWalk walk;
    walk.map = &map;
    walk.readAt = seekPoint(map.read.points, first, 0);
    walk.setAt = seekPoint(map.changes.set.points, first, 0);
    return walk;
}

bool nextValue(MapWalk &walk, uint32_t &point, const float *&value) {
    const VertexMap &map = *walk.map;
    const BulkVector<uint32_t> &read = map.read.points;
    const BulkVector<uint32_t> &set = map.changes.set.points;
    // Records cleared are passed over; a value set hides the record of its point.
    while (walk.readAt < read.size() && bitIsSet(map.changes.cleared, walk.readAt))
        ++walk.readAt;
    bool fromRead = walk.readAt < read.size();
    bool fromSet = walk.setAt < set.size();
    if (!fromRead && !fromSet) return false;
    // On equal points the value set wins. For records {2,5} and set {5}, the walk yields 2 from
    // the records, then 5 from the set, and skips record 5.
    if (fromSet && (!fromRead || set[walk.setAt] <= read[walk.readAt])) {
        point = set[walk.setAt];
        value = recordValues(map.changes.set, walk.setAt, map.dimension);
        if (fromRead && read[walk.readAt] == point) ++walk.readAt;
        ++walk.setAt;
        return true;
    }
    point = read[walk.readAt];
    value = recordValues(map.read, walk.readAt, map.dimension);
    ++walk.readAt;
    return true;
}

bool differsFromRead(const VertexMap &map) {
    const MapRecords &read = map.read;
    const MapRecords &set = map.changes.set;
    size_t bytes = sizeof(float) * size_t(map.dimension);
    size_t readAt = 0, setAt = 0;
    // Through both in point order: a value set differs unless the record of
    // its point holds the same bits; a record cleared differs unless a value
    // was set in its place.
    while (readAt < read.points.size() || setAt < set.points.size()) {
        bool fromSet = setAt < set.points.size();
        bool fromRead = readAt < read.points.size();
        // A value set at a point with no record is a difference.
        if (fromSet && (!fromRead || set.points[setAt] < read.points[readAt])) return true;
        if (fromSet && set.points[setAt] == read.points[readAt]) {
            // memcmp compares bits, so -0.0 and 0.0 differ.
            if (bytes && std::memcmp(&set.values[setAt * size_t(map.dimension)],
                                     &read.values[readAt * size_t(map.dimension)], bytes) != 0)
                return true;
            ++setAt;
        } else if (bitIsSet(map.changes.cleared, readAt)) {
            return true;
        }
        ++readAt;
    }
    return false;
}

// Walks every value, so the cost grows with the map's size.
uint32_t countValues(const VertexMap &map) {
    MapWalk walk = walkMap(map);
    uint32_t count = 0, point;
    const float *value;
    while (nextValue(walk, point, value))
        ++count;
    return count;
}

// Bits [from, to) of a bit set that are on.
static uint64_t bitsOn(const std::vector<uint64_t> &bits, size_t from, size_t to) {
    uint64_t count = 0;
    // Counts bits one by one up to a 64 boundary, then whole words by popcount, then the rest. For
    // 3 to 130, that is bits 3 to 63, word 1, then bits 128 and 129. Words past the vector count
    // as zero.
    while (from < to && from % 64 != 0)
        count += bitIsSet(bits, from++);
    for (; from + 64 <= to; from += 64)
        count += from / 64 < bits.size() ? uint64_t(__builtin_popcountll(bits[from / 64])) : 0;
    while (from < to)
        count += bitIsSet(bits, from++);
    return count;
}

static size_t firstAtOrAfter(const BulkVector<uint32_t> &points, uint64_t point) {
    // An end of UINT32_MAX + 1 lies after every point.
    if (point > UINT32_MAX) return points.size();
    return size_t(std::lower_bound(points.begin(), points.end(), uint32_t(point)) - points.begin());
}

uint64_t countValuesIn(const VertexMap &map, uint64_t first, uint64_t end) {
    if (first >= end) return 0;
    const BulkVector<uint32_t> &read = map.read.points, &set = map.changes.set.points;
    size_t setFrom = firstAtOrAfter(set, first), setTo = firstAtOrAfter(set, end);
    size_t readFrom = firstAtOrAfter(read, first), readTo = firstAtOrAfter(read, end);
    // With no value set in range, the count is the records in range minus those cleared; for
    // example, records 10 to 20 with 3 cleared give 7.
    if (setFrom == setTo) return (readTo - readFrom) - bitsOn(map.changes.cleared, readFrom, readTo);
    // With no record in range, every value set in range counts, since cleared bits apply only to
    // records.
    if (readFrom == readTo) return setTo - setFrom;
    uint64_t count = 0;
    // Here first is at most UINT32_MAX, since a larger first leaves both set indices equal and
    // returns at the first shortcut.
    visitValues(map, uint32_t(first), end, [&](uint32_t, const float *) { ++count; });
    return count;
}

std::map<uint32_t, std::vector<float>> mapValues(const VertexMap &map) {
    std::map<uint32_t, std::vector<float>> values;
    MapWalk walk = walkMap(map);
    uint32_t point;
    const float *value;
    while (nextValue(walk, point, value))
        values[point].assign(value, value + map.dimension);
    return values;
}
