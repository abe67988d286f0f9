// The LWO2 writer. An object read from a file is written back chunk by chunk
// from its file; only the VMAP chunks of changed maps are made anew. Every
// size is known before the first byte goes out, so the file is written
// front to back in one stream: the chunks kept are copied from the file
// read, the new ones built a buffer at a time.
#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <stdexcept>

#include "modeler/lwo/lwo.h"
#include "modeler/lwo/lwo_format.h"
#include "modeler/object/bulk.h"

namespace {

constexpr size_t kFlushSize = 1 << 20;

// Where the bytes go: a string, or a save in progress. Both are filled
// through one buffer, so that a record costs a few stores.
struct Sink {
    std::string *bytes = nullptr;
    SaveFile *save = nullptr;
    SpanReader input; // the file read
    BulkVector<uint8_t> buffer;
    size_t used = 0;
    uint64_t expected = kFlushSize; // bytes to come in all: a small file needs no larger buffer
    std::string reason;             // why writing failed
};

bool flush(Sink &sink) {
    size_t size = sink.used;
    sink.used = 0;
    if (size == 0) return true;
    if (sink.bytes) {
        sink.bytes->append(reinterpret_cast<const char *>(sink.buffer.data()), size);
        return true;
    }
    return saveBytes(*sink.save, sink.buffer.data(), size, sink.reason);
}

// Room for size bytes after a flush, in a buffer made large enough.
uint8_t *roomAfterFlush(Sink &sink, size_t size) {
    if (sink.buffer.empty()) {
        reserveFilled(sink.buffer, std::max(size_t(std::min<uint64_t>(kFlushSize, sink.expected)), size));
        sink.buffer.resize(sink.buffer.capacity());
    }
    if (size > sink.buffer.size() - sink.used) {
        if (!flush(sink)) return nullptr;
        if (size > sink.buffer.size()) sink.buffer.resize(size);
    }
    return sink.buffer.data() + sink.used;
}

// Room for at most size bytes at the end of the buffer, which is flushed
// first when they would not fit; null when the flush failed. The caller
// ends what it put there with endAt.
inline uint8_t *roomFor(Sink &sink, size_t size) {
    if (size <= sink.buffer.size() - sink.used) return sink.buffer.data() + sink.used;
    return roomAfterFlush(sink, size);
}

void endAt(Sink &sink, const uint8_t *end) {
    sink.used = size_t(end - sink.buffer.data());
}

bool putBytes(Sink &sink, const void *data, size_t size) {
    const uint8_t *from = static_cast<const uint8_t *>(data);
    while (size > 0) {
        size_t step = std::min(size, kFlushSize);
        uint8_t *at = roomFor(sink, step);
        if (!at) return false;
        std::memcpy(at, from, step);
        endAt(sink, at + step);
        from += step;
        size -= step;
    }
    return true;
}

// Spans this short go through the buffer: a copy between files costs a
// system call, which a file of many small chunks would make thousands of.
constexpr uint64_t kShortSpan = 1 << 16;

// The bytes [offset, offset + size) of the file read.
bool putSpan(Sink &sink, uint64_t offset, uint64_t size) {
    if (sink.save && size >= kShortSpan)
        return flush(sink) && saveSpan(*sink.save, *sink.input.file, offset, size, sink.reason);
    while (size > 0) {
        uint64_t step = std::min<uint64_t>(size, kFlushSize);
        const uint8_t *bytes = readSpan(sink.input, offset, step, sink.reason);
        if (!bytes || !putBytes(sink, bytes, size_t(step))) return false;
        offset += step;
        size -= step;
    }
    return true;
}

void putU4(std::string &bytes, uint32_t value) {
    uint8_t word[4];
    bytes.append(reinterpret_cast<const char *>(word), size_t(::putU4(word, value) - word));
}

void putU2(std::string &bytes, uint16_t value) {
    uint8_t half[2];
    bytes.append(reinterpret_cast<const char *>(half), size_t(::putU2(half, value) - half));
}

void putF4(std::string &bytes, float value) {
    uint8_t word[4];
    bytes.append(reinterpret_cast<const char *>(word), size_t(::putF4(word, value) - word));
}

// A name, its terminator, and a pad byte when those two make an odd length.
void putName(std::string &bytes, const std::string &name) {
    bytes += name;
    bytes += '\0';
    if (name.size() % 2 == 0) bytes += '\0';
}

size_t nameSize(const std::string &name) {
    return name.size() + 1 + (name.size() % 2 == 0);
}

bool cannotEncode(LwoError &error, const std::string &reason) {
    error.fault = LwoFault::CannotEncode;
    error.reason = reason;
    return false;
}

bool checkName(const std::string &name, const char *what, LwoError &error) {
    if (name.find('\0') == std::string::npos) return true;
    return cannotEncode(error, std::string(what) + " name holds a NUL byte");
}

bool checkMap(const VertexMap &map, LwoError &error) {
    if (map.dimension < 0 || map.dimension > 0xFFFF)
        return cannotEncode(error, "a map dimension beyond 65535");
    return checkName(map.name, "a map", error);
}

// A VMAP chunk of a map's values for the points first..end-1, in point
// order, indices counted from first: its length, and its bytes.
bool vmapLength(const VertexMap &map, uint32_t first, uint64_t end, uint64_t &length, LwoError &error) {
    if (countValuesIn(map, uint64_t(first) + kLargestIndex + 1, end) > 0)
        return cannotEncode(error, "a point index beyond 16777215");
    uint64_t records = countValuesIn(map, first, end);
    uint64_t longIndices = countValuesIn(map, uint64_t(first) + 0xFF00, end);
    length = 6 + nameSize(map.name) + records * (2 + 4 * uint64_t(map.dimension)) + 2 * longIndices;
    if (length > UINT32_MAX) return cannotEncode(error, "a chunk longer than 4 GB");
    return true;
}

bool putVmap(Sink &sink, const VertexMap &map, uint32_t first, uint64_t end, uint64_t length) {
    std::string head;
    putU4(head, kVmap);
    putU4(head, uint32_t(length));
    putU4(head, map.type);
    putU2(head, uint16_t(map.dimension));
    putName(head, map.name);
    if (!putBytes(sink, head.data(), head.size())) return false;
    size_t width = size_t(map.dimension), recordRoom = 4 + 4 * width;
    bool written = true;
    visitValues(map, first, end, [&](uint32_t point, const float *value) {
        uint8_t *at = written ? roomFor(sink, recordRoom) : nullptr;
        if (!at) {
            written = false;
            return;
        }
        at = putVx(at, point - first);
        for (size_t k = 0; k < width; ++k)
            at = ::putF4(at, value[k]);
        endAt(sink, at);
    });
    return written && (length % 2 == 0 || putBytes(sink, "", 1));
}

// Objects made in memory

bool putLayer(std::string &bytes, const Layer &layer, LwoError &error) {
    bool fits = layer.number >= 0 && layer.number <= 0xFFFF && layer.flags >= 0 && layer.flags <= 0xFFFF &&
                layer.parent >= -1 && layer.parent <= 0xFFFF;
    if (!fits) return cannotEncode(error, "a layer number, flags or parent beyond 65535");
    if (!checkName(layer.name, "a layer", error)) return false;
    uint64_t pointBytes = 12 * uint64_t(layer.points.size());
    if (pointBytes > UINT32_MAX) return cannotEncode(error, "a chunk longer than 4 GB");
    size_t layrLength = 16 + nameSize(layer.name) + (layer.parent >= 0 ? 2 : 0);
    putU4(bytes, kLayr);
    putU4(bytes, uint32_t(layrLength));
    putU2(bytes, uint16_t(layer.number));
    putU2(bytes, uint16_t(layer.flags));
    for (float axis : layer.pivot)
        putF4(bytes, axis);
    putName(bytes, layer.name);
    if (layer.parent >= 0) putU2(bytes, uint16_t(layer.parent));
    putU4(bytes, kPnts);
    putU4(bytes, uint32_t(pointBytes));
    for (const Point &point : layer.points)
        for (float axis : point)
            putF4(bytes, axis);
    Sink sink;
    sink.bytes = &bytes;
    for (const VertexMap &map : layer.maps) {
        uint64_t length;
        if (!checkMap(map, error) || !vmapLength(map, 0, layer.points.size(), length, error)) return false;
        putVmap(sink, map, 0, layer.points.size(), length);
    }
    return flush(sink);
}

bool putMadeInMemory(std::string &bytes, const Object &object, LwoError &error) {
    bytes = "FORM";
    putU4(bytes, 0);
    bytes += "LWO2";
    for (const Layer &layer : object.layers)
        if (!putLayer(bytes, layer, error)) return false;
    if (bytes.size() - 8 > UINT32_MAX) return cannotEncode(error, "a file longer than 4 GB");
    ::putU4(reinterpret_cast<uint8_t *>(&bytes[4]), uint32_t(bytes.size() - 8));
    return true;
}

// Objects read from a file

// The values of a changed map for the points of one PNTS chunk (a group).
struct MapGroup {
    uint32_t layer;
    uint32_t map;
    uint32_t group;
    bool operator<(const MapGroup &other) const {
        return std::tie(layer, map, group) < std::tie(other.layer, other.map, other.group);
    }
};

enum class Action { Keep, Rewrite, Drop };

// A VMAP chunk made anew, and its length.
struct NewChunk {
    MapGroup target;
    uint64_t length = 0;
};

struct Plan {
    std::vector<Action> actions;                          // one a chunk of the file
    std::vector<NewChunk> rewrites;                       // one a chunk rewritten, by chunk index
    std::map<size_t, std::vector<NewChunk>> insertsAfter; // chunk index -> VMAP chunks new there
    std::set<MapGroup> written;                           // groups whose chunk is rewritten
    // For each layer and group: the last PNTS or VMAP chunk of the group.
    std::vector<std::vector<size_t>> groupEndChunk;
    uint64_t formSize = 4; // "LWO2" and every chunk
};

uint32_t groupStart(const LwoSource &source, uint32_t layer, uint32_t group) {
    return source.pointGroups[layer][group];
}

uint64_t groupEnd(const Object &object, const LwoSource &source, uint32_t layer, uint32_t group) {
    const std::vector<uint32_t> &groups = source.pointGroups[layer];
    return group + 1 < groups.size() ? groups[group + 1] : object.layers[layer].points.size();
}

bool isChangedMap(const Object &object, const LwoChunk &chunk) {
    if (chunk.id != kVmap || chunk.layer >= object.layers.size()) return false;
    const Layer &layer = object.layers[chunk.layer];
    return chunk.map < layer.maps.size() && layer.maps[chunk.map].changed;
}

// A changed map's first VMAP chunk after each PNTS chunk is rewritten and its
// later ones dropped, with the VMPA that stands in front of a dropped one.
bool markChangedChunks(const Object &object, const LwoSource &source, Plan &plan, LwoError &error) {
    const std::vector<LwoChunk> &chunks = source.chunks;
    plan.actions.assign(chunks.size(), Action::Keep);
    plan.rewrites.resize(chunks.size());
    plan.groupEndChunk.resize(object.layers.size());
    for (size_t layer = 0; layer < object.layers.size(); ++layer)
        plan.groupEndChunk[layer].assign(source.pointGroups[layer].size(), SIZE_MAX);
    for (size_t i = 0; i < chunks.size(); ++i) {
        const LwoChunk &chunk = chunks[i];
        if (chunk.offset > source.file.size || chunk.size > source.file.size - chunk.offset)
            return cannotEncode(error, "a chunk outside the file the object was read from");
        if ((chunk.id == kPnts || chunk.id == kVmap) && chunk.group != kNoValue)
            plan.groupEndChunk[chunk.layer][chunk.group] = i;
        if (!isChangedMap(object, chunk)) continue;
        bool first = plan.written.insert({chunk.layer, chunk.map, chunk.group}).second;
        plan.actions[i] = first ? Action::Rewrite : Action::Drop;
        if (first) plan.rewrites[i].target = {chunk.layer, chunk.map, chunk.group};
        if (!first && i > 0 && chunks[i - 1].id == kVmpa) plan.actions[i - 1] = Action::Drop;
    }
    return true;
}

// Whether the map has a value for a point in [first, end).
bool hasValueIn(const VertexMap &map, uint32_t first, uint64_t end) {
    MapWalk walk = walkMap(map, first);
    uint32_t point;
    const float *value;
    return nextValue(walk, point, value) && point < end;
}

// Where a changed map has values but no chunk after a PNTS chunk, a new chunk
// goes after that group's last VMAP chunk, or after the PNTS when there is
// none. A new map without values goes in the layer's first group.
bool placeNewChunks(const Object &object, const LwoSource &source, Plan &plan, LwoError &error) {
    for (uint32_t layerIndex = 0; layerIndex < object.layers.size(); ++layerIndex) {
        const Layer &layer = object.layers[layerIndex];
        uint32_t groups = uint32_t(source.pointGroups[layerIndex].size());
        for (uint32_t mapIndex = 0; mapIndex < layer.maps.size(); ++mapIndex) {
            const VertexMap &map = layer.maps[mapIndex];
            if (!map.changed) continue;
            if (groups == 0) return cannotEncode(error, "a map in a layer without points");
            auto firstWritten = plan.written.lower_bound({layerIndex, mapIndex, 0});
            bool hasChunk = firstWritten != plan.written.end() && firstWritten->layer == layerIndex &&
                            firstWritten->map == mapIndex;
            for (uint32_t group = 0; group < groups; ++group) {
                MapGroup target{layerIndex, mapIndex, group};
                bool needed = hasValueIn(map, groupStart(source, layerIndex, group),
                                         groupEnd(object, source, layerIndex, group)) ||
                              (!hasChunk && group == 0);
                if (!needed || plan.written.count(target)) continue;
                size_t place = plan.groupEndChunk[layerIndex][group];
                if (place == SIZE_MAX) return cannotEncode(error, "a layer's points without a PNTS chunk");
                plan.insertsAfter[place].push_back({target, 0});
            }
        }
    }
    return true;
}

bool sizeNewChunk(const Object &object, const LwoSource &source, NewChunk &chunk, LwoError &error) {
    const MapGroup &target = chunk.target;
    const VertexMap &map = object.layers[target.layer].maps[target.map];
    return checkMap(map, error) &&
           vmapLength(map, groupStart(source, target.layer, target.group),
                      groupEnd(object, source, target.layer, target.group), chunk.length, error);
}

// Every chunk's fate, and the length of every chunk made anew.
bool planChunks(const Object &object, const LwoSource &source, Plan &plan, LwoError &error) {
    std::vector<bool> inFile(object.layers.size(), false);
    for (const LwoChunk &chunk : source.chunks)
        if (chunk.layer < inFile.size()) inFile[chunk.layer] = true;
    for (bool found : inFile)
        if (!found) return cannotEncode(error, "a layer added to an object read from a file");
    if (source.pointGroups.size() != object.layers.size())
        return cannotEncode(error, "layers that do not match the file the object was read from");
    if (!markChangedChunks(object, source, plan, error) || !placeNewChunks(object, source, plan, error))
        return false;
    for (size_t i = 0; i < source.chunks.size(); ++i) {
        if (plan.actions[i] == Action::Keep) plan.formSize += source.chunks[i].size;
        if (plan.actions[i] == Action::Rewrite) {
            if (!sizeNewChunk(object, source, plan.rewrites[i], error)) return false;
            plan.formSize += kChunkHeaderSize + plan.rewrites[i].length + (plan.rewrites[i].length & 1);
        }
    }
    for (auto &[place, inserts] : plan.insertsAfter) {
        for (NewChunk &chunk : inserts) {
            if (!sizeNewChunk(object, source, chunk, error)) return false;
            plan.formSize += kChunkHeaderSize + chunk.length + (chunk.length & 1);
        }
    }
    if (plan.formSize > UINT32_MAX) return cannotEncode(error, "a file longer than 4 GB");
    return true;
}

bool putNewChunk(Sink &sink, const Object &object, const LwoSource &source, const NewChunk &chunk) {
    const MapGroup &target = chunk.target;
    return putVmap(sink, object.layers[target.layer].maps[target.map],
                   groupStart(source, target.layer, target.group),
                   groupEnd(object, source, target.layer, target.group), chunk.length);
}

bool putFromSource(Sink &sink, const Object &object, const LwoSource &source, const Plan &plan) {
    std::string header = "FORM";
    putU4(header, uint32_t(plan.formSize));
    header += "LWO2";
    if (!putBytes(sink, header.data(), header.size())) return false;
    // Chunks kept side by side in the file go out as one span.
    uint64_t spanStart = 0, spanSize = 0;
    auto putKept = [&] {
        bool ok = spanSize == 0 || putSpan(sink, spanStart, spanSize);
        spanSize = 0;
        return ok;
    };
    for (size_t i = 0; i < source.chunks.size(); ++i) {
        const LwoChunk &chunk = source.chunks[i];
        if (plan.actions[i] == Action::Keep) {
            if (spanSize > 0 && spanStart + spanSize != chunk.offset && !putKept()) return false;
            if (spanSize == 0) spanStart = chunk.offset;
            spanSize += chunk.size;
        } else if (!putKept()) {
            return false;
        }
        if (plan.actions[i] == Action::Rewrite && !putNewChunk(sink, object, source, plan.rewrites[i]))
            return false;
        auto inserts = plan.insertsAfter.find(i);
        if (inserts == plan.insertsAfter.end()) continue;
        if (!putKept()) return false;
        for (const NewChunk &inserted : inserts->second)
            if (!putNewChunk(sink, object, source, inserted)) return false;
    }
    return putKept() && flush(sink);
}

bool cannotWrite(LwoError &error, LwoFault fault, const std::string &reason) {
    error.fault = fault;
    error.reason = reason;
    return false;
}

// The object's file changed since it was read: the error names that file.
bool changedSource(const LwoSource &source, LwoError &error) {
    if (!source.file.path.empty()) error.file = source.file.path;
    return cannotWrite(error, LwoFault::Changed, "");
}

// An object read from a file is written only with every map it changed
// whole, and only while the file is still the one read.
bool checkSource(const Object &object, const LwoSource &source, LwoError &error) {
    if (lwoFetchError(object, error)) {
        if (!source.file.path.empty()) error.file = source.file.path;
        return false;
    }
    for (const Layer &layer : object.layers)
        for (const VertexMap &map : layer.maps)
            if (map.changed && !map.loaded)
                return cannotWrite(error, LwoFault::CannotEncode,
                                   "a changed map whose values were never read");
    return sameAsOpened(source.file) || changedSource(source, error);
}

// A failure while bytes of the file were read: the file may have changed.
bool failedFromSource(const LwoSource &source, LwoError &error, LwoFault fault, const std::string &reason) {
    if (!sameAsOpened(source.file)) return changedSource(source, error);
    return cannotWrite(error, fault, reason);
}

bool buildBytes(const Object &object, const LwoSource *source, std::string &bytes, LwoError &error) {
    if (!source) return putMadeInMemory(bytes, object, error);
    Plan plan;
    if (!checkSource(object, *source, error) || !planChunks(object, *source, plan, error)) return false;
    std::string built;
    built.reserve(size_t(plan.formSize) + 8);
    Sink sink;
    sink.bytes = &built;
    sink.expected = plan.formSize + 8;
    sink.input.file = &source->file;
    if (!putFromSource(sink, object, *source, plan) || !sameAsOpened(source->file))
        return failedFromSource(*source, error, LwoFault::CannotOpen, sink.reason);
    bytes = std::move(built);
    return true;
}

bool saveObject(const Object &object, const LwoSource *source, const std::string &path, LwoError &error) {
    std::string bytes;
    Plan plan;
    if (source ? !checkSource(object, *source, error) || !planChunks(object, *source, plan, error)
               : !putMadeInMemory(bytes, object, error))
        return false;
    SaveFile save;
    SaveFault fault;
    if (!beginSave(path, save, fault, error.reason)) {
        LwoFault lwoFault = fault == SaveFault::ReadOnly       ? LwoFault::ReadOnly
                            : fault == SaveFault::OwnerNotKept ? LwoFault::OwnerNotKept
                                                               : LwoFault::CannotWrite;
        return cannotWrite(error, lwoFault, error.reason);
    }
    Sink sink;
    sink.save = &save;
    sink.expected = plan.formSize + 8;
    if (source) sink.input.file = &source->file;
    bool written = source ? putFromSource(sink, object, *source, plan)
                          : saveBytes(save, bytes.data(), bytes.size(), sink.reason);
    // What was copied from the file is what was read only if the file is
    // still as it was after the copy.
    if (written && source && !sameAsOpened(source->file)) return changedSource(*source, error);
    if (!written && source) return failedFromSource(*source, error, LwoFault::CannotWrite, sink.reason);
    if (!written || !commitSave(save, sink.reason))
        return cannotWrite(error, LwoFault::CannotWrite, sink.reason);
    return true;
}

} // namespace

bool lwoBytes(const Object &object, const LwoSource *source, std::string &bytes, LwoError &error) {
    try {
        return buildBytes(object, source, bytes, error);
    } catch (const std::bad_alloc &) {
        return cannotWrite(error, LwoFault::OutOfMemory, "");
    } catch (const std::length_error &) {
        return cannotWrite(error, LwoFault::OutOfMemory, "");
    }
}

bool writeLwo(const Object &object, const LwoSource *source, const std::string &path, LwoError &error) {
    error = LwoError();
    error.file = path;
    try {
        return saveObject(object, source, path, error);
    } catch (const std::bad_alloc &) {
        return cannotWrite(error, LwoFault::OutOfMemory, "");
    } catch (const std::length_error &) {
        return cannotWrite(error, LwoFault::OutOfMemory, "");
    }
}
