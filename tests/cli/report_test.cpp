// The report of sorvex run end to end: the settings in effect, what each
// pair did, the warnings, --strict and --fresh, and writing only a change.
#include <filesystem>
#include <gtest/gtest.h>

#include "modeler/files/files.h"
#include "tests/cli/cli_support.h"

namespace {

// True when part occurs anywhere in text. An empty part is always found, so the switched-off case
// of WarnsOfSuspectPairs, whose text is empty, passes its line check and is judged by its warning
// count alone.
bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// The line of the report that begins with start, or empty.
std::string lineStarting(const std::string &text, const std::string &start) {
    // rfind from position 0 can only match at the very start, so this is a prefix test. The first
    // line that begins with start is returned, and any later ones are ignored.
    for (const std::string &line : linesOf(text))
        if (line.rfind(start, 0) == 0) return line;
    // When no line begins with start the result is empty, so an EXPECT_EQ against a whole line
    // fails and shows the empty string.
    return "";
}

// Each case is run twice on a fresh copy of figureFile, once as text and once as JSON. Both are
// dry runs, so the object and the saved settings stay as they were built.
TEST(SorvexReport, NamesTheSettingsInEffect) {
    struct Case {
        const char *what;
        std::vector<std::string> args;
        std::string text; // the report's first two lines
        std::string json; // the settings in --json
    } cases[] = {
        {"the defaults",
         {},
         "object.lwo, layer 1 \"Body\"\n"
         "  settings: weight maps, to x < 0, prefix, source \"Left\", target \"Right\"\n",
         "\"settings\":{\"kind\":\"weight\",\"type\":\"WGHT\",\"direction\":\"neg\",\"position\":"
         "\"prefix\",\"source\":\"Left\",\"target\":\"Right\",\"preset\":null,\"addedPreset\":null,\"saved\":"
         "[]}"},
        {"every option",
         {"--kind", "morph", "--direction", "pos", "--position", "suffix", "--source", "Arm", "--target",
          "手"},
         "object.lwo, layer 1 \"Body\"\n"
         "  settings: morph maps, to x > 0, suffix, source \"Arm\", target \"手\"\n",
         "\"settings\":{\"kind\":\"morph\",\"type\":\"MORF\",\"direction\":\"pos\",\"position\":"
         "\"suffix\",\"source\":\"Arm\",\"target\":\"手\",\"preset\":null,\"addedPreset\":null,\"saved\":[]"
         "}"},
        {"a preset a dry run does not add",
         {"--target", "", "--add-preset", "to the middle"},
         "object.lwo, layer 1 \"Body\"\n"
         "  settings: weight maps, to x < 0, prefix, source \"Left\", target \"\", preset \"to the middle\" "
         "not "
         "added (dry run)\n",
         "\"target\":\"\",\"preset\":null,\"addedPreset\":null,\"saved\":[]}"},
        {"the layer asked for",
         {"--layer", "2"},
         "object.lwo, layer 2 \"Props\"\n",
         "\"layer\":2,\"layerName\":\"Props\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so no settings file or preset from an earlier case reaches
        // the next one.
        RunFolder folder(figureFile());
        std::vector<std::string> args = c.args;
        // --dry-run is added to every case. It is why the third case's report says the preset was
        // not added, and why its JSON gives "addedPreset":null.
        args.push_back("--dry-run");
        ProgramRun text = folder.run(args);
        ASSERT_EQ(text.status, 0) << text.err;
        // Only the first c.text.size() bytes of the output are compared, so a case can pin one
        // line or two. The layer case checks just its first line, "object.lwo, layer 2 \"Props\"",
        // and leaves the settings line unchecked.
        EXPECT_EQ(text.out.substr(0, c.text.size()), c.text) << text.out;
        // --json is appended after --dry-run, so the JSON run sees exactly the options the text
        // run saw.
        args.push_back("--json");
        ProgramRun json = folder.run(args);
        ASSERT_EQ(json.status, 0) << json.err;
        // This is a substring test, so a case names only the part of the JSON it cares about, such
        // as "\"layer\":2,\"layerName\":\"Props\"".
        EXPECT_TRUE(has(json.out, c.json)) << json.out;
    }
}

// Two runs in one folder. The first stores the preset and the second picks it by name, so the
// second reads the settings the first one wrote.
TEST(SorvexReport, NamesThePresetPicked) {
    RunFolder folder(figureFile());
    // Not a dry run, so the preset "hands" is stored, and the report calls it "preset added".
    ProgramRun added = folder.run({"--direction", "pos", "--source", "Arm", "--position", "suffix",
                                   "--target", "Hand", "--add-preset", "hands", "-o", "out.lwo"});
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(lineStarting(added.out, "  settings:"),
              "  settings: weight maps, to x > 0, suffix, source \"Arm\", target \"Hand\", preset added "
              "\"hands\"");
    // Only --preset is given here, so direction pos, suffix, source Arm and target Hand all come
    // from the stored preset. The report then names the preset without "added".
    ProgramRun picked = folder.run({"--preset", "hands", "--dry-run"});
    ASSERT_EQ(picked.status, 0) << picked.err;
    EXPECT_EQ(lineStarting(picked.out, "  settings:"),
              "  settings: weight maps, to x > 0, suffix, source \"Arm\", target \"Hand\", preset \"hands\"");
}

// A token typed on the panel longer than the command reads of it (259
// bytes) is named as the command took it, and so is the pair it made.
TEST(SorvexReport, NamesALongTokenAsTheCommandReadIt) {
    // 303 bytes, longer than the 259 bytes the command reads of the source edit.
    const std::string map = std::string(300, 'A') + "Arm";
    // Two points, at x = -1 and x = 1. The one map holds 0.5 at point 0, which is the point with x
    // < 0.
    RunFolder folder(lineFile({-1, 1}, {{"WGHT", 1, map, {{0, {0.5f}}}}}));
    // The script types a 300-byte source and sets the target. It then presses update, so the pairs
    // are made from those tokens, and confirms.
    writeFile(folder.dir.file("long.txt"),
              "type source \"" + std::string(300, 'A') + "\"\ntype target \"B\"\npress update\nok\n");
    ProgramRun run = folder.run({"--script", "long.txt", "--dry-run", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The command keeps 259 of the 300 typed bytes. The map name's first 259 bytes match that
    // source, so the pair's target is "B", then the remaining 300 - 259 = 41 A's, then "Arm": 45
    // bytes in all.
    const std::string read(259, 'A'), made = "B" + std::string(41, 'A') + "Arm";
    // The settings give the source as it was read, with the target right after it, so a longer
    // source could not match.
    EXPECT_TRUE(has(run.out, "\"source\":\"" + read + "\",\"target\":\"B\"")) << run.out;
    // The pair keeps the map's whole 303-byte name as its source.
    EXPECT_TRUE(has(run.out, "\"source\":\"" + map + "\",\"target\":\"" + made + "\"")) << run.out;
}

// A preset name typed on the panel's dialog is named as the command
// stored it: no more than the 259 bytes it reads of the edit.
TEST(SorvexReport, NamesALongPresetNameAsTheCommandStoredIt) {
    RunFolder folder(figureFile());
    // Picks the new-preset entry, types a 300-byte name in its dialog, then confirms the dialog
    // and then the panel.
    writeFile(folder.dir.file("long.txt"),
              "pick preset \" ( new ) \"\ntype name \"" + std::string(300, 'P') + "\"\nok\nok\n");
    // Not a dry run, so the preset is stored in the folder's settings.
    ProgramRun run = folder.run({"--script", "long.txt", "-o", "out.lwo", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string stored(259, 'P');
    // The closing quote and comma right after the 259 bytes make sure the stored name ends there
    // and is no longer.
    EXPECT_TRUE(has(run.out, "\"addedPreset\":\"" + stored + "\",")) << run.out;
    // The presets command reads the same settings folder, given relative to the folder's
    // directory. Here too, the quote and colon after the name pin its length.
    ProgramRun presets = runProgram({"presets", "--settings-dir", "settings"}, folder.dir.path());
    EXPECT_TRUE(has(presets.out, "preset \"" + stored + "\":")) << presets.out;
}

// Settings that came from the settings file, untouched by the options, are
// marked: a plain run after another saved settings is steered by them.
TEST(SorvexReport, MarksTheSettingsTheSavedFileGave) {
    RunFolder folder(figureFile());
    // A real run with --direction pos saves its settings, and the next run in this folder reads
    // them.
    ASSERT_EQ(folder.run({"--direction", "pos", "-o", "out.lwo"}).status, 0);
    // Nothing is given, so every setting comes from the saved file and each one is marked,
    // direction pos included.
    ProgramRun plain = folder.run({"--dry-run"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(lineStarting(plain.out, "  settings:"),
              "  settings: weight maps, to x > 0 (saved), prefix (saved), source \"Left\" (saved), target "
              "\"Right\" (saved)");
    // Direction and source are given, so only position and target stay in "saved". Source Left
    // counts as given even though it equals the saved value.
    ProgramRun given = folder.run({"--dry-run", "--direction", "neg", "--source", "Left", "--json"});
    ASSERT_EQ(given.status, 0) << given.err;
    EXPECT_TRUE(has(given.out, "\"direction\":\"neg\",\"position\":\"prefix\",\"source\":\"Left\","
                               "\"target\":\"Right\",\"preset\":null,\"addedPreset\":null,"
                               "\"saved\":[\"position\",\"target\"]"))
        << given.out;
    // From the defaults there is no saved settings file to speak of.
    ProgramRun fresh = folder.run({"--dry-run", "--fresh"});
    // --fresh ignores the saved file, so no setting on the line may carry the mark.
    EXPECT_EQ(lineStarting(fresh.out, "  settings:").find("(saved)"), std::string::npos) << fresh.out;
}

// What each pair did, counted from positions and from what the pairs before
// it did, next to what the object holds afterwards. Points lie at x = -2,
// -1, 0, 1, 2 (indices 0 to 4); values move to x < 0.
TEST(SorvexReport, CountsWhatEachPairDid) {
    // Point index i sits at xs[i], so index 2 is on the plane x = 0.
    const std::vector<float> xs = {-2, -1, 0, 1, 2};
    // A map's expected values after the run, by point index.
    struct Expected {
        std::string name;
        PointValues values;
    };
    // The first case, traced: LeftArm's values at indices 0 and 1 (x < 0) are moved into RightArm
    // and leave LeftArm. The one at index 2, on the plane, is copied and also kept. The one at
    // index 3 (x = 1) is left. RightArm's 0.7 at index 1 is the one replaced, and its 0.8 and 0.9
    // at x > 0 stay.
    struct Case {
        const char *what;
        std::vector<float> xs;
        std::vector<MapSpec> maps;
        std::vector<std::string> args;
        std::vector<std::string> pairLines;
        std::vector<Expected> after;
    } cases[] = {
        {"a target already holding values: the one on the destination side is replaced",
         xs,
         {{"WGHT", 1, "LeftArm", {{0, {0.1f}}, {1, {0.2f}}, {2, {0.3f}}, {3, {0.4f}}}},
          {"WGHT", 1, "RightArm", {{1, {0.7f}}, {3, {0.8f}}, {4, {0.9f}}}}},
         {},
         {"  on  LeftArm -> RightArm: 2 moved, 1 copied, 1 left, 1 replaced (map existed)"},
         {{"LeftArm", {{2, {0.3f}}, {3, {0.4f}}}},
          {"RightArm", {{0, {0.1f}}, {1, {0.2f}}, {2, {0.3f}}, {3, {0.8f}}, {4, {0.9f}}}}}},
        {"no point on the plane: nothing copied",
         {-2, -1, 1, 2},
         {{"WGHT", 1, "LeftArm", {{0, {0.1f}}, {1, {0.2f}}, {2, {0.3f}}, {3, {0.4f}}}},
          {"WGHT", 1, "RightArm", {{0, {0.6f}}, {2, {0.7f}}}}},
         {},
         {"  on  LeftArm -> RightArm: 2 moved, 0 copied, 2 left, 1 replaced (map existed)"},
         {{"RightArm", {{0, {0.1f}}, {1, {0.2f}}, {2, {0.7f}}}}}},
        {"two sources with one target: the second overwrites what the first wrote, not the file's value",
         xs,
         {{"WGHT", 1, "Arm_L1", {{0, {0.1f}}, {1, {0.2f}}, {2, {0.3f}}}},
          {"WGHT", 1, "Arm_L2", {{1, {0.5f}}, {3, {0.6f}}}},
          {"WGHT", 1, "Arm_R", {{0, {0.9f}}}}},
         {"--position", "suffix", "--source", "_L", "--target", "_R"},
         {"  on  Arm_L1 -> Arm_R: 2 moved, 1 copied, 0 left, 1 replaced (map existed)",
          "  on  Arm_L2 -> Arm_R: 1 moved, 0 copied, 1 left, 0 replaced (map existed)"},
         {{"Arm_L1", {{2, {0.3f}}}},
          {"Arm_L2", {{3, {0.6f}}}},
          {"Arm_R", {{0, {0.1f}}, {1, {0.5f}}, {2, {0.3f}}}}}},
        {"a chain: the second pair moves on what the first moved into its source",
         xs,
         {{"WGHT", 1, "aBone", {{0, {0.1f}}, {1, {0.2f}}, {2, {0.3f}}, {3, {0.4f}}}},
          {"WGHT", 1, "aaBone", {{1, {0.6f}}, {4, {0.7f}}}}},
         {"--source", "a", "--target", "aa"},
         {"  on  aBone -> aaBone: 2 moved, 1 copied, 1 left, 1 replaced (map existed)",
          "  on  aaBone -> aaaBone: 2 moved, 1 copied, 1 left, 0 replaced (new map)"},
         {{"aBone", {{2, {0.3f}}, {3, {0.4f}}}},
          {"aaBone", {{2, {0.3f}}, {4, {0.7f}}}},
          {"aaaBone", {{0, {0.1f}}, {1, {0.2f}}, {2, {0.3f}}}}}},
        {"a pair switched off leaves every value",
         xs,
         {{"WGHT", 1, "LeftArm", {{0, {0.1f}}, {2, {0.3f}}, {4, {0.5f}}}}},
         {"--off", "LeftArm"},
         {"  off LeftArm -> RightArm: 0 moved, 0 copied, 3 left, 0 replaced (no map)"},
         {{"LeftArm", {{0, {0.1f}}, {2, {0.3f}}, {4, {0.5f}}}}, {"RightArm", {}}}},
    };
    // In the chain case the second pair starts from aaBone as the first pair left it, {0: 0.1, 1:
    // 0.2, 2: 0.3, 4: 0.7}. It moves indices 0 and 1, copies 2 and leaves 4. In the two-sources
    // case Arm_L2 overwrites the 0.2 at index 1 that Arm_L1 wrote, so it counts 0 replaced.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its own object from its xs and maps. The second case has no point at x
        // = 0, so nothing can be copied.
        RunFolder folder(lineFile(c.xs, c.maps));
        // There is no --dry-run here, so the run writes the object, and the expected values are
        // read back from it.
        ProgramRun run = folder.run(c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        // Appending a newline means the line must end where the expected text ends, with nothing
        // after "(map existed)" or "(new map)".
        for (const std::string &line : c.pairLines)
            EXPECT_TRUE(has(run.out, line + "\n")) << run.out;
        // Every map here is a weight map, so each one is looked up under LWVMAP_WGHT. The
        // switched-off case expects RightArm to hold no values.
        for (const Expected &map : c.after)
            EXPECT_EQ(valuesIn(folder.object, LWVMAP_WGHT, map.name), map.values) << map.name;
    }
}

// Pairs that may not do what the user meant, each warned of in the report
// and in JSON, on the same maps the counts above use.
TEST(SorvexReport, WarnsOfSuspectPairs) {
    // The same five points as CountsWhatEachPairDid.
    const std::vector<float> xs = {-2, -1, 0, 1, 2};
    // Each case is run as a text dry run and as a JSON dry run. text is looked for in the report,
    // and kinds is compared with the kinds listed under the JSON warnings, in order.
    struct Case {
        const char *what;
        std::vector<MapSpec> maps;
        std::vector<std::string> args;
        std::vector<std::string> kinds; // of the warnings, in order
        std::string text;               // one of the warning lines
    } cases[] = {
        {"two pairs with one target",
         {{"WGHT", 1, "Arm_L1", {{0, {0.1f}}}}, {"WGHT", 1, "Arm_L2", {{1, {0.5f}}}}},
         {"--position", "suffix", "--source", "_L", "--target", "_R"},
         {"droppedText", "droppedText", "sharedTarget"},
         "  warning: Arm_L1 -> Arm_R and Arm_L2 -> Arm_R write the same map Arm_R: where several have a "
         "value, the later pair's value stays\n"},
        {"a target that drops the end of the name",
         {{"WGHT", 1, "Leg_Lower_L", {{0, {0.1f}}}}},
         {"--position", "suffix", "--source", "_L", "--target", "_R"},
         {"droppedText"},
         "  warning: Leg_Lower_L -> Leg_R drops \"ower_L\" after the first \"_L\" of the name\n"},
        {"no pairs",
         {{"WGHT", 1, "LeftArm", {{3, {0.1f}}}}},
         {"--source", "Lfet"},
         {"noPairs"},
         "  warning: no map pairs: no weight map's name begins with the source \"Lfet\", so the run changes "
         "nothing\n"},
        {"a chain",
         {{"WGHT", 1, "aBone", {{0, {0.1f}}}}, {"WGHT", 1, "aaBone", {{1, {0.5f}}}}},
         {"--source", "a", "--target", "aa"},
         {"chain"},
         "  warning: aaBone is the target of aBone -> aaBone and the source of aaBone -> aaaBone: the result "
         "depends on the order of the pairs\n"},
        {"a source that is its own target",
         {{"WGHT", 1, "LeftArm", {{0, {0.1f}}}}},
         {"--target", "Left"},
         {"sourceIsTarget"},
         "  warning: LeftArm -> LeftArm: the source is its own target\n"},
        {"dimensions that differ",
         {{"WGHT", 1, "LeftArm", {{3, {0.1f}}}}, {"WGHT", 2, "RightArm", {{4, {0.5f, 0.6f}}}}},
         {},
         {"dimensionMismatch"},
         "  warning: LeftArm -> RightArm: the source has 1 values a point, the target 2\n"},
        {"a map painted on one side: nothing to move, a new target",
         {{"WGHT", 1, "LeftArm", {{3, {0.1f}}, {4, {0.2f}}}},
          {"WGHT", 1, "LeftLeg", {{3, {0.3f}}}},
          {"WGHT", 1, "RightLeg", {{1, {0.4f}}}}},
         {},
         {"nothingMoved"},
         "  warning: LeftArm -> RightArm moved nothing: LeftArm holds no value at x < 0 (painted on one side "
         "only? sorvex mirror makes the other)\n"},
        {"a map painted on one side: nothing to move, an empty target",
         {{"WGHT", 1, "LeftArm", {{3, {0.1f}}, {4, {0.2f}}}}, {"WGHT", 1, "RightArm", {}}},
         {},
         {"nothingMoved"},
         "  warning: LeftArm -> RightArm moved nothing: LeftArm holds no value at x < 0 (painted on one side "
         "only? sorvex mirror makes the other)\n"},
        {"values replaced",
         {{"WGHT", 1, "LeftArm", {{0, {0.1f}}, {1, {0.2f}}}},
          {"WGHT", 1, "RightArm", {{0, {0.5f}}, {1, {0.6f}}}}},
         {},
         {"replacedValues"},
         "  warning: LeftArm -> RightArm: 2 values that RightArm held replaced\n"},
        {"a switched-off pair is no worry",
         {{"WGHT", 1, "LeftArm", {{0, {0.1f}}}}, {"WGHT", 1, "RightArm", {{0, {0.5f}}}}},
         {"--off", "LeftArm"},
         {},
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RunFolder folder(lineFile(xs, c.maps));
        std::vector<std::string> args = c.args;
        args.push_back("--dry-run");
        ProgramRun text = folder.run(args);
        ASSERT_EQ(text.status, 0) << text.err;
        // For the switched-off case c.text is empty and is always found, so that case rests on the
        // count of zero below.
        EXPECT_TRUE(has(text.out, c.text)) << text.out;
        // Counts the lines that begin with the warning prefix. The first case expects three:
        // Arm_L1 and Arm_L2 each drop the "1" after "_L", and both write Arm_R.
        size_t warnings = 0;
        for (const std::string &line : linesOf(text.out))
            warnings += line.rfind("  warning: ", 0) == 0;
        EXPECT_EQ(warnings, c.kinds.size()) << text.out;
        args.push_back("--json");
        ProgramRun json = folder.run(args);
        // The expected kinds joined with no separator, each written as an opening brace and its
        // kind field, so that the found slices can be compared with it directly.
        std::string kinds;
        for (const std::string &kind : c.kinds)
            kinds += "{\"kind\":\"" + kind + "\"";
        std::string found;
        // The search starts at the "warnings" key, so kind fields earlier in the JSON are not
        // counted. Each slice runs from the brace to the quote that closes the kind's value: at +
        // 9 is the first byte past the 9-byte {"kind":" prefix.
        for (size_t at = json.out.find("{\"kind\":\"", json.out.find("\"warnings\":"));
             at != std::string::npos; at = json.out.find("{\"kind\":\"", at + 1))
            found += json.out.substr(at, json.out.find('"', at + 9) + 1 - at);
        // Comparing one joined string checks the count, the kinds and their order all at once.
        EXPECT_EQ(found, kinds) << json.out;
    }
}

// The command makes its pairs as the panel opens and on the update button:
// tokens typed (or a kind picked) and confirmed without it leave the pairs as
// they were, and the report says so; --strict refuses such a run.
TEST(SorvexReport, WarnsOfSettingsChangedWithoutUpdate) {
    // Both a weight map and a morph map, so picking the other kind changes which maps the pairs
    // would be made from.
    const std::vector<float> xs = {-2, -1, 0, 1, 2};
    const std::vector<MapSpec> maps = {{"WGHT", 1, "LeftArm", {{0, {0.1f}}}},
                                       {"MORF", 3, "LeftSmile", {{0, {1, 2, 3}}}}};
    struct Case {
        const char *what;
        const char *script;
        const char *text;
    } cases[] = {
        {"a token", "type target \"Other\"\nok\n",
         "  warning: the pairs were made before the target to \"Other\" from \"Right\" changed, without the "
         "update button: the run uses the pairs as they were\n"},
        {"the kind", "pick kind 1\nok\n",
         "  warning: the pairs were made before the kind to morph from weight changed, without the update "
         "button: the run uses the pairs as they were\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case, so the run with --strict works on the object as it was
        // built.
        RunFolder folder(lineFile(xs, maps));
        writeFile(folder.dir.file("panel.txt"), c.script);
        // The script confirms without pressing update. The dry run still exits with 0, and the
        // warning is printed.
        ProgramRun run = folder.run({"--script", "panel.txt", "--dry-run"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(has(run.out, c.text)) << run.out;
        // The same script without --dry-run and with --strict exits with 5.
        ProgramRun strict = folder.run({"--script", "panel.txt", "--strict"});
        EXPECT_EQ(strict.status, 5) << strict.err;
        // The object still holds the bytes it was built with, so the refused run wrote nothing.
        EXPECT_EQ(readFile(folder.object), lineFile(xs, maps));
    }
    // After the update button the pairs are the new ones: nothing to warn of.
    RunFolder folder(lineFile(xs, maps));
    writeFile(folder.dir.file("panel.txt"), "type target \"Other\"\npress update\nok\n");
    ProgramRun run = folder.run({"--script", "panel.txt", "--dry-run"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(has(run.out, "warning")) << run.out;
}

// A warning never changes what the command does; --strict refuses instead,
// writing nothing at all: not the object, not -o, not the picture, not the
// settings.
TEST(SorvexReport, StrictRefusesAndWritesNothing) {
    // Copying LeftArm's 0.1 at index 0 (x = -2) over RightArm's 0.5 there gives the one warning
    // every case expects: one value replaced.
    const std::string object =
        lineFile({-2, -1, 0, 1, 2}, {{"WGHT", 1, "LeftArm", {{0, {0.1f}}, {1, {0.2f}}}},
                                     {"WGHT", 1, "RightArm", {{0, {0.5f}}}}});
    // A settings file is already in place, and a refused run must leave it byte for byte.
    const std::string savedSettings = withLineEnds("Left\nRight\n-1\n0\n");
    // Each way a run could write something: the object in place, another file, standard output,
    // the stored presets, and the run with the JSON report.
    const std::vector<std::string> cases[] = {
        {}, {"-o", "out.lwo"}, {"-o", "-"}, {"--add-preset", "p"}, {"--json"},
    };
    for (const std::vector<std::string> &options : cases) {
        SCOPED_TRACE(testing::PrintToString(options));
        RunFolder folder(object);
        std::filesystem::create_directories(folder.settings);
        writeFile(folder.settings + "/sorvex.cfg.txt", savedSettings);
        // The stamp is taken before the run, so rewriting the object with identical bytes would
        // still show as a changed stamp.
        FileStamp before = stampFile(folder.object);
        std::vector<std::string> args = options;
        args.push_back("--strict");
        ProgramRun strict = folder.run(args);
        EXPECT_EQ(strict.status, 5) << strict.err;
        EXPECT_TRUE(sameStamp(before, stampFile(folder.object)));
        EXPECT_EQ(readFile(folder.object), object);
        // Neither an -o file nor a picture may appear.
        EXPECT_FALSE(fileExists(folder.dir.file("out.lwo")));
        EXPECT_FALSE(fileExists(folder.dir.file("run.png")));
        EXPECT_EQ(readFile(folder.settings + "/sorvex.cfg.txt"), savedSettings);
        // The warning and the refusal are looked for in both streams together.
        std::string report = strict.out + strict.err;
        EXPECT_TRUE(has(report, "LeftArm -> RightArm: 1 value that RightArm held replaced")) << report;
        // With --json the refusal is a JSON field rather than a line of text.
        bool json = options == std::vector<std::string>{"--json"};
        EXPECT_TRUE(
            has(report, json ? "\"refused\":true" : "refused (--strict): 1 warning, nothing written\n"))
            << report;
        // Without --strict the same run goes ahead, warning and all.
        ProgramRun plain = folder.run(options);
        EXPECT_EQ(plain.status, 0) << plain.err;
        EXPECT_TRUE(has(plain.out + plain.err, "held replaced")) << plain.out;
    }
}

// With no warning, --strict changes nothing: the run writes the object and saves both the settings
// and the new preset.
TEST(SorvexReport, StrictWithoutWarningsWritesAndSavesTheSettings) {
    RunFolder folder(figureFile());
    ProgramRun run = folder.run({"--strict", "--direction", "pos", "--add-preset", "right"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has(run.out, "wrote object.lwo\n")) << run.out;
    EXPECT_EQ(valuesIn(folder.object, LWVMAP_WGHT, "RightLeg"), (PointValues{{3, {0.7f}}}));
    // The run's four settings come first, then the preset's name and its own four. With
    // --direction pos, the third line of each group reads 1.
    EXPECT_EQ(readFile(folder.settings + "/sorvex.cfg.txt"),
              withLineEnds("Left\nRight\n1\n0\nright\nLeft\nRight\n1\n0\n"));
}

TEST(SorvexReport, FreshStartsFromTheDefaultsAndLeavesTheSavedSettings) {
    RunFolder folder(figureFile());
    std::filesystem::create_directories(folder.settings);
    // The saved settings and the preset "keep" name other tokens, Arm and Hand, so a run that used
    // them would make other pairs.
    const std::string saved = withLineEnds("Arm\nHand\n1\n1\nkeep\nArm\nHand\n1\n1\n");
    writeFile(folder.settings + "/sorvex.cfg.txt", saved);
    // --off LeftLeg switches one pair off. RightArm still gets LeftArm's values.
    ProgramRun run = folder.run({"--fresh", "--off", "LeftLeg"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lineStarting(run.out, "  settings:"),
              "  settings: weight maps, to x < 0, prefix, source \"Left\", target \"Right\" (from the "
              "defaults; the saved settings are left as they were)");
    EXPECT_EQ(valuesIn(folder.object, LWVMAP_WGHT, "RightArm"),
              (PointValues{{0, {0.1f}}, {1, {0.2f}}, {2, {0.3f}}}));
    // This is not a dry run, yet the saved file is unchanged, whereas a plain run in a folder
    // saves its settings.
    EXPECT_EQ(readFile(folder.settings + "/sorvex.cfg.txt"), saved);
    ProgramRun withPreset = folder.run({"--fresh", "--preset", "keep"});
    // --fresh with --preset is refused with status 1, even in a folder that holds the preset.
    EXPECT_EQ(withPreset.status, 1);
    EXPECT_EQ(withPreset.err, "sorvex run: --fresh starts without the stored presets: it cannot be used with "
                              "--preset\nsee 'sorvex run --help'\n");
}

// The second run finds nothing to move: the file keeps its inode and its
// modification time, and the report says so.
TEST(SorvexReport, AnUnchangedObjectIsNotWritten) {
    RunFolder folder(figureFile());
    // The first run mirrors the object and reports a change.
    ProgramRun first = folder.run({"--json"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(has(first.out, "\"changed\":true")) << first.out;
    // Stamped and read after the first run, so the later runs are measured against the mirrored
    // object.
    FileStamp before = stampFile(folder.object);
    std::string bytes = readFile(folder.object);
    ProgramRun text = folder.run({});
    ASSERT_EQ(text.status, 0) << text.err;
    // The one plane value is copied again but equals what RightArm already holds, and nothing is
    // left at x < 0 to move, so the object is unchanged.
    EXPECT_TRUE(
        has(text.out, "  on  LeftArm -> RightArm: 0 moved, 1 copied, 2 left, 0 replaced (map existed)\n"))
        << text.out;
    EXPECT_TRUE(has(text.out, "\nno change: nothing written\n")) << text.out;
    ProgramRun json = folder.run({"--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    // written is null because no file was written.
    EXPECT_TRUE(has(json.out, "\"changed\":false,\"refused\":false,\"written\":null")) << json.out;
    FileStamp after = stampFile(folder.object);
    // Both stamps must exist, or comparing identity and time would prove nothing.
    EXPECT_TRUE(before.exists && after.exists);
    EXPECT_EQ(after.identity, before.identity);
    EXPECT_EQ(after.modified, before.modified);
    EXPECT_EQ(readFile(folder.object), bytes);
}

} // namespace

namespace {

// -q leaves only errors and warnings, on standard error; -v adds each
// run's phases and their times; a picture drawn is named, dry run or not.
TEST(SorvexReport, QuietVerboseAndThePictureNamed) {
    RunFolder folder(figureFile());
    // With -q and no warning, both streams stay empty.
    ProgramRun quiet = folder.run({"--dry-run", "-q"});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    // A source that no map begins with gives the noPairs warning. --quiet still prints it on
    // standard error, with the program and file named first.
    ProgramRun warned = folder.run({"--dry-run", "--quiet", "--source", "Lfet"});
    EXPECT_EQ(warned.out, "");
    EXPECT_EQ(warned.err.rfind("sorvex run: object.lwo: warning: no map pairs", 0), 0u) << warned.err;
    // Without --dry-run and with --strict, the same warning refuses the run: status 5, and
    // standard output stays empty.
    ProgramRun refused = folder.run({"--quiet", "--strict", "--source", "Lfet"});
    EXPECT_EQ(refused.status, 5);
    EXPECT_EQ(refused.out, "");
    // The leading newline puts the refusal on a line of its own after the warning.
    EXPECT_TRUE(
        has(refused.err, "\nsorvex run: object.lwo: refused (--strict): 1 warning, nothing written\n"))
        << refused.err;
    // -v writes the phase times on standard error, while the usual report stays on standard
    // output.
    ProgramRun verbose = folder.run({"--dry-run", "-v"});
    EXPECT_TRUE(has(verbose.err, "sorvex run: object.lwo: read ")) << verbose.err;
    EXPECT_TRUE(has(verbose.err, " s, write ")) << verbose.err;
    EXPECT_TRUE(has(verbose.out, "dry run: nothing written\n")) << verbose.out;
    // A dry run still draws the picture. Only the object is left unwritten, as the last check
    // shows.
    ProgramRun drawn = folder.run({"--dry-run", "--picture", "p.svg"});
    EXPECT_TRUE(has(drawn.out, "dry run: the object not written; drew p.svg\n")) << drawn.out;
    EXPECT_TRUE(fileExists(folder.dir.file("p.svg")));
    EXPECT_EQ(readFile(folder.object), figureFile());
}

} // namespace
