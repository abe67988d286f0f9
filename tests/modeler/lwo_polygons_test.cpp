// Walking a layer's polygons in the file it was read from.
#include <gtest/gtest.h>

#include "modeler/lwo/lwo.h"
#include "modeler/lwo/lwo_format.h"
#include "tests/support/lwo_builder.h"

namespace {

typedef std::vector<std::vector<uint32_t>> Polygons;

constexpr LWID kFace = makeLWID('F', 'A', 'C', 'E');
constexpr LWID kPatch = makeLWID('P', 'T', 'C', 'H');

std::vector<Vec3> pointsOnX(uint32_t count) {
    std::vector<Vec3> points;
    for (uint32_t i = 0; i < count; ++i)
        points.push_back({float(i), 0, 0});
    return points;
}

// Layer 1 has two point groups, the second past the two-byte index form;
// layer 2 has faces of its own.
std::string polygonFile() {
    return form({
        layrChunk(1, "Body"),
        pntsChunk(pointsOnX(4)),
        polsChunk({{0, 1, 2, 3}, {3, 2}}),
        pntsChunk(pointsOnX(0xFF02)),
        polsChunk({{0, 1, 0xFF01}}),
        polsChunk({{2, 1, 0}}, "PTCH"),
        polsChunk({{0, 1}}, "BONE"),
        layrChunk(2, "Props"),
        pntsChunk(pointsOnX(3)),
        polsChunk({{2, 0, 1}}),
    });
}

void collect(void *context, const uint32_t *points, uint32_t count) {
    static_cast<Polygons *>(context)->emplace_back(points, points + count);
}

TEST(LwoPolygons, WalksEachPolygonOfATypeWithItsLayersPointIndices) {
    Object object;
    LwoSource source;
    LwoError error;
    ASSERT_TRUE(readLwoBytes(polygonFile(), "polygons.lwo", object, source, error)) << lwoErrorText(error);
    struct Case {
        uint32_t layer;
        LWID type;
        Polygons expected;
    } cases[] = {
        {0, kFace, {{0, 1, 2, 3}, {3, 2}, {4, 5, 0xFF05}}},
        {0, kPatch, {{6, 5, 4}}},
        {1, kFace, {{2, 0, 1}}},
        {1, kPatch, {}},
        {2, kFace, {}},
    };
    for (const Case &c : cases) {
        Polygons polygons;
        EXPECT_TRUE(walkPolygons(source, c.layer, c.type, collect, &polygons));
        EXPECT_EQ(polygons, c.expected) << "layer " << c.layer << " " << idText(c.type);
    }
}

// The bytes under a source can change after they were read (a file mapped
// while another program writes it): the walk says so instead of reading on.
TEST(LwoPolygons, RefusesPolygonsThatNoLongerFitTheirChunk) {
    Object object;
    LwoSource source;
    LwoError error;
    ASSERT_TRUE(readLwoBytes(polygonFile(), "polygons.lwo", object, source, error)) << lwoErrorText(error);
    const LwoChunk *first = nullptr;
    for (const LwoChunk &chunk : source.chunks)
        if (chunk.id == kPols && !first) first = &chunk;
    ASSERT_NE(first, nullptr);
    struct Case {
        const char *what;
        size_t at; // from the chunk's start
        std::string bytes;
    } cases[] = {
        {"a vertex count past the chunk's end", 12, be2(0x3FF)},
        {"a chunk length past the chunk", 4, be4(uint32_t(first->size))},
        {"a four-byte index cut by the chunk's end", 26, std::string("\xFF\x00", 2)},
    };
    for (const Case &c : cases) {
        std::string saved = source.file.copy;
        source.file.copy.replace(size_t(first->offset) + c.at, c.bytes.size(), c.bytes);
        Polygons polygons;
        EXPECT_FALSE(walkPolygons(source, 0, kFace, collect, &polygons)) << c.what;
        source.file.copy = saved;
    }
}

} // namespace
