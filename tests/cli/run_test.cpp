// The sorvex program end to end: real files, the real module, the options
// worked on the command's panel.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include "modeler/lwo/lwo.h"
#include "tests/cli/cli_support.h"
#include "tests/support/fixtures.h"
#include "tests/support/paths.h"
#include "tests/support/tools.h"

namespace {

// Each expected entry below pairs a point index with that point's values: one number for a weight
// map and three for a morph map.
typedef PointValues Values;
typedef FigureFolder Workspace;

// A run with no options uses the stored or default panel, changes the object in place and writes
// the settings file.
TEST(SorvexRun, MovesLeftValuesToRightMapsAndSavesInPlace) {
    Workspace w;
    ProgramRun run = w.run({});
    ASSERT_EQ(run.status, 0) << run.err;
    // The counts match the expected maps below: LeftArm points 0 and 1 leave it for RightArm,
    // point 2 is in both, and points 3 and 4 stay only in LeftArm.
    EXPECT_NE(run.out.find("on  LeftArm -> RightArm: 2 moved, 1 copied, 2 left"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("on  LeftLeg -> RightLeg: 1 moved, 0 copied, 1 left"), std::string::npos)
        << run.out;
    EXPECT_EQ(valuesIn(w.object, LWVMAP_WGHT, "LeftArm"), (Values{{2, {0.3f}}, {3, {0.4f}}, {4, {0.5f}}}));
    EXPECT_EQ(valuesIn(w.object, LWVMAP_WGHT, "RightArm"), (Values{{0, {0.1f}}, {1, {0.2f}}, {2, {0.3f}}}));
    // The default kind is weight, so the morph map keeps every value it had.
    EXPECT_EQ(valuesIn(w.object, LWVMAP_MORF, "LeftSmile"), (Values{{1, {1, 2, 3}}, {3, {4, 5, 6}}}));
    // The file holds the source token, the target token and two numbers. The preset test shows
    // that --direction pos with --position suffix gives 1 and 1 in place of these.
    EXPECT_EQ(readFile(w.settings + "/sorvex.cfg.txt"), withLineEnds("Left\nRight\n-1\n0\n"));
}

// Each option once, checked by what it does to the file.
TEST(SorvexRun, OptionsWorkThePanelAsAUserWould) {
    // layer defaults to 0, so only the --layer case reads another layer. That case passes 2 on the
    // command line and reads index 1, because the command line counts layers from 1.
    struct Case {
        const char *what;
        std::vector<std::string> args;
        LWID type;
        std::string map;
        Values expected;
        size_t layer = 0;
    } cases[] = {
        {"--direction pos",
         {"--direction", "pos"},
         LWVMAP_WGHT,
         "RightArm",
         {{2, {0.3f}}, {3, {0.4f}}, {4, {0.5f}}}},
        {"--kind morph", {"--kind", "morph"}, LWVMAP_MORF, "RightSmile", {{1, {1, 2, 3}}}},
        {"--source and --target",
         {"--source", "Left", "--target", "R_"},
         LWVMAP_WGHT,
         "R_Leg",
         {{1, {0.6f}}}},
        {"an empty --target strips the token", {"--target", ""}, LWVMAP_WGHT, "Leg", {{1, {0.6f}}}},
        {"--position suffix",
         {"--position", "suffix", "--source", "Arm", "--target", "Hand"},
         LWVMAP_WGHT,
         "LeftHand",
         {{0, {0.1f}}, {1, {0.2f}}, {2, {0.3f}}}},
        {"--off leaves that pair alone",
         {"--off", "LeftArm"},
         LWVMAP_WGHT,
         "LeftArm",
         {{0, {0.1f}}, {1, {0.2f}}, {2, {0.3f}}, {3, {0.4f}}, {4, {0.5f}}}},
        {"--layer", {"--layer", "2"}, LWVMAP_WGHT, "RightHand", {{0, {1}}}, 1},
    };
    // A fresh workspace for each case keeps one case's saved object and settings from reaching the
    // next.
    for (const Case &c : cases) {
        Workspace w;
        ProgramRun run = w.run(c.args);
        // An ASSERT inside the loop ends the whole test at the first failing case, so the later
        // cases do not run.
        ASSERT_EQ(run.status, 0) << c.what << "\n" << run.err;
        EXPECT_EQ(valuesIn(w.object, c.type, c.map, c.layer), c.expected) << c.what;
    }
}

TEST(SorvexRun, PresetsAreStoredAndPickedBack) {
    Workspace w;
    // Writing to out.lwo keeps the object unchanged for the later runs. The settings file then
    // holds the panel values, followed by the quoted preset name and its own four lines.
    ProgramRun add = w.run({"--direction", "pos", "--position", "suffix", "--source", "Arm", "--target",
                            "Hand", "--add-preset", "arms to hands", "-o", w.dir.file("out.lwo")});
    ASSERT_EQ(add.status, 0) << add.err;
    EXPECT_EQ(readFile(w.settings + "/sorvex.cfg.txt"),
              withLineEnds("Arm\nHand\n1\n1\n\"arms to hands\"\nArm\nHand\n1\n1\n"));
    // This run sets the panel to other values, so only the preset can bring back Arm, Hand and
    // suffix for the next run.
    ProgramRun back = w.run(
        {"--direction", "neg", "--source", "Left", "--position", "prefix", "-o", w.dir.file("out.lwo")});
    ASSERT_EQ(back.status, 0) << back.err;
    // With --dry-run the object is left as it is. The JSON line shows the preset's tokens applied
    // to the LeftArm pair.
    ProgramRun picked = w.run({"--preset", "arms to hands", "--dry-run", "--json"});
    ASSERT_EQ(picked.status, 0) << picked.err;
    EXPECT_NE(picked.out.find("{\"on\":true,\"source\":\"LeftArm\",\"target\":\"LeftHand\",\"moved\":2,"
                              "\"copied\":1,\"left\":2,\"replaced\":0,\"targetMap\":\"new\"}"),
              std::string::npos)
        << picked.out;
}

TEST(SorvexRun, ScriptFileWorksThePanel) {
    Workspace w;
    // A script picks a control by its label, or by type and index as in ChoiceControl#1. It then
    // presses a button and confirms with ok.
    writeFile(w.dir.file("split.txt"), "# morph maps, to the right\n"
                                       "pick \"頂点マップタイプ\" \"モーフ\"\n"
                                       "pick ChoiceControl#1 1\n"
                                       "press \"更新\"\n"
                                       "ok\n");
    ProgramRun run = w.run({"--script", "split.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Only point 3 reaches RightSmile, while the plain --kind morph case moves point 1. The second
    // pick therefore changed which values move.
    EXPECT_EQ(valuesIn(w.object, LWVMAP_MORF, "RightSmile"), (Values{{3, {4, 5, 6}}}));
    writeFile(w.dir.file("broken.txt"), "press \"No such button\"\nok\n");
    std::string before = readFile(w.object);
    // A step naming a missing control fails with status 1, reports the script line, and leaves the
    // object byte for byte as it was.
    ProgramRun broken = w.run({"--script", "broken.txt"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.err.find("line 1"), std::string::npos) << broken.err;
    EXPECT_EQ(readFile(w.object), before);
}

TEST(SorvexRun, WritesNothingWhenItShouldNot) {
    struct Case {
        const char *what;
        std::vector<std::string> args;
        // Each case leaves the object as it was. A run where no pair matches still stores the
        // panel in the settings file, but --dry-run and --cancel do not.
        bool settingsWritten;
    } cases[] = {
        {"--dry-run", {"--dry-run", "--add-preset", "p"}, false},
        {"--cancel", {"--cancel", "--source", "Leg"}, false},
        {"no pair matches", {"--source", "Nothing"}, true},
    };
    for (const Case &c : cases) {
        Workspace w;
        // An old time stamp shows whether the file was touched at all.
        utimbuf old = {1000000000, 1000000000};
        // The object needs an old time stamp before the run, so that a rewrite with the same bytes
        // still shows up in st_mtime.
        ASSERT_EQ(utime(w.object.c_str(), &old), 0);
        std::string before = readFile(w.object);
        ProgramRun run = w.run(c.args);
        EXPECT_EQ(run.status, 0) << c.what << "\n" << run.err;
        struct stat info;
        ASSERT_EQ(stat(w.object.c_str(), &info), 0);
        EXPECT_EQ(info.st_mtime, 1000000000) << c.what;
        EXPECT_EQ(readFile(w.object), before) << c.what;
        EXPECT_EQ(fileExists(w.settings + "/sorvex.cfg.txt"), c.settingsWritten) << c.what;
    }
}

TEST(SorvexRun, OutputOptionLeavesTheInputAsItWas) {
    Workspace w;
    std::string before = readFile(w.object);
    std::string output = w.dir.file("out.lwo");
    ProgramRun run = w.run({"-o", output});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(w.object), before);
    EXPECT_EQ(valuesIn(output, LWVMAP_WGHT, "RightLeg"), (Values{{1, {0.6f}}}));
    // When no pair matches, -o still writes its file, and that file is a byte copy of the input.
    ProgramRun unchanged = w.run({"--output", w.dir.file("same.lwo"), "--source", "Nothing"});
    ASSERT_EQ(unchanged.status, 0) << unchanged.err;
    EXPECT_EQ(readFile(w.dir.file("same.lwo")), before);
}

// Status 1 is for a usage error, 2 for an object file that cannot be read, 3 for a missing module,
// and 4 for an error that the module reports in its own words.
TEST(SorvexRun, ExitStatusTellsWhatWentWrong) {
    Workspace w;
    writeFile(w.dir.file("junk.lwo"), "FORM\0\0\0\4LWOB");
    // Here the object has a morph map but no weight map, which is how the run reaches the status 4
    // case.
    Object bare = lineObject({-1, 1});
    paint(bare.layers[0], LWVMAP_MORF, "LeftSmile", 0, {1, 2, 3});
    LwoError error;
    ASSERT_TRUE(writeLwo(bare, nullptr, w.dir.file("morph-only.lwo"), error)) << lwoErrorText(error);
    struct Case {
        const char *what;
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {"unknown option", {"run", w.object, "--frobnicate"}, 1, "unknown option --frobnicate"},
        {"bad kind", {"run", w.object, "--kind", "colour"}, 1, "--kind takes weight, morph or spot"},
        {"token CP932 cannot hold", {"run", w.object, "--source", "\xF0\x9F\x98\x80"}, 1, "CP932"},
        {"no object", {"run"}, 1, "no object file given"},
        {"unknown preset", {"run", w.object, "--preset", "Nope"}, 1, "no stored preset named \"Nope\""},
        {"unknown pair", {"run", w.object, "--off", "Nope"}, 1, "no pair has the source map \"Nope\""},
        {"no such layer", {"run", w.object, "--layer", "7"}, 1, "has no layer 7"},
        {"missing file", {"run", w.dir.file("missing.lwo")}, 2, "missing.lwo"},
        {"not LWO2", {"run", w.dir.file("junk.lwo")}, 2, "junk.lwo"},
        {"no module", {"run", w.object, "--module", w.dir.file("none.p")}, 3, "no such file"},
        {"no weight maps", {"run", w.dir.file("morph-only.lwo")}, 4, "ウェイトマップがありません。"},
        {"unknown command", {"frob"}, 1, "unknown command"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.args;
        // Every case gets --settings-dir. For the one-word cases ("run" and "frob") the resize
        // below takes it away again, so those commands see nothing after them.
        args.insert(args.end(), {"--settings-dir", w.settings});
        if (c.args.size() == 1) args.resize(1);
        // The program runs from the workspace folder, so a relative name like missing.lwo is
        // looked up there.
        ProgramRun run = runProgram(args, w.dir.path());
        EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.what << "\n" << run.err;
    }
}

TEST(SorvexRun, HelpOnEveryLevel) {
    const std::vector<std::string> cases[] = {
        {"--help"}, {"run", "--help"}, {"maps", "--help"}, {"presets", "--help"}, {"demo", "--help"}};
    // The help runs need no workspace. Each level must print the usage and end with status 0.
    for (const auto &args : cases) {
        ProgramRun run = runProgram(args);
        EXPECT_EQ(run.status, 0) << args[0];
        EXPECT_NE(run.out.find("usage: sorvex"), std::string::npos) << args[0];
    }
}

TEST(SorvexMaps, ListsEachLayersMaps) {
    Workspace w;
    ProgramRun run = runProgram({"maps", w.object});
    ASSERT_EQ(run.status, 0) << run.err;
    // The Body layer of the workspace object has eight points and three vertex maps, and the Props
    // layer has three points and one map.
    EXPECT_NE(run.out.find("layer 1 \"Body\": 8 points, 3 vertex maps"), std::string::npos) << run.out;
    // Each row gives the map type, five numbers and then the map name. The spacing is checked
    // exactly.
    EXPECT_NE(run.out.find("WGHT    1       5       2       1       2  LeftArm\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("MORF    3       2       1       0       1  LeftSmile\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("layer 2 \"Props\": 3 points, 1 vertex maps"), std::string::npos) << run.out;
}

// Another program's reader takes what we wrote, with the same geometry.
TEST(SorvexRun, AssimpReadsTheWrittenFile) {
    // missingTool returns an empty string when assimp is found, and the reason it is missing
    // otherwise.
    if (std::string why = missingTool("assimp"); !why.empty()) GTEST_SKIP() << why;
    Workspace w;
    std::string before = assimpCounts(w.object);
    // A non-empty result shows that assimp read the original before this test compares it with the
    // saved file.
    ASSERT_NE(before, "");
    ASSERT_EQ(w.run({}).status, 0);
    // The counts from the file saved in place must match the counts from the original.
    EXPECT_EQ(assimpCounts(w.object), before);
}

} // namespace
