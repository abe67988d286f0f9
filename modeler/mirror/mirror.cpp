// The mirror of map values. Every map the mirror touches is a slot; each
// slot it writes has its writers, in pair order: the maps its values come
// from. For a slot, the value that stands at each point is chosen writer by
// writer, from a table of the writer's map by point (values are taken at
// partners in any order); then the slot's new changes are built beside its
// map in point order. No map changes until every slot's changes are made,
// so every value is taken as it was before the mirror.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "modeler/mirror/mirror.h"

namespace {

enum class Role { Target, Source, Centre };

// A map the slot takes values from, for one pair (or centre map).
struct Writer {
    uint32_t from = 0; // slot
    Role role = Role::Target;
    uint32_t owner = 0; // index of the pair, or of the centre map
};

struct Slot {
    std::string_view name;
    VertexMap *map = nullptr; // null while the map does not exist
    std::vector<Writer> writers;
    bool read = false; // a writer takes values from it
};

// A map's values by point: null where a point has none.
struct ValueTable {
    std::vector<const float *> at;
};

// The slots, and where each name's is: a layer may hold many thousands of maps.
struct Slots {
    std::vector<Slot> list;
    std::unordered_map<std::string_view, uint32_t> byName;
};

// The new changes of a slot's map, built in point order: the old changes
// pass on where the mirror leaves a point alone.
struct ChangeBuilder {
    const VertexMap *map = nullptr;
    int dimension = 0;
    MapChanges next;
    MapCursor cursor;
    size_t oldAt = 0; // next value of map->changes.set to pass on
    uint32_t made = 0;
};

const float kPresent = 0; // stands for a value of a map of dimension 0

uint32_t slotOf(Slots &slots, Layer &layer, LWID type, std::string_view name) {
    auto found = slots.byName.find(name);
    if (found != slots.byName.end()) return found->second;
    uint32_t index = uint32_t(slots.list.size());
    Slot &slot = slots.list.emplace_back();
    slot.name = name;
    slot.map = findMap(layer, type, name);
    slots.byName.emplace(name, index);
    return index;
}

void addWriter(Slots &slots, uint32_t to, uint32_t from, Role role, uint32_t owner) {
    slots.list[to].writers.push_back({from, role, owner});
    slots.list[from].read = true;
}

// The slots of the pairs (on or off), then of the centre maps.
std::vector<Slot> collectSlots(Layer &layer, const MirrorOptions &options, MirrorReport &report) {
    Slots slots;
    for (uint32_t i = 0; i < options.pairs.size(); ++i) {
        const MirrorPair &pair = options.pairs[i];
        uint32_t source = slotOf(slots, layer, options.type, pair.source);
        uint32_t target = slotOf(slots, layer, options.type, pair.target);
        if (!pair.on) continue;
        addWriter(slots, target, source, Role::Target, i);
        addWriter(slots, source, target, Role::Source, i);
    }
    if (!options.centreMaps) return std::move(slots.list);
    for (const VertexMap &map : layer.maps) {
        // A map in a pair, on or off, is no centre map; nor is a second map of one name.
        if (map.type != options.type || slots.byName.count(map.name)) continue;
        uint32_t slot = slotOf(slots, layer, options.type, map.name);
        addWriter(slots, slot, slot, Role::Centre, uint32_t(report.centres.size()));
        report.centres.push_back({map.name, 0, 0});
    }
    return std::move(slots.list);
}

void tabulate(const VertexMap *map, size_t pointCount, ValueTable &table) {
    table.at.assign(pointCount, nullptr);
    if (!map) return;
    MapWalk walk = walkMap(*map);
    uint32_t point;
    const float *value;
    while (nextValue(walk, point, value))
        if (point < pointCount) table.at[point] = value ? value : &kPresent;
}

// Passes on the old changes of the points before point; drops the one of point.
void passOldChanges(ChangeBuilder &builder, uint32_t point) {
    if (!builder.map) return;
    const MapRecords &old = builder.map->changes.set;
    size_t width = size_t(builder.dimension);
    size_t from = builder.oldAt;
    while (builder.oldAt < old.points.size() && old.points[builder.oldAt] < point)
        ++builder.oldAt;
    MapRecords &next = builder.next.set;
    next.points.insert(next.points.end(), old.points.begin() + std::ptrdiff_t(from),
                       old.points.begin() + std::ptrdiff_t(builder.oldAt));
    next.values.insert(next.values.end(), old.values.begin() + std::ptrdiff_t(from * width),
                       old.values.begin() + std::ptrdiff_t(builder.oldAt * width));
    if (builder.oldAt < old.points.size() && old.points[builder.oldAt] == point) ++builder.oldAt;
}

void startChanges(ChangeBuilder &builder, const VertexMap *map, int dimension, size_t newValues) {
    builder.map = map;
    builder.dimension = dimension;
    size_t oldValues = map ? map->changes.set.points.size() : 0;
    if (map) builder.next.cleared = map->changes.cleared;
    // Room for a value at every point the mirror may write: for a large
    // layer, address space whose pages are touched only as values come.
    builder.next.set.points.reserve(oldValues + newValues);
    builder.next.set.values.reserve((oldValues + newValues) * size_t(dimension));
}

void putChange(ChangeBuilder &builder, uint32_t point, const float *value) {
    passOldChanges(builder, point);
    putValue(builder.next, builder.dimension, point, value, builder.dimension, builder.cursor);
    ++builder.made;
}

void removeChange(ChangeBuilder &builder, uint32_t point) {
    passOldChanges(builder, point);
    removeValue(builder.map->read, builder.next, builder.dimension, point, builder.cursor);
    ++builder.made;
}

void finishChanges(ChangeBuilder &builder) {
    passOldChanges(builder, kNoValue);
}

void countChange(MirrorReport &report, const Writer &writer, bool written) {
    uint32_t *count = nullptr;
    if (writer.role == Role::Target)
        count =
            written ? &report.pairs[writer.owner].targetWritten : &report.pairs[writer.owner].targetRemoved;
    else if (writer.role == Role::Source)
        count =
            written ? &report.pairs[writer.owner].sourceWritten : &report.pairs[writer.owner].sourceRemoved;
    else
        count = written ? &report.centres[writer.owner].written : &report.centres[writer.owner].removed;
    ++*count;
}

// The dimension a slot's map has, or is made with: that of the first
// existing map it is written from; known is false when there is none.
int slotDimension(const std::vector<Slot> &slots, const Slot &slot, bool &known) {
    known = true;
    if (slot.map) return slot.map->dimension;
    for (const Writer &writer : slot.writers)
        if (slots[writer.from].map) return slots[writer.from].map->dimension;
    known = false;
    return 0;
}

// The value a point takes: cut or padded to the dimension, x negated.
void shapeValue(const float *from, int fromDimension, bool negate, std::vector<float> &value) {
    size_t copied = size_t(std::min(fromDimension, int(value.size())));
    std::copy(from, from + copied, value.begin());
    std::fill(value.begin() + std::ptrdiff_t(copied), value.end(), 0.0f);
    // 0 - x rather than -x: a zero stays +0, as it was.
    if (negate && !value.empty()) value[0] = 0.0f - value[0];
}

// Bit for bit: a write that changes no bit changes nothing. Values are a
// float or three: a call of memcmp would cost more than the comparison.
bool sameValue(const float *old, const std::vector<float> &value) {
    for (size_t i = 0; i < value.size(); ++i) {
        uint32_t was, now;
        std::memcpy(&was, old + i, sizeof was);
        std::memcpy(&now, &value[i], sizeof now);
        if (was != now) return false;
    }
    return true;
}

// Scratch of a slot's work, by point, kept from slot to slot: one table of
// a map's values at a time, and the value that stands at each point, with
// its writer. So the memory stays the same however many writers a slot has.
struct SlotScratch {
    ValueTable table;
    uint32_t tableFrom = kNoValue; // the slot whose values the table holds
    std::vector<const float *> chosen;
    std::vector<uint32_t> chooser; // index in the slot's writers, or kNoValue
};

// Works out which value stands at each point: that of the last writer that
// has one (only writers of the target apply on the plane).
void chooseValues(const std::vector<Slot> &slots, const Slot &slot, const std::vector<uint32_t> &partners,
                  SlotScratch &scratch) {
    size_t pointCount = partners.size();
    // The choosers are all kNoValue between slots: buildSlotChanges clears
    // those it read.
    scratch.chosen.resize(pointCount);
    scratch.chooser.resize(pointCount, kNoValue);
    for (size_t k = slot.writers.size(); k-- > 0;) {
        const Writer &writer = slot.writers[k];
        if (scratch.tableFrom != writer.from) {
            tabulate(slots[writer.from].map, pointCount, scratch.table);
            scratch.tableFrom = writer.from;
        }
        bool onPlane = writer.role == Role::Target;
        const std::vector<const float *> &at = scratch.table.at;
        for (uint32_t point = 0; point < pointCount; ++point) {
            uint32_t partner = partners[point];
            if (scratch.chooser[point] != kNoValue) continue;
            const float *value = partner < pointCount                   ? at[partner]
                                 : onPlane && partner == kMirrorOnPlane ? at[point]
                                                                        : nullptr;
            if (!value) continue;
            scratch.chosen[point] = value;
            scratch.chooser[point] = uint32_t(k);
        }
    }
}

// The last writer of a slot, and its last writer on the plane: a point
// with no value to take has its value removed by it.
const Writer *lastWriter(const Slot &slot, bool plane) {
    for (size_t k = slot.writers.size(); k-- > 0;)
        if (!plane || slot.writers[k].role == Role::Target) return &slot.writers[k];
    return nullptr;
}

// Works out the slot's new changes; false when it changes nothing.
bool buildSlotChanges(const std::vector<Slot> &slots, const Slot &slot, const MirrorOptions &options,
                      SlotScratch &scratch, MirrorReport &report, ChangeBuilder &builder) {
    bool known;
    int dimension = slotDimension(slots, slot, known);
    if (!known) return false; // none of its maps exists: no value to write or remove
    const std::vector<uint32_t> &partners = report.partners;
    size_t pointCount = partners.size();
    chooseValues(slots, slot, partners, scratch);
    const Writer *lastOffPlane = lastWriter(slot, false), *lastOnPlane = lastWriter(slot, true);

    startChanges(builder, slot.map, dimension, report.matched + (lastOnPlane ? report.onPlane : 0));
    bool negate = options.type != LWVMAP_WGHT;
    std::vector<float> value(static_cast<size_t>(dimension));
    MapCursor oldCursor;
    for (uint32_t point = 0; point < pointCount; ++point) {
        uint32_t partner = partners[point];
        bool plane = partner == kMirrorOnPlane;
        if (partner >= pointCount && !(plane && lastOnPlane)) continue;
        const float *old = nullptr;
        bool had =
            slot.map && lookupValue(slot.map->read, slot.map->changes, dimension, point, oldCursor, old);
        uint32_t chooser = scratch.chooser[point];
        scratch.chooser[point] = kNoValue;
        if (chooser == kNoValue) {
            if (!had) continue;
            removeChange(builder, point);
            countChange(report, plane ? *lastOnPlane : *lastOffPlane, false);
            continue;
        }
        const Writer &standing = slot.writers[chooser];
        shapeValue(scratch.chosen[point], slots[standing.from].map->dimension, negate, value);
        if (had && sameValue(old, value)) continue;
        putChange(builder, point, value.data());
        countChange(report, standing, true);
    }
    finishChanges(builder);
    return builder.made > 0;
}

} // namespace

MirrorResult mirrorLayer(const Object &object, Layer &layer, const MirrorOptions &options,
                         MirrorReport &report) {
    report = MirrorReport{};
    report.result = checkMirrorOptions(options);
    if (report.result != MirrorResult::Done) return report.result;
    if (layer.points.size() >= kMirrorOnPlane) return report.result = MirrorResult::TooManyPoints;
    report.pairs.resize(options.pairs.size());
    std::vector<Slot> slots = collectSlots(layer, options, report);
    for (const Slot &slot : slots) {
        if (!slot.map || (slot.writers.empty() && !slot.read)) continue;
        if (fetchValues(object, *slot.map)) continue;
        report.failedMap = std::string(slot.name);
        return report.result = MirrorResult::FetchFailed;
    }
    findPartners(layer.points, options, report);

    SlotScratch scratch;
    std::vector<std::pair<uint32_t, ChangeBuilder>> built;
    for (uint32_t i = 0; i < slots.size(); ++i) {
        if (slots[i].writers.empty()) continue;
        ChangeBuilder builder;
        if (buildSlotChanges(slots, slots[i], options, scratch, report, builder))
            built.emplace_back(i, std::move(builder));
    }
    scratch = SlotScratch{};

    for (auto &[index, builder] : built) {
        Slot &slot = slots[index];
        if (!slot.map) {
            report.madeMaps.push_back(uint32_t(layer.maps.size()));
            slot.map = &addMap(layer, options.type, slot.name, builder.dimension);
        }
        slot.map->changes = std::move(builder.next);
        slot.map->changed = true;
    }
    return MirrorResult::Done;
}

const char *mirrorResultText(MirrorResult result) {
    switch (result) {
    case MirrorResult::Done:
        return "done";
    case MirrorResult::BadType:
        return "the map type is not WGHT, MORF or SPOT";
    case MirrorResult::BadDirection:
        return "the direction is not -1 or +1";
    case MirrorResult::BadTolerance:
        return "the tolerance is not a number at or above 0";
    case MirrorResult::BadPlaneTolerance:
        return "the plane tolerance is not a number at or above 0";
    case MirrorResult::TooManyPoints:
        return "the layer has too many points";
    case MirrorResult::FetchFailed:
        return "the values of a map could not be read";
    }
    return "unknown result";
}
