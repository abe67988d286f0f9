// sorvex view and sorvex run --picture end to end: the pictures read back.
#include <algorithm>
#include <gtest/gtest.h>

#include "modeler/lwo/lwo.h"
#include "modeler/text/cp932.h"
#include "tests/cli/cli_support.h"
#include "tests/support/fixtures.h"
#include "tests/support/lwo_builder.h"
#include "tests/support/picture_pixels.h"

namespace {

// The figure with its own folder; view draws it.
struct Workspace : FigureFolder {
    // Hands args to the fixture's command under the word view; the tests then read the picture
    // from w.dir, so -o names a file in the workspace folder.
    ProgramRun view(std::vector<std::string> args) const { return command("view", std::move(args)); }
};

// The <title> of the SVG, which names its panels.
std::string svgTitle(const std::string &path) {
    // Reads the picture back as text; the panel names in <title> are what the tests compare, not
    // the drawing.
    std::string svg = readFile(path);
    size_t start = svg.find("<title>"), end = svg.find("</title>");
    // "(no title)" goes into the failure message in place of a bare empty string when there is no
    // <title> or the closing tag comes before the opening one.
    if (start == std::string::npos || end < start) return "(no title)";
    // 7 is the length of "<title>": "<title>LeftArm, LeftLeg</title>" gives "LeftArm, LeftLeg".
    return svg.substr(start + 7, end - start - 7);
}

size_t lineCount(const std::string &text) {
    // Counts newline characters, so a message that ends in one counts its own lines: "a\nsee
    // 'sorvex view --help'\n" gives 2.
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

// With no arguments the view draws every weight map of layer 1; with --map the titles follow the
// order the maps were named, not their order in the file.
TEST(SorvexView, DrawsTheMapsOfAKindInALayer) {
    struct Case {
        std::vector<std::string> args;
        std::string titles;
    } cases[] = {
        {{}, "LeftArm, LeftLeg"},
        {{"--map", "LeftLeg"}, "LeftLeg"},
        {{"--map", "LeftLeg", "--map", "LeftArm"}, "LeftLeg, LeftArm"},
        {{"--kind", "morph"}, "LeftSmile"},
        {{"--layer", "2"}, "LeftHand"},
    };
    for (const Case &c : cases) {
        Workspace w;
        std::vector<std::string> args = c.args;
        // -o goes after each case's own options, so every case writes maps.svg in its own fresh
        // workspace.
        args.insert(args.end(), {"-o", "maps.svg"});
        ProgramRun view = w.view(args);
        ASSERT_EQ(view.status, 0) << view.err;
        EXPECT_EQ(svgTitle(w.dir.file("maps.svg")), c.titles);
    }
}

TEST(SorvexView, WritesAPngOfAPanelAMap) {
    Workspace w;
    ProgramRun view = w.view({"-o", "maps.png"});
    ASSERT_EQ(view.status, 0) << view.err;
    // The width is one panel per map: two weight maps side by side in a single row.
    EXPECT_EQ(view.out, "wrote maps.png: layer 1, 2 weight maps\n");
    PngPixels png;
    ASSERT_TRUE(readPng(w.dir.file("maps.png"), png));
    EXPECT_EQ(png.width, 2 * kPanelWidth);
    EXPECT_EQ(png.height, kPanelHeight);
}

// Names are CP932 in the file and UTF-8 in the picture; a byte CP932 does
// not know is shown escaped.
TEST(SorvexView, ShowsMapNamesInUtf8) {
    Workspace w;
    std::string leftArm;
    // The map's name is stored in CP932; --map is then given in UTF-8 and must still find it.
    ASSERT_TRUE(utf8ToCp932("左腕", leftArm));
    writeFile(w.object,
              form({layrChunk(1, "Body"), pntsChunk({{-1, 0, 0}, {1, 0, 0}}),
                    vmapChunk("WGHT", 1, leftArm, {{0, {1}}}), vmapChunk("WGHT", 1, "Arm\xFF", {{1, {1}}})}));
    ProgramRun view = w.view({"-o", "maps.svg"});
    ASSERT_EQ(view.status, 0) << view.err;
    EXPECT_EQ(svgTitle(w.dir.file("maps.svg")), "左腕, Arm\\xFF");
    view = w.view({"--map", "左腕", "-o", "one.svg"});
    ASSERT_EQ(view.status, 0) << view.err;
    EXPECT_EQ(svgTitle(w.dir.file("one.svg")), "左腕");
}

// A wrong command line is refused with the help's place; what the object
// does not have, in one line that lists what it has.
TEST(SorvexView, Refuses) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"--map", "Nope", "-o", "maps.png"},
         1,
         "figure.lwo layer 1 has no weight map \"Nope\" (its weight maps: \"LeftArm\", "},
        {{"--kind", "colour", "-o", "maps.png"},
         1,
         "--kind takes weight, morph or spot, not \"colour\"\nsee"},
        {{"--kind", "spot", "-o", "maps.png"}, 1, "figure.lwo has no spot maps"},
        {{"--layer", "2", "--kind", "morph", "-o", "maps.png"}, 1, "figure.lwo layer 2 has no morph maps"},
        {{"--layer", "9", "-o", "maps.png"}, 1, "figure.lwo has no layer 9 (its layers: 1 "},
        {{"-o", "maps.jpg"}, 1, "-o takes a .png or an .svg file, not \"maps.jpg\"\nsee"},
        {{}, 1, "no picture file given: -o FILE.png or -o FILE.svg\nsee 'sorvex view --help'\n"},
        {{"--colour", "-o", "maps.png"}, 1, "unknown option --colour\nsee"},
        {{"-o", "none/maps.png"}, 2, "none/maps.png: cannot be written: No such file or directory"},
    };
    // Each case gets a fresh workspace, so a file left by an earlier case cannot hide a refusal.
    for (const Case &c : cases) {
        Workspace w;
        ProgramRun view = w.view(c.args);
        std::string what = testing::PrintToString(c.args);
        EXPECT_EQ(view.status, c.status) << what << ": " << view.err;
        // rfind at position 0 is a starts-with test: every refusal begins with the command's own
        // prefix.
        EXPECT_EQ(view.err.rfind("sorvex view: ", 0), 0u) << what << ": " << view.err;
        EXPECT_NE(view.err.find(c.message), std::string::npos) << what << ": " << view.err;
        // A message holding "\nsee" points to the help, a second line; the others must fit on one.
        bool usage = c.message.find("\nsee") != std::string::npos;
        EXPECT_EQ(lineCount(view.err), usage ? 2u : 1u) << what << ": " << view.err;
        // No picture file may be left by any refusal, with either extension.
        EXPECT_FALSE(fileExists(w.dir.file("maps.png")) || fileExists(w.dir.file("maps.jpg"))) << what;
    }
    // An object that is not there is a read failure, status 2 like the unwritable folder, and its
    // message names the file.
    ProgramRun missing = runProgram({"view", "missing.lwo", "-o", "maps.png"});
    EXPECT_EQ(missing.status, 2) << missing.err;
    EXPECT_NE(missing.err.find("missing.lwo"), std::string::npos) << missing.err;
    EXPECT_EQ(lineCount(missing.err), 1u) << missing.err;
}

TEST(SorvexRunPicture, DrawsEachSwitchedOnPairBeforeAndAfter) {
    struct Case {
        std::vector<std::string> args;
        int rows;
        std::string titles;
    } cases[] = {
        {{},
         2,
         "LeftArm before, RightArm before, LeftArm after, RightArm after, "
         "LeftLeg before, RightLeg before, LeftLeg after, RightLeg after"},
        {{"--off", "LeftArm"}, 1, "LeftLeg before, RightLeg before, LeftLeg after, RightLeg after"},
        {{"--kind", "morph"}, 1, "LeftSmile before, RightSmile before, LeftSmile after, RightSmile after"},
    };
    // Both pictures come from --dry-run runs, so the object stays as the fixture wrote it for the
    // second run and for the checks.
    for (const Case &c : cases) {
        Workspace w;
        for (const char *file : {"pairs.png", "pairs.svg"}) {
            std::vector<std::string> args = c.args;
            args.insert(args.end(), {"--dry-run", "--picture", file});
            ProgramRun run = w.run(args);
            ASSERT_EQ(run.status, 0) << run.err;
        }
        PngPixels png;
        ASSERT_TRUE(readPng(w.dir.file("pairs.png"), png));
        // Four panels across (source and target, before and after), one row for each switched-on
        // pair: --off LeftArm leaves only the leg pair, so one row.
        EXPECT_EQ(png.width, 4 * kPanelWidth);
        EXPECT_EQ(png.height, c.rows * kPanelHeight);
        EXPECT_EQ(svgTitle(w.dir.file("pairs.svg")), c.titles);
    }
}

// LeftArm has 0.1 .. 0.5 on the points at x = -2 .. 2; the run moves the
// values at x < 0 into RightArm and copies the one at x = 0.
TEST(SorvexRunPicture, ShowsTheValuesAsReadAndAsTheRunLeftThem) {
    Workspace w;
    // No --dry-run here, so the object is saved and read back below for the points' places.
    ProgramRun run = w.run({"--off", "LeftLeg", "--picture", "arm.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    Object object;
    LwoSource source;
    LwoError error;
    ASSERT_TRUE(readLwo(w.object, object, source, error)) << lwoErrorText(error);
    PlotView view = viewLayer(object.layers[0]);
    PngPixels png;
    ASSERT_TRUE(readPng(w.dir.file("arm.png"), png));
    auto at = [&](int panel, uint32_t point) {
        const Point &place = object.layers[0].points[point];
        double across, down;
        // placePoint turns a point's x and y into pixel coordinates within panel panel of 4, the
        // same layout the picture was drawn with.
        placePoint(view, panel, 4, place[0], place[1], across, down);
        return colourAt(png, across, down);
    };
    enum { kSourceBefore, kTargetBefore, kSourceAfter, kTargetAfter };
    for (uint32_t point = 0; point < 5; ++point) {
        Colour value = at(kSourceBefore, point);
        // Point 0 holds 0.1 and point 4 holds 0.5; a tolerance of 3 allows for drawing, while the
        // other panels must match the colour read here exactly.
        EXPECT_TRUE(nearColour(value, valueColour(0.1f * float(point + 1)), 3)) << "point " << point << value;
        EXPECT_EQ(at(kTargetBefore, point), kFaintColour) << "point " << point;
        // Points 0 and 1 lie at x < 0 and move; point 2 at x = 0 is copied, so it keeps its colour
        // in the source and also shows in the target.
        bool moved = point < 2, copied = point == 2;
        EXPECT_EQ(at(kSourceAfter, point), moved ? kFaintColour : value) << "point " << point;
        EXPECT_EQ(at(kTargetAfter, point), moved || copied ? value : kFaintColour) << "point " << point;
    }
}

TEST(SorvexRunPicture, SaysSoWhenNoPairIsSwitchedOn) {
    Workspace w;
    // Both pairs switched off still ends with status 0: a note on standard error, and no picture
    // file at all.
    ProgramRun run = w.run({"--off", "LeftArm", "--off", "LeftLeg", "--picture", "pairs.png"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "sorvex run: no pair is switched on: no picture drawn\n");
    EXPECT_FALSE(fileExists(w.dir.file("pairs.png")));
}

TEST(SorvexRunPicture, RefusesAPictureItCannotWriteAndLeavesTheObject) {
    struct Case {
        std::string picture;
        int status;
        std::string message;
    } cases[] = {
        {"arm.gif", 1, "--picture takes a .png or an .svg file, not \"arm.gif\""},
        {"none/arm.png", 2, "none/arm.png: cannot be written"},
    };
    // The file type is a command-line error (1), the missing folder a write failure (2); in both
    // the object stays byte for byte the fixture's figure.
    for (const Case &c : cases) {
        Workspace w;
        ProgramRun run = w.run({"--picture", c.picture});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(readFile(w.object), figureFile()) << c.picture;
    }
}

} // namespace
