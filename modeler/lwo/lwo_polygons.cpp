// The polygons of a layer, read again from the file when someone needs them:
// the object keeps none, since a run never does.
#include <new>

#include "modeler/lwo/lwo.h"
#include "modeler/lwo/lwo_format.h"

namespace {

// Walks one POLS chunk of type; false when its bytes are not what the reading
// checked (the file changed) or cannot be read.
bool walkPolsChunk(const LwoSource &source, const LwoChunk &chunk, LWID type, LwoPolygonVisit visit,
                   void *context, SpanReader &bytes, std::vector<uint32_t> &points) {
    std::string reason;
    if (chunk.size < kChunkHeaderSize + 4) return false;
    const uint8_t *start = readSpan(bytes, chunk.offset, chunk.size, reason);
    if (!start) return false;
    const uint8_t *at = start + kChunkHeaderSize;
    if (getU4(start + 4) > chunk.size - kChunkHeaderSize) return false;
    const uint8_t *end = at + getU4(start + 4);
    if (getU4(at) != type) return true;
    uint32_t first = source.pointGroups[chunk.layer][chunk.group];
    for (at += 4; at < end;) {
        if (end - at < 2) return false;
        uint32_t vertices = getU2(at) & 0x03FF; // the high 6 bits are flags
        at += 2;
        points.clear();
        for (uint32_t k = 0; k < vertices; ++k) {
            // An index is two bytes, or four when the first byte is 0xFF.
            size_t width = end - at >= 1 && at[0] == 0xFF ? 4 : 2;
            if (size_t(end - at) < width) return false;
            uint32_t index = width == 2 ? getU2(at) : getU4(at) & kLargestIndex;
            points.push_back(first + index);
            at += width;
        }
        visit(context, points.data(), vertices);
    }
    return true;
}

} // namespace

static bool walkLayer(const LwoSource &source, uint32_t layer, LWID type, LwoPolygonVisit visit,
                      void *context) {
    std::vector<uint32_t> points;
    SpanReader bytes;
    bytes.file = &source.file;
    for (const LwoChunk &chunk : source.chunks) {
        if (chunk.id != kPols || chunk.layer != layer || chunk.group == kNoValue) continue;
        if (layer >= source.pointGroups.size() || chunk.group >= source.pointGroups[layer].size())
            return false;
        if (!walkPolsChunk(source, chunk, type, visit, context, bytes, points)) return false;
    }
    return true;
}

bool walkPolygons(const LwoSource &source, uint32_t layer, LWID type, LwoPolygonVisit visit, void *context) {
    if (!sameAsOpened(source.file)) return false;
    try {
        return walkLayer(source, layer, type, visit, context) && sameAsOpened(source.file);
    } catch (const std::bad_alloc &) {
        return false;
    }
}
