// What a new user meets first: the README's example commands, run on the
// bundled sample so that they stay true, and the demo of the quick start.
//
// An example is a line of an indented code block (four spaces) of README.md
// that starts with `build/sorvex` or `$ build/sorvex`, joined with the lines
// after it while it ends in a backslash. Each runs in sh, in a scratch
// folder of its own, with build/sorvex standing for the program built here
// and HOME, XDG_CONFIG_HOME and TMPDIR inside the folder. The folder holds
// figure.lwo and samples/figure.lwo, copies of the bundled sample; a copy
// of it too for every other NAME.lwo the example reads, except props.lwo,
// which the README shows as an object without a weight map: that one has
// none; and an empty folder split/, as the README says a folder given to
// -o with several objects must be there already.
//
// The status an example should exit with is 0, unless the lines the README
// shows after a `$` example (up to a blank line) say otherwise, in the
// program's words: "exit status N" (the last one counts), "refused
// (--strict)" for 5, "no layer has a weight map" for 4.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/cli/cli_support.h"
#include "tests/support/fixtures.h"
#include "tests/support/paths.h"

namespace {

// Why a test cannot run on this system, or empty when it can.
#ifdef _WIN32
const std::string kNoSh = "the README's examples are sh command lines";
const std::string kNoSample = "the demo finds the sample by a path of the machine it was built on";
#else
const std::string kNoSh, kNoSample;
#endif

struct Example {
    std::string command; // without "$ ", continuation lines joined
    std::vector<std::string> shown;
    int line = 0; // in the README, from 1
};

bool startsWith(const std::string &text, const std::string &start) {
    return text.compare(0, start.size(), start) == 0;
}

std::vector<Example> readExamples(const std::string &readme) {
    std::vector<std::string> lines = linesOf(readme);
    std::vector<Example> examples;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!startsWith(lines[i], "    ")) continue;
        std::string code = lines[i].substr(4);
        bool prompted = startsWith(code, "$ build/sorvex");
        if (!prompted && !startsWith(code, "build/sorvex")) continue;
        Example example;
        example.line = int(i) + 1;
        example.command = prompted ? code.substr(2) : code;
        while (!example.command.empty() && example.command.back() == '\\' && i + 1 < lines.size()) {
            example.command.pop_back();
            example.command += lines[++i];
        }
        while (prompted && i + 1 < lines.size() && startsWith(lines[i + 1], "    ") &&
               !startsWith(lines[i + 1].substr(4), "$ "))
            example.shown.push_back(lines[++i].substr(4));
        examples.push_back(example);
    }
    return examples;
}

int impliedStatus(const Example &example) {
    int status = 0;
    for (const std::string &line : example.shown) {
        size_t at = line.rfind("exit status ");
        if (at != std::string::npos)
            status = std::atoi(line.c_str() + at + 12);
        else if (startsWith(line, "refused (--strict)"))
            status = 5;
        else if (line.find("no layer has a weight map") != std::string::npos && status == 0)
            status = 4;
    }
    return status;
}

std::vector<std::string> words(const std::string &command) {
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = command.find_first_not_of(" \t", at)) != std::string::npos) {
        size_t end = command.find_first_of(" \t", at);
        out.push_back(command.substr(at, end - at));
        at = end;
    }
    return out;
}

// The objects the command reads: NAME.lwo words, but not a file written
// after -o, --output or >, nor a pattern.
std::vector<std::string> objectsRead(const std::string &command) {
    std::vector<std::string> all = words(command), objects;
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string &word = all[i];
        bool output = i > 0 && (all[i - 1] == "-o" || all[i - 1] == "--output" || all[i - 1] == ">");
        bool lwo = word.size() > 4 && word.compare(word.size() - 4, 4, ".lwo") == 0;
        if (lwo && !output && word.find_first_of("*?'\"$") == std::string::npos) objects.push_back(word);
    }
    return objects;
}

std::string shellWord(const std::string &word) {
    std::string text = "'";
    for (char c : word)
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

std::string sampleBytes() {
    return readFile(std::string(kSourceDir) + "/samples/figure.lwo");
}

// An object without a weight map: a morph alone.
std::string propsFile() {
    return lineFile({-1, 0, 1}, {{"MORF", 3, "LeftSmile", {{0, {1, 2, 3}}}}});
}

TEST(ReadmeExamples, AreTheIndentedLinesThatRunTheProgram) {
    const std::string readme = "Text build/sorvex run not.lwo\n"
                               "\n"
                               "    make demo\n"
                               "    build/sorvex run figure.lwo -o split.lwo   # keep it\n"
                               "    $ build/sorvex run a.lwo \\\n"
                               "        --strict\n"
                               "    a.lwo, layer 1\n"
                               "    refused (--strict): 1 warning, nothing written\n"
                               "\n"
                               "    $ build/sorvex run body.lwo props.lwo -o split\n"
                               "    2 objects: 1 done, 1 with exit status 4; exit status 4\n"
                               "    $ build/sorvex run props.lwo\n"
                               "    sorvex run: props.lwo: no layer has a weight map\n"
                               "  build/sorvex not indented enough\n"
                               "    parallel build/sorvex run {}\n";
    std::vector<Example> examples = readExamples(readme);
    ASSERT_EQ(examples.size(), 4u);
    EXPECT_EQ(examples[0].command, "build/sorvex run figure.lwo -o split.lwo   # keep it");
    EXPECT_EQ(examples[0].line, 4);
    EXPECT_EQ(impliedStatus(examples[0]), 0);
    EXPECT_EQ(objectsRead(examples[0].command), std::vector<std::string>{"figure.lwo"});
    EXPECT_EQ(examples[1].command, "build/sorvex run a.lwo         --strict");
    EXPECT_EQ(examples[1].shown,
              (std::vector<std::string>{"a.lwo, layer 1", "refused (--strict): 1 warning, nothing written"}));
    EXPECT_EQ(impliedStatus(examples[1]), 5);
    EXPECT_EQ(impliedStatus(examples[2]), 4);
    EXPECT_EQ(objectsRead(examples[2].command), (std::vector<std::string>{"body.lwo", "props.lwo"}));
    EXPECT_EQ(impliedStatus(examples[3]), 4);
    EXPECT_EQ(examples[3].line, 12);
}

TEST(ReadmeExamples, EachRunsOnTheBundledSampleWithTheStatusTheReadmeShows) {
    if (!kNoSh.empty()) GTEST_SKIP() << kNoSh;
    std::vector<Example> examples = readExamples(readFile(std::string(kSourceDir) + "/README.md"));
    ASSERT_FALSE(examples.empty());
    const std::string program = shellWord(builtProgram("sorvex"));
    for (const Example &example : examples) {
        SCOPED_TRACE("README.md:" + std::to_string(example.line) + ": " + example.command);
        TempDir dir;
        std::filesystem::create_directories(dir.file("samples"));
        std::filesystem::create_directories(dir.file("split"));
        std::filesystem::create_directories(dir.file("home"));
        std::filesystem::create_directories(dir.file("tmp"));
        writeFile(dir.file("figure.lwo"), sampleBytes());
        // Every bundled sample object, where the README names it.
        for (const auto &entry : std::filesystem::directory_iterator(std::string(kSourceDir) + "/samples"))
            if (entry.path().extension() == ".lwo")
                writeFile(dir.file("samples/" + entry.path().filename().string()),
                          readFile(entry.path().string()));
        for (const std::string &object : objectsRead(example.command)) {
            if (object.find('/') != std::string::npos) continue;
            writeFile(dir.file(object), object == "props.lwo" ? propsFile() : sampleBytes());
        }
        std::string command = program + example.command.substr(std::string("build/sorvex").size());
        ProgramRun run = runShell("cd " + shellWord(dir.path()) + " && HOME=" + shellWord(dir.file("home")) +
                                  " XDG_CONFIG_HOME=" + shellWord(dir.file("home/.config")) +
                                  " TMPDIR=" + shellWord(dir.file("tmp")) + " && export HOME " +
                                  "XDG_CONFIG_HOME TMPDIR && " + command);
        EXPECT_EQ(run.status, impliedStatus(example)) << run.out << run.err;
    }
}

// `make demo` runs `sorvex demo`: it keeps the copy it ran on in a new
// folder, says where, and never writes into a folder that was there.
TEST(SorvexDemo, KeepsItsCopyInANewFolderAndSaysWhere) {
    if (!kNoSample.empty()) GTEST_SKIP() << kNoSample;
    TempDir dir;
    std::filesystem::create_directories(dir.file("sorvex-demo"));
    writeFile(dir.file("sorvex-demo/figure.lwo"), "someone's own file");

    ProgramRun first = runProgram({"demo"}, dir.path());
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(readFile(dir.file("sorvex-demo/figure.lwo")), "someone's own file");
    EXPECT_NE(first.out.find("Sorvex demo on sorvex-demo-2/figure.lwo, a copy of "), std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("Kept in sorvex-demo-2/:\n  figure.lwo "), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("wrote sorvex-demo-2/figure.lwo"), std::string::npos) << first.out;
    // The run moved LeftArm's values on x < 0 into RightArm, which the sample lacks.
    ASSERT_EQ(valuesIn(std::string(kSourceDir) + "/samples/figure.lwo", LWVMAP_WGHT, "RightArm"),
              PointValues{});
    EXPECT_FALSE(valuesIn(dir.file("sorvex-demo-2/figure.lwo"), LWVMAP_WGHT, "RightArm").empty());
    EXPECT_EQ(readFile(dir.file("sorvex-demo-2/settings/sorvex.cfg.txt")), "Left\nRight\n-1\n0\n");

    ProgramRun second = runProgram({"demo"}, dir.path());
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find("Kept in sorvex-demo-3/"), std::string::npos) << second.out;
    EXPECT_EQ(readFile(dir.file("sorvex-demo-2/figure.lwo")), readFile(dir.file("sorvex-demo-3/figure.lwo")));
}

} // namespace
