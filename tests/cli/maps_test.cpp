// sorvex maps end to end: the points with a value on each side of x = 0,
// and the side tokens in the map names with the run options that pair them,
// checked against what sorvex run then pairs.
#include <gtest/gtest.h>

#include "cli/json.h"

#include "tests/cli/cli_support.h"
#include "tests/support/paths.h"

namespace {

// True when part occurs anywhere in text.
bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// Builds JSON array text without escaping, so it can only match the program's output for words
// with no quote or backslash. For example, {"a", "b"} gives ["a","b"]: once the text is longer
// than "[", each word is preceded by a comma.
std::string jsonWords(const std::vector<std::string> &words) {
    std::string json = "[";
    for (const std::string &word : words)
        json += (json.size() > 1 ? ",\"" : "\"") + word + "\"";
    return json + "]";
}

TEST(SorvexMaps, CountsThePointsWithAValueOnEachSide) {
    // Points 0 to 5 lie at x = -2, -1, 0, -0, 1, 2. LeftArm's values at points 0, 2, 3 and 5 count
    // as 1 negative, 2 on the plane (both 0 and -0) and 1 positive; Spot's single value at point 4
    // counts as 1 positive.
    RunFolder folder(lineFile({-2, -1, 0, -0.0f, 1, 2},
                              {{"WGHT", 1, "LeftArm", {{0, {0.1f}}, {2, {0.2f}}, {3, {0.3f}}, {5, {0.4f}}}},
                               {"SPOT", 3, "Spot", {{4, {1, 2, 3}}}}}));
    ProgramRun text = runProgram({"maps", "object.lwo"}, folder.dir.path());
    ASSERT_EQ(text.status, 0) << text.err;
    // Only the table is compared; the output is cut where the side-token part begins.
    EXPECT_EQ(text.out.substr(0, text.out.find("  \"Left\"")),
              "layer 1 \"Body\": 6 points, 2 vertex maps\n"
              "  type  dim  values     x<0     x=0     x>0  name\n"
              "  WGHT    1       4       1       2       1  LeftArm\n"
              "  SPOT    3       1       0       0       1  Spot\n");
    ProgramRun json = runProgram({"maps", "object.lwo", "--json"}, folder.dir.path());
    ASSERT_EQ(json.status, 0) << json.err;
    // The JSON is cut before sideTokens, so only the layer and map counts are compared.
    EXPECT_EQ(
        json.out.substr(0, json.out.find(",\"sideTokens\"")),
        "{\"object\":\"object.lwo\",\"status\":0,\"error\":null,\"layers\":[{\"number\":1,\"name\":\"Body\","
        "\"points\":6,\"maps\":["
        "{\"type\":\"WGHT\",\"dimension\":1,\"name\":\"LeftArm\",\"values\":4,\"negative\":1,\"plane\":2,"
        "\"positive\":1},"
        "{\"type\":\"SPOT\",\"dimension\":3,\"name\":\"Spot\",\"values\":1,\"negative\":0,\"plane\":0,"
        "\"positive\":1}]");
}

// Each token pair found is suggested with the options that pair it, and
// sorvex run with those options gives the pairs maps lists.
TEST(SorvexMaps, SuggestsTheRunOptionsForTheSideTokensFound) {
    struct Pair {
        std::string source, target;
    };
    struct Case {
        const char *what;
        std::vector<MapSpec> maps;
        std::vector<std::string> options; // empty: no side token is found
        std::vector<Pair> pairs;
        // The kind the suggestion should name; only the morph case overrides the default.
        const char *kind = "weight";
    } cases[] = {
        {"Arm_L and Arm_R",
         {{"WGHT", 1, "Arm_L", {{0, {0.5f}}}}, {"WGHT", 1, "Arm_R", {{1, {0.5f}}}}},
         {"--position", "suffix", "--source", "_L", "--target", "_R"},
         {{"Arm_L", "Arm_R"}}},
        {"camel case",
         {{"WGHT", 1, "LeftArm", {{0, {0.5f}}}}},
         {"--position", "prefix", "--source", "Left", "--target", "Right"},
         {{"LeftArm", "RightArm"}}},
        {"a letter before a dot",
         {{"WGHT", 1, "l.foot", {{0, {0.5f}}}}},
         {"--position", "prefix", "--source", "l.", "--target", "r."},
         {{"l.foot", "r.foot"}}},
        {"a letter after a hyphen",
         {{"WGHT", 1, "arm-l", {{0, {0.5f}}}}},
         {"--position", "suffix", "--source", "-l", "--target", "-r"},
         {{"arm-l", "arm-r"}}},
        {"a word after a space",
         {{"WGHT", 1, "Arm Left", {{0, {0.5f}}}}},
         {"--position", "suffix", "--source", " Left", "--target", " Right"},
         {{"Arm Left", "Arm Right"}}},
        {"左 in CP932",
         {{"WGHT", 1, "\x8D\xB6\x98\x72", {{0, {0.5f}}}}}, // 左腕
         {"--position", "prefix", "--source", "左", "--target", "右"},
         {{"左腕", "右腕"}}},
        {"a morph map beside a weight map",
         {{"WGHT", 1, "Body", {{0, {0.5f}}}}, {"MORF", 3, "Smile_L", {{0, {1, 2, 3}}}}},
         {"--position", "suffix", "--source", "_L", "--target", "_R"},
         {{"Smile_L", "Smile_R"}},
         "morph"},
        {"the first token in the name is the one replaced",
         {{"WGHT", 1, "Leg_Lower_L", {{0, {0.5f}}}}},
         {"--position", "suffix", "--source", "_L", "--target", "_R"},
         {{"Leg_Lower_L", "Leg_R"}}},
        {"words that are no side",
         {{"WGHT", 1, "Leftover", {{0, {0.5f}}}},
          {"WGHT", 1, "cleft", {{0, {0.5f}}}},
          {"WGHT", 1, "Leg", {{0, {0.5f}}}}},
         {},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder, with points at x = -1 and 1.
        RunFolder folder(lineFile({-1, 1}, c.maps));
        ProgramRun maps = runProgram({"maps", "object.lwo", "--json"}, folder.dir.path());
        ASSERT_EQ(maps.status, 0) << maps.err;
        if (c.options.empty()) {
            // With no token found, sideTokens is an empty array that closes both the layer and the
            // document.
            EXPECT_TRUE(has(maps.out, "\"sideTokens\":[]}]}")) << maps.out;
            continue;
        }
        // Every setting from the defaults, then the tokens'.
        std::vector<std::string> suggested = {"--fresh", "--kind", c.kind, "--direction", "neg"};
        // The expected suggestion is the default settings followed by the token options, and it
        // must appear verbatim as "arguments".
        suggested.insert(suggested.end(), c.options.begin(), c.options.end());
        EXPECT_TRUE(has(maps.out, ",\"arguments\":" + jsonWords(suggested) + ",\"pairs\":[")) << maps.out;
        std::vector<std::string> args = suggested;
        args.insert(args.end(), {"--dry-run", "--json"});
        // Runs exactly the suggested arguments, plus --dry-run and --json, so the suggestion is
        // shown to work as pasted.
        ProgramRun run = folder.run(args);
        ASSERT_EQ(run.status, 0) << run.err;
        for (const Pair &pair : c.pairs) {
            std::string listed = "{\"source\":\"" + pair.source + "\",\"target\":\"" + pair.target + "\"";
            // maps lists a pair without "on"; run's pair entry begins with "on":true, which shows
            // the pair was actually made.
            std::string paired =
                "{\"on\":true,\"source\":\"" + pair.source + "\",\"target\":\"" + pair.target + "\"";
            EXPECT_TRUE(has(maps.out, listed)) << maps.out;
            EXPECT_TRUE(has(run.out, paired)) << run.out;
        }
    }
}

TEST(SorvexMaps, SuggestsTheLayerWhenItIsNotTheOneRunPicks) {
    // Layer 1 holds only Spine, which has no side token; layer 2 holds Prop_L; layer 3 holds only
    // a morph map. The only suggestion is therefore for layer 2, and it must name --layer 2.
    RunFolder folder(form({layrChunk(1, "Body"), pntsChunk({{-1, 0, 0}, {1, 0, 0}}),
                           vmapChunk("WGHT", 1, "Spine", {{0, {0.5f}}}), layrChunk(2, "Props"),
                           pntsChunk({{-1, 0, 0}, {1, 0, 0}}), vmapChunk("WGHT", 1, "Prop_L", {{0, {0.5f}}}),
                           layrChunk(3, "Morphs"), pntsChunk({{-1, 0, 0}}),
                           vmapChunk("MORF", 3, "Smile_L", {{0, {1, 2, 3}}})}));
    ProgramRun text = runProgram({"maps", "object.lwo"}, folder.dir.path());
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(has(text.out, "  \"_L\" -> \"_R\" at the end: sorvex run object.lwo --fresh --layer 2 --kind "
                              "weight --direction neg "
                              "--position suffix --source _L --target _R\n    Prop_L -> Prop_R\n"))
        << text.out;
    // The command refuses a layer without a weight map, whatever the kind.
    EXPECT_TRUE(has(text.out, "  no weight map: the command does not run on this layer\n")) << text.out;
    // Layer 3 has a Smile_L morph but no weight map, so no Smile_R pair may be offered.
    EXPECT_FALSE(has(text.out, "Smile_R")) << text.out;
    ProgramRun run = folder.run({"--layer", "2", "--position", "suffix", "--source", "_L", "--target", "_R"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The run on layer 2 with the suggested token options leaves Prop_R holding 0.5 at point 0.
    EXPECT_EQ(valuesIn(folder.object, LWVMAP_WGHT, "Prop_R", 1), (PointValues{{0, {0.5f}}}));
}

// Only clean token choices are suggested, each complete: pasted as it is,
// from a settings folder holding other saved settings, it runs without a
// warning (--strict) and pairs as maps said. Names the command would cut
// short (Leg_Lower_L) or pair onto one target are shown with why, and never
// suggested.
TEST(SorvexMaps, SuggestsOnlyCleanCompleteChoices) {
    // Under "_L" at the end, Leg_Lower_L is cut short to Leg_R, and Hand_Little_L and Hand_Lower_L
    // both map to Hand_R, so that choice must be refused. The maps that start with Left give the
    // choice that can be suggested.
    const std::vector<MapSpec> maps = {
        {"WGHT", 1, "Leg_Lower_L", {{0, {0.5f}}}},   {"WGHT", 1, "Hand_Little_L", {{0, {0.25f}}}},
        {"WGHT", 1, "Hand_Lower_L", {{0, {0.75f}}}}, {"WGHT", 1, "LeftArm", {{0, {0.5f}}}},
        {"WGHT", 1, "LeftLeftEye", {{0, {0.5f}}}},   {"MORF", 3, "Left_Smile", {{0, {1, 2, 3}}}},
    };
    RunFolder folder(lineFile({-1, 1}, maps));
    // This earlier run with opposite settings saves them in the folder's settings, so a suggestion
    // only passes if it overrides every stored setting, such as direction, which is checked below.
    ASSERT_EQ(folder
                  .run({"--direction", "pos", "--source", "Right", "--target", "Left", "--position", "suffix",
                        "-o", "other.lwo"})
                  .status,
              0);
    ProgramRun listed = runProgram({"maps", "object.lwo", "--json"}, folder.dir.path());
    ASSERT_EQ(listed.status, 0) << listed.err;
    Json document = Json::parse(listed.out);
    int suggested = 0, refused = 0;
    for (const Json &tokens : document["layers"][0]["sideTokens"]) {
        SCOPED_TRACE(tokens["options"].get<std::string>());
        // A refused choice must give at least one reason.
        if (!tokens["suggested"].get<bool>()) {
            ++refused;
            EXPECT_FALSE(tokens["problems"].empty());
            continue;
        }
        ++suggested;
        std::vector<std::string> args = tokens["arguments"].get<std::vector<std::string>>();
        // --strict turns any warning into a failure, so status 0 shows the suggested run is clean.
        args.insert(args.end(), {"--strict", "--dry-run", "--json"});
        ProgramRun run = folder.run(args);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        Json report = Json::parse(run.out);
        EXPECT_EQ(report["settings"]["direction"], "neg");
        // The pairs are compared by index, so run must produce the same number of pairs in the
        // same target order as maps listed.
        ASSERT_EQ(report["pairs"].size(), tokens["pairs"].size());
        for (size_t i = 0; i < tokens["pairs"].size(); ++i)
            EXPECT_EQ(report["pairs"][i]["target"], tokens["pairs"][i]["target"]);
    }
    // Both branches must be taken, so neither the suggested path nor the refused path goes
    // untested.
    EXPECT_GT(suggested, 0);
    EXPECT_GT(refused, 0);
    ProgramRun text = runProgram({"maps", "object.lwo"}, folder.dir.path());
    // The text form states why a choice is refused and names the pair that causes it.
    EXPECT_TRUE(has(text.out, "  \"_L\" -> \"_R\" at the end: not suggested, as its run would warn:\n"
                              "    Leg_Lower_L -> Leg_R drops \"ower_L\" after the first \"_L\"\n"))
        << text.out;
    EXPECT_TRUE(has(text.out, "    Hand_Little_L and Hand_Lower_L would both write Hand_R\n")) << text.out;
}

} // namespace

namespace {

// Maps painted on one side have nothing to move: no run is suggested for
// them, and the reason points to sorvex mirror.
TEST(SorvexMaps, SuggestsNoRunForMapsPaintedOnOneSide) {
    TempDir dir;
    const std::string sample = std::string(kSourceDir) + "/samples/figure-left.lwo";
    // The sample is read from the source tree while the program runs in an empty temporary folder.
    ProgramRun text = runProgram({"maps", sample}, dir.path());
    ASSERT_EQ(text.status, 0) << text.err;
    // No run command may appear anywhere in the text output.
    EXPECT_EQ(text.out.find("sorvex run "), std::string::npos) << text.out;
    EXPECT_NE(
        text.out.find("    LeftArm holds no value at x < 0, so a run would move nothing (painted on one "
                      "side only? sorvex mirror with the same options makes the other)\n"),
        std::string::npos)
        << text.out;
    ProgramRun json = runProgram({"maps", sample, "--json"}, dir.path());
    Json document = Json::parse(json.out);
    for (const Json &tokens : document["layers"][0]["sideTokens"])
        EXPECT_EQ(tokens["suggested"], false) << tokens.dump();
}

} // namespace

namespace {

// A choice is suggested exactly when the run it suggests passes --strict:
// a target holding values the run would replace, or of another dimension,
// keeps it from being suggested with the reason; values only on the plane,
// or a target holding the values already, do not.
TEST(SorvexMaps, SuggestsAChoiceExactlyWhenItsRunIsClean) {
    struct Case {
        const char *what;
        std::vector<MapSpec> maps; // points at x = -1, 0, 1; a weight map besides
        // This is the exact single entry expected in problems.
        const char *problem;       // empty: suggested
    };
    // LeftArm's values are 0.5 at x = -1, 0.25 at x = 0 and 0.75 at x = 1.
    const MapSpec arm = {"WGHT", 1, "LeftArm", {{0, {0.5f}}, {1, {0.25f}}, {2, {0.75f}}}};
    const Case cases[] = {
        {"a target holding another value at x < 0",
         {arm, {"WGHT", 1, "RightArm", {{0, {0.125f}}}}},
         "RightArm holds 1 value that a run would replace"},
        {"a target holding the same values", {arm, {"WGHT", 1, "RightArm", {{0, {0.5f}}, {1, {0.25f}}}}}, ""},
        {"a target of another dimension",
         {arm, {"WGHT", 2, "RightArm", {{2, {1, 2}}}}},
         "LeftArm -> RightArm: the source has 1 values a point, the target 2"},
        {"values only on the plane", {{"WGHT", 1, "LeftArm", {{1, {0.5f}}}}}, ""},
        {"painted on one side, an empty target",
         {{"WGHT", 1, "LeftArm", {{1, {0.5f}}, {2, {0.75f}}}}, {"WGHT", 1, "RightArm", {}}},
         "LeftArm holds no value at x < 0, so a run would move nothing (painted on one side only? sorvex "
         "mirror with the same options makes the other)"},
        {"painted on one side, a target holding the values there (a re-run)",
         {{"WGHT", 1, "LeftArm", {{1, {0.5f}}, {2, {0.75f}}}}, {"WGHT", 1, "RightArm", {{0, {0.5f}}}}},
         ""},
        {"a spot map of one value a point",
         {{"SPOT", 1, "LeftDot", {{0, {0.5f}}}}},
         "LeftDot -> RightDot: the source has 1 values a point, the target 3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<MapSpec> maps = c.maps;
        // Base gives every case a weight map, which the spot case otherwise lacks. Its one value
        // at point 1, on the plane, and its name without a side token leave the found choices
        // unchanged.
        maps.push_back({"WGHT", 1, "Base", {{1, {1}}}});
        RunFolder folder(lineFile({-1, 0, 1}, maps));
        ProgramRun listed = runProgram({"maps", "object.lwo", "--json"}, folder.dir.path());
        ASSERT_EQ(listed.status, 0) << listed.err;
        Json document = Json::parse(listed.out);
        const Json &found = document["layers"][0]["sideTokens"];
        // Exactly one token choice is expected, so found[0] is the case's choice.
        ASSERT_EQ(found.size(), 1u) << listed.out;
        const Json &tokens = found[0];
        bool clean = std::string(c.problem).empty();
        EXPECT_EQ(tokens["suggested"], clean) << tokens.dump();
        if (!clean) {
            // problems must hold exactly this one reason.
            EXPECT_EQ(tokens["problems"], Json::array({c.problem})) << tokens.dump();
        }
        std::vector<std::string> args = tokens["arguments"].get<std::vector<std::string>>();
        args.insert(args.end(), {"--strict", "--dry-run"});
        ProgramRun run = folder.run(args);
        // The suggestion's own arguments run under --strict, so "suggested" must agree with the
        // run: status 0 when clean and 5 when a warning stops it.
        EXPECT_EQ(run.status, clean ? 0 : 5) << run.out << run.err;
    }
}

} // namespace
