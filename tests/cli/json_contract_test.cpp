// The JSON a script reads is the README's contract: every document the
// program prints, a failed run's included, holds exactly the fields the
// README lists for its kind, in that order, and its errors are of the kinds
// the README names.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "cli/json.h"
#include "tests/cli/cli_support.h"
#include "tests/support/paths.h"

namespace {

struct Field {
    std::string name;
    bool optional = false; // a ...Bytes field, there only for a text that is not valid
};

typedef std::map<std::string, std::vector<Field>> Contract;

// The field lists of the README's JSON section: "    kind: field field? ...".
Contract readmeContract() {
    std::string readme = readFile(std::string(kSourceDir) + "/README.md");
    size_t start = readme.find("### JSON\n");
    EXPECT_NE(start, std::string::npos);
    std::string section = readme.substr(start, readme.find("\n## ", start) - start);
    Contract contract;
    std::istringstream lines(section);
    std::regex listLine("^    (\\w+):\\s+(.*)$");
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (!std::regex_match(line, match, listLine)) continue;
        std::istringstream words(match[2].str());
        for (std::string word; words >> word;) {
            bool optional = word.back() == '?';
            if (optional) word.pop_back();
            contract[match[1].str()].push_back({word, optional});
        }
    }
    return contract;
}

std::vector<std::string> errorKinds() {
    std::string readme = readFile(std::string(kSourceDir) + "/README.md");
    size_t from = readme.find("with KIND one of");
    std::string list = readme.substr(from, readme.find(". Directions", from) - from);
    std::vector<std::string> kinds;
    std::regex quoted("`([a-z0-9-]+)`");
    for (std::sregex_iterator it(list.begin(), list.end(), quoted), end; it != end; ++it)
        kinds.push_back((*it)[1].str());
    return kinds;
}

class JsonContract : public ::testing::Test {
  protected:
    Contract contract = readmeContract();
    std::vector<std::string> kinds = errorKinds();

    // The object holds the fields of its kind, in order, and no other.
    void expectFields(const Json &object, const std::string &kind, const std::string &where) {
        SCOPED_TRACE(where + " as " + kind);
        ASSERT_TRUE(contract.count(kind)) << "the README lists no " << kind;
        ASSERT_TRUE(object.is_object()) << object.dump();
        std::vector<std::string> got, want;
        for (auto it = object.begin(); it != object.end(); ++it)
            got.push_back(it.key());
        for (const Field &field : contract.at(kind))
            if (!field.optional || object.contains(field.name)) want.push_back(field.name);
        EXPECT_EQ(got, want) << object.dump();
    }

    void expectError(const Json &error, const std::string &where) {
        if (error.is_null()) return;
        expectFields(error, "error", where + ".error");
        EXPECT_NE(error.value("message", ""), "") << where << ": " << error.dump();
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), error.value("kind", "")), kinds.end())
            << error.dump();
    }

    void expectList(const Json &list, const std::string &kind, const std::string &where) {
        ASSERT_TRUE(list.is_array()) << where << ": " << list.dump();
        for (const Json &entry : list)
            expectFields(entry, kind, where + "[]");
    }

    void expectSettings(const Json &settings, const std::string &where) {
        if (settings.is_null()) return;
        expectFields(settings, "settings", where + ".settings");
        EXPECT_TRUE(settings["direction"] == "neg" || settings["direction"] == "pos") << settings.dump();
    }

    void expectRun(const Json &document, const std::string &where) {
        expectFields(document, "run", where);
        expectError(document["error"], where);
        expectSettings(document["settings"], where);
        expectList(document["pairs"], "pair", where + ".pairs");
        expectList(document["warnings"], "warning", where + ".warnings");
        expectList(document["messages"], "message", where + ".messages");
    }

    void expectMirror(const Json &document, const std::string &where) {
        expectFields(document, "mirror", where);
        expectError(document["error"], where);
        expectSettings(document["settings"], where);
        expectList(document["pairs"], "mirrorPair", where + ".pairs");
        expectList(document["unmatchedPoints"], "point", where + ".unmatchedPoints");
        expectList(document["ambiguousPoints"], "point", where + ".ambiguousPoints");
        expectList(document["centres"], "centre", where + ".centres");
        expectList(document["warnings"], "warning", where + ".warnings");
    }

    // Checks one program's standard output: exactly one document, of the
    // kind the command prints; answers it.
    Json expectDocument(const ProgramRun &run, const std::string &command, const std::string &where) {
        SCOPED_TRACE(where);
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out << run.err;
        Json document = Json::parse(run.out, nullptr, false);
        if (!document.is_object()) {
            ADD_FAILURE() << "not a JSON document: " << run.out;
            return document;
        }
        EXPECT_EQ(document["status"], run.status) << run.out;
        if (document.size() == 2 && document.contains("error")) {
            expectFields(document, "usage", where);
            expectError(document["error"], where);
        } else if (document.contains("objects")) {
            expectFields(document, "batch", where);
            for (const Json &entry : document["objects"]) {
                if (command == "mirror") expectMirror(entry, where + ".objects[]");
                if (command == "run") expectRun(entry, where + ".objects[]");
                if (command == "maps") expectFields(entry, "maps", where + ".objects[]");
            }
        } else if (command == "run") {
            expectRun(document, where);
        } else if (command == "mirror") {
            expectMirror(document, where);
        } else if (command == "maps") {
            expectFields(document, "maps", where);
            expectError(document["error"], where);
        }
        return document;
    }
};

TEST_F(JsonContract, TheReadmeListsEveryKindOfDocument) {
    for (const char *kind : {"run", "error", "settings", "pair", "warning", "message", "usage", "batch",
                             "mirror", "mirrorPair", "point", "centre", "maps", "presets"})
        EXPECT_TRUE(contract.count(kind)) << kind;
    EXPECT_EQ(kinds.size(), 14u);
}

// Every run, good or failed, in JSON: the document's kind and, for a
// failure, the error's kind.
TEST_F(JsonContract, EveryDocumentHoldsTheFieldsTheReadmeLists) {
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
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--settings-dir", "settings", "--json"});
        if (c.args[0] == "maps") args.erase(args.end() - 3, args.end() - 1);
        ProgramRun run = runProgram(args, dir);
        std::string where = testing::PrintToString(args);
        Json document = expectDocument(run, c.args[0], where);
        if (!c.error || !document.is_object()) continue;
        ASSERT_TRUE(document["error"].is_object()) << where << ": " << run.out;
        EXPECT_EQ(document["error"]["kind"], c.error) << where;
    }
}

// A run that failed before it read its object still says what it was asked
// to do: a script tells a dry run from one that would have written.
TEST_F(JsonContract, AFailedRunSaysWhatItWasAsked) {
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
TEST_F(JsonContract, NamesThatAreNotValidTextKeepTheirBytes) {
    RunFolder folder(lineFile({-1, 1}, {{"WGHT", 1, "Left\xFF\x01", {{0, {0.5f}}}}}), "odd.lwo");
    ProgramRun run = folder.run({"--dry-run", "--json", "--source", "Left", "--target", "R"});
    Json document = Json::parse(run.out);
    ASSERT_EQ(document["pairs"].size(), 1u) << run.out;
    EXPECT_EQ(document["pairs"][0]["sourceBytes"], "4c656674ff01");
    EXPECT_EQ(document["pairs"][0]["source"], "Left\\xFF\x01");
}

// Presets in JSON: the stored settings, and an error a script can test.
TEST_F(JsonContract, PresetsAsTheReadmeLists) {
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
