// sorvex run --plane-tolerance: points a hair off x = 0, as mirroring
// leaves them, count as on the plane and get a copy; their positions in the
// file stay as they were.
#include <gtest/gtest.h>

#include "tests/cli/cli_support.h"
#include "tests/support/fixtures.h"
#include "tests/support/lwo_builder.h"

namespace {

typedef PointValues Values;

// True when part occurs anywhere in text; an empty part always counts as found.
bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// LeftArm on a seam left 1e-7 off the plane on each side, between two
// points that are plainly on their sides.
std::string seamFile() {
    // Points 1 and 2 sit about 1e-7 either side of x = 0 and points 0 and 3 a whole unit off, so a
    // tolerance of 1e-7 or more takes just the middle two as on the plane.
    return lineFile({-1, -1e-7f, 1e-7f, 1},
                    {{"WGHT", 1, "LeftArm", {{0, {0.1f}}, {1, {0.2f}}, {2, {0.3f}}, {3, {0.4f}}}}});
}

// Bytes of the first PNTS chunk, or empty when there is none.
std::string pointsChunk(const std::string &file) {
    for (const ChunkBytes &chunk : splitChunks(file))
        if (chunk.id == "PNTS") return chunk.bytes;
    return "";
}

TEST(SorvexPlaneTolerance, PointsNearThePlaneGetACopy) {
    struct Case {
        const char *what;
        std::vector<std::string> args;
        // Expected weights by point index: with no tolerance and direction x < 0, points 0 and 1
        // move to RightArm; with 1e-5, point 0 moves and points 1 and 2 are copied into both maps.
        Values right, left;
        std::string counts;    // the pair's line of the report
        std::string planeLine; // empty: none
        std::string json;
    } cases[] = {
        {"no tolerance: the seam is moved on one side and left on the other",
         {},
         {{0, {0.1f}}, {1, {0.2f}}},
         {{2, {0.3f}}, {3, {0.4f}}},
         "2 moved, 0 copied, 2 left",
         "",
         "\"planeTolerance\":0.0,\"pointsOnPlane\":0"},
        {"to x < 0: the point at -1e-7 is copied, not moved",
         {"--plane-tolerance", "1e-5"},
         {{0, {0.1f}}, {1, {0.2f}}, {2, {0.3f}}},
         {{1, {0.2f}}, {2, {0.3f}}, {3, {0.4f}}},
         "1 moved, 2 copied, 1 left",
         "  plane tolerance 1e-05: 2 points off x = 0 taken as on the plane\n",
         "\"planeTolerance\":1e-05,\"pointsOnPlane\":2"},
        {"to x > 0: the point at 1e-7 is copied, not moved",
         {"--plane-tolerance", "0.00001", "--direction", "pos"},
         {{1, {0.2f}}, {2, {0.3f}}, {3, {0.4f}}},
         {{0, {0.1f}}, {1, {0.2f}}, {2, {0.3f}}},
         "1 moved, 2 copied, 1 left",
         "  plane tolerance 1e-05: 2 points off x = 0 taken as on the plane\n",
         "\"planeTolerance\":1e-05,\"pointsOnPlane\":2"},
        {"a tolerance below the seam's offset changes nothing",
         {"--plane-tolerance", "1e-8"},
         {{0, {0.1f}}, {1, {0.2f}}},
         {{2, {0.3f}}, {3, {0.4f}}},
         "2 moved, 0 copied, 2 left",
         "  plane tolerance 1e-08: 0 points off x = 0 taken as on the plane\n",
         "\"planeTolerance\":1e-08,\"pointsOnPlane\":0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RunFolder folder(seamFile());
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", "out.lwo"});
        ProgramRun run = folder.run(args);
        ASSERT_EQ(run.status, 0) << run.err;
        std::string out = folder.dir.file("out.lwo");
        EXPECT_EQ(valuesIn(out, LWVMAP_WGHT, "RightArm"), c.right);
        EXPECT_EQ(valuesIn(out, LWVMAP_WGHT, "LeftArm"), c.left);
        EXPECT_TRUE(has(run.out, "on  LeftArm -> RightArm: " + c.counts + ", 0 replaced")) << run.out;
        // The tolerance line appears whenever the option is given, even with 0 points taken, and
        // 1e-5 and 0.00001 both print as 1e-05.
        EXPECT_EQ(has(run.out, "plane tolerance"), !c.planeLine.empty()) << run.out;
        if (!c.planeLine.empty()) {
            EXPECT_TRUE(has(run.out, c.planeLine)) << run.out;
        }
        // Tolerance changes only which side a point counts on, so the PNTS bytes must match the
        // input's; the empty check stops two missing chunks from passing as equal.
        std::string points = pointsChunk(readFile(out));
        EXPECT_FALSE(points.empty());
        EXPECT_EQ(points, pointsChunk(seamFile())) << "the positions are written as they were read";
        // The same arguments with --json and --dry-run must report the tolerance, 0.0 when none
        // was given, and how many points it took as on the plane.
        args.insert(args.end(), {"--json", "--dry-run"});
        ProgramRun json = folder.run(args);
        ASSERT_EQ(json.status, 0) << json.err;
        EXPECT_TRUE(has(json.out, c.json)) << json.out;
    }
}

TEST(SorvexPlaneTolerance, TakesOnlyAFiniteNumberOfZeroOrMore) {
    RunFolder folder(seamFile());
    // Negative, not-a-number, infinite, overflowing, trailing-junk, empty, hex-float and word
    // values are each refused with status 1 and the same message quoting the value.
    for (const char *value : {"-1e-5", "nan", "inf", "1e999", "1e-5x", "", "0x1p-3", "ten"}) {
        SCOPED_TRACE(value);
        ProgramRun run = folder.run({"--plane-tolerance", value});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "sorvex run: --plane-tolerance takes a finite number of 0 or more, not \"" +
                               std::string(value) + "\"\nsee 'sorvex run --help'\n");
    }
    // After all eight refused runs, the object file is still byte for byte as seamFile made it.
    EXPECT_EQ(readFile(folder.object), seamFile());
}

} // namespace
