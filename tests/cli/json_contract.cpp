/*
 * Reads the README's JSON section into a table from each kind of document or entry to its ordered
 * field names, and checks the program's output against that table. expectContractKept decides from
 * the arguments whether standard output should hold a document. expectDocument then tells a usage
 * error, a batch and a single document apart and passes each part to the check for its command.
 * Those checks call expectFields on each object and walk its error, settings and nested lists. The
 * parsed contract sits in a function-local static, so the README is parsed for fields only once
 * per process; expectError keeps its own static copy of the error kinds.
 */
#include "tests/cli/json_contract.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sstream>

#include "tests/support/fixtures.h"
#include "tests/support/paths.h"

namespace {

struct Field {
    std::string name;
    // When true, expectFields expects the field only if the object holds it; where it is present,
    // its place in the order is still checked.
    bool optional = false; // a ...Bytes field, there only for a text that is not valid
};

// Kinds are keyed by name; each vector keeps the README's order, which expectFields compares
// against.
typedef std::map<std::string, std::vector<Field>> Contract;

std::string jsonSection() {
    std::string readme = readFile(std::string(kSourceDir) + "/README.md");
    size_t start = readme.find("### JSON\n");
    EXPECT_NE(start, std::string::npos);
    // The section runs from its heading up to the next level-two heading; when none follows, find
    // gives npos, the length is huge and substr takes the rest of the README.
    return readme.substr(start, readme.find("\n## ", start) - start);
}

// The field lists of the README's JSON section: "    kind: field field? ...".
Contract readContract() {
    Contract contract;
    std::istringstream lines(jsonSection());
    // Only lines indented by exactly four spaces count: group 1 is the kind, group 2 its words.
    // For example, "    pair: source target sourceBytes?" gives pair three fields, the last one
    // optional.
    std::regex listLine("^    (\\w+):\\s+(.*)$");
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (!std::regex_match(line, match, listLine)) continue;
        std::istringstream words(match[2].str());
        for (std::string word; words >> word;) {
            bool optional = word.back() == '?';
            if (optional) word.pop_back();
            // A kind named on two lines gets both lists appended in order.
            contract[match[1].str()].push_back({word, optional});
        }
    }
    return contract;
}

std::vector<std::string> readErrorKinds() {
    std::string section = jsonSection();
    size_t from = section.find("with KIND one of");
    // The list ends at ". Directions"; only the backquoted names of lowercase letters, digits and
    // hyphens inside it are taken.
    std::string list = section.substr(from, section.find(". Directions", from) - from);
    std::vector<std::string> kinds;
    std::regex quoted("`([a-z0-9-]+)`");
    for (std::sregex_iterator it(list.begin(), list.end(), quoted), end; it != end; ++it)
        kinds.push_back((*it)[1].str());
    return kinds;
}

const Contract &contract() {
    // Parsed on the first call and shared by every later check.
    static const Contract read = readContract();
    return read;
}

void expectError(const Json &error, const std::string &where) {
    // A null error means the run succeeded, so there is nothing to check.
    if (error.is_null()) return;
    expectFields(error, "error", where + ".error");
    EXPECT_NE(error.value("message", ""), "") << where << ": " << error.dump();
    static const std::vector<std::string> kinds = readErrorKinds();
    // A missing kind reads as "", which matches no listed kind and fails.
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), error.value("kind", "")), kinds.end()) << error.dump();
}

void expectList(const Json &list, const std::string &kind, const std::string &where) {
    // ASSERT leaves only this function, so the caller goes on to its other lists.
    ASSERT_TRUE(list.is_array()) << where << ": " << list.dump();
    for (const Json &entry : list)
        expectFields(entry, kind, where + "[]");
}

void expectDirection(const Json &settings) {
    EXPECT_TRUE(settings["direction"] == "neg" || settings["direction"] == "pos") << settings.dump();
}

void expectSettings(const Json &settings, const std::string &where) {
    if (settings.is_null()) return;
    expectFields(settings, "settings", where + ".settings");
    expectDirection(settings);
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

void expectMaps(const Json &document, const std::string &where) {
    expectFields(document, "maps", where);
    expectError(document["error"], where);
    // A maps document that failed has null layers, so the nested checks stop here.
    if (document["layers"].is_null()) return;
    expectList(document["layers"], "layer", where + ".layers");
    for (const Json &layer : document["layers"]) {
        expectList(layer["maps"], "map", where + ".layers[].maps");
        expectList(layer["sideTokens"], "sideTokens", where + ".layers[].sideTokens");
        for (const Json &tokens : layer["sideTokens"])
            expectList(tokens["pairs"], "tokenPair", where + ".layers[].sideTokens[].pairs");
    }
}

void expectPresets(const Json &document, const std::string &where) {
    expectFields(document, "presets", where);
    // The settings are checked against the "stored" field list, not "settings", and unlike
    // expectSettings a null value is not let through.
    expectFields(document["settings"], "stored", where + ".settings");
    expectDirection(document["settings"]);
    expectList(document["presets"], "preset", where + ".presets");
}

} // namespace

bool contractLists(const std::string &kind) {
    return contract().count(kind) > 0;
}

std::vector<std::string> contractErrorKinds() {
    return readErrorKinds();
}

void expectFields(const Json &object, const std::string &kind, const std::string &where) {
    SCOPED_TRACE(where + " as " + kind);
    ASSERT_TRUE(contract().count(kind)) << "the README lists no " << kind;
    ASSERT_TRUE(object.is_object()) << object.dump();
    std::vector<std::string> got, want;
    // The keys are compared with want as sequences, so the fields must appear in the object's
    // iteration order exactly as the README lists them.
    for (auto it = object.begin(); it != object.end(); ++it)
        got.push_back(it.key());
    for (const Field &field : contract().at(kind))
        if (!field.optional || object.contains(field.name)) want.push_back(field.name);
    EXPECT_EQ(got, want) << object.dump();
}

Json expectDocument(const ProgramRun &run, const std::string &command, const std::string &where) {
    SCOPED_TRACE(where);
    // Exactly one newline means exactly one document, on one line.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out << run.err;
    // Parsing without exceptions gives a discarded value rather than throwing, so bad output is
    // reported as a failure instead of crashing the test.
    Json document = Json::parse(run.out, nullptr, false);
    if (!document.is_object()) {
        ADD_FAILURE() << "not a JSON document: " << run.out;
        return document;
    }
    EXPECT_EQ(document["status"], run.status) << run.out;
    // A usage error has exactly two members, status and error, and is checked before anything
    // else, whatever the command.
    if (document.size() == 2 && document.contains("error")) {
        expectFields(document, "usage", where);
        expectError(document["error"], where);
    } else if (document.contains("objects")) {
        expectFields(document, "batch", where);
        for (const Json &entry : document["objects"]) {
            if (command == "mirror") expectMirror(entry, where + ".objects[]");
            if (command == "run") expectRun(entry, where + ".objects[]");
            if (command == "maps") expectMaps(entry, where + ".objects[]");
        }
    } else if (command == "run") {
        expectRun(document, where);
    } else if (command == "mirror") {
        expectMirror(document, where);
    } else if (command == "maps") {
        expectMaps(document, where);
    } else if (command == "presets") {
        expectPresets(document, where);
    }
    return document;
}

void expectContractKept(const std::vector<std::string> &args, const ProgramRun &run) {
    static const char *const kCommands[] = {"run", "mirror", "maps", "presets"};
    // Only these commands print JSON; any other first argument, or none, leaves the run unchecked.
    if (args.empty() || std::find(std::begin(kCommands), std::end(kCommands), args[0]) == std::end(kCommands))
        return;
    bool json = false;
    for (size_t i = 1; i < args.size(); ++i) {
        // Arguments after "--" are operands, so an operand spelled like an option cannot switch
        // the check on or off.
        if (args[i] == "--") break;
        // Help is text; a batch's child hands its entry back in its own form;
        // with the object on standard output the document goes to standard error.
        if (args[i] == "-h" || args[i] == "--help" || args[i] == "--batch-child") return;
        // With "-o -" or "-o-" the object goes to standard output and the document goes to
        // standard error, so standard output is not checked.
        if ((args[i] == "-o" || args[i] == "--output") && i + 1 < args.size() && args[i + 1] == "-") return;
        if (args[i] == "-o-") return;
        json = json || args[i] == "--json";
    }
    // The printed arguments serve as the failure trace.
    if (json) expectDocument(run, args[0], testing::PrintToString(args));
}
