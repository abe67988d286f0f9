// The mesh edit a command opens through LWModCommand::editBegin. The edit
// keeps what it does to each map beside the map's records, as changes; done
// with no error hands them to the map, any other error drops them. Nothing
// is written per value but the value itself.
#include "modeler/services/mesh_edit.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <stdexcept>

#include "modeler/services/host.h"

namespace {

// What this edit did to one map, and where its lookups stand.
struct MapEdit {
    VertexMap *map = nullptr;
    uint32_t index = 0;    // in the layer's maps
    size_t pointCount = 0; // of the layer
    MapChanges pending;
    MapCursor cursor;
    bool changed = false;
    ValueFlow flow;
    uint32_t lastHeld = kNoValue; // the last point counted in flow.held
};

// The last value the command read, and what it has done with it since: a
// write of that value to another map at the same point carries it there.
struct LastRead {
    MapEdit *from = nullptr; // null when the last read found no value
    uint32_t point = kNoValue;
    float value[3] = {0, 0, 0};
    bool clearedAtSource = false;
    bool carried = false; // counted as moved or copied
    // The other map a clear at the point found or cleared a value of since
    // the read, and the value it held there when the edit began, if no write
    // of this edit had changed it.
    MapEdit *cleared = nullptr;
    bool clearedUntouched = false;
    const float *clearedRecord = nullptr;
};

// The map a name led to, remembered by the address of the name: a command
// passes the same string for the same map point after point.
struct NameSlot {
    const char *name = nullptr;
    LWID type = 0;
    uint32_t map = kNoValue;
    const std::string *known = nullptr; // the map's name
    MapEdit *edit = nullptr;            // the map's edit, once touched
};

inline bool sameName(const NameSlot &slot, LWID type, const char *name, const std::string &known) {
    if (slot.name != name || slot.type != type) return false;
    // Up to the name's terminator, which ends the reading where it comes
    // early; a known name holds no NUL (it was found or made by a C string).
    return std::strncmp(name, known.c_str(), known.size() + 1) == 0;
}

// Where a value write stands, for a fault a test asks for.
const std::string kScanLabel = "point scan";

constexpr size_t kNameSlots = 256;
// Layers of this many points reserve a map's changes whole at its first value.
constexpr size_t kReserveFrom = 1 << 16;
constexpr size_t kNameProbes = 4; // slots looked at from the one a name hashes to

} // namespace

struct MeshEdit {
    MeshEditOp op;
    Host *host;
    Object *object;
    Layer *layer;
    size_t pointCount = 0; // of the layer, which an edit does not change
    size_t mapsBefore = 0;
    std::vector<MapEdit *> editOf;   // map index -> its edit, or null
    std::deque<MapEdit> edits;       // the maps this edit touched
    uint32_t selected = kNoValue;    // map index chosen by pointVSet
    MapEdit *selectedEdit = nullptr; // and its edit
    NameSlot names[kNameSlots];
    LastRead lastRead;
};

static MeshEdit *editOf(EDStateRef state) {
    return reinterpret_cast<MeshEdit *>(state);
}

// Point identifiers are index + 1, so that no point is null.
static LWPntID pointId(uint32_t index) {
    return reinterpret_cast<LWPntID>(uintptr_t(index) + 1);
}

static bool pointIndex(const MeshEdit &edit, LWPntID point, uint32_t &index) {
    uintptr_t id = reinterpret_cast<uintptr_t>(point);
    if (id == 0 || id > edit.pointCount) return false;
    index = uint32_t(id - 1);
    return true;
}

static void *mapHandle(uint32_t index) {
    return reinterpret_cast<void *>(uintptr_t(index) + 1);
}

// The edit of a map, begun when the edit first touches it: its values are
// fetched and earlier changes settled, so this edit's changes lie on the
// map as it is now.
[[gnu::noinline]] static MapEdit &beginMapEdit(MeshEdit &edit, uint32_t mapIndex) {
    if (mapIndex >= edit.editOf.size()) edit.editOf.resize(size_t(mapIndex) + 1, nullptr);
    VertexMap &map = edit.layer->maps[mapIndex];
    if (!fetchValues(*edit.object, map)) ++edit.host->stats.fetchFailures;
    settleChanges(map);
    MapEdit &made = edit.edits.emplace_back(); // a deque keeps its elements in place
    made.map = &map;
    made.index = mapIndex;
    made.pointCount = edit.pointCount;
    edit.editOf[mapIndex] = &made;
    return made;
}

inline MapEdit &touch(MeshEdit &edit, uint32_t mapIndex) {
    assert(mapIndex < edit.layer->maps.size() && "only maps of the layer are touched");
    if (mapIndex < edit.editOf.size() && edit.editOf[mapIndex]) return *edit.editOf[mapIndex];
    return beginMapEdit(edit, mapIndex);
}

// The point's value as this edit sees it; the cursor is left at the point's
// place in the changes and in the records.
SORVEX_HOT_INLINE bool valueOf(MapEdit &mapEdit, uint32_t point, const float *&value) {
    const VertexMap &map = *mapEdit.map;
    return lookupValue(map.read, mapEdit.pending, map.dimension, point, mapEdit.cursor, value);
}

static void setValue(MapEdit &mapEdit, uint32_t point, const float *value, int count) {
    MapRecords &set = mapEdit.pending.set;
    int dimension = mapEdit.map->dimension;
    if (set.points.empty() && mapEdit.pointCount >= kReserveFrom) {
        // Room for a value at every point, as address space only: pages are
        // touched as values come, and the lists never move as they grow.
        set.points.reserve(mapEdit.pointCount);
        set.values.reserve(mapEdit.pointCount * size_t(dimension));
    }
    putValue(mapEdit.pending, dimension, point, value, count, mapEdit.cursor);
}

// The record the map held at point when the edit began, when no write of
// this edit has set or cleared it since: its floats (null for a map of
// dimension 0, with true), or false.
static bool untouchedRecord(MapEdit &mapEdit, uint32_t point, const float *&record) {
    const VertexMap &map = *mapEdit.map;
    MapCursor &cursor = mapEdit.cursor;
    const BulkVector<uint32_t> &set = mapEdit.pending.set.points;
    if (!set.empty()) {
        cursor.set = seekPoint(set, point, cursor.set);
        if (cursor.set < set.size() && set[cursor.set] == point) return false;
    }
    cursor.read = seekPoint(map.read.points, point, cursor.read);
    if (cursor.read == map.read.points.size() || map.read.points[cursor.read] != point) return false;
    if (bitIsSet(mapEdit.pending.cleared, cursor.read)) return false;
    record = map.dimension > 0 ? map.read.values.data() + cursor.read * size_t(map.dimension) : nullptr;
    return true;
}

// Notes a write of value to the map at point: when it carries the value
// last read at the point from another map, that map's flow counts it.
static void noteWrite(LastRead &read, MapEdit &to, uint32_t point, const float *value, int count) {
    if (!read.from || read.point != point || read.carried || read.from == &to) return;
    int compared = std::min({count, read.from->map->dimension, 3});
    for (int k = 0; k < compared; ++k)
        if (std::memcmp(&value[k], &read.value[k], sizeof(float)) != 0) return;
    read.carried = true;
    ValueFlow &flow = read.from->flow;
    ++(read.clearedAtSource ? flow.moved : flow.copied);
    const float *record = read.clearedRecord;
    bool untouched = read.cleared == &to ? read.clearedUntouched : untouchedRecord(to, point, record);
    if (untouched && differsFromRecord(record, to.map->dimension, value, count)) ++flow.replaced;
}

// Notes a clear of the map's value at point, before it is made.
static void noteClear(LastRead &read, MapEdit &map, uint32_t point) {
    if (!read.from || read.point != point) return;
    if (read.from == &map) {
        // A value carried off before its source was cleared moved all the same.
        if (read.carried && !read.clearedAtSource) {
            --map.flow.copied;
            ++map.flow.moved;
        }
        read.clearedAtSource = true;
        return;
    }
    read.cleared = &map;
    read.clearedRecord = nullptr;
    read.clearedUntouched = untouchedRecord(map, point, read.clearedRecord);
}

// Notes a clear that found no value of the map at point: no record of the
// map stands there untouched for a write that follows.
static void noteNothingThere(LastRead &read, MapEdit &map, uint32_t point) {
    if (!read.from || read.point != point || read.from == &map) return;
    read.cleared = &map;
    read.clearedUntouched = false;
    read.clearedRecord = nullptr;
}

// The map of that type and name, or kNoValue; slot is where it is remembered.
static uint32_t mapByName(MeshEdit &edit, LWID type, const char *name, NameSlot *&slot) {
    // Fibonacci hashing of the address spreads strings that lie side by side.
    uint64_t address = reinterpret_cast<uintptr_t>(name);
    size_t home = size_t((address * 0x9E3779B97F4A7C15ull) >> 56) % kNameSlots;
    NameSlot *free = nullptr;
    for (size_t probe = 0; probe < kNameProbes; ++probe) {
        slot = &edit.names[(home + probe) % kNameSlots];
        if (slot->name == name && sameName(*slot, type, name, *slot->known)) return slot->map;
        if (!free && !slot->name) free = slot;
    }
    slot = free ? free : &edit.names[home];
    uint32_t index = findMapIndex(*edit.layer, type, name);
    *slot = NameSlot{};
    if (index != kNoValue) *slot = {name, type, index, &edit.layer->maps[index].name, nullptr};
    return index;
}

static void done(EDStateRef state, EDError error, int) {
    std::unique_ptr<MeshEdit> edit(editOf(state));
    Host &host = *edit->host;
    Layer &layer = *edit->layer;
    if (error != EDERR_NONE || host.faults.discardEdits) {
        dropMapsFrom(layer, edit->mapsBefore);
        ++host.stats.editsDiscarded;
    } else {
        host.stats.keptFlows.assign(layer.maps.size(), ValueFlow{});
        for (MapEdit &mapEdit : edit->edits) {
            VertexMap &map = *mapEdit.map;
            map.changes = std::move(mapEdit.pending);
            map.changed = map.changed || mapEdit.changed;
            host.stats.keptFlows[mapEdit.index] = mapEdit.flow;
        }
        ++host.stats.editsKept;
    }
    host.edit = nullptr;
}

static EDError pointScan(EDStateRef state, EDPointScanFunc callback, void *userData, int) {
    MeshEdit &edit = *editOf(state);
    Host &host = *edit.host;
    const std::vector<Point> &points = edit.layer->points;
    const uint32_t kProgressStep = 1 << 16;
    EDPointInfo info;
    for (uint32_t i = 0; i < points.size(); ++i) {
        if (host.scanProgress && i % kProgressStep == 0) host.scanProgress(i, points.size());
        info.pnt = pointId(i);
        for (int axis = 0; axis < 3; ++axis)
            info.position[axis] = points[i][size_t(axis)];
        if (host.planeTolerance > 0 && info.position[0] != 0 &&
            std::fabs(info.position[0]) <= host.planeTolerance) {
            info.position[0] = 0;
            ++host.stats.pointsOnPlane;
        }
        EDError error = callback(userData, &info);
        if (error != EDERR_NONE) return error;
    }
    return EDERR_NONE;
}

// Selects a map by handle when the edit has touched it, else by handle or
// name through selectMap.
[[gnu::noinline]] static void *selectMap(MeshEdit &edit, void *vmap, LWID type, const char *name) {
    edit.selected = kNoValue;
    edit.selectedEdit = nullptr;
    if (vmap) {
        uintptr_t handle = reinterpret_cast<uintptr_t>(vmap);
        if (handle > edit.layer->maps.size()) return nullptr;
        edit.selected = uint32_t(handle - 1);
        edit.selectedEdit = &touch(edit, edit.selected);
        return vmap;
    }
    ++edit.host->stats.nameLookups;
    if (!name) return nullptr;
    edit.selected = findMapIndex(*edit.layer, type, name);
    if (edit.selected == kNoValue) return nullptr;
    edit.selectedEdit = &touch(edit, edit.selected);
    return mapHandle(edit.selected);
}

// The first touch of a map allocates its edit: memory short there is
// answered as a host answers it, with no map, and noted for the report.
[[gnu::noinline]] static void *selectMapOrFail(MeshEdit &edit, void *vmap, LWID type, const char *name) {
    try {
        return selectMap(edit, vmap, type, name);
    } catch (const std::bad_alloc &) {
    } catch (const std::length_error &) {
    }
    ++edit.host->stats.outOfMemory;
    edit.selected = kNoValue;
    edit.selectedEdit = nullptr;
    return nullptr;
}

static void *pointVSet(EDStateRef state, void *vmap, LWID type, const char *name) {
    MeshEdit &edit = *editOf(state);
    uintptr_t handle = reinterpret_cast<uintptr_t>(vmap);
    // A null handle wraps round and fails the test.
    MapEdit *touched = handle - 1 < edit.editOf.size() ? edit.editOf[handle - 1] : nullptr;
    if (!touched) return selectMapOrFail(edit, vmap, type, name);
    edit.selected = uint32_t(handle - 1);
    edit.selectedEdit = touched;
    return vmap;
}

// Fills the caller's three floats; a map of more values gives its first three.
static int pointVGet(EDStateRef state, LWPntID point, float *value) {
    MeshEdit &edit = *editOf(state);
    LastRead &read = edit.lastRead;
    read.from = nullptr;
    uint32_t index;
    if (!edit.selectedEdit || !pointIndex(edit, point, index)) return 0;
    MapEdit &mapEdit = *edit.selectedEdit;
    assert(edit.selected < edit.layer->maps.size() && mapEdit.map == &edit.layer->maps[edit.selected] &&
           "pointVSet selects a map of the layer with its edit");
    const float *stored = nullptr;
    if (!valueOf(mapEdit, index, stored)) return 0;
    int count = std::min(mapEdit.map->dimension, 3);
    float found[3] = {count > 0 ? stored[0] : 0.0f, count > 1 ? stored[1] : 0.0f,
                      count > 2 ? stored[2] : 0.0f};
    read = LastRead{};
    read.from = &mapEdit;
    read.point = index;
    for (int k = 0; k < 3; ++k) {
        read.value[k] = found[k];
        if (value) value[k] = found[k];
    }
    if (mapEdit.lastHeld != index) ++mapEdit.flow.held;
    mapEdit.lastHeld = index;
    return 1;
}

static EDError setOrClear(MeshEdit &edit, LWPntID point, LWID type, const char *name, int dimension,
                          const float *value) {
    uint32_t index;
    if (!name || dimension < 0 || !pointIndex(edit, point, index)) return 1;
    NameSlot *slot;
    uint32_t mapIndex = mapByName(edit, type, name, slot);
    if (mapIndex == kNoValue) {
        if (!value) return EDERR_NONE;
        mapIndex = uint32_t(edit.layer->maps.size());
        VertexMap &made = addMap(*edit.layer, type, name, dimension);
        *slot = {name, type, mapIndex, &made.name, nullptr};
    }
    if (!slot->edit) slot->edit = &touch(edit, mapIndex);
    MapEdit &mapEdit = *slot->edit;
    if (value) {
        noteWrite(edit.lastRead, mapEdit, index, value, dimension);
        setValue(mapEdit, index, value, dimension);
    } else {
        const float *stored;
        if (!valueOf(mapEdit, index, stored)) {
            noteNothingThere(edit.lastRead, mapEdit, index);
            return EDERR_NONE;
        }
        noteClear(edit.lastRead, mapEdit, index);
        removeValue(mapEdit.map->read, mapEdit.pending, mapEdit.map->dimension, index, mapEdit.cursor);
    }
    mapEdit.changed = true;
    return EDERR_NONE;
}

// Memory short in a write is answered with an error, as a host answers it;
// the command then closes the edit with an error and nothing is kept.
static EDError pntVMap(EDStateRef state, LWPntID point, LWID type, const char *name, int dimension,
                       const float *value) {
    MeshEdit &edit = *editOf(state);
    // The test fault that throws stands for the command's own allocation
    // failing: it is thrown outside the catch below, into the command.
    countCall(edit.host->faults, kScanLabel);
    try {
        return setOrClear(edit, point, type, name, dimension, value);
    } catch (const std::bad_alloc &) {
    } catch (const std::length_error &) {
    }
    ++edit.host->stats.outOfMemory;
    return 1;
}

static MeshEditOp *editBegin(int, int, int);

static LWModCommand modCommand = {editBegin};

LWModCommand *hostModCommand() {
    return &modCommand;
}

static MeshEditOp *editBegin(int, int, int) {
    Host *host = currentHost();
    Layer *layer = host ? primaryLayer(*host) : nullptr;
    if (!layer || host->faults.failEditBegin || host->edit) return nullptr;
    auto *edit = new (std::nothrow) MeshEdit{};
    if (!edit) {
        ++host->stats.outOfMemory;
        return nullptr;
    }
    edit->op = {reinterpret_cast<EDStateRef>(edit), done, pointScan, pointVSet, pointVGet, pntVMap};
    edit->host = host;
    edit->object = host->object;
    edit->layer = layer;
    edit->pointCount = layer->points.size();
    edit->mapsBefore = layer->maps.size();
    host->edit = edit;
    ++host->stats.editsOpened;
    return &edit->op;
}
