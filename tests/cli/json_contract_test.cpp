// The JSON a script reads is the README's contract: every document the
// program prints, a failed run's included, holds exactly the fields the
// README lists for its kind, in that order, and its errors are of the kinds
// the README names. runProgram checks every document the tests get; these
// tests make one of each kind and each error.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "cli/json.h"
#include "tests/cli/cli_support.h"
#include "tests/cli/json_contract.h"
#include "tests/support/paths.h"

namespace {

// A link to itself, which cannot be opened; false where links cannot be
// made (Windows without the right to make them).
bool makeLinkLoop(const std::string &path) {
    std::error_code failed;
    std::filesystem::create_symlink(std::filesystem::u8path(path).filename(), std::filesystem::u8path(path),
                                    failed);
    return !failed;
}

TEST(JsonContract, TheReadmeListsEveryKindOfDocument) {
    for (const char *kind : {"run",   "error",      "settings",   "pair",    "warning", "message", "usage",
                             "batch", "mirror",     "mirrorPair", "point",   "centre",  "maps",    "layer",
                             "map",   "sideTokens", "tokenPair",  "presets", "stored",  "preset"})
        EXPECT_TRUE(contractLists(kind)) << kind;
    EXPECT_EQ(contractErrorKinds(),
              (std::vector<std::string>{"usage", "not-found", "unreadable", "not-lwo2", "lwob", "scene",
                                        "corrupt", "read-only", "no-weight-maps", "no-layer", "changed",
                                        "write-failed", "module-failed", "strict", "out-of-memory"}));
}

// Every run, good or failed, in JSON: the document's kind and, for a
// failure, the error's kind.
TEST(JsonContract, EveryDocumentHoldsTheFieldsTheReadmeLists) {
    RunFolder folder(figureFile(), "figure.lwo");
    const std::string dir = folder.dir.path();
    auto file = [&](const std::string &name, const std::string &bytes) {
        writeFile(folder.dir.file(name), bytes);
    };
    // A layer without weight maps; an older object; a scene; a text file;
    // a map whose name is not valid CP932.
    file("props.lwo", lineFile({-1, 1}, {{"MORF", 3, "Smile", {{0, {1, 2, 3}}}}}));
    std::string points = chunk("PNTS", f4(1) + f4(0) + f4(0));
    file("old.lwo", "FORM" + be4(uint32_t(4 + points.size())) + "LWOB" + points);
    file("scene.lws", "LWSC\n3\n");
    file("notes.lwo", "just some notes\n");
    file("odd.lwo", lineFile({-1, 1}, {{"WGHT", 1, "Left\xFF\x01", {{0, {0.5f}}}}}));
    file("readonly.lwo", figureFile());
    std::filesystem::create_directory(folder.dir.file("folder.lwo"));
    bool loop = makeLinkLoop(folder.dir.file("loop.lwo"));
    std::filesystem::permissions(folder.dir.file("readonly.lwo"), std::filesystem::perms::owner_read |
                                                                      std::filesystem::perms::group_read |
                                                                      std::filesystem::perms::others_read);
    struct Case {
        std::vector<std::string> args;
        const char *error; // the error's kind, or null
    } cases[] = {
        {{"run", "figure.lwo", "--dry-run"}, nullptr},
        {{"run", "figure.lwo", "--dry-run", "--picture", "p.svg"}, nullptr},
        {{"run", "figure.lwo", "--cancel"}, nullptr},
        {{"run", "odd.lwo", "--dry-run", "--source", "Left", "--target", "R"}, nullptr},
        {{"run", "figure.lwo", "--dry-run", "--strict", "--source", "Lfet"}, "strict"},
        {{"run", "props.lwo"}, "no-weight-maps"},
        {{"run", "missing.lwo"}, "not-found"},
        {{"run", "folder.lwo"}, "unreadable"},
        {{"run", "loop.lwo"}, "unreadable"},
        {{"run", "figure.lwo", "--script", "folder.lwo"}, "unreadable"},
        {{"run", "figure.lwo", "--script", "missing.txt"}, "not-found"},
        {{"run", "figure.lwo", "--out-dir", "notes.lwo"}, "write-failed"},
        {{"run", "notes.lwo"}, "not-lwo2"},
        {{"run", "old.lwo"}, "lwob"},
        {{"run", "scene.lws"}, "scene"},
        {{"run", "figure.lwo", "--layer", "9"}, "no-layer"},
        {{"run", "readonly.lwo"}, "read-only"},
        {{"run", "figure.lwo", "--module", "none.p"}, "module-failed"},
        {{"run", "figure.lwo", "--frobnicate"}, "usage"},
        {{"run", "figure.lwo", "props.lwo", "-j", "2", "--dry-run"}, nullptr},
        {{"mirror", "figure.lwo", "--dry-run"}, nullptr},
        {{"mirror", "figure.lwo", "--dry-run", "--centre-maps", "--tolerance", "10"}, nullptr},
        {{"mirror", "figure.lwo", "notes.lwo", "--dry-run"}, nullptr},
        {{"mirror", "notes.lwo"}, "not-lwo2"},
        {{"maps", "figure.lwo"}, nullptr},
        {{"maps", "missing.lwo"}, "not-found"},
        {{"maps", "folder.lwo"}, "unreadable"},
        {{"mirror", "folder.lwo"}, "unreadable"},
        {{"maps", "figure.lwo", "odd.lwo", "notes.lwo"}, nullptr},
        // Refused before anything runs, by every command.
        {{"run", "figure.lwo", "figure.lwo"}, "usage"},
        {{"run", "figure.lwo", "props.lwo", "-o", "nowhere"}, "not-found"},
        {{"mirror", "figure.lwo", "figure.lwo"}, "usage"},
        {{"mirror", "figure.lwo", "props.lwo", "--out-dir", "nowhere"}, "not-found"},
        {{"run", "figure.lwo", "--out-dir", "nowhere"}, "not-found"},
        {{"mirror", "figure.lwo", "--out-dir", "nowhere"}, "not-found"},
        {{"maps", "--frobnicate"}, "usage"},
        {{"maps"}, "usage"},
        {{"presets", "--frobnicate"}, "usage"},
        {{"presets", "figure.lwo"}, "usage"},
    };
    for (const Case &c : cases) {
        if (!loop && c.args[1] == "loop.lwo") continue;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--settings-dir", "settings", "--json"});
        if (c.args[0] == "maps") args.erase(args.end() - 3, args.end() - 1);
        ProgramRun run = runProgram(args, dir);
        std::string where = testing::PrintToString(args);
        Json document = Json::parse(run.out, nullptr, false); // runProgram checked it whole
        if (!c.error || !document.is_object()) continue;
        ASSERT_TRUE(document["error"].is_object()) << where << ": " << run.out;
        EXPECT_EQ(document["error"]["kind"], c.error) << where;
    }
}

// In a batch an object that is there but cannot be read fails on its own,
// and the others run; only a name that names nothing stops the batch
// before anything runs.
TEST(JsonContract, ABatchTellsAnUnreadableObjectFromAMissingOne) {
    RunFolder folder(figureFile(), "figure.lwo");
    std::filesystem::create_directory(folder.dir.file("folder.lwo"));
    std::vector<std::string> args = {"run", "figure.lwo", "folder.lwo"};
    if (makeLinkLoop(folder.dir.file("loop.lwo"))) args.push_back("loop.lwo");
    std::vector<Json> expected = {Json()};
    expected.resize(args.size() - 1, "unreadable");
    args.insert(args.end(), {"--dry-run", "--settings-dir", "settings", "--json", "-j"});
    for (const char *jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        std::vector<std::string> all = args;
        all.push_back(jobs);
        ProgramRun run = runProgram(all, folder.dir.path());
        EXPECT_EQ(run.status, 2) << run.err;
        Json document = Json::parse(run.out);
        std::vector<Json> kinds;
        for (const Json &object : document["objects"])
            kinds.push_back(object["error"].is_null() ? Json() : object["error"]["kind"]);
        EXPECT_EQ(kinds, expected) << run.out;
    }
    ProgramRun missing =
        runProgram({"run", "figure.lwo", "gone.lwo", "--dry-run", "--settings-dir", "settings", "--json"},
                   folder.dir.path());
    EXPECT_EQ(missing.status, 2) << missing.err;
    Json refused = Json::parse(missing.out);
    EXPECT_EQ(refused["error"]["kind"], "not-found") << missing.out;
}

// A run that failed before it read its object still says what it was asked
// to do: a script tells a dry run from one that would have written.
TEST(JsonContract, AFailedRunSaysWhatItWasAsked) {
    TempDir dir;
    for (const char *command : {"run", "mirror"}) {
        ProgramRun run =
            runProgram({command, "missing.lwo", "--dry-run", "--fresh", "--plane-tolerance", "0.5", "--json"},
                       dir.path());
        Json document = Json::parse(run.out, nullptr, false);
        ASSERT_TRUE(document.is_object()) << run.out;
        EXPECT_EQ(document["status"], 2) << run.out;
        EXPECT_EQ(document["dryRun"], true) << run.out;
        EXPECT_EQ(document["fresh"], true) << run.out;
        EXPECT_EQ(document["planeTolerance"], 0.5) << run.out;
        if (std::string(command) == "mirror") {
            EXPECT_EQ(document["tolerance"], 1e-5) << run.out;
        }
    }
}

// The odd bytes of names stand beside them, so nothing of a name is lost.
TEST(JsonContract, NamesThatAreNotValidTextKeepTheirBytes) {
    RunFolder folder(lineFile({-1, 1}, {{"WGHT", 1, "Left\xFF\x01", {{0, {0.5f}}}}}), "odd.lwo");
    ProgramRun run = folder.run({"--dry-run", "--json", "--source", "Left", "--target", "R"});
    Json document = Json::parse(run.out);
    ASSERT_EQ(document["pairs"].size(), 1u) << run.out;
    EXPECT_EQ(document["pairs"][0]["sourceBytes"], "4c656674ff01");
    EXPECT_EQ(document["pairs"][0]["source"], "Left\\xFF\x01");
}

// Presets in JSON: the stored settings, and an error a script can test.
TEST(JsonContract, PresetsAsTheReadmeLists) {
    TempDir dir;
    ProgramRun listed = runProgram({"presets", "--settings-dir", "s", "--json"}, dir.path());
    ASSERT_EQ(listed.status, 0) << listed.err;
    Json document = Json::parse(listed.out);
    expectFields(document, "presets", "presets");
    ProgramRun failed =
        runProgram({"presets", "--settings-dir", "s", "--module", "none.p", "--json"}, dir.path());
    EXPECT_EQ(failed.status, 3);
    Json error = Json::parse(failed.out);
    expectFields(error, "usage", "presets that failed");
    EXPECT_EQ(error["error"]["kind"], "module-failed");
}

} // namespace
