// The bundled sample: its generator still makes the committed file, and the
// file holds a mirrored figure with Left maps over both halves.
#include <gtest/gtest.h>
#include <map>
#include <set>

#include "modeler/lwo/lwo.h"
#include "tests/support/fixtures.h"
#include "tests/support/paths.h"
#include "tests/support/tools.h"

namespace {

const std::string kSample = std::string(kSourceDir) + "/samples/figure.lwo";

// Builds an LWID from a four-letter literal; the array of five holds the four letters and the
// closing NUL, so a literal of any other length does not compile.
constexpr LWID id(const char (&text)[5]) {
    return makeLWID(text[0], text[1], text[2], text[3]);
}

TEST(Sample, GeneratorMakesTheCommittedFile) {
    TempDir dir;
    // Runs the built generator with an output path in a fresh temporary folder, so the committed
    // sample is only read and never overwritten.
    ProgramRun run = runExecutable(builtProgram("samples/make_figure"), {dir.file("figure.lwo")});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string made = readFile(dir.file("figure.lwo"));
    EXPECT_FALSE(made.empty());
    // The files are compared byte for byte, and the message on failure names the build target that
    // remakes the sample.
    EXPECT_TRUE(made == readFile(kSample)) << "run the sample_figure target and commit samples/figure.lwo";
}

TEST(Sample, IsAMirroredFigureWithLeftMapsOverBothHalves) {
    Object object;
    LwoSource source;
    LwoError error;
    ASSERT_TRUE(readLwo(kSample, object, source, error)) << lwoErrorText(error);
    ASSERT_EQ(object.layers.size(), 1u);
    const Layer &layer = object.layers[0];
    EXPECT_GE(layer.points.size(), 200u);
    EXPECT_LE(layer.points.size(), 1000u);
    // The map list is collected into a set of (type, name) pairs, so the order in which the layer
    // holds its maps does not matter.
    std::set<std::pair<LWID, std::string>> maps;
    for (const VertexMap &map : layer.maps)
        maps.insert({map.type, map.name});
    EXPECT_EQ(maps, (std::set<std::pair<LWID, std::string>>{
                        {id("WGHT"), "LeftArm"}, {id("WGHT"), "LeftLeg"}, {id("MORF"), "LeftSmile"}}));
    std::set<LWID> chunkIds;
    for (const LwoChunk &chunk : source.chunks)
        chunkIds.insert(chunk.id);
    // A set holds each chunk ID once, so a count of 1 means the chunk is present, however many
    // copies of it the file has.
    for (LWID needed : {id("TAGS"), id("POLS"), id("PTAG"), id("SURF")})
        EXPECT_EQ(chunkIds.count(needed), 1u);

    // Maps each position to its point index; if two points share a position, the later index is
    // the one kept.
    std::map<Point, uint32_t> byPosition;
    for (uint32_t i = 0; i < layer.points.size(); ++i)
        byPosition[layer.points[i]] = i;
    for (const VertexMap &map : layer.maps) {
        SCOPED_TRACE(map.name);
        int sides[3] = {0, 0, 0}; // points with a value at x < 0, x = 0, x > 0
        for (const auto &entry : mapValues(map)) {
            const Point &p = layer.points[entry.first];
            // The nested condition sorts x into three slots: -2 goes to 0, 0 goes to 1, and 3 goes
            // to 2.
            ++sides[p[0] < 0 ? 0 : p[0] == 0 ? 1 : 2];
            // The mirror image carries the mirrored value.
            auto mirror = byPosition.find({-p[0], p[1], p[2]});
            // Every point that has a value needs a point at its mirrored x; a point at x = 0 is
            // its own mirror.
            ASSERT_NE(mirror, byPosition.end());
            const float *value = mapValue(map, mirror->second);
            ASSERT_NE(value, nullptr);
            std::vector<float> expected = entry.second;
            // Only a MORF value changes under the mirror: its x component flips sign. For example,
            // (0.1, 0.2, 0) at x = -1 is expected as (-0.1, 0.2, 0) at x = 1. Weights are compared
            // unchanged.
            if (map.type == id("MORF")) expected[0] = -expected[0];
            EXPECT_EQ(std::vector<float>(value, value + map.dimension), expected);
        }
        // Each map must have values on the left half, on the middle plane and on the right half.
        EXPECT_GT(sides[0], 0);
        EXPECT_GT(sides[1], 0);
        EXPECT_GT(sides[2], 0);
    }
}

TEST(Sample, AnotherReaderLoadsIt) {
    // Skips with the reason missingTool gives when the other reader is not installed.
    if (std::string why = missingTool("assimp"); !why.empty()) GTEST_SKIP() << why;
    std::string output = commandOutput("assimp info '" + kSample + "' 2>&1");
    // The search starts at the newline, so only a line that begins with "Faces:" matches.
    size_t at = output.find("\nFaces:");
    ASSERT_NE(at, std::string::npos) << output;
    // 256 quads and 12 octagons, as triangles
    EXPECT_EQ(std::stoul(output.substr(at + 7)), 256u * 2 + 12u * 6) << output;
}

} // namespace
