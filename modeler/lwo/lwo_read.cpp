// The LWO2 reader. Each chunk is read from the file with bounded reads, and
// every read inside it goes through a Span that knows where the bytes in
// memory end; a length is compared with what is left by subtraction before
// it is used, so nothing past a chunk is ever read and nothing is allocated
// beyond what the bytes there can hold. The chunks that hold records
// (points, polygons, tags, map values) are read a piece at a time, so that
// their bytes pass through one buffer that stays in the cache instead of
// fresh memory as large as the chunk.
#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>
#include <stdexcept>

#include "modeler/lwo/lwo.h"
#include "modeler/lwo/lwo_format.h"
#include "modeler/object/bulk.h"

namespace {

struct Span {
    const uint8_t *at;
    const uint8_t *end;
    size_t left() const { return size_t(end - at); }
};

// Bytes of a chunk read at a time. Every record of a piece is whole or
// taken again from its start in the next piece; a record longer than a
// piece makes the next piece larger.
constexpr uint64_t kPieceSize = 1 << 17;

// A chunk's body in the file, taken a piece at a time.
struct Body {
    uint64_t at = 0; // the first byte not taken yet
    uint64_t end = 0;
    uint64_t piece = kPieceSize;
};

// What taking one record (or a body's head) from a piece gave.
enum class Took {
    Whole,
    Short, // it runs past the piece, which is not the body's last
    Failed,
};

// Takes what a body holds before its records: read(body, span, last)
// gives the piece at body.at, take(span, last) takes the head from it.
template <typename Read, typename Take> bool takeHead(Body &body, Read read, Take take) {
    for (;;) {
        Span span;
        bool last;
        if (!read(body, span, last)) return false;
        const uint8_t *start = span.at;
        Took took = take(span, last);
        if (took == Took::Failed) return false;
        if (took == Took::Whole) {
            body.at += uint64_t(span.at - start);
            return true;
        }
        body.piece *= 2;
    }
}

// Takes a body's records, one take(span, last) a record, piece by piece.
template <typename Read, typename Take> bool takeRecords(Body &body, Read read, Take take) {
    while (body.at < body.end) {
        Span span;
        bool last;
        if (!read(body, span, last)) return false;
        const uint8_t *start = span.at;
        while (span.left() > 0) {
            const uint8_t *recordAt = span.at;
            Took took = take(span, last);
            if (took == Took::Failed) return false;
            if (took == Took::Short) {
                span.at = recordAt;
                break;
            }
        }
        if (span.at == start) body.piece *= 2;
        body.at += uint64_t(span.at - start);
    }
    return true;
}

// The piece of body at body.at through bytes; null when it cannot be read.
const uint8_t *readPiece(SpanReader &bytes, const Body &body, Span &span, bool &last, std::string &reason) {
    uint64_t size = std::min(body.end - body.at, body.piece);
    const uint8_t *piece = readSpan(bytes, body.at, size, reason);
    if (!piece) return nullptr;
    span = Span{piece, piece + size};
    last = size == body.end - body.at;
    return piece;
}

// What the chunks read so far left behind in a layer.
struct LayerState {
    bool hasPoints = false;
    uint32_t groupStart = 0; // first point of the latest PNTS chunk
    uint32_t groupCount = 0; // its points
    bool hasPolygons = false;
    uint32_t polygonCount = 0; // polygons of the latest POLS chunk
};

struct Reader {
    Reader(SpanReader &bytes, Object &object, LwoSource &source, LwoError &error)
        : bytes(bytes), object(object), source(source), error(error) {}
    SpanReader &bytes; // the file's bytes, read a chunk at a time
    Object &object;
    LwoSource &source;
    LwoError &error;
    std::vector<LayerState> states; // one a layer
    uint32_t layer = kNoValue;      // the layer chunks belong to now
    LWID chunkId = 0;
    uint64_t chunkOffset = 0;
    const uint8_t *pieceBytes = nullptr; // bytes of the chunk in memory now,
    uint64_t pieceOffset = 0;            // and where in the file they lie
    uint32_t chunkMap = kNoValue;        // the map a VMAP chunk fed
    // Points of each layer in the whole file, by the LAYR chunks before it
    // (0 for data before any), so each layer's points are allocated once.
    std::vector<uint64_t> layerPoints;
    uint32_t layersSeen = 0;
    std::vector<int64_t> lastPoints; // by source id: the point of the map's latest record
};

bool failAt(Reader &reader, LwoFault fault, uint64_t offset, uint64_t value = 0, uint64_t limit = 0) {
    LwoError &error = reader.error;
    error.fault = fault;
    error.chunk = idText(reader.chunkId);
    error.chunkOffset = reader.chunkOffset;
    error.offset = offset;
    error.value = value;
    error.limit = limit;
    return false;
}

uint64_t offsetOf(const Reader &reader, const uint8_t *where) {
    return reader.pieceOffset + uint64_t(where - reader.pieceBytes);
}

// where points into the chunk's bytes in memory now.
bool fail(Reader &reader, LwoFault fault, const uint8_t *where, uint64_t value = 0, uint64_t limit = 0) {
    return failAt(reader, fault, offsetOf(reader, where), value, limit);
}

// Bytes of the file that could not be read: it was cut or changed since it
// was opened, or the system could not read it.
bool failRead(const FileView &file, LwoError &error, const std::string &reason) {
    error.fault = sameAsOpened(file) ? LwoFault::CannotOpen : LwoFault::Changed;
    error.reason = reason;
    return false;
}

// The bytes [offset, offset + size) of the file, or null after failRead;
// errors are located in them.
const uint8_t *readBytes(Reader &reader, uint64_t offset, uint64_t size) {
    std::string reason;
    const uint8_t *bytes = readSpan(reader.bytes, offset, size, reason);
    if (!bytes) {
        failRead(reader.source.file, reader.error, reason);
        return nullptr;
    }
    reader.pieceBytes = bytes;
    reader.pieceOffset = offset;
    return bytes;
}

// The reader's way to a body's pieces, for takeHead and takeRecords.
auto piecesOf(Reader &reader) {
    return [&reader](const Body &body, Span &span, bool &last) {
        std::string reason;
        const uint8_t *piece = readPiece(reader.bytes, body, span, last, reason);
        if (!piece) return failRead(reader.source.file, reader.error, reason);
        reader.pieceBytes = piece;
        reader.pieceOffset = body.at;
        return true;
    };
}

bool takeU2(Span &span, uint16_t &value) {
    if (span.left() < 2) return false;
    value = getU2(span.at);
    span.at += 2;
    return true;
}

bool takeU4(Span &span, uint32_t &value) {
    if (span.left() < 4) return false;
    value = getU4(span.at);
    span.at += 4;
    return true;
}

// A variable-length index: two bytes, or four when the first is 0xFF (which
// is then masked out).
bool takeVx(Span &span, uint32_t &value) {
    if (span.left() < 2) return false;
    if (span.at[0] != 0xFF) {
        value = getU2(span.at);
        span.at += 2;
        return true;
    }
    if (span.left() < 4) return false;
    value = getU4(span.at) & 0x00FFFFFFu;
    span.at += 4;
    return true;
}

// A name: bytes up to a NUL inside the span, and the pad byte that makes its
// length even. A pad missing at the very end of the chunk misaligns nothing,
// so it is let pass.
bool takeName(Span &span, std::string &name) {
    const void *nul = std::memchr(span.at, 0, span.left());
    if (!nul) return false;
    size_t length = size_t(static_cast<const uint8_t *>(nul) - span.at);
    name.assign(reinterpret_cast<const char *>(span.at), length);
    size_t taken = length + 1 + ((length + 1) & 1);
    span.at += taken <= span.left() ? taken : span.left();
    return true;
}

bool failShort(Reader &reader, const Span &span, size_t needed) {
    return fail(reader, LwoFault::ChunkTooShort, span.at, span.left(), needed);
}

// Puts records in point order where a file has them out of order, the
// last record of a point standing for it, as if each had been set in turn.
void keepLastOfEachPoint(MapRecords &records, size_t width) {
    std::vector<uint32_t> order(records.points.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return records.points[a] < records.points[b]; });
    MapRecords sorted;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i + 1 < order.size() && records.points[order[i + 1]] == records.points[order[i]]) continue;
        sorted.points.push_back(records.points[order[i]]);
        auto from = records.values.begin() + std::ptrdiff_t(size_t(order[i]) * width);
        sorted.values.insert(sorted.values.end(), from, from + std::ptrdiff_t(width));
    }
    records = std::move(sorted);
}

// Starts a layer: points for all its PNTS chunks are allocated at once.
uint32_t addLayer(Reader &reader, Layer layer) {
    uint32_t ordinal = reader.layersSeen;
    if (ordinal < reader.layerPoints.size()) {
        size_t count = size_t(reader.layerPoints[ordinal]);
        layer.points.reserve(count);
        adviseFilledWithin(layer.points.data(), count * sizeof(Point));
    }
    reader.layer = uint32_t(reader.object.layers.size());
    reader.object.layers.push_back(std::move(layer));
    reader.states.emplace_back();
    reader.source.pointGroups.emplace_back();
    return reader.layer;
}

// The layer point data goes to; data before any LAYR makes a default layer.
uint32_t currentLayer(Reader &reader) {
    return reader.layer == kNoValue ? addLayer(reader, Layer{}) : reader.layer;
}

// The state of the current layer when it has points; null otherwise.
LayerState *pointsState(Reader &reader) {
    if (reader.layer == kNoValue || !reader.states[reader.layer].hasPoints) return nullptr;
    return &reader.states[reader.layer];
}

bool readLayr(Reader &reader, Span span) {
    if (span.left() < 16) return failShort(reader, span, 16);
    Layer layer;
    layer.number = getU2(span.at);
    layer.flags = getU2(span.at + 2);
    for (int axis = 0; axis < 3; ++axis)
        layer.pivot[axis] = getF4(span.at + 4 + 4 * axis);
    span.at += 16;
    const uint8_t *nameAt = span.at;
    if (!takeName(span, layer.name)) return fail(reader, LwoFault::NameUnterminated, nameAt);
    uint16_t parent;
    if (takeU2(span, parent)) layer.parent = parent;
    ++reader.layersSeen;
    addLayer(reader, std::move(layer));
    return true;
}

bool readPnts(Reader &reader, Body body) {
    uint64_t length = body.end - body.at;
    if (length % 12 != 0) return failAt(reader, LwoFault::PointsSize, reader.chunkOffset, length, 12);
    Layer &layer = reader.object.layers[currentLayer(reader)];
    LayerState &state = reader.states[reader.layer];
    state.hasPoints = true;
    state.groupStart = uint32_t(layer.points.size());
    state.groupCount = uint32_t(length / 12);
    reader.source.pointGroups[reader.layer].push_back(state.groupStart);
    body.piece -= body.piece % 12; // pieces of whole points
    return takeRecords(body, piecesOf(reader), [&](Span &span, bool) {
        layer.points.push_back({getF4(span.at), getF4(span.at + 4), getF4(span.at + 8)});
        span.at += 12;
        return Took::Whole;
    });
}

// The map a VMAP chunk of that type, dimension and name feeds: the one an
// earlier chunk of the layer made, or a new one, whose values stay in the
// file until they are fetched.
bool mapFor(Reader &reader, LWID type, uint16_t dimension, const std::string &name, uint64_t at,
            uint32_t &index) {
    Layer &layer = reader.object.layers[reader.layer];
    index = findMapIndex(layer, type, name);
    if (index == kNoValue) {
        index = uint32_t(layer.maps.size());
        VertexMap &map = addMap(layer, type, name, dimension);
        map.loaded = false;
        map.sourceId = uint32_t(reader.source.maps.size());
        reader.source.maps.emplace_back().layer = reader.layer;
        reader.lastPoints.push_back(-1);
        return true;
    }
    int expected = layer.maps[index].dimension;
    if (dimension != expected)
        return failAt(reader, LwoFault::DimensionMismatch, at, dimension, uint64_t(expected));
    return true;
}

// VMAP records: a point index of the latest PNTS chunk and dimension floats.
// They are checked and counted here, and read when the map's values are.
bool checkMapRecords(Reader &reader, const LayerState &state, uint32_t sourceId, uint16_t dimension,
                     Body body) {
    LwoMapSource &source = reader.source.maps[sourceId];
    int64_t lastPoint = reader.lastPoints[sourceId];
    bool ascending = source.ascending;
    uint64_t records = 0;
    size_t valueBytes = 4 * size_t(dimension);
    bool checked = takeRecords(body, piecesOf(reader), [&](Span &span, bool last) {
        const uint8_t *recordAt = span.at;
        uint32_t index;
        if (!takeVx(span, index) || span.left() < valueBytes) {
            if (!last) return Took::Short;
            fail(reader, LwoFault::RecordCut, recordAt, span.left(), valueBytes);
            return Took::Failed;
        }
        if (index >= state.groupCount) {
            fail(reader, LwoFault::PointIndex, recordAt, index, state.groupCount);
            return Took::Failed;
        }
        span.at += valueBytes;
        int64_t point = int64_t(state.groupStart) + index;
        ascending = ascending && point > lastPoint;
        lastPoint = point;
        ++records;
        return Took::Whole;
    });
    source.ascending = ascending;
    source.records += records;
    reader.lastPoints[sourceId] = lastPoint;
    return checked;
}

// A name as takeName takes it, from a piece: Short when its terminator or
// pad byte lies past the piece.
Took takeNameFrom(Reader &reader, Span &span, bool last, std::string &name) {
    const uint8_t *nameAt = span.at;
    const void *nul = std::memchr(span.at, 0, span.left());
    size_t length = nul ? size_t(static_cast<const uint8_t *>(nul) - span.at) : 0;
    if (!last && (!nul || length + 1 + ((length + 1) & 1) > span.left())) return Took::Short;
    if (!takeName(span, name)) {
        fail(reader, LwoFault::NameUnterminated, nameAt);
        return Took::Failed;
    }
    return Took::Whole;
}

// The head of a VMAP or VMAD chunk: type, dimension and name.
struct MapHead {
    LWID type = 0;
    uint16_t dimension = 0;
    uint64_t dimensionAt = 0; // in the file
    std::string name;
};

bool takeMapHead(Reader &reader, Body &body, MapHead &head) {
    return takeHead(body, piecesOf(reader), [&](Span &span, bool last) {
        if (span.left() < 6) {
            if (!last) return Took::Short;
            failShort(reader, span, 6);
            return Took::Failed;
        }
        head.type = getU4(span.at);
        head.dimension = getU2(span.at + 4);
        head.dimensionAt = offsetOf(reader, span.at + 4);
        span.at += 6;
        return takeNameFrom(reader, span, last, head.name);
    });
}

bool readVmap(Reader &reader, Body body) {
    const LayerState *state = pointsState(reader);
    if (!state) return failAt(reader, LwoFault::NoPoints, reader.chunkOffset);
    MapHead head;
    if (!takeMapHead(reader, body, head)) return false;
    if (!mapFor(reader, head.type, head.dimension, head.name, head.dimensionAt, reader.chunkMap))
        return false;
    uint32_t sourceId = reader.object.layers[reader.layer].maps[reader.chunkMap].sourceId;
    reader.source.maps[sourceId].chunks.push_back(uint32_t(reader.source.chunks.size()));
    return checkMapRecords(reader, *state, sourceId, head.dimension, body);
}

// The four bytes of polygon type before the records of a POLS or PTAG.
bool takeTypeHead(Reader &reader, Body &body) {
    return takeHead(body, piecesOf(reader), [&](Span &span, bool last) {
        if (span.left() >= 4) {
            span.at += 4;
            return Took::Whole;
        }
        if (!last) return Took::Short;
        failShort(reader, span, 4);
        return Took::Failed;
    });
}

bool readPols(Reader &reader, Body body) {
    LayerState *state = pointsState(reader);
    if (!state) return failAt(reader, LwoFault::NoPoints, reader.chunkOffset);
    if (!takeTypeHead(reader, body)) return false;
    uint32_t count = 0, groupCount = state->groupCount;
    bool checked = takeRecords(body, piecesOf(reader), [&](Span &span, bool last) {
        const uint8_t *polygonAt = span.at;
        uint16_t head;
        if (!takeU2(span, head)) {
            if (!last) return Took::Short;
            fail(reader, LwoFault::RecordCut, polygonAt, span.left(), 2);
            return Took::Failed;
        }
        uint32_t vertices = head & 0x03FF; // the high 6 bits are flags
        if (vertices == 0) {
            fail(reader, LwoFault::EmptyPolygon, polygonAt);
            return Took::Failed;
        }
        for (uint32_t k = 0; k < vertices; ++k) {
            const uint8_t *vertexAt = span.at;
            uint32_t index;
            if (!takeVx(span, index)) {
                if (!last) return Took::Short;
                fail(reader, LwoFault::RecordCut, vertexAt, span.left(), 2);
                return Took::Failed;
            }
            if (index >= groupCount) {
                fail(reader, LwoFault::PointIndex, vertexAt, index, groupCount);
                return Took::Failed;
            }
        }
        ++count;
        return Took::Whole;
    });
    if (!checked) return false;
    state->hasPolygons = true;
    state->polygonCount = count;
    return true;
}

// A polygon index of a PTAG or VMAD record.
bool checkPolygon(Reader &reader, const LayerState *state, uint32_t index, const uint8_t *at) {
    if (!state || !state->hasPolygons) return fail(reader, LwoFault::NoPolygons, at);
    if (index >= state->polygonCount)
        return fail(reader, LwoFault::PolygonIndex, at, index, state->polygonCount);
    return true;
}

bool readPtag(Reader &reader, Body body) {
    const LayerState *state = reader.layer == kNoValue ? nullptr : &reader.states[reader.layer];
    if (!takeTypeHead(reader, body)) return false;
    return takeRecords(body, piecesOf(reader), [&](Span &span, bool last) {
        const uint8_t *recordAt = span.at;
        uint32_t polygon;
        uint16_t tag;
        if (!takeVx(span, polygon) || !takeU2(span, tag)) {
            if (!last) return Took::Short;
            fail(reader, LwoFault::RecordCut, recordAt, span.left(), 4);
            return Took::Failed;
        }
        return checkPolygon(reader, state, polygon, recordAt) ? Took::Whole : Took::Failed;
    });
}

bool readVmad(Reader &reader, Body body) {
    const LayerState *state = pointsState(reader);
    if (!state) return failAt(reader, LwoFault::NoPoints, reader.chunkOffset);
    MapHead head;
    if (!takeMapHead(reader, body, head)) return false;
    size_t valueBytes = 4 * size_t(head.dimension);
    return takeRecords(body, piecesOf(reader), [&](Span &span, bool last) {
        const uint8_t *recordAt = span.at;
        uint32_t point, polygon;
        if (!takeVx(span, point) || !takeVx(span, polygon) || span.left() < valueBytes) {
            if (!last) return Took::Short;
            fail(reader, LwoFault::RecordCut, recordAt, span.left(), valueBytes);
            return Took::Failed;
        }
        if (point >= state->groupCount) {
            fail(reader, LwoFault::PointIndex, recordAt, point, state->groupCount);
            return Took::Failed;
        }
        if (!checkPolygon(reader, state, polygon, recordAt)) return Took::Failed;
        span.at += valueBytes;
        return Took::Whole;
    });
}

bool readTags(Reader &reader, Span span) {
    std::string tag;
    while (span.left() > 0) {
        const uint8_t *tagAt = span.at;
        if (!takeName(span, tag)) return fail(reader, LwoFault::NameUnterminated, tagAt);
    }
    return true;
}

// Sub-chunks of a SURF, CLIP or ENVL: ID, U2 length, data and pad, each
// bounded by what is left of the chunk.
bool readSubChunks(Reader &reader, Span span) {
    while (span.left() > 0) {
        const uint8_t *subAt = span.at;
        if (span.left() < 6) return fail(reader, LwoFault::SubChunkPastEnd, subAt, span.left(), 6);
        uint16_t length = getU2(subAt + 4);
        size_t room = span.left() - 6;
        size_t padded = size_t(length) + (length & 1);
        if (padded > room) {
            fail(reader, LwoFault::SubChunkPastEnd, subAt, padded, room);
            reader.error.subChunk = idText(getU4(subAt));
            return false;
        }
        span.at += 6 + padded;
    }
    return true;
}

bool readSurf(Reader &reader, Span span) {
    std::string name;
    for (int k = 0; k < 2; ++k) { // the surface's name and its source's
        const uint8_t *nameAt = span.at;
        if (!takeName(span, name)) return fail(reader, LwoFault::NameUnterminated, nameAt);
    }
    return readSubChunks(reader, span);
}

bool readClip(Reader &reader, Span span) {
    uint32_t index;
    if (!takeU4(span, index)) return failShort(reader, span, 4);
    return readSubChunks(reader, span);
}

bool readEnvl(Reader &reader, Span span) {
    uint32_t index;
    if (!takeVx(span, index)) return failShort(reader, span, 2);
    return readSubChunks(reader, span);
}

// A chunk without records, read whole.
bool readWhole(Reader &reader, LWID id, const Body &body) {
    const uint8_t *bytes = readBytes(reader, body.at, body.end - body.at);
    if (!bytes) return false;
    Span span{bytes, bytes + (body.end - body.at)};
    switch (id) {
    case kLayr:
        return readLayr(reader, span);
    case kTags:
        return readTags(reader, span);
    case kSurf:
        return readSurf(reader, span);
    case kClip:
        return readClip(reader, span);
    default:
        return readEnvl(reader, span);
    }
}

bool readBody(Reader &reader, LWID id, const Body &body) {
    switch (id) {
    case kPnts:
        return readPnts(reader, body);
    case kVmap:
        return readVmap(reader, body);
    case kPols:
        return readPols(reader, body);
    case kPtag:
        return readPtag(reader, body);
    case kVmad:
        return readVmad(reader, body);
    case kLayr:
    case kTags:
    case kSurf:
    case kClip:
    case kEnvl:
        return readWhole(reader, id, body);
    default:
        return true; // kept as it is, copied from the file when written
    }
}

// The chunk at offset at, before end; at moves past it.
bool readChunk(Reader &reader, uint64_t &at, uint64_t end) {
    uint64_t left = end - at;
    reader.chunkOffset = at;
    reader.chunkId = 0;
    const uint8_t *header = readBytes(reader, at, std::min<uint64_t>(left, kChunkHeaderSize));
    if (!header) return false;
    reader.chunkId = left >= 4 ? getU4(header) : 0;
    if (left < kChunkHeaderSize) {
        fail(reader, LwoFault::ChunkHeaderCut, header, left, kChunkHeaderSize);
        if (left < 4) reader.error.chunk.clear();
        return false;
    }
    uint32_t length = getU4(header + 4);
    uint64_t room = left - kChunkHeaderSize;
    if (length > room) return fail(reader, LwoFault::ChunkPastEnd, header, length, room);
    if ((length & 1) && length == room) return failAt(reader, LwoFault::PadMissing, at + 8 + length);
    reader.chunkMap = kNoValue;
    Body body;
    body.at = at + kChunkHeaderSize;
    body.end = body.at + length;
    if (!readBody(reader, reader.chunkId, body)) return false;
    LwoChunk chunk;
    chunk.id = reader.chunkId;
    chunk.offset = reader.chunkOffset;
    chunk.size = kChunkHeaderSize + length + (length & 1);
    chunk.layer = reader.layer;
    if (reader.layer != kNoValue && reader.states[reader.layer].hasPoints)
        chunk.group = uint32_t(reader.source.pointGroups[reader.layer].size() - 1);
    chunk.map = reader.chunkMap;
    reader.source.chunks.push_back(chunk);
    at += chunk.size;
    return true;
}

// Points a layer will hold, from the PNTS chunk headers alone. Stops where
// the chunks stop making sense; the reading proper says why.
std::vector<uint64_t> countLayerPoints(SpanReader &bytes, uint64_t size) {
    std::vector<uint64_t> points(1, 0);
    std::string reason;
    for (uint64_t at = 12; at <= size && size - at >= kChunkHeaderSize;) {
        const uint8_t *header = readSpan(bytes, at, kChunkHeaderSize, reason);
        if (!header) break;
        uint32_t length = getU4(header + 4);
        if (length > size - at - kChunkHeaderSize) break;
        LWID id = getU4(header);
        if (id == kLayr) points.push_back(0);
        if (id == kPnts) points.back() += length / 12;
        at += kChunkHeaderSize + length + (length & 1);
    }
    return points;
}

bool readForm(Reader &reader, uint64_t size) {
    reader.chunkId = kForm;
    if (size == 0) {
        reader.error.fault = LwoFault::Empty;
        return false;
    }
    const uint8_t *data = readBytes(reader, 0, std::min<uint64_t>(size, 12));
    if (!data) return false;
    reader.chunkOffset = 0;
    if (size < 4 || getU4(data) != kForm) {
        reader.chunkId = size >= 4 ? getU4(data) : 0;
        fail(reader, LwoFault::NotForm, data);
        reader.error.leading.assign(reinterpret_cast<const char *>(data),
                                    size_t(std::min<uint64_t>(size, 12)));
        if (size < 4) reader.error.chunk.clear();
        return false;
    }
    if (size < 8) return fail(reader, LwoFault::ChunkHeaderCut, data, size, 8);
    uint32_t formSize = getU4(data + 4);
    if (formSize != size - 8) return fail(reader, LwoFault::FormSize, data + 4, formSize, size - 8);
    if (size < 12 || getU4(data + 8) != kLwo2) {
        if (size >= 12) reader.error.formType = idText(getU4(data + 8));
        return fail(reader, LwoFault::NotLwo2, data + 8);
    }
    reader.layerPoints = countLayerPoints(reader.bytes, size);
    for (uint64_t at = 12; at < size;)
        if (!readChunk(reader, at, size)) return false;
    return true;
}

// Decodes the records of one VMAP chunk of the map into its records, which
// have room for all the map's records.
bool readChunkValues(const LwoSource &source, const LwoChunk &chunk, VertexMap &map, SpanReader &bytes) {
    std::string reason;
    // A chunk no longer than a piece is read in one go; a longer one a piece
    // at a time, after its header.
    bool whole = chunk.size <= kPieceSize;
    const uint8_t *header =
        chunk.size < kChunkHeaderSize
            ? nullptr
            : readSpan(bytes, chunk.offset, whole ? chunk.size : kChunkHeaderSize, reason);
    if (!header || getU4(header + 4) > chunk.size - kChunkHeaderSize) return false;
    auto read = [&](const Body &body, Span &span, bool &last) {
        if (!whole) return readPiece(bytes, body, span, last, reason) != nullptr;
        const uint8_t *at = header + (body.at - chunk.offset);
        span = Span{at, at + (body.end - body.at)};
        last = true;
        return true;
    };
    Body body;
    body.at = chunk.offset + kChunkHeaderSize;
    body.end = body.at + getU4(header + 4);
    bool named = takeHead(body, read, [&](Span &span, bool last) {
        std::string name;
        if (span.left() < 6) return last ? Took::Failed : Took::Short;
        span.at += 6;
        const void *nul = std::memchr(span.at, 0, span.left());
        size_t length = nul ? size_t(static_cast<const uint8_t *>(nul) - span.at) : 0;
        if (!last && (!nul || length + 1 + ((length + 1) & 1) > span.left())) return Took::Short;
        return takeName(span, name) && name == map.name ? Took::Whole : Took::Failed;
    });
    if (!named) return false;
    MapRecords &records = map.read;
    size_t width = size_t(map.dimension), room = records.points.capacity();
    uint32_t first = source.pointGroups[source.maps[map.sourceId].layer][chunk.group];
    return takeRecords(body, read, [&](Span &span, bool last) {
        uint32_t index;
        if (!takeVx(span, index) || span.left() < 4 * width) return last ? Took::Failed : Took::Short;
        if (records.points.size() == room) return Took::Failed; // more records than the reading counted
        records.points.push_back(first + index);
        for (size_t k = 0; k < width; ++k, span.at += 4)
            records.values.push_back(getF4(span.at));
        return Took::Whole;
    });
}

// Reads a map's values from its VMAP chunks, which the reading checked,
// straight into its records.
bool readMapValues(const LwoSource &source, VertexMap &map, SpanReader &bytes) {
    const LwoMapSource &mapSource = source.maps[map.sourceId];
    size_t width = size_t(map.dimension);
    reserveFilled(map.read.points, size_t(mapSource.records));
    reserveFilled(map.read.values, size_t(mapSource.records) * width);
    for (uint32_t chunkIndex : mapSource.chunks)
        if (!readChunkValues(source, source.chunks[chunkIndex], map, bytes)) return false;
    if (map.read.points.size() != mapSource.records) return false;
    if (!mapSource.ascending) keepLastOfEachPoint(map.read, width);
    return true;
}

// The object's fetcher: a map's values, read only while the file is still
// the one read, and checked to be so again after. Bytes that no longer hold
// what the reading checked mean the file changed.
FetchFault fetchFromSource(const void *context, VertexMap &map) {
    const LwoSource &source = *static_cast<const LwoSource *>(context);
    if (map.sourceId >= source.maps.size()) return FetchFault::CannotRead;
    if (!sameAsOpened(source.file)) return FetchFault::Changed;
    try {
        SpanReader &bytes = source.valueBytes;
        bytes.file = &source.file;
        bytes.windowSize = 0; // a map's chunks lie apart
        if (readMapValues(source, map, bytes) && sameAsOpened(source.file)) return FetchFault::None;
        return sameAsOpened(source.file) ? FetchFault::CannotRead : FetchFault::Changed;
    } catch (const std::bad_alloc &) {
        return FetchFault::OutOfMemory;
    } catch (const std::length_error &) {
        return FetchFault::OutOfMemory;
    }
}

// Leaves the object and what was read of its file empty.
void forgetRead(Object &object, LwoSource &source) {
    object = Object();
    source.chunks.clear();
    source.chunks.shrink_to_fit();
    source.pointGroups.clear();
    source.maps.clear();
    source.valueBytes = SpanReader();
}

bool readSource(Object &object, LwoSource &source, LwoError &error, LwoValues values) {
    SpanReader bytes;
    bytes.file = &source.file;
    Reader reader(bytes, object, source, error);
    if (!readForm(reader, source.file.size)) return false;
    if (!sameAsOpened(source.file)) return failRead(source.file, error, "");
    object.fetcher = {fetchFromSource, &source};
    return values == LwoValues::WhenNeeded || fetchAllValues(object) || !lwoFetchError(object, error);
}

void startRead(const std::string &name, Object &object, LwoSource &source, LwoError &error) {
    forgetRead(object, source);
    closeFile(source.file);
    error = LwoError();
    error.file = name;
}

// Reads with the file in source.file; on failure nothing is kept.
bool readOpened(Object &object, LwoSource &source, LwoError &error, LwoValues values) {
    bool read = false;
    try {
        read = readSource(object, source, error, values);
    } catch (const std::bad_alloc &) {
        error.fault = LwoFault::OutOfMemory;
    } catch (const std::length_error &) {
        error.fault = LwoFault::OutOfMemory;
    }
    if (read) return true;
    forgetRead(object, source);
    closeFile(source.file);
    return false;
}

} // namespace

bool lwoFetchError(const Object &object, LwoError &error) {
    switch (fetchFaultOf(object)) {
    case FetchFault::None:
        return false;
    case FetchFault::Changed:
        error.fault = LwoFault::Changed;
        return true;
    case FetchFault::OutOfMemory:
        error.fault = LwoFault::OutOfMemory;
        return true;
    case FetchFault::CannotRead:
        error.fault = LwoFault::CannotOpen;
        error.reason = "the values of a vertex map cannot be read";
        return true;
    }
    return false;
}

std::string lwoFetchErrorText(const Object &object, const std::string &file) {
    LwoError error;
    error.file = file;
    if (!lwoFetchError(object, error)) error.fault = LwoFault::Changed;
    return lwoErrorText(error);
}

bool readLwoBytes(std::string_view bytes, const std::string &name, Object &object, LwoSource &source,
                  LwoError &error) {
    startRead(name, object, source, error);
    try {
        holdBytes(source.file, std::string(bytes));
    } catch (const std::bad_alloc &) {
        error.fault = LwoFault::OutOfMemory;
        return false;
    }
    return readOpened(object, source, error, LwoValues::Now);
}

bool readLwo(const std::string &path, Object &object, LwoSource &source, LwoError &error, LwoValues values) {
    startRead(path, object, source, error);
    bool missing = false;
    if (!openFile(path, source.file, uint64_t(UINT32_MAX) + 8, error.reason, &missing)) {
        error.fault = missing ? LwoFault::NotFound : LwoFault::CannotOpen;
        return false;
    }
    return readOpened(object, source, error, values);
}
