// sorvex presets end to end: the stored settings and presets as the command
// reads them, the settings file left byte for byte.
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/cli/cli_support.h"

namespace {

#ifdef _WIN32
// Picks the separator that the program joins the settings folder and file name with, and its
// JSON-escaped form, in the expected output.
const bool kWindows = true;
#else
const bool kWindows = false;
#endif

TEST(SorvexPresets, ListsTheStoredPresetsAsTheCommandReadsThem) {
    RunFolder folder(figureFile());
    // Two runs that each save a preset; the later one's settings, with an empty target, become
    // what the next run starts from.
    const std::vector<std::string> adds[] = {
        {"--direction", "pos", "--position", "suffix", "--source", "Arm", "--target", "Hand", "--add-preset",
         "arms to hands"},
        {"--direction", "neg", "--position", "prefix", "--source", "Left", "--target", "", "--add-preset",
         "middle"},
    };
    for (const std::vector<std::string> &args : adds) {
        std::vector<std::string> withOutput = args;
        withOutput.insert(withOutput.end(), {"-o", "out.lwo"});
        ASSERT_EQ(folder.run(withOutput).status, 0);
    }
    // Snapshot of the settings file, compared at the end to show that listing presets only reads
    // it.
    const std::string file = readFile(folder.settings + "/sorvex.cfg.txt");
    // The settings file's path as the platform joins it: in JSON, a backslash doubled.
    const std::string separator = kWindows ? "\\" : "/", jsonSeparator = kWindows ? "\\\\" : "/";
    // Runs from the folder with a relative --settings-dir, so the printed path is that relative
    // path, not an absolute one.
    ProgramRun text = runProgram({"presets", "--settings-dir", "settings"}, folder.dir.path());
    ASSERT_EQ(text.status, 0) << text.err;
    // Direction pos prints as to x > 0 and neg as to x < 0; an empty target still prints as a
    // quoted empty string.
    EXPECT_EQ(text.out, "settings" + separator +
                            "sorvex.cfg.txt\n"
                            "  next run starts from: to x < 0, prefix, source \"Left\", target \"\"\n"
                            "  preset \"arms to hands\": to x > 0, suffix, source \"Arm\", target \"Hand\"\n"
                            "  preset \"middle\": to x < 0, prefix, source \"Left\", target \"\"\n");
    ProgramRun json = runProgram({"presets", "--settings-dir", "settings", "--json"}, folder.dir.path());
    ASSERT_EQ(json.status, 0) << json.err;
    // The JSON form carries the same settings and presets, each direction as its word, with status
    // 0 and a null error.
    EXPECT_EQ(json.out, "{\"status\":0,\"error\":null,\"settingsFile\":\"settings" + jsonSeparator +
                            "sorvex.cfg.txt\",\"settings\":{\"direction\":\"neg\","
                            "\"position\":\"prefix\",\"source\":\"Left\",\"target\":\"\"},\"presets\":["
                            "{\"name\":\"arms to hands\",\"direction\":\"pos\",\"position\":\"suffix\","
                            "\"source\":\"Arm\",\"target\":\"Hand\"},"
                            "{\"name\":\"middle\",\"direction\":\"neg\",\"position\":\"prefix\",\"source\":"
                            "\"Left\",\"target\":\"\"}]}\n");
    EXPECT_EQ(readFile(folder.settings + "/sorvex.cfg.txt"), file);
}

TEST(SorvexPresets, WithoutASettingsFileTheDefaultsAndWhy) {
    const std::string kSeparator = kWindows ? "\\" : "/";
    struct Case {
        const char *folder;
        bool folderIsAFile;
        std::string note;
    };
    // A settings folder that does not exist, and one whose path is taken by a plain file; both
    // fall back to the same defaults with a note saying why.
    const Case cases[] = {
        {"none", false, " (not there yet: the command's defaults)"},
        {"afile", true, " (cannot be there: afile is not a folder; the command's defaults)"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        if (c.folderIsAFile) writeFile(dir.file(c.folder), "not a folder");
        ProgramRun run = runProgram({"presets", "--settings-dir", c.folder}, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out,
                  c.folder + kSeparator + "sorvex.cfg.txt" + c.note +
                      "\n  next run starts from: to x < 0, prefix, source \"Left\", target \"Right\"\n"
                      "  no presets\n");
        // Listing must not create the missing folder, and the file in the folder's place must
        // still exist.
        EXPECT_EQ(std::filesystem::exists(dir.file(c.folder)), c.folderIsAFile);
    }
}

TEST(SorvexPresets, SaysWhenTheModuleCannotBeLoaded) {
    TempDir dir;
    // A module path that cannot be loaded gives status 3, an error that starts with the command
    // and the path, and nothing on standard output.
    ProgramRun run = runProgram({"presets", "--settings-dir", "s", "--module", "none.p"}, dir.path());
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err.rfind("sorvex presets: none.p", 0), 0u) << run.err;
    EXPECT_EQ(run.out, "");
}

} // namespace
