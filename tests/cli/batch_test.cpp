// sorvex run and sorvex maps on several objects in one call: a run of its
// own for each object, N at a time, one settings file for all, a summary.
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

#include "tests/cli/cli_support.h"
#include "tests/support/fixtures.h"

namespace {

typedef PointValues Values;

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// Counts non-overlapping matches by resuming after each one: "aaaa" holds "aa" twice, not three
// times.
size_t occurrences(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The lines of the summary table (after the blank line), less the heading
// and the last line.
std::vector<std::string> tableRows(const std::string &out) {
    // The table starts at the first line beginning with "object ". If there is none, find gives
    // npos, npos + 1 wraps to 0, and the whole output is split instead.
    std::vector<std::string> lines = linesOf(out.substr(out.find("\nobject ") + 1));
    // With the heading dropped from the front and the totals line from the back, fewer than two
    // lines leave no rows.
    return lines.size() < 2 ? std::vector<std::string>{}
                            : std::vector<std::string>(lines.begin() + 1, lines.end() - 1);
}

// A second figure, smaller: LeftArm on x = -1, 0, 1.
std::string smallFigure() {
    // Three points at x = -1, 0, 1 (points 0, 1, 2) carry one weight map, LeftArm, with values
    // 0.25, 0.5 and 0.75. The file has no polygons or surfaces.
    return lineFile({-1, 0, 1}, {{"WGHT", 1, "LeftArm", {{0, {0.25f}}, {1, {0.5f}}, {2, {0.75f}}}}});
}

// A folder with bad.lwo (not an object), figure.lwo and small.lwo, and a
// settings folder for them.
struct Objects {
    TempDir dir;
    std::vector<std::string> names = {"bad.lwo", "figure.lwo", "small.lwo"};
    Objects() {
        // bad.lwo is plain text, so its run fails to read it while the other two go on.
        writeFile(dir.file("bad.lwo"), "not an object");
        writeFile(dir.file("figure.lwo"), figureFile());
        writeFile(dir.file("small.lwo"), smallFigure());
    }

    // sorvex run on every object with the folder's settings, then the arguments.
    ProgramRun run(const std::vector<std::string> &args, const std::string &settings = "settings") const {
        // The settings folder is relative to the object folder, where the program runs. Callers
        // that need separate settings files give their own folder name.
        std::vector<std::string> all = {"run"};
        all.insert(all.end(), names.begin(), names.end());
        all.insert(all.end(), {"--settings-dir", settings});
        all.insert(all.end(), args.begin(), args.end());
        return runProgram(all, dir.path());
    }
};

// The settings file one run of figure.lwo with the arguments leaves.
std::string settingsOfOneRun(const std::vector<std::string> &args) {
    FigureFolder one;
    std::vector<std::string> all = args;
    // -o out.lwo leaves figure.lwo as it was. The saved settings file is what callers compare with
    // a batch's.
    all.insert(all.end(), {"-o", "out.lwo"});
    ProgramRun run = one.run(all);
    EXPECT_EQ(run.status, 0) << run.err;
    return readFile(one.settings + "/sorvex.cfg.txt");
}

TEST(SorvexBatch, RunsEveryObjectAndEndsWithTheWorstStatus) {
    Objects objects;
    ProgramRun run = objects.run({"-j", "2", "--direction", "pos"});
    EXPECT_EQ(run.status, 2) << run.err;
    // Each object's line as it ended, then a row of the summary for each.
    EXPECT_TRUE(has(run.out, "bad.lwo: ")) << run.out;
    EXPECT_TRUE(has(run.out, "(exit status 2)\n")) << run.out;
    EXPECT_TRUE(has(run.out, "figure.lwo: layer 1 \"Body\", 2 pairs: 3 moved, 1 copied, 0 replaced; wrote "
                             "figure.lwo\n"))
        << run.out;
    // The settings every run had, once, over the table.
    EXPECT_TRUE(has(run.out, "\nsettings: weight, to x > 0, prefix, \"Left\" -> \"Right\"\nobject "))
        << run.out;
    // One row per object, in the order given on the command line even when two run at once. The
    // failed object shows no in the written column.
    std::vector<std::string> rows = tableRows(run.out);
    ASSERT_EQ(rows.size(), 3u) << run.out;
    EXPECT_EQ(rows[0].rfind("bad.lwo ", 0), 0u) << rows[0];
    EXPECT_TRUE(has(rows[0], "  no  ")) << rows[0];
    EXPECT_EQ(rows[1].rfind("figure.lwo ", 0), 0u) << rows[1];
    EXPECT_TRUE(has(rows[1], "  figure.lwo")) << rows[1];
    EXPECT_EQ(rows[2].rfind("small.lwo ", 0), 0u) << rows[2];
    // 2 of 3 are done, and the batch ends with the worst status among its runs, here bad.lwo's 2.
    EXPECT_TRUE(has(run.out, "3 objects: 2 done, 1 with exit status 2; exit status 2\n")) << run.out;
    // The two good objects are written, the bad one left as it was.
    EXPECT_EQ(valuesIn(objects.dir.file("figure.lwo"), LWVMAP_WGHT, "RightLeg"), (Values{{3, {0.7f}}}));
    // small.lwo gets RightArm at points 1 and 2 (x = 0 and 1) with LeftArm's values there. Point 0
    // at x = -1 gets none.
    EXPECT_EQ(valuesIn(objects.dir.file("small.lwo"), LWVMAP_WGHT, "RightArm"),
              (Values{{1, {0.5f}}, {2, {0.75f}}}));
    EXPECT_EQ(readFile(objects.dir.file("bad.lwo")), "not an object");
    // The first object failed: the next one kept the settings.
    EXPECT_EQ(readFile(objects.dir.file("settings/sorvex.cfg.txt")),
              settingsOfOneRun({"--direction", "pos"}));
}

TEST(SorvexBatch, AddsAPresetOnce) {
    Objects objects;
    objects.names = {"figure.lwo", "small.lwo", "third.lwo"};
    writeFile(objects.dir.file("third.lwo"), figureFile());
    for (const char *jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        // Each job count gets its own settings folder, so the -j 2 round does not start from the
        // file the -j 1 round saved.
        std::string settings = std::string("settings-") + jobs;
        // The dry run comes first and must leave no settings file, so the real run after it starts
        // without one.
        ProgramRun run = objects.run({"-j", jobs, "--add-preset", "arms", "--dry-run"}, settings);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(fileExists(objects.dir.file(settings + "/sorvex.cfg.txt"))) << "a dry run saves nothing";
        run = objects.run({"-j", jobs, "--add-preset", "arms", "--source", "Left"}, settings);
        ASSERT_EQ(run.status, 0) << run.err;
        std::string saved = readFile(objects.dir.file(settings + "/sorvex.cfg.txt"));
        // With two running at once, the preset must still appear in the file once, not once per
        // run. The whole file must match a single run's.
        EXPECT_EQ(occurrences(saved, "arms"), 1u) << saved;
        EXPECT_EQ(saved, settingsOfOneRun({"--add-preset", "arms", "--source", "Left"}));
    }
}

TEST(SorvexBatch, OutputFolderTakesTheResultsAndLeavesTheInputs) {
    Objects objects;
    objects.names = {"figure.lwo", "small.lwo"};
    // Both -o and --out-dir take a folder when several objects are given.
    for (const char *option : {"-o", "--out-dir"}) {
        SCOPED_TRACE(option);
        // Each option gets a fresh folder, so the second round cannot pass on files the first one
        // wrote.
        TempDir out;
        ProgramRun run = objects.run({option, out.path()});
        ASSERT_EQ(run.status, 0) << run.err;
        // The inputs stay byte for byte as written at the start; only the copies in the output
        // folder hold the results.
        EXPECT_EQ(readFile(objects.dir.file("figure.lwo")), figureFile());
        EXPECT_EQ(readFile(objects.dir.file("small.lwo")), smallFigure());
        EXPECT_EQ(valuesIn(out.file("figure.lwo"), LWVMAP_WGHT, "RightLeg"), (Values{{1, {0.6f}}}));
        EXPECT_EQ(valuesIn(out.file("small.lwo"), LWVMAP_WGHT, "RightArm"),
                  (Values{{0, {0.25f}}, {1, {0.5f}}}));
    }
    // --out-dir with one object: the result under its own name.
    FigureFolder one;
    TempDir out;
    // With a single object, --out-dir still names a folder: the result is written as figure.lwo
    // inside it, and the input is unchanged.
    ASSERT_EQ(one.run({"--out-dir", out.path()}).status, 0);
    EXPECT_EQ(readFile(one.object), figureFile());
    EXPECT_EQ(valuesIn(out.file("figure.lwo"), LWVMAP_WGHT, "RightLeg"), (Values{{1, {0.6f}}}));
}

TEST(SorvexBatch, RefusesBeforeAnythingRuns) {
    Objects objects;
    // other/figure.lwo shares its base name with figure.lwo, and afile is an empty file given
    // where a folder is asked for.
    std::filesystem::create_directory(std::filesystem::u8path(objects.dir.file("other")));
    writeFile(objects.dir.file("other/figure.lwo"), figureFile());
    writeFile(objects.dir.file("afile"), "");
    // Status 1 is for arguments that do not go together, 2 for a file or folder that is missing or
    // of the wrong kind. err is a part the error output must contain.
    struct Case {
        const char *what;
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {"two objects of one name into one folder",
         {"figure.lwo", "other/figure.lwo", "-o", "."},
         1,
         "sorvex run: figure.lwo and other/figure.lwo would both be written to "},
        {"an object given twice",
         {"figure.lwo", "./figure.lwo"},
         1,
         "sorvex run: ./figure.lwo (figure.lwo) is given twice\n"},
        {"an object that is not there, meant as the result",
         {"figure.lwo", "out.lwo"},
         2,
         "sorvex run: out.lwo: no such file; nothing was run (to write the result to out.lwo, give -o "
         "out.lwo)\n"},
        {"an object that is not there",
         {"gone.lwo", "figure.lwo"},
         2,
         "sorvex run: gone.lwo: no such file; nothing was run\n"},
        {"no such folder",
         {"figure.lwo", "small.lwo", "-o", "nowhere"},
         2,
         "sorvex run: nowhere: no such folder (several objects are written into a folder: give -o a folder "
         "that "
         "is there already)\n"},
        {"a file for a folder",
         {"figure.lwo", "small.lwo", "-o", "afile"},
         2,
         "sorvex run: afile: not a folder (several objects are written into a folder: give -o a folder that "
         "is "
         "there already)\n"},
        {"an object's name for a folder",
         {"figure.lwo", "small.lwo", "-o", "x.lwo"},
         2,
         "sorvex run: x.lwo: no such folder (several objects are written into a folder: give -o a folder "
         "that "
         "is there already)\n"},
        {"--output with several",
         {"figure.lwo", "small.lwo", "--output", "x.lwo"},
         1,
         "--output names one file"},
        {"-o - with several", {"figure.lwo", "small.lwo", "-o", "-"}, 1, "-o - writes one object"},
        {"--picture with several", {"figure.lwo", "small.lwo", "--picture", "p.png"}, 1, "--picture draws"},
        {"-i with -j 2", {"figure.lwo", "small.lwo", "-i", "-j", "2"}, 1, "-i shows one object's panel"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"run"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--settings-dir", "settings"});
        ProgramRun run = runProgram(args, objects.dir.path());
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_TRUE(has(run.err, c.err)) << run.err;
        // Being refused means nothing ran: there is no standard output, both objects are byte for
        // byte as before, and no settings file was saved.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(readFile(objects.dir.file("figure.lwo")), figureFile());
        EXPECT_EQ(readFile(objects.dir.file("small.lwo")), smallFigure());
        EXPECT_FALSE(fileExists(objects.dir.file("settings/sorvex.cfg.txt")));
    }
}

// Each entry is what the run of that object alone gives with --json.
TEST(SorvexBatch, JsonIsOneDocumentWithAnEntryPerObject) {
    Objects objects;
    ProgramRun run = objects.run({"--json", "--dry-run", "-j", "2"});
    EXPECT_EQ(run.status, 2) << run.err;
    // Each object runs alone in a folder of its own under the same file name, so the object path
    // in its report matches the batch's entry.
    RunFolder figure(figureFile(), "figure.lwo"), small(smallFigure(), "small.lwo");
    ProgramRun figureAlone = figure.run({"--json", "--dry-run"}),
               smallAlone = small.run({"--json", "--dry-run"});
    ASSERT_EQ(figureAlone.status, 0) << figureAlone.err;
    ASSERT_EQ(smallAlone.status, 0) << smallAlone.err;
    // A single run's JSON ends with a newline; dropping it leaves the report as it sits inside the
    // batch's array.
    auto report = [](const ProgramRun &alone) { return alone.out.substr(0, alone.out.size() - 1); };
    // The failed object's entry comes first, with its error kind and message.
    std::string start = "{\"objects\":[{\"object\":\"bad.lwo\",\"status\":2,\"error\":{\"kind\":\"not-lwo2\","
                        "\"message\":\"bad.lwo: ";
    EXPECT_EQ(run.out.rfind(start, 0), 0u) << run.out;
    // After bad.lwo's entry, which ends with an empty warnings list, the two good entries follow
    // in command-line order. Each is exactly the single run's report, and the batch's own status
    // closes the document.
    EXPECT_TRUE(has(run.out, "\"warnings\":[]}," + report(figureAlone) + "," + report(smallAlone) +
                                 "],\"status\":2}\n"))
        << run.out << "\n"
        << figureAlone.out << smallAlone.out;
    // The only newline is the one after the document.
    EXPECT_EQ(occurrences(run.out, "\n"), 1u) << "one document, nothing else: " << run.out;
}

// Separate processes or one: the same files, the same summary.
TEST(SorvexBatch, OneAtATimeAndSeveralAtOnceWriteTheSameFiles) {
    // Four objects: figure and small as elsewhere, left.lwo with a RightArm already present, and
    // right.lwo with only a morph map.
    const std::vector<std::string> names = {"figure.lwo", "small.lwo", "left.lwo", "right.lwo"};
    // Index 0 holds the -j 1 round and index 1 the -j 2 round, through jobs - 1.
    std::map<std::string, std::string> written[2];
    std::string summaries[2];
    for (int jobs : {1, 2}) {
        SCOPED_TRACE("-j " + std::to_string(jobs));
        Objects objects;
        objects.names = names;
        writeFile(objects.dir.file("left.lwo"),
                  lineFile({-3, -2, 2}, {{"WGHT", 1, "LeftArm", {{0, {1}}, {1, {0.5f}}, {2, {0.125f}}}},
                                         {"WGHT", 1, "RightArm", {{0, {0.75f}}}}}));
        writeFile(objects.dir.file("right.lwo"),
                  lineFile({2, 4}, {{"MORF", 3, "LeftSmile", {{0, {1, 2, 3}}}}}));
        // The output folder must exist before the run, since several objects are written into a
        // folder that is already there.
        ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(objects.dir.file("out"))));
        ProgramRun run = objects.run({"-j", std::to_string(jobs), "-o", "out", "--direction", "neg"});
        // No file fails here, so the batch's status is the one right.lwo ends with for lacking a
        // weight map.
        EXPECT_EQ(run.status, 4) << "right.lwo has no weight map: " << run.err;
        // Only the table and what follows it are compared; the lines printed above it as each run
        // ends are left out.
        summaries[jobs - 1] = run.out.substr(run.out.find("\nobject "));
        for (const std::string &name : names) {
            std::string path = objects.dir.file("out/" + name);
            EXPECT_EQ(fileExists(path), name != "right.lwo") << name;
            if (fileExists(path)) written[jobs - 1][name] = readFile(path);
        }
        if (jobs == 2) {
            // left.lwo's RightArm holds LeftArm's values at points 0 and 1 (x = -3, -2). The old
            // 0.75 at point 0 becomes 1, and point 2 at x = 2 has no value. One round checks this,
            // and the file comparison below carries it to the other.
            EXPECT_EQ(valuesIn(objects.dir.file("out/left.lwo"), LWVMAP_WGHT, "RightArm"),
                      (Values{{0, {1}}, {1, {0.5f}}}));
        }
    }
    EXPECT_EQ(written[0], written[1]);
    EXPECT_EQ(summaries[0], summaries[1]);
    // The expected path is built with the platform's separator, so the written column is matched
    // as the program prints it.
    std::string outLeft = (std::filesystem::u8path("out") / "left.lwo").u8string();
    EXPECT_TRUE(has(summaries[0], "  " + outLeft + "\n")) << summaries[0];
}

TEST(SorvexMaps, ListsEveryObjectGiven) {
    Objects objects;
    ProgramRun run = runProgram({"maps", "figure.lwo", "small.lwo"}, objects.dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    // figure.lwo's first layer has 8 points and its three maps; small.lwo has 3 points and one
    // map. figure.lwo must be listed first.
    size_t figure = run.out.find("figure.lwo\nlayer 1 \"Body\": 8 points, 3 vertex maps\n");
    size_t small = run.out.find("\nsmall.lwo\nlayer 1 \"Body\": 3 points, 1 vertex maps\n");
    EXPECT_NE(figure, std::string::npos) << run.out;
    EXPECT_NE(small, std::string::npos) << run.out;
    EXPECT_LT(figure, small) << run.out;
    EXPECT_TRUE(has(run.out, "layer 2 \"Props\"")) << run.out;

    // bad.lwo sits in the middle: its error goes to standard error, the JSON still has an entry
    // for every object, and the status is 2.
    ProgramRun json =
        runProgram({"maps", "figure.lwo", "bad.lwo", "small.lwo", "--json"}, objects.dir.path());
    EXPECT_EQ(json.status, 2);
    EXPECT_TRUE(has(json.err, "sorvex maps: bad.lwo: ")) << json.err;
    ProgramRun alone = runProgram({"maps", "small.lwo", "--json"}, objects.dir.path());
    ASSERT_EQ(alone.status, 0);
    EXPECT_EQ(
        json.out.rfind(
            "{\"objects\":[{\"object\":\"figure.lwo\",\"status\":0,\"error\":null,\"layers\":[{\"number\":1,",
            0),
        0u)
        << json.out;
    EXPECT_TRUE(has(json.out, "},{\"object\":\"bad.lwo\",\"status\":2,\"error\":{\"kind\":\"not-lwo2\","
                              "\"message\":\"bad.lwo: "))
        << json.out;
    // The failed entry has null layers, and the last entry is the single run's JSON without its
    // newline.
    EXPECT_TRUE(
        has(json.out, "\"layers\":null}," + alone.out.substr(0, alone.out.size() - 1) + "],\"status\":2}\n"))
        << json.out;
}

} // namespace

namespace {

// With one object, -o names a folder when it ends with a slash or is one:
// the object goes into it under its own name.
TEST(SorvexBatch, OneObjectIntoAFolderGivenWithASlash) {
    FigureFolder folder;
    // Without a trailing slash, -o split is taken as a folder only because this folder exists.
    std::filesystem::create_directory(folder.dir.file("split"));
    for (const char *output : {"split/", "split"}) {
        SCOPED_TRACE(output);
        ProgramRun run = folder.run({"-o", output});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(valuesIn(folder.dir.file("split/figure.lwo"), LWVMAP_WGHT, "RightArm").empty());
        // Removing the result makes the next round's check see only what that round wrote.
        std::filesystem::remove(folder.dir.file("split/figure.lwo"));
    }
    EXPECT_EQ(readFile(folder.object), figureFile());
    // A trailing slash names a folder even when none is there; a missing one gives status 2 and
    // names the path as given.
    ProgramRun missing = folder.run({"-o", "nowhere/"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("nowhere/: no such folder"), std::string::npos) << missing.err;
}

} // namespace
