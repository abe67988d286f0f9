// The modeler's object in memory: layers of points with sparse vertex maps.
// This is the ground floor of the modeler: it includes nothing of the rooms
// above it (the file format, the services, the panels).
//
// A vertex map holds its values as records in point order. What edits did
// since the map was read lies beside those records as changes: records
// cleared, and values set that take the place of any record of their point.
// So an edit is kept or dropped without touching the records, and a report
// can compare the map as read with what the edits made of it.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/globals.h"
#include "modeler/object/bulk.h"

typedef std::array<float, 3> Point;

constexpr uint32_t kNoValue = UINT32_MAX;

// Values of some points: ascending point indices, dimension floats each.
struct MapRecords {
    BulkVector<uint32_t> points;
    BulkVector<float> values;
};

// What edits did to a map's records: a bit per record for the records
// cleared, and the values set, which stand in for any record of their point.
struct MapChanges {
    std::vector<uint64_t> cleared;
    MapRecords set;
};

// Whether bit index of a bit set is on.
inline bool bitIsSet(const std::vector<uint64_t> &bits, size_t index) {
    return index / 64 < bits.size() && (bits[index / 64] >> (index % 64) & 1);
}

// Why a map's values could not be fetched from its file.
enum class FetchFault {
    None,
    Changed,     // the file is no longer the one read
    OutOfMemory, // not enough memory for the values
    CannotRead,  // the system could not read the file
};

struct VertexMap {
    LWID type = 0;
    std::string name; // CP932 bytes
    int dimension = 0;
    MapRecords read;      // the values as read (or as built in memory)
    MapChanges changes;   // what kept edits did since
    bool changed = false; // an edit set or cleared a value, or made the map
    // False while the values of a map read from a file still lie in the
    // file: the object's fetcher reads them when they are first needed.
    bool loaded = true;
    FetchFault fetchFault = FetchFault::None; // why a fetch failed: the map stays unloaded
    uint32_t sourceId = kNoValue;             // the fetcher's name for the map
};

// A layer's maps, each in a place of its own: a reference to a map stays
// good while maps are added, and an empty list allocates nothing.
class MapList {
  public:
    size_t size() const { return maps.size(); }
    bool empty() const { return maps.empty(); }
    VertexMap &operator[](size_t index) { return *maps[index]; }
    const VertexMap &operator[](size_t index) const { return *maps[index]; }
    VertexMap &back() { return *maps.back(); }
    VertexMap &emplace_back() { return *maps.emplace_back(std::make_unique<VertexMap>()); }
    void pop_back() { maps.pop_back(); }

    template <typename Map, typename Inner> struct Iterator {
        Inner at;
        Map &operator*() const { return **at; }
        Map *operator->() const { return at->get(); }
        Iterator &operator++() {
            ++at;
            return *this;
        }
        bool operator!=(const Iterator &other) const { return at != other.at; }
        bool operator==(const Iterator &other) const { return at == other.at; }
    };
    typedef Iterator<VertexMap, std::vector<std::unique_ptr<VertexMap>>::iterator> iterator;
    typedef Iterator<const VertexMap, std::vector<std::unique_ptr<VertexMap>>::const_iterator> const_iterator;
    iterator begin() { return {maps.begin()}; }
    iterator end() { return {maps.end()}; }
    const_iterator begin() const { return {maps.begin()}; }
    const_iterator end() const { return {maps.end()}; }

  private:
    std::vector<std::unique_ptr<VertexMap>> maps;
};

struct Layer {
    int number = 0;
    int flags = 0;
    std::array<float, 3> pivot = {0, 0, 0};
    std::string name;
    int parent = -1; // -1 when the layer has none
    std::vector<Point> points;
    MapList maps;                                         // in the order they were first seen or made
    std::unordered_multimap<uint64_t, uint32_t> mapIndex; // hash of type and name -> index in maps
};

// Reads the values of maps that were read lazily; see VertexMap::loaded. On
// failure the fetch says why and may leave part of the values in map.read.
struct MapFetcher {
    FetchFault (*fetch)(const void *context, VertexMap &map) = nullptr;
    const void *context = nullptr;
};

struct Object {
    std::vector<Layer> layers;
    MapFetcher fetcher;
};

// The index in layer.maps of the map of that type and name, or kNoValue.
uint32_t findMapIndex(const Layer &layer, LWID type, std::string_view name);

VertexMap *findMap(Layer &layer, LWID type, std::string_view name);
const VertexMap *findMap(const Layer &layer, LWID type, std::string_view name);

// Adds an empty map; the caller makes sure there is none of that type and name.
VertexMap &addMap(Layer &layer, LWID type, std::string_view name, int dimension);

// Removes the maps from index count on (newest first), as if never added.
void dropMapsFrom(Layer &layer, size_t count);

// Reads the map's values from its file if they are not in memory yet.
// False when they could not all be read: the map stays empty and unloaded,
// with fetchFault saying why, and is not fetched again. A map that failed
// is never counted or written: a caller ends its work with an error.
bool fetchValues(const Object &object, VertexMap &map);
bool fetchAllValues(Object &object);

// The fault of the first map whose values could not be fetched, or None.
FetchFault fetchFaultOf(const Object &object);

// Lookups and changes below need the map's values in memory.

// Where a lookup in a map's records and changes stood, so that the next
// lookup of a later point starts there: a walk through the points in order
// costs O(1) a point, any other order O(log n).
struct MapCursor {
    size_t read = 0;
    size_t set = 0;
};

// Inlined everywhere: a scan makes one or two of these a point and map;
// the far seek is out of the way of that path.
#if defined(__GNUC__)
#define SORVEX_HOT_INLINE [[gnu::always_inline]] inline
#define SORVEX_COLD [[gnu::cold]]
#else
#define SORVEX_HOT_INLINE inline
#define SORVEX_COLD
#endif

// The index of the first of the ascending points at or after point, looked
// for from hint on when it lies before point.
SORVEX_COLD size_t seekPointFar(const BulkVector<uint32_t> &points, uint32_t point, size_t hint);

SORVEX_HOT_INLINE size_t seekPoint(const BulkVector<uint32_t> &points, uint32_t point, size_t hint) {
    // Most lookups land on the hint or the record after it (or the end).
    size_t count = points.size();
    const uint32_t *at = points.data();
    if (hint < count) {
        if (at[hint] >= point) {
            if (hint == 0 || at[hint - 1] < point) return hint;
        } else if (hint + 1 == count || at[hint + 1] >= point) {
            return hint + 1;
        }
    } else if (count == 0 || at[count - 1] < point) {
        return count;
    }
    return seekPointFar(points, point, hint);
}

// The value of point in read as changed by changes: true and its floats
// (null for a map of dimension 0), or false.
SORVEX_HOT_INLINE bool lookupValue(const MapRecords &read, const MapChanges &changes, int dimension,
                                   uint32_t point, MapCursor &cursor, const float *&value) {
    const BulkVector<uint32_t> &set = changes.set.points;
    size_t width = size_t(dimension);
    if (!set.empty()) {
        cursor.set = seekPoint(set, point, cursor.set);
        if (cursor.set < set.size() && set[cursor.set] == point) {
            value = width ? changes.set.values.data() + cursor.set * width : nullptr;
            return true;
        }
    }
    cursor.read = seekPoint(read.points, point, cursor.read);
    if (cursor.read == read.points.size() || read.points[cursor.read] != point) return false;
    if (!changes.cleared.empty() && bitIsSet(changes.cleared, cursor.read)) return false;
    value = width ? read.values.data() + cursor.read * width : nullptr;
    return true;
}

// Records in changes that point has count floats (cut or padded to
// dimension), or no value. A point after every one set so far, as a scan
// sets them, is appended; any other goes through putValueAmid.
void putValueAmid(MapChanges &changes, int dimension, uint32_t point, const float *values, int count,
                  MapCursor &cursor);
void eraseSetValue(MapChanges &changes, int dimension, size_t index);
void clearRecord(MapChanges &changes, size_t record, size_t records);

SORVEX_HOT_INLINE void putValue(MapChanges &changes, int dimension, uint32_t point, const float *values,
                                int count, MapCursor &cursor) {
    BulkVector<uint32_t> &set = changes.set.points;
    if (!set.empty() && set.back() >= point)
        return putValueAmid(changes, dimension, point, values, count, cursor);
    cursor.set = set.size();
    set.push_back(point);
    size_t width = size_t(dimension), copied = size_t(count < dimension ? count : dimension);
    for (size_t k = 0; k < width; ++k)
        changes.set.values.push_back(k < copied ? values[k] : 0.0f);
}

SORVEX_HOT_INLINE void removeValue(const MapRecords &read, MapChanges &changes, int dimension, uint32_t point,
                                   MapCursor &cursor) {
    const BulkVector<uint32_t> &set = changes.set.points;
    if (!set.empty()) {
        cursor.set = seekPoint(set, point, cursor.set);
        if (cursor.set < set.size() && set[cursor.set] == point)
            eraseSetValue(changes, dimension, cursor.set);
    }
    cursor.read = seekPoint(read.points, point, cursor.read);
    if (cursor.read == read.points.size() || read.points[cursor.read] != point) return;
    if (changes.cleared.empty())
        clearRecord(changes, cursor.read, read.points.size());
    else
        changes.cleared[cursor.read / 64] |= uint64_t(1) << (cursor.read % 64);
}

bool hasChanges(const MapChanges &changes);

// The point's dimension floats, or null when it has no value.
const float *mapValue(const VertexMap &map, uint32_t point);
bool hasValue(const VertexMap &map, uint32_t point);

// Whether a map of that dimension, set from count floats (those missing
// taken as 0), would hold other bits than record: a write that replaces.
inline bool differsFromRecord(const float *record, int dimension, const float *values, int count) {
    for (int k = 0; k < dimension; ++k) {
        float given = k < count ? values[k] : 0.0f;
        if (std::memcmp(&record[k], &given, sizeof given) != 0) return true;
    }
    return false;
}

// Sets the point's value from count floats, as a change of the map; the
// map keeps its own dimension, so extra values are dropped and missing ones
// are 0. Points in ascending order cost O(1) each.
void setMapValue(VertexMap &map, uint32_t point, const float *values, int count);
void clearMapValue(VertexMap &map, uint32_t point);

// Makes the changes part of the records, as if the map had been read so.
void settleChanges(VertexMap &map);

// Walks a map's values in point order, changes included.
struct MapWalk {
    const VertexMap *map = nullptr;
    size_t readAt = 0; // next record of map->read
    size_t setAt = 0;  // next value of map->changes.set
};

// Starts a walk at the first value of a point at or after first.
MapWalk walkMap(const VertexMap &map, uint32_t first = 0);

// The next value; false at the end.
bool nextValue(MapWalk &walk, uint32_t &point, const float *&value);

// Calls visit(point, value) for each value of the map at a point in
// [first, end), changes included, in point order: a walk whose state stays
// in the loop, for callers that go through many values.
template <typename Visit> void visitValues(const VertexMap &map, uint32_t first, uint64_t end, Visit visit) {
    const MapRecords &read = map.read, &set = map.changes.set;
    const std::vector<uint64_t> &cleared = map.changes.cleared;
    size_t width = size_t(map.dimension);
    const float *readValues = width ? read.values.data() : nullptr;
    const float *setValues = width ? set.values.data() : nullptr;
    size_t readCount = read.points.size(), setCount = set.points.size();
    size_t r = seekPoint(read.points, first, 0), s = seekPoint(set.points, first, 0);
    for (;;) {
        // The records before the next value set, then that value, which
        // hides a record of its point.
        uint64_t next = s < setCount ? set.points[s] : UINT64_MAX;
        for (; r < readCount && read.points[r] < next; ++r) {
            if (read.points[r] >= end) return;
            if (!bitIsSet(cleared, r)) visit(read.points[r], readValues ? readValues + r * width : nullptr);
        }
        if (next >= end) return;
        visit(uint32_t(next), setValues ? setValues + s * width : nullptr);
        if (r < readCount && read.points[r] == next) ++r;
        ++s;
    }
}

// Whether the map's changes leave any point with another value than it
// had as read (or a value where it had none, or none where it had one).
bool differsFromRead(const VertexMap &map);

// Number of points with a value.
uint32_t countValues(const VertexMap &map);

// Number of points in [first, end) with a value: by counting bits and
// searching where the map has only records cleared or only values set, as
// a map a scan changed has; by a walk otherwise.
uint64_t countValuesIn(const VertexMap &map, uint64_t first, uint64_t end);

// Every value of a map by point index, for reports and comparisons.
std::map<uint32_t, std::vector<float>> mapValues(const VertexMap &map);
