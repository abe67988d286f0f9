// Chunks larger than the piece the reader takes at a time: every record is
// read whole wherever a piece ends (short and long indices, polygons,
// names and single records longer than a piece), map values are decoded
// the same, and a fault far into a chunk is named at its byte.
#include <gtest/gtest.h>

#include "modeler/lwo/lwo.h"
#include "tests/support/fixtures.h"
#include "tests/support/lwo_builder.h"

namespace {

// More points than a piece holds, with indices on both sides of 0xFF00.
constexpr uint32_t kPoints = 70000;

// Holds the chunk bytes together with the records they were built from, so the test can compare
// what is read with what went in; weights, morphs, wide and longName each feed one VMAP chunk.
struct BigFile {
    std::vector<std::string> chunks;
    std::vector<std::vector<uint32_t>> polygons;
    std::vector<VmapRecord> weights, morphs, wide, longName;
    std::string longMapName;
};

// Gives the same polygon for the same k. Its size is (k*37)%1023+1, so k=0 has 1 vertex and k=1
// has 38. Vertex v is (k*7919 + v*104729) % kPoints, so indices fall anywhere in [0, kPoints),
// below and above 0xFF00.
std::vector<uint32_t> polygonOf(uint32_t k) {
    // Sizes from 1 to 1023 vertices; indices run over the whole layer.
    std::vector<uint32_t> vertices((k * 37) % 1023 + 1);
    for (size_t v = 0; v < vertices.size(); ++v)
        vertices[v] = uint32_t((k * 7919 + v * 104729) % kPoints);
    return vertices;
}

BigFile bigFile() {
    BigFile file;
    // The layer's kPoints points are built in the same loop as the weights and morphs that refer
    // to them.
    std::vector<Vec3> points(kPoints);
    for (uint32_t i = 0; i < kPoints; ++i) {
        // Point i is (i, -i, i/2), so point 65300 is (65300, -65300, 32650), as the test checks.
        points[i] = {float(i), -float(i), float(i) / 2};
        file.weights.push_back({i, {float(i) / 1000}});
        // Morphs go on every third point only (0, 3, 6, ...), so this map is sparse, unlike the
        // weights.
        if (i % 3 == 0) file.morphs.push_back({i, {float(i), 1, -float(i)}});
    }
    for (uint32_t k = 0; k < 900; ++k)
        file.polygons.push_back(polygonOf(k));
    // Records of 160,004 bytes each, longer than a piece.
    for (uint32_t i : {5u, 65300u, 69999u})
        file.wide.push_back({i, std::vector<float>(40000, float(i))});
    // The map name is 300,001 bytes, longer than a piece. Its map holds values only on the first
    // and the last point.
    file.longMapName = std::string(300001, 'N');
    file.longName = {{0, {0.5f}}, {kPoints - 1, {0.25f}}};
    // Polygon k gets tag k%3, so there is one PTAG record per polygon.
    std::vector<std::pair<uint32_t, uint16_t>> tags;
    for (uint32_t k = 0; k < file.polygons.size(); ++k)
        tags.push_back({k, uint16_t(k % 3)});
    std::vector<VmadRecord> perPolygon;
    // Record k is on point (k*13)%kPoints and polygon k%900, with value (k, 2). For k=1000 that is
    // point 13000 and polygon 100.
    for (uint32_t k = 0; k < 30000; ++k)
        perPolygon.push_back({(k * 13) % kPoints, k % 900, {float(k), 2}});
    // LAYR comes first so every later chunk falls in layer 0. PNTS comes before the maps and
    // polygons, and POLS before PTAG and VMAD, since the reader refuses maps without points and
    // tags without polygons.
    file.chunks = {layrChunk(0, "Big"),
                   pntsChunk(points),
                   vmapChunk("WGHT", 1, "Weight", file.weights),
                   vmapChunk("MORF", 3, "Morph", file.morphs),
                   vmapChunk("WGHT", 40000, "Wide", file.wide),
                   vmapChunk("WGHT", 1, file.longMapName, file.longName),
                   polsChunk(file.polygons),
                   ptagChunk("SURF", tags),
                   vmadChunk("TXUV", 2, "UV", perPolygon)};
    return file;
}

// Keyed by point, with a later record for the same point overwriting an earlier one. The result
// has the form that mapValues is compared against.
std::map<uint32_t, std::vector<float>> valuesOf(const std::vector<VmapRecord> &records) {
    std::map<uint32_t, std::vector<float>> values;
    for (const VmapRecord &record : records)
        values[record.point] = record.value;
    return values;
}

// Callback for walkPolygons: context is the caller's vector of polygons, and each call appends one
// polygon's count indices.
void collect(void *context, const uint32_t *points, uint32_t count) {
    static_cast<std::vector<std::vector<uint32_t>> *>(context)->emplace_back(points, points + count);
}

TEST(LwoPieces, BigChunksGiveEveryRecordWhereverAPieceEnds) {
    const BigFile big = bigFile();
    // The same bytes are written to a file and kept in memory, so both read paths see identical
    // input.
    const std::string bytes = form(big.chunks);
    TempDir dir;
    writeFile(dir.file("big.lwo"), bytes);
    // The file path asks for values WhenNeeded, so fetchAllValues must succeed before the maps can
    // be compared on either path.
    for (bool fromFile : {true, false}) {
        SCOPED_TRACE(fromFile ? "read from a file" : "read from memory");
        Object object;
        LwoSource source;
        LwoError error;
        ASSERT_TRUE(fromFile ? readLwo(dir.file("big.lwo"), object, source, error, LwoValues::WhenNeeded)
                             : readLwoBytes(bytes, "big.lwo", object, source, error))
            << lwoErrorText(error);
        ASSERT_TRUE(fetchAllValues(object));
        const Layer &layer = object.layers[0];
        ASSERT_EQ(layer.points.size(), size_t(kPoints));
        EXPECT_EQ(layer.points[65300], (Point{65300.0f, -65300.0f, 32650.0f}));
        // The maps come in chunk order: weight, morph, wide, then the long-named one.
        ASSERT_EQ(layer.maps.size(), 4u);
        EXPECT_EQ(mapValues(layer.maps[0]), valuesOf(big.weights));
        EXPECT_EQ(mapValues(layer.maps[1]), valuesOf(big.morphs));
        EXPECT_EQ(mapValues(layer.maps[2]), valuesOf(big.wide));
        EXPECT_EQ(layer.maps[3].name, big.longMapName);
        EXPECT_EQ(mapValues(layer.maps[3]), valuesOf(big.longName));
        std::vector<std::vector<uint32_t>> polygons;
        // Polygons are walked from the source's bytes, with the layer index and the polygon type.
        ASSERT_TRUE(walkPolygons(source, 0, makeLWID('F', 'A', 'C', 'E'), collect, &polygons));
        EXPECT_EQ(polygons, big.polygons);
        // Unchanged, the object is its file; changed, its map reads back as set.
        std::string written;
        // Written back with nothing changed, the bytes must equal the input exactly.
        ASSERT_TRUE(lwoBytes(object, &source, written, error)) << lwoErrorText(error);
        EXPECT_TRUE(written == bytes);
        float value = 7;
        // Point 65299 gets the value 7 and point 65300 loses its value. changed is then set by
        // hand, since a freshly read map has it false.
        setMapValue(object.layers[0].maps[0], 65299, &value, 1);
        clearMapValue(object.layers[0].maps[0], 65300);
        object.layers[0].maps[0].changed = true;
        ASSERT_TRUE(writeLwo(object, &source, dir.file("changed.lwo"), error)) << lwoErrorText(error);
        Object again;
        LwoSource againSource;
        ASSERT_TRUE(readLwo(dir.file("changed.lwo"), again, againSource, error)) << lwoErrorText(error);
        std::map<uint32_t, std::vector<float>> expected = valuesOf(big.weights);
        expected[65299] = {7};
        expected.erase(65300);
        EXPECT_EQ(mapValues(again.layers[0].maps[0]), expected);
        // Map 2 was not edited, and its records longer than a piece must survive the rewrite
        // unchanged.
        EXPECT_EQ(mapValues(again.layers[0].maps[2]), valuesOf(big.wide));
    }
}

// A bad last chunk and the error the reader must report for it. within counts from the chunk's
// first byte, its 8-byte header included.
struct DeepFault {
    std::string name;
    std::string bad; // the last chunk, at fault
    size_t within;   // bytes into it
    LwoFault fault;
    uint64_t value;
    uint64_t limit;
};

// Bytes of a POLS body: its type and the polygons.
std::string polygonBytes(const std::vector<std::vector<uint32_t>> &polygons) {
    // The body is the type "FACE", then a 2-byte vertex count per polygon, followed by its indices
    // in vx form.
    std::string body = "FACE";
    for (const std::vector<uint32_t> &polygon : polygons) {
        body += be2(uint16_t(polygon.size()));
        for (uint32_t vertex : polygon)
            body += vx(vertex);
    }
    return body;
}

// Each bad chunk begins with a long valid part (300 polygons, 70000 weight records or 40000 tags),
// so the fault lies well past the first piece.
std::vector<DeepFault> deepFaults() {
    std::vector<std::vector<uint32_t>> polygons;
    for (uint32_t k = 0; k < 300; ++k)
        polygons.push_back(polygonOf(k));
    const std::string goodPolygons = polygonBytes(polygons);
    std::string weights = "WGHT" + be2(1) + s0("W");
    for (uint32_t i = 0; i < kPoints; ++i)
        weights += vx(i) + f4(1);
    std::string tags = "SURF";
    for (uint32_t k = 0; k < 40000; ++k)
        tags += vx(k % 300) + be2(0);
    // The 8 bytes are the chunk ID and its 4-byte length. In the first case, the count (2 bytes)
    // and vx(1) (2 bytes) put the bad vertex kPoints at header + polygons + 4, with value and
    // limit both kPoints. In the cut polygon, a count and two short indices reach +6, where the
    // third index is missing.
    const size_t header = 8;
    return {
        {"polygon vertex beyond the points", chunk("POLS", goodPolygons + be2(2) + vx(1) + vx(kPoints)),
         header + goodPolygons.size() + 4, LwoFault::PointIndex, kPoints, kPoints},
        {"polygon of no vertices", chunk("POLS", goodPolygons + be2(0)), header + goodPolygons.size(),
         LwoFault::EmptyPolygon, 0, 0},
        {"polygon vertices cut", chunk("POLS", goodPolygons + be2(3) + vx(1) + vx(2)),
         header + goodPolygons.size() + 6, LwoFault::RecordCut, 0, 2},
        {"map record cut in its values", chunk("VMAP", weights + vx4(70) + be2(0)), header + weights.size(),
         LwoFault::RecordCut, 2, 4},
        {"map index beyond the points", chunk("VMAP", weights + vx4(kPoints) + f4(1)),
         header + weights.size(), LwoFault::PointIndex, kPoints, kPoints},
        {"polygon tag beyond the polygons", chunk("PTAG", tags + vx(300) + be2(0)), header + tags.size(),
         LwoFault::PolygonIndex, 300, 300},
        {"map name longer than a piece, unterminated",
         chunk("VMAP", "WGHT" + be2(1) + std::string(300000, 'N')), header + 6, LwoFault::NameUnterminated, 0,
         0},
    };
}

TEST(LwoPieces, FaultsFarIntoAChunkAreNamedAtTheirByte) {
    std::vector<Vec3> points(kPoints);
    std::vector<std::vector<uint32_t>> polygons;
    for (uint32_t k = 0; k < 300; ++k)
        polygons.push_back(polygonOf(k));
    // A layer, kPoints points at the origin and 300 polygons, all valid, come before each bad
    // chunk.
    const std::vector<std::string> good = {layrChunk(0, "L"), pntsChunk(points), polsChunk(polygons)};
    // 12 bytes of FORM header (ID, size and type) plus the good chunks give the offset where the
    // bad chunk starts.
    size_t chunkOffset = 12;
    for (const std::string &c : good)
        chunkOffset += c.size();
    TempDir dir;
    for (const DeepFault &deep : deepFaults()) {
        SCOPED_TRACE(deep.name);
        std::vector<std::string> chunks = good;
        chunks.push_back(deep.bad);
        // Each case overwrites the same file with the good chunks and its own bad chunk.
        writeFile(dir.file("bad.lwo"), form(chunks));
        Object object;
        LwoSource source;
        LwoError error;
        EXPECT_FALSE(readLwo(dir.file("bad.lwo"), object, source, error));
        EXPECT_EQ(error.fault, deep.fault);
        // The reported chunk is the bad chunk's 4-byte ID.
        EXPECT_EQ(error.chunk, deep.bad.substr(0, 4));
        EXPECT_EQ(error.chunkOffset, chunkOffset);
        // The fault's byte is its chunk's offset plus the case's within.
        EXPECT_EQ(error.offset, chunkOffset + deep.within);
        EXPECT_EQ(error.value, deep.value);
        EXPECT_EQ(error.limit, deep.limit);
    }
}

} // namespace
