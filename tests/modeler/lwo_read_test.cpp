// Reading LWO2 files: real files from other programs, files built here, and
// files that are not valid LWO2.
#include <gtest/gtest.h>
#include <random>
#include <set>

#include "modeler/lwo/lwo.h"
#include "tests/support/fixtures.h"
#include "tests/support/lwo_builder.h"
#include "tests/support/paths.h"

namespace {

// The array holds four characters and a terminating NUL, and only the four characters are used.
constexpr LWID id(const char (&text)[5]) {
    return makeLWID(text[0], text[1], text[2], text[3]);
}

// Reads bytes with every value read at once: the object needs its source
// only to be written back.
Object readBytes(const std::string &bytes) {
    // A failed read records a test failure but still returns the object, so the caller goes on to
    // check it.
    Object object;
    LwoSource source;
    LwoError error;
    EXPECT_TRUE(readLwoBytes(bytes, "test.lwo", object, source, error)) << lwoErrorText(error);
    return object;
}

std::string fixtureFile(const std::string &name) {
    // Fixture files are named relative to kLwoFixtureDir.
    return std::string(kLwoFixtureDir) + "/" + name;
}

// Expected facts about one map in a fixture. layer indexes object.layers, and points is what
// countValues must give.
struct MapFacts {
    size_t layer;
    LWID type;
    std::string name;
    int dimension;
    uint32_t points; // with a value
};

// points[l] is the point count of layer l, and the vector's size is the expected layer count.
struct FixtureFacts {
    std::string file;
    std::vector<size_t> points; // a layer
    std::vector<MapFacts> maps;
};

// In hierarchy.lwo both maps sit on layer 1 and have a value on each of its 266 points. In
// UglyVertexColors.lwo the maps cover 830 and 266 of the 1628 points. Subdivision.lwo has no maps.
const FixtureFacts kFixtureFacts[] = {
    {"hierarchy.lwo",
     {8, 266, 8, 8},
     {{1, id("WGHT"), "Weight=", 1, 266}, {1, id("WGHT"), "Weight0", 1, 266}}},
    {"box_2vc_1unused.lwo",
     {218},
     {{0, id("TXUV"), "testUV0", 2, 218},
      {0, id("TXUV"), "testUV1", 2, 218},
      {0, id("RGBA"), "Vertex Color 0", 4, 218},
      {0, id("RGBA"), "Vertex Color_Unused", 4, 218}}},
    {"UglyVertexColors.lwo",
     {1628},
     {{0, id("RGB "), "MyVColor", 3, 830}, {0, id("TXUV"), "Texture", 2, 266}}},
    {"ModoExport_vertNormals.lwo", {266}, {{0, id("NORM"), "vert_normals", 3, 266}}},
    {"boxuv.lwo", {24}, {{0, id("TXUV"), "Texture", 2, 24}}},
    {"Subdivision.lwo", {26}, {}},
};

TEST(LwoRead, FilesFromOtherProgramsGiveTheirLayersPointsAndMaps) {
    for (const FixtureFacts &facts : kFixtureFacts) {
        SCOPED_TRACE(facts.file);
        Object object;
        LwoSource source;
        LwoError error;
        ASSERT_TRUE(readLwo(fixtureFile(facts.file), object, source, error)) << lwoErrorText(error);
        ASSERT_EQ(object.layers.size(), facts.points.size());
        size_t mapCount = 0;
        for (size_t l = 0; l < object.layers.size(); ++l) {
            EXPECT_EQ(object.layers[l].points.size(), facts.points[l]);
            mapCount += object.layers[l].maps.size();
        }
        // The total must match the listed maps too, so a file with an extra, unlisted map fails.
        EXPECT_EQ(mapCount, facts.maps.size());
        for (const MapFacts &expected : facts.maps) {
            const VertexMap *map = findMap(object.layers[expected.layer], expected.type, expected.name);
            ASSERT_NE(map, nullptr) << expected.name;
            EXPECT_EQ(map->dimension, expected.dimension);
            EXPECT_EQ(countValues(*map), expected.points);
            // Reading alone leaves every map unchanged.
            EXPECT_FALSE(map->changed);
        }
        // The chunks cover the file after the FORM header, in order.
        size_t at = 12;
        // Each chunk must start where the previous one ended, so its size spans up to the next
        // chunk, and the last one must end at the file's size.
        for (const LwoChunk &chunk : source.chunks) {
            EXPECT_EQ(chunk.offset, at);
            at += chunk.size;
        }
        EXPECT_EQ(at, source.file.size);
    }
}

TEST(LwoRead, LayerHeadersAndValuesAsWritten) {
    Object object;
    LwoSource source;
    LwoError error;
    ASSERT_TRUE(readLwo(fixtureFile("hierarchy.lwo"), object, source, error)) << lwoErrorText(error);
    struct Expected {
        int number;
        std::string name;
        int parent;
        Point pivot;
    };
    // Layers stay in file order, not in number order (3, 4, 2, 1), and a parent of -1 marks the
    // root.
    const Expected expected[] = {{3, "ChildOfRoot0", 4, {0, 0, 0}},
                                 {4, "RootOfHierarchy", -1, {0, 0, 0}},
                                 {2, "GrandChildOfRoot0", 3, {0.8f, 0, 1.35f}},
                                 {1, "ChildOfRoot1", 4, {-2.75f, 0, -0.85f}}};
    ASSERT_EQ(object.layers.size(), 4u);
    for (size_t l = 0; l < 4; ++l) {
        EXPECT_EQ(object.layers[l].number, expected[l].number);
        EXPECT_EQ(object.layers[l].name, expected[l].name);
        EXPECT_EQ(object.layers[l].parent, expected[l].parent);
        EXPECT_EQ(object.layers[l].pivot, expected[l].pivot);
    }
    const VertexMap *uv = nullptr;
    // The same object and source are read into again, and the new file's layers replace the old
    // ones, so layers[0] is now the box's layer.
    ASSERT_TRUE(readLwo(fixtureFile("boxuv.lwo"), object, source, error));
    uv = findMap(object.layers[0], id("TXUV"), "Texture");
    ASSERT_NE(uv, nullptr);
    // Exact float equality: values come back as stored, with no rounding.
    EXPECT_EQ(mapValues(*uv).at(0), (std::vector<float>{0.32725638151168823f, 0.006543584167957306f}));
    EXPECT_EQ(object.layers[0].points[0], (Point{-0.5f, -0.5f, -0.5f}));
}

TEST(LwoRead, BuiltFileGivesItsLayersMapsAndChunkOwners) {
    Object object;
    LwoSource source;
    LwoError error;
    // The built file gives each map distinct values, so a map mixed up with another would show in
    // the comparison.
    ASSERT_TRUE(readLwoBytes(exampleFile(), "example.lwo", object, source, error)) << lwoErrorText(error);
    ASSERT_EQ(object.layers.size(), 2u);
    const Layer &body = object.layers[0];
    EXPECT_EQ(body.name, "Body");
    EXPECT_EQ(body.points.size(), 6u);
    EXPECT_EQ(object.layers[1].parent, 0);
    // Maps are keyed by type and name. PICK records carry no values.
    MapContents expected = {
        {{id("WGHT"), "LeftArm"}, {{0, {1.0f}}, {1, {0.5f}}, {2, {0.25f}}}},
        {{id("MORF"), "LeftSmile"}, {{1, {0, 0.125f, 0}}, {4, {0, 0.125f, 0}}}},
        {{id("PICK"), "Legs"}, {{2, {}}, {3, {}}}},
    };
    EXPECT_EQ(contents(body), expected);
    EXPECT_EQ(contents(object.layers[1]), (MapContents{{{id("WGHT"), "HatWeight"}, {{0, {1.0f}}}}}));
    // Each VMAP chunk names the layer and map it fed.
    for (const LwoChunk &chunk : source.chunks) {
        if (chunk.id != id("VMAP")) continue;
        ASSERT_LT(chunk.layer, object.layers.size());
        const Layer &layer = object.layers[chunk.layer];
        ASSERT_LT(chunk.map, layer.maps.size());
        std::string bytes = source.file.copy.substr(chunk.offset, chunk.size);
        EXPECT_NE(bytes.find(layer.maps[chunk.map].name), std::string::npos);
        EXPECT_EQ(chunk.group, 0u);
    }
}

TEST(LwoRead, PointsAndMapsBeforeAnyLayrMakeADefaultLayer) {
    // The PNTS and VMAP before any LAYR go to a default layer numbered 0, with an empty name and
    // parent -1. LAYR 7 then starts a second layer.
    Object object = readBytes(form({
        pntsChunk({{1, 0, 0}, {2, 0, 0}}),
        vmapChunk("WGHT", 1, "W", {{1, {0.5f}}}),
        layrChunk(7, "Named"),
        pntsChunk({{3, 0, 0}}),
    }));
    ASSERT_EQ(object.layers.size(), 2u);
    EXPECT_EQ(object.layers[0].number, 0);
    EXPECT_EQ(object.layers[0].name, "");
    EXPECT_EQ(object.layers[0].parent, -1);
    EXPECT_EQ(object.layers[0].points.size(), 2u);
    EXPECT_EQ(contents(object.layers[0]), (MapContents{{{id("WGHT"), "W"}, {{1, {0.5f}}}}}));
    EXPECT_EQ(object.layers[1].number, 7);
    EXPECT_EQ(object.layers[1].points.size(), 1u);
}

TEST(LwoRead, VmapChunksOfOneTypeAndNameAreOneMapWithLaterValuesWinning) {
    Object object;
    LwoSource source;
    LwoError error;
    // The two WGHT "W" chunks merge into one map, and the later chunk's 0.7 replaces 0.2 on point
    // 1. MORF "W" is a separate map because its type differs.
    ASSERT_TRUE(readLwoBytes(form({
                                 layrChunk(0, "L"),
                                 pntsChunk({{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}}),
                                 vmapChunk("WGHT", 1, "W", {{0, {0.1f}}, {1, {0.2f}}}),
                                 vmapChunk("MORF", 3, "W", {{0, {1, 2, 3}}}),
                                 vmapChunk("WGHT", 1, "W", {{1, {0.7f}}, {2, {0.3f}}}),
                             }),
                             "test.lwo", object, source, error));
    const Layer &layer = object.layers[0];
    EXPECT_EQ(layer.maps.size(), 2u);
    EXPECT_EQ(contents(layer), (MapContents{{{id("WGHT"), "W"}, {{0, {0.1f}}, {1, {0.7f}}, {2, {0.3f}}}},
                                            {{id("MORF"), "W"}, {{0, {1, 2, 3}}}}}));
    std::vector<uint32_t> mapOfChunk;
    for (const LwoChunk &chunk : source.chunks)
        if (chunk.id == id("VMAP")) mapOfChunk.push_back(chunk.map);
    // Maps are numbered in order of first appearance, so the third VMAP feeds map 0 again.
    EXPECT_EQ(mapOfChunk, (std::vector<uint32_t>{0, 1, 0}));
}

TEST(LwoRead, IndexFormsDimensionZeroAndPolygonFlags) {
    // Point 2 is given in long index form (vx4) and point 0 in short form, and both decode to the
    // same kind of index. In POLS, 0xFC00|3 sets flag bits, and the low ten bits still give a
    // count of 3.
    Object object = readBytes(form({
        layrChunk(0, "L"), pntsChunk({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}),
        chunk("VMAP", "WGHT" + be2(1) + s0("W") + vx4(2) + f4(0.5f) + vx(0) + f4(0.25f)),
        vmapChunk("PICK", 0, "Set", {{1, {}}}),
        chunk("POLS", "FACE" + be2(0xFC00 | 3) + vx(0) + vx4(1) + vx(2)), // flag bits above the count
    }));
    const Layer &layer = object.layers[0];
    EXPECT_EQ(contents(layer), (MapContents{{{id("WGHT"), "W"}, {{0, {0.25f}}, {2, {0.5f}}}},
                                            {{id("PICK"), "Set"}, {{1, {}}}}}));
    // A PICK map of dimension 0 keeps its points with no values.
    EXPECT_EQ(findMap(layer, id("PICK"), "Set")->dimension, 0);
}

TEST(LwoRead, MapRecordsCountFromTheLatestPntsOfTheLayer) {
    Object object;
    LwoSource source;
    LwoError error;
    // Map indices count from the latest PNTS of the layer. The second VMAP's index 0 is the first
    // point of the second group, layer point 2.
    ASSERT_TRUE(readLwoBytes(form({
                                 layrChunk(0, "L"),
                                 pntsChunk({{0, 0, 0}, {1, 0, 0}}),
                                 vmapChunk("WGHT", 1, "W", {{1, {0.5f}}}),
                                 pntsChunk({{2, 0, 0}, {3, 0, 0}, {4, 0, 0}}),
                                 vmapChunk("WGHT", 1, "W", {{0, {0.75f}}}),
                                 polsChunk({{0, 1, 2}}),
                             }),
                             "test.lwo", object, source, error));
    const Layer &layer = object.layers[0];
    EXPECT_EQ(layer.points.size(), 5u);
    // The layer's point groups start at points 0 and 2, one group per PNTS chunk.
    EXPECT_EQ(source.pointGroups, (std::vector<std::vector<uint32_t>>{{0, 2}}));
    EXPECT_EQ(contents(layer), (MapContents{{{id("WGHT"), "W"}, {{1, {0.5f}}, {2, {0.75f}}}}}));
}

// A bad file and the error it must give: fault, chunk ID, offset of that chunk, and offset of the
// faulty byte.
struct BadFile {
    std::string name;
    std::string file;
    LwoFault fault;
    std::string chunk;
    uint64_t chunkOffset;
    uint64_t offset;
};

size_t totalSize(const std::vector<std::string> &chunks) {
    size_t size = 0;
    for (const std::string &c : chunks)
        size += c.size();
    return size;
}

// A file of the good chunks followed by a bad one whose fault lies within
// bytes into it.
BadFile afterGood(const std::string &name, std::vector<std::string> good, const std::string &bad,
                  size_t within, LwoFault fault) {
    // 12 header bytes plus the good chunks give the bad chunk's offset. good is taken by value, so
    // appending bad leaves the caller's vector unchanged.
    size_t chunkOffset = 12 + totalSize(good);
    good.push_back(bad);
    return {name, form(good), fault, bad.substr(0, 4), chunkOffset, chunkOffset + within};
}

std::vector<BadFile> badFiles() {
    const std::string layer = layrChunk(0, "L");
    const std::string points = pntsChunk({{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}});
    const std::vector<std::string> good = {layer, points};
    const std::string valid = form(good);
    std::string tooLong = valid;
    // The FORM size is set to valid.size()-7, one more than the actual size of valid.size()-8, so
    // the FORM claims a byte past the end.
    tooLong.replace(4, 4, be4(uint32_t(valid.size() - 7)));
    std::string lwob = valid;
    lwob.replace(8, 4, "LWOB");
    // end is where a chunk appended to valid begins. withFormSize resets the FORM size to match,
    // so the fault lies in the appended bytes, not in the header.
    const size_t end = valid.size();
    const std::string weight = "WGHT" + be2(1) + s0("W");
    const std::string face = polsChunk({{0, 1, 2}});
    // Offsets in the cases add up from the chunk header. "map name unterminated" is 8 + 4 (type) +
    // 2 (dimension) = 14. "map record cut" is 8 + 8 (type, dimension, "W") + 6 (one index and
    // float) = 22. "pad byte missing" is an odd 3-byte body, with the pad due at end + 8 + 3.
    return {
        {"empty file", "", LwoFault::Empty, "", 0, 0},
        {"not a FORM", "RIFF" + valid.substr(4), LwoFault::NotForm, "RIFF", 0, 0},
        {"FORM of another type", lwob, LwoFault::NotLwo2, "FORM", 0, 8},
        {"FORM size past the end", tooLong, LwoFault::FormSize, "FORM", 0, 4},
        {"FORM size short of the end", valid + "XX", LwoFault::FormSize, "FORM", 0, 4},
        {"FORM header cut", std::string("FORM\0\0", 6), LwoFault::ChunkHeaderCut, "FORM", 0, 0},
        {"no form type", withFormSize(std::string("FORM\0\0\0\0LW", 10)), LwoFault::NotLwo2, "FORM", 0, 8},
        {"chunk header cut", withFormSize(valid + std::string("PNTS\0", 5)), LwoFault::ChunkHeaderCut, "PNTS",
         end, end},
        {"chunk ID cut", withFormSize(valid + "PN"), LwoFault::ChunkHeaderCut, "", end, end},
        {"chunk past the end", withFormSize(valid + "PNTS" + be4(24) + std::string(12, '\0')),
         LwoFault::ChunkPastEnd, "PNTS", end, end},
        {"huge chunk length", withFormSize(valid + "PNTS" + be4(0xFFFFFFF0u) + std::string(12, '\0')),
         LwoFault::ChunkPastEnd, "PNTS", end, end},
        {"pad byte missing", withFormSize(valid + "XTRA" + be4(3) + "abc"), LwoFault::PadMissing, "XTRA", end,
         end + 11},
        {"sub-chunk past its chunk",
         withFormSize(valid + chunk("SURF", s0("S") + s0("") + "COLR" + be2(200) + f4(1))),
         LwoFault::SubChunkPastEnd, "SURF", end, end + 12},
        afterGood("sub-chunk header cut", good, chunk("SURF", s0("S") + s0("") + "CO"), 12,
                  LwoFault::SubChunkPastEnd),
        afterGood("sub-chunk pad past its chunk", good,
                  chunk("SURF", s0("S") + s0("") + "FLAG" + be2(1) + "x"), 12, LwoFault::SubChunkPastEnd),
        afterGood("surface source name unterminated", good, chunk("SURF", s0("S") + "src"), 10,
                  LwoFault::NameUnterminated),
        afterGood("map name unterminated", good, chunk("VMAP", "WGHT" + be2(1) + "abc"), 14,
                  LwoFault::NameUnterminated),
        afterGood("layer name unterminated", {}, chunk("LAYR", std::string(16, '\0') + "abc"), 24,
                  LwoFault::NameUnterminated),
        afterGood("tag unterminated", {}, chunk("TAGS", s0("a") + "bc"), 10, LwoFault::NameUnterminated),
        afterGood("map header short", good, chunk("VMAP", "WGHT" + be2(1).substr(0, 1)), 8,
                  LwoFault::ChunkTooShort),
        afterGood("layer header short", {}, chunk("LAYR", std::string(10, '\0')), 8, LwoFault::ChunkTooShort),
        afterGood("clip header short", {}, chunk("CLIP", be2(1)), 8, LwoFault::ChunkTooShort),
        afterGood("points not a multiple of 12", {layer}, chunk("PNTS", std::string(13, '\0')), 0,
                  LwoFault::PointsSize),
        afterGood("map before any points", {}, vmapChunk("WGHT", 1, "W", {}), 0, LwoFault::NoPoints),
        afterGood("polygons in a layer without points", {layer, points, layrChunk(1, "M")}, face, 0,
                  LwoFault::NoPoints),
        afterGood("polygon tag before any polygons", good, ptagChunk("SURF", {{0, 0}}), 12,
                  LwoFault::NoPolygons),
        afterGood("map record cut in its values", good,
                  chunk("VMAP", weight + vx(0) + f4(1) + vx(1) + be2(0)), 22, LwoFault::RecordCut),
        afterGood("short index cut", good, chunk("VMAP", weight + "\x01"), 16, LwoFault::RecordCut),
        afterGood("long index cut", good, chunk("VMAP", weight + std::string("\xFF\x00\x01", 3)), 16,
                  LwoFault::RecordCut),
        afterGood("polygon vertices cut", good, chunk("POLS", "FACE" + be2(3) + vx(0) + vx(1)), 18,
                  LwoFault::RecordCut),
        afterGood("map index equal to the point count", good, vmapChunk("WGHT", 1, "W", {{3, {1}}}), 16,
                  LwoFault::PointIndex),
        afterGood("long map index beyond the points", good, chunk("VMAP", weight + vx4(0x123456) + f4(1)), 16,
                  LwoFault::PointIndex),
        afterGood("polygon vertex beyond the points", good, polsChunk({{0, 1, 3}}), 18, LwoFault::PointIndex),
        afterGood("per-polygon map point beyond the points", {layer, points, face},
                  vmadChunk("TXUV", 2, "uv", {{3, 0, {0, 0}}}), 18, LwoFault::PointIndex),
        afterGood("per-polygon map polygon beyond the polygons", {layer, points, face},
                  vmadChunk("TXUV", 2, "uv", {{0, 1, {0, 0}}}), 18, LwoFault::PolygonIndex),
        afterGood("polygon tag beyond the polygons", {layer, points, face}, ptagChunk("SURF", {{1, 0}}), 12,
                  LwoFault::PolygonIndex),
        afterGood("polygon of no vertices", good, chunk("POLS", "FACE" + be2(0xFC00)), 12,
                  LwoFault::EmptyPolygon),
        afterGood("one map of two dimensions", {layer, points, vmapChunk("WGHT", 1, "W", {{0, {1}}})},
                  vmapChunk("WGHT", 3, "W", {}), 12, LwoFault::DimensionMismatch),
    };
}

// The example file is read first into the same object and source. A refused read must leave them
// empty, so nothing from the earlier read survives.
TEST(LwoRead, RefusesBadFilesNamingChunkAndOffset) {
    for (const BadFile &bad : badFiles()) {
        SCOPED_TRACE(bad.name);
        Object object;
        LwoSource source;
        LwoError error;
        ASSERT_TRUE(readLwoBytes(exampleFile(), "example.lwo", object, source, error));
        EXPECT_FALSE(readLwoBytes(bad.file, "bad.lwo", object, source, error));
        EXPECT_EQ(error.fault, bad.fault);
        EXPECT_EQ(error.chunk, bad.chunk);
        EXPECT_EQ(error.chunkOffset, bad.chunkOffset);
        EXPECT_EQ(error.offset, bad.offset);
        EXPECT_TRUE(object.layers.empty() && source.chunks.empty() && source.maps.empty());
        std::string text = lwoErrorText(error);
        // The text must start with the file name. Except for an empty file, which has no byte to
        // name, it must also name the chunk and "byte N".
        EXPECT_EQ(text.rfind("bad.lwo: ", 0), 0u) << text;
        if (bad.fault == LwoFault::Empty) continue; // no byte to name
        EXPECT_NE(text.find(bad.chunk), std::string::npos) << text;
        EXPECT_NE(text.find("byte " + std::to_string(bad.offset)), std::string::npos) << text;
    }
}

TEST(LwoRead, ErrorTextsDifferByFault) {
    std::set<std::string> texts;
    for (const BadFile &bad : badFiles()) {
        Object object;
        LwoSource source;
        LwoError error;
        readLwoBytes(bad.file, "bad.lwo", object, source, error);
        // Every number and name is zeroed, so texts can differ only in wording. Equal counts of
        // distinct texts and distinct faults then mean each fault has its own words.
        error.offset = error.chunkOffset = error.value = error.limit = 0; // leave only the words
        error.chunk = error.subChunk = error.formType = "";
        texts.insert(lwoErrorText(error));
    }
    std::set<LwoFault> faults;
    for (const BadFile &bad : badFiles())
        faults.insert(bad.fault);
    EXPECT_EQ(texts.size(), faults.size());
}

// Memory follows the values, not the points times the maps: many maps of
// one value each on many points read, and each holds its one value.
TEST(LwoRead, SparseMapsOnManyPointsHoldOnlyTheirValues) {
    // There are 600 maps on 20000 points, each with a single value. Map m holds point 19999-m, so
    // the maps' points all differ.
    const uint32_t pointCount = 20000;
    const int mapCount = 600;
    std::vector<std::string> chunks = {layrChunk(0, "L"), pntsChunk(std::vector<Vec3>(pointCount))};
    for (int m = 0; m < mapCount; ++m)
        chunks.push_back(vmapChunk("WGHT", 1, "W" + std::to_string(m), {{pointCount - 1 - m, {1.0f}}}));
    Object object;
    LwoSource source;
    LwoError error;
    ASSERT_TRUE(readLwoBytes(form(chunks), "sparse.lwo", object, source, error)) << lwoErrorText(error);
    ASSERT_EQ(object.layers[0].maps.size(), size_t(mapCount));
    // Every 97th map is checked, and each must hold exactly one point and one value.
    for (int m = 0; m < mapCount; m += 97) {
        const VertexMap &map = object.layers[0].maps[size_t(m)];
        EXPECT_EQ(std::vector<uint32_t>(map.read.points.begin(), map.read.points.end()),
                  (std::vector<uint32_t>{pointCount - 1 - m}));
        EXPECT_EQ(std::vector<float>(map.read.values.begin(), map.read.values.end()),
                  (std::vector<float>{1.0f}));
    }
}

// Every prefix of a valid file is refused; with its FORM size made to match,
// a prefix that ends at a chunk boundary is a valid file and every other one
// is still refused.
TEST(LwoRead, EveryTruncationIsRefusedUnlessItEndsAtAChunk) {
    const std::string file = exampleFile();
    // 12 is a boundary because a FORM header alone is a valid file. Each chunk's end is another.
    std::set<size_t> boundaries = {12};
    for (const ChunkBytes &c : splitChunks(file))
        boundaries.insert(c.offset + c.bytes.size());
    for (size_t length = 0; length < file.size(); ++length) {
        SCOPED_TRACE(length);
        std::string prefix = file.substr(0, length);
        Object object;
        LwoSource source;
        LwoError error;
        // An unaltered prefix always fails: below 12 the header is cut, and above it the FORM size
        // no longer matches.
        EXPECT_FALSE(readLwoBytes(prefix, "cut.lwo", object, source, error));
        if (length < 12) continue;
        prefix = withFormSize(prefix);
        bool read = readLwoBytes(prefix, "cut.lwo", object, source, error);
        EXPECT_EQ(read, boundaries.count(length) == 1) << lwoErrorText(error);
        std::string written;
        if (!read) continue;
        // A prefix that reads must write back byte for byte.
        EXPECT_TRUE(lwoBytes(object, &source, written, error) && written == prefix);
    }
}

// Single-byte changes with a fixed seed: each file is read or refused, and a
// file that is read gives its bytes back.
TEST(LwoRead, ChangedBytesAreReadOrRefusedButNeverMisread) {
    const std::string file = exampleFile();
    // A fixed seed makes the 3000 changes the same on every run.
    std::mt19937 random(12345);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string changed = file;
        // Positions run from 8 to size-1, so the FORM ID and size are never touched. Only the form
        // type and the chunks change.
        size_t at = 8 + random() % (file.size() - 8);
        changed[at] = char(random() & 0xFF);
        Object object;
        LwoSource source;
        LwoError error;
        if (!readLwoBytes(changed, "changed.lwo", object, source, error)) {
            ++refused;
            EXPECT_NE(error.fault, LwoFault::None);
            continue;
        }
        std::string written;
        ASSERT_TRUE(lwoBytes(object, &source, written, error)) << lwoErrorText(error);
        // A changed file that is read must write back exactly as changed, so no byte is misread or
        // dropped.
        EXPECT_EQ(written, changed);
    }
    // At least one change must be refused, or the reader would accept anything.
    EXPECT_GT(refused, 0);
}

TEST(LwoRead, FilesThatCannotBeReadNameThemselves) {
    TempDir dir;
    const struct {
        std::string path;
        LwoFault fault;
    } cases[] = {{dir.file("missing.lwo"), LwoFault::NotFound},
                 {dir.file("missing/object.lwo"), LwoFault::NotFound},
                 {dir.path(), LwoFault::CannotOpen}};
    // A missing file and a missing directory are NotFound, and a directory given as the file is
    // CannotOpen. Each text begins with the path and ": cannot be read: ".
    for (const auto &[path, fault] : cases) {
        Object object;
        LwoSource source;
        LwoError error;
        EXPECT_FALSE(readLwo(path, object, source, error));
        EXPECT_EQ(error.fault, fault) << path;
        EXPECT_EQ(lwoErrorText(error).rfind(path + ": cannot be read: ", 0), 0u) << lwoErrorText(error);
    }
}

} // namespace
