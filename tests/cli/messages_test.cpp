// What the sorvex program says when it cannot go on, end to end: the layer
// it picks and the command's own message, usage errors, script errors,
// files of other kinds; and --version and -o -.
#include <filesystem>
#include <gtest/gtest.h>

#include "modeler/files/files.h"
#include "tests/cli/cli_support.h"

namespace {

// "ウェイトマップがありません。", the command's message, in UTF-8.
const std::string kNoWeightMaps = "\xE3\x82\xA6\xE3\x82\xA7\xE3\x82\xA4\xE3\x83\x88\xE3\x83\x9E\xE3\x83\x83"
                                  "\xE3\x83\x97\xE3\x81\x8C\xE3\x81\x82\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B"
                                  "\xE3\x82\x93\xE3\x80\x82";

// Two layers: 1 "Empty" without maps, 2 "Body" with the maps given.
std::string twoLayerFile(const std::vector<MapSpec> &maps) {
    // Layer 1 gets two points and layer 2 three; every map chunk is appended after layer 2's PNTS
    // chunk, so it belongs to layer 2 and layer 1 stays without maps.
    std::vector<std::string> chunks = {layrChunk(1, "Empty"), pntsChunk({{-1, 0, 0}, {1, 0, 0}}),
                                       layrChunk(2, "Body"), pntsChunk({{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}})};
    // Each MapSpec becomes one VMAP chunk, in the order given, so the file holds its maps in that
    // order.
    for (const MapSpec &map : maps)
        chunks.push_back(vmapChunk(map.type, map.dimension, map.name, map.records));
    return form(chunks);
}

// Layer 1 comes first in the file but holds no map, so the run must pass over it and name layer 2
// as the layer it works on.
TEST(SorvexMessages, ThePrimaryLayerIsTheFirstHoldingAWeightMap) {
    RunFolder folder(twoLayerFile({{"WGHT", 1, "LeftArm", {{0, {0.5f}}, {2, {0.7f}}}}}));
    // No --layer and no -o: the run picks the layer itself and writes into folder.object, which
    // valuesIn then reads back.
    ProgramRun run = folder.run({});
    ASSERT_EQ(run.status, 0) << run.err;
    // The first line of standard output names the file and the chosen layer with its number and
    // name.
    EXPECT_EQ(linesOf(run.out).at(0), "object.lwo, layer 2 \"Body\"");
    EXPECT_EQ(valuesIn(folder.object, LWVMAP_WGHT, "RightArm", 1), (PointValues{{0, {0.5f}}}));
    // A clean run says nothing on standard error.
    EXPECT_EQ(run.err, "");
}

// The command's message, once, in one line: the file, the layer, what it
// means in English and the command's own words.
TEST(SorvexMessages, NoWeightMapIsSaidOnceInOneLine) {
    // Each case is run twice, plain and with --json, and both runs must write the same single line
    // to standard error.
    struct Case {
        const char *what;
        std::string object;
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {"no layer holds a weight map",
         twoLayerFile({{"MORF", 3, "LeftSmile", {{0, {1, 2, 3}}}}}),
         {},
         "sorvex run: object.lwo: no layer has a weight map (the command says: " + kNoWeightMaps + ")\n"},
        {"the layer asked for holds none",
         twoLayerFile({{"WGHT", 1, "LeftArm", {{0, {0.5f}}}}}),
         {"--layer", "1"},
         "sorvex run: object.lwo: layer 1 \"Empty\" has no weight map (the command says: " + kNoWeightMaps +
             ")\n"},
    };
    // SCOPED_TRACE puts the case's description on every failure inside the loop.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RunFolder folder(c.object);
        ProgramRun run = folder.run(c.args);
        // A failure that carries the command's own message exits with 4, both in the plain run and
        // with --json.
        EXPECT_EQ(run.status, 4);
        EXPECT_EQ(run.err, c.line);
        EXPECT_EQ(run.out, "");
        // The failed run must leave the object's bytes exactly as written.
        EXPECT_EQ(readFile(folder.object), c.object);
        // The args are copied so the const case is left unchanged when --json is appended.
        std::vector<std::string> args = c.args;
        args.push_back("--json");
        ProgramRun json = folder.run(args);
        EXPECT_EQ(json.status, 4);
        EXPECT_EQ(json.err, c.line);
        // With --json the message also appears on standard output, in a messages array whose entry
        // holds the text followed by a line starting with the file name. Only that substring is
        // pinned; the rest of the document is not.
        EXPECT_NE(json.out.find("\"messages\":[{\"text\":\"" + kNoWeightMaps + "\",\"line\":\"object.lwo: "),
                  std::string::npos)
            << json.out;
    }
}

// sorvex help CMD is the command's own help.
TEST(SorvexMessages, HelpOfACommandByName) {
    // For each of the six commands, help CMD must print exactly what CMD --help prints.
    for (const char *command : {"run", "mirror", "maps", "presets", "view", "demo"}) {
        SCOPED_TRACE(command);
        ProgramRun byName = runProgram({"help", command});
        ProgramRun own = runProgram({command, "--help"});
        EXPECT_EQ(byName.status, 0);
        EXPECT_EQ(byName.out, own.out);
        // rfind(prefix, 0) == 0 checks that the help text starts with the usage line for that
        // command.
        EXPECT_EQ(byName.out.rfind(std::string("usage: sorvex ") + command, 0), 0u) << byName.out;
    }
}

// What is there to choose from is named when a choice is not there.
TEST(SorvexMessages, AMissingPresetOrLayerNamesThoseThereAre) {
    RunFolder folder(figureFile());
    // A preset "arms" is stored first, with -o out.lwo so the object itself is not written. The
    // lookup of "legs" can then list the stored names.
    ASSERT_EQ(folder.run({"--add-preset", "arms", "-o", "out.lwo"}).status, 0);
    ProgramRun preset = folder.run({"--preset", "legs"});
    EXPECT_EQ(preset.status, 1);
    EXPECT_EQ(preset.err, "sorvex run: --preset: no stored preset named \"legs\" (stored: \"arms\")\n");
    ProgramRun layer = folder.run({"--layer", "7"});
    EXPECT_EQ(layer.status, 1);
    // The figure object has layers 1 "Body" and 2 "Props"; asking for layer 7 must list both.
    EXPECT_EQ(layer.err, "sorvex run: object.lwo has no layer 7 (its layers: 1 \"Body\", 2 \"Props\")\n");
    // Neither failed run, nor the first run with -o, changes the object.
    EXPECT_EQ(readFile(folder.object), figureFile());
}

// Every usage error exits with 1, prints nothing on standard output and ends with a pointer to the
// help. The pointer is to 'sorvex --help' while no command is known, and to the command's own help
// once one is.
TEST(SorvexMessages, UsageErrorsSayWhatAndWhereTheHelpIs) {
    RunFolder folder(figureFile());
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{}, "sorvex: no command given (run, mirror, maps, presets, view or demo)\nsee 'sorvex --help'\n"},
        {{"frob"}, "sorvex: unknown command \"frob\"\nsee 'sorvex --help'\n"},
        {{"--verison"},
         "sorvex: unknown command \"--verison\" (did you mean --version?)\nsee 'sorvex --help'\n"},
        {{"--json", "run", "object.lwo"},
         "sorvex: unknown option \"--json\" (the command comes first, then its options: sorvex run OBJECT "
         "[options])\nsee 'sorvex --help'\n"},
        {{"rn", "object.lwo"}, "sorvex: unknown command \"rn\" (did you mean run?)\nsee 'sorvex --help'\n"},
        {{"mirorr", "object.lwo"},
         "sorvex: unknown command \"mirorr\" (did you mean mirror?)\nsee 'sorvex --help'\n"},
        {{"run", "object.lwo", "--dirction", "pos"},
         "sorvex run: unknown option --dirction (did you mean --direction?)\nsee 'sorvex run --help'\n"},
        {{"run", "object.lwo", "--frobnicate"},
         "sorvex run: unknown option --frobnicate\nsee 'sorvex run --help'\n"},
        {{"run"}, "sorvex run: no object file given\nsee 'sorvex run --help'\n"},
        {{"run", "object.lwo", "-j", "0"},
         "sorvex run: -j takes a number of runs at a time from 1 to 1024, not \"0\"\nsee 'sorvex run "
         "--help'\n"},
        {{"run", "object.lwo", "--plane-tolerance", "-1e-5"},
         "sorvex run: --plane-tolerance takes a finite number of 0 or more, not \"-1e-5\"\nsee 'sorvex run "
         "--help'\n"},
        {{"run", "object.lwo", "--direction", "left"},
         "sorvex run: --direction takes neg or pos, not \"left\"\nsee 'sorvex run --help'\n"},
        {{"run", "object.lwo", "--layer"}, "sorvex run: --layer needs a value\nsee 'sorvex run --help'\n"},
        {{"maps"}, "sorvex maps: no object file given\nsee 'sorvex maps --help'\n"},
        {{"maps", "object.lwo", "--all"}, "sorvex maps: unknown option --all\nsee 'sorvex maps --help'\n"},
        {{"maps", "object.lwo", ""},
         "sorvex maps: an empty word is no object file\nsee 'sorvex maps --help'\n"},
        {{"presets", "object.lwo"},
         "sorvex presets: takes no object file: \"object.lwo\"\nsee 'sorvex presets --help'\n"},
        {{"demo", "--fast"}, "sorvex demo: unknown option --fast\nsee 'sorvex demo --help'\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // The program runs inside the folder so that the relative name object.lwo resolves to the
        // folder's object.
        ProgramRun run = runProgram(c.args, folder.dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
    // None of the usage errors may touch the object.
    EXPECT_EQ(readFile(folder.object), figureFile());
}

// Problems with the script's content exit with 1 and name its line; a script that cannot be read
// exits with 2. Each message fits on one line.
TEST(SorvexMessages, ScriptErrorsNameTheScriptAndTheLine) {
    struct Case {
        const char *what;
        // The empty string here only means that no file is written, so reading panel.txt fails.
        std::string script; // empty: no such file
        int status;
        std::string start;
    } cases[] = {
        {"a line that is no action", "pick kind 0\nfrobnicate\nok\n", 1, "sorvex run: panel.txt: line 2: "},
        {"a control the panel does not have", "press updat\nok\n", 1,
         "sorvex run: panel.txt: line 1: press: no control \"updat\" on panel \"Sorvex\" (its controls: "},
        {"the panel left open", "pick kind 0\n", 1, "sorvex run: panel.txt: line 1: "},
        {"an action after the panel closed", "ok\npress update\n", 1, "sorvex run: panel.txt: line 2: "},
        {"no such file", "", 2, "sorvex run: panel.txt: cannot be read: "},
        {"an endless stream, cut at 1 MiB", std::string((1 << 20) + 1, '\n'), 2,
         "sorvex run: panel.txt: cannot be read: larger than 1048576 bytes\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder per case keeps one case's script or result out of the next.
        RunFolder folder(figureFile());
        if (!c.script.empty()) writeFile(folder.dir.file("panel.txt"), c.script);
        ProgramRun run = folder.run({"--script", "panel.txt"});
        EXPECT_EQ(run.status, c.status);
        // Only the start of the message is fixed, because its tail (the control list, the system's
        // read error) is not pinned here.
        EXPECT_EQ(run.err.substr(0, c.start.size()), c.start) << run.err;
        EXPECT_EQ(linesOf(run.err).size(), 1u) << run.err;
        // A failing script must leave the object as it was.
        EXPECT_EQ(readFile(folder.object), figureFile());
    }
}

TEST(SorvexMessages, FilesOfOtherKindsAreNamedForWhatTheyAre) {
    // An object in the older format: FORM, LWOB and a PNTS chunk.
    std::string points = chunk("PNTS", f4(1) + f4(0) + f4(0));
    // IFF header: "FORM", a big-endian size counting the 4-byte form type plus the chunk, then the
    // form type LWOB.
    std::string older = "FORM" + be4(uint32_t(4 + points.size())) + "LWOB" + points;
    struct Case {
        const char *name;
        std::string bytes;
        std::string says;
    } cases[] = {
        {"old.lwo", older,
         "old.lwo: FORM chunk at byte 0: the form type at byte 8 is LWOB, an object in an older format: only "
         "LWO2 objects are read"},
        {"scene.lws", "LWSC\n3\n\nFirstFrame 1\nLastFrame 60\n",
         "scene.lws: LWSC chunk at byte 0: a scene file, not an object: only LWO2 objects are read"},
        {"empty.lwo", "", "empty.lwo: an empty file, not an LWO2 object"},
        {"notes.lwo", "hello, rigger\nthis is no object\n",
         "notes.lwo: not an LWO2 object (it starts with \"hello, rigge\": a text file)"},
        {"picture.lwo", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
         "picture.lwo: not an LWO2 object (it is a PNG image)"},
        {"photo.lwo", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10),
         "photo.lwo: not an LWO2 object (it is a JPEG image)"},
        {"bundle.lwo", std::string("PK\x03\x04\x14\0\0\0", 8),
         "bundle.lwo: not an LWO2 object (it is a ZIP archive)"},
        {"noise.lwo", std::string("\x01\x02\x03\x04\x05", 5),
         "noise.lwo: not an LWO2 object (it starts with the bytes 01 02 03 04 05)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file(c.name), c.bytes);
        // All three commands that read an object must describe the file the same way, each message
        // prefixed with its own command name.
        const std::vector<std::string> commands[] = {
            {"run", c.name, "--settings-dir", "settings"}, {"maps", c.name}, {"view", c.name, "-o", "v.png"}};
        for (const std::vector<std::string> &args : commands) {
            ProgramRun run = runProgram(args, dir.path());
            // A file that is not an LWO2 object exits with 2 and prints nothing on standard
            // output.
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.err, "sorvex " + args[0] + ": " + c.says + "\n");
            EXPECT_EQ(run.out, "");
        }
        // Reading the file must not change it.
        EXPECT_EQ(readFile(dir.file(c.name)), c.bytes);
    }
}

TEST(SorvexMessages, VersionOnRequest) {
    // -V and --version must give the same single line, starting with "sorvex " and holding at
    // least one digit.
    ProgramRun longName = runProgram({"--version"});
    ProgramRun shortName = runProgram({"-V"});
    EXPECT_EQ(longName.status, 0);
    EXPECT_EQ(shortName.status, 0);
    EXPECT_EQ(longName.out.rfind("sorvex ", 0), 0u) << longName.out;
    EXPECT_EQ(linesOf(longName.out).size(), 1u) << longName.out;
    EXPECT_NE(longName.out.find_first_of("0123456789"), std::string::npos) << longName.out;
    EXPECT_EQ(shortName.out, longName.out);
}

// A program copied away from its module says where it looked and how to
// name the module, for every command that loads it.
TEST(SorvexMessages, AProgramWithoutItsModuleSaysWhereItLooked) {
    TempDir dir;
    // The built program is copied alone into an empty bin folder, so its module is neither beside
    // it nor given with --module.
    std::filesystem::create_directory(dir.file("bin"));
    const std::string program =
        dir.file("bin") + "/" + std::filesystem::path(builtProgram("sorvex")).filename().string();
    std::filesystem::copy_file(builtProgram("sorvex"), program);
    writeFile(dir.file("figure.lwo"), figureFile());
    // Each of these three commands loads the module, and each must fail the same way, with status
    // 3.
    for (std::vector<std::string> args : {std::vector<std::string>{"run", "figure.lwo", "--dry-run"},
                                          {"maps", "figure.lwo"},
                                          {"presets", "--settings-dir", "s"}}) {
        ProgramRun run = runExecutable(program, args, dir.path());
        EXPECT_EQ(run.status, 3) << run.err;
        EXPECT_NE(run.err.find(": the module sorvex.p is neither beside this program (in "),
                  std::string::npos)
            << run.err;
        // The message must end by naming the option that gives the module's file.
        EXPECT_NE(run.err.find(": give its file with --module FILE\n"), std::string::npos) << run.err;
    }
    // A run that cannot load its module leaves the object untouched.
    EXPECT_EQ(readFile(dir.file("figure.lwo")), figureFile());
}

// The object goes to standard output, a file here, the same bytes as -o
// writes; the report goes to standard error.
TEST(SorvexMessages, DashOutputWritesTheObjectToStandardOutput) {
    RunFolder folder(figureFile());
    // A first run with -o out.lwo gives the bytes that -o - must reproduce on standard output.
    ASSERT_EQ(folder.run({"-o", "out.lwo"}).status, 0);
    const std::string expected = readFile(folder.dir.file("out.lwo"));
    ProgramRun run = folder.run({"-o", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    // EXPECT_TRUE over == keeps the binary object out of the failure message, which shows only the
    // two sizes.
    EXPECT_TRUE(run.out == expected) << run.out.size() << " bytes, not " << expected.size();
    // With the object on standard output, the report moves to standard error; its per-pair line is
    // still there.
    EXPECT_NE(run.err.find("  on  LeftArm -> RightArm: 2 moved"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("wrote the object to standard output\n"), std::string::npos) << run.err;
    // Writing to standard output must not touch the input object.
    EXPECT_EQ(readFile(folder.object), figureFile());
    ProgramRun json = folder.run({"-o", "-", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_TRUE(json.out == expected);
    // With --json the report on standard error records "-" as where the object was written.
    EXPECT_NE(json.err.find("\"written\":\"-\""), std::string::npos) << json.err;
#ifndef _WIN32
    // Through a pipe.
    ProgramRun piped = runShell("cd '" + folder.dir.path() + "' && '" + builtProgram("sorvex") +
                                "' run object.lwo --settings-dir settings -o - </dev/null | cat");
    // The shell line reads standard input from /dev/null and pipes standard output through cat, so
    // the object goes through a pipe rather than a file. It needs a POSIX shell, hence the _WIN32
    // guard.
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(piped.out == expected);
#endif
}

} // namespace
