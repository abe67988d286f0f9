// The report as JSON: valid whatever bytes the names and files hold, its
// fields in the order written, and the bytes of a name that is not valid
// text kept beside a readable form of it.
#include <gtest/gtest.h>

#include "cli/json.h"
#include "cli/report_json.h"
#include "modeler/text/cp932.h"

namespace {

// CP932 bytes for a UTF-8 string, failing the test when the conversion does not succeed.
std::string cp932(const std::string &utf8) {
    std::string bytes;
    EXPECT_TRUE(utf8ToCp932(utf8, bytes)) << utf8;
    return bytes;
}

// Keys in the order the Json object iterates them; the checks expect this to be the order in which
// the fields were set.
std::vector<std::string> keysOf(const Json &object) {
    std::vector<std::string> keys;
    for (auto field = object.begin(); field != object.end(); ++field)
        keys.push_back(field.key());
    return keys;
}

// Parsed by the strict reader: nlohmann::json refuses text that is not
// UTF-8, and control bytes in strings.
nlohmann::json strictlyParsed(const std::string &text) {
    // With no callback and exceptions off, a parse failure gives a discarded value instead of
    // throwing, which the next line turns into a test failure.
    nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    EXPECT_FALSE(json.is_discarded()) << text;
    return json;
}

void expectNoControlBytes(const std::string &text) {
    // Every byte before the last must be at least 0x20, so no raw control byte is left in a
    // string, and the last byte must be the line's newline.
    for (size_t i = 0; i + 1 < text.size(); ++i)
        EXPECT_GE(static_cast<unsigned char>(text[i]), 0x20) << "byte at " << i << " of " << text;
    EXPECT_EQ(text.back(), '\n');
}

TEST(CliJson, ATextThatIsNotValidKeepsItsBytesBesideAReadableForm) {
    struct Case {
        const char *what;
        bool cp932;     // setName; otherwise setText
        std::string in; // the bytes
        // After parsing, each byte that does not decode shows as a backslash, x and two hex
        // digits, and nameBytes holds every input byte in hex: the stray byte case gives a\xffb
        // and 61ff62; control bytes in otherwise valid text stay as they are, with no bytes field.
        std::string shown;
        const char *bytes; // null: valid, no bytes field
    } cases[] = {
        {"CP932 Japanese", true, cp932("\xE5\xB7\xA6\xE8\x85\x95"), "\xE5\xB7\xA6\xE8\x85\x95", nullptr},
        {"CP932 with a control byte", true, "Left\x1b[2J", "Left\x1b[2J", nullptr},
        {"CP932 lead byte at the end", true, "Left\x81", "Left\\x81", "4c65667481"},
        {"CP932 lead byte before no trail byte", true, "L\x81 A", "L\\x81 A", "4c812041"},
        {"CP932 trail byte out of range", true, "\x81\x7Fx", "\\x81\x7Fx", "817f78"},
        {"empty", true, "", "", nullptr},
        {"UTF-8", false, "figures/\xE5\xB7\xA6 \xF0\x9F\x98\x80.lwo",
         "figures/\xE5\xB7\xA6 \xF0\x9F\x98\x80.lwo", nullptr},
        {"UTF-8 with control bytes", false, "a\x1b\x07\n.lwo", "a\x1b\x07\n.lwo", nullptr},
        {"a stray byte", false,
         "a\xFF"
         "b",
         "a\\xffb", "61ff62"},
        {"a lone continuation", false, "\x80", "\\x80", "80"},
        {"an overlong slash", false, "\xC0\xAF", "\\xc0\\xaf", "c0af"},
        {"a surrogate", false, "\xED\xA0\x80", "\\xed\\xa0\\x80", "eda080"},
        {"beyond U+10FFFF", false, "\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "f4908080"},
        {"cut short", false, "\xE5\xB7", "\\xe5\\xb7", "e5b7"},
        {"cut short, then valid", false, "\xE5\xB7\xE5\xB7\xA6", "\\xe5\\xb7\xE5\xB7\xA6", "e5b7e5b7a6"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Json object;
        object["before"] = 1;
        if (c.cp932)
            setName(object, "name", c.in);
        else
            setText(object, "name", c.in);
        object["after"] = 2;
        // Fields set before and after the name check that nameBytes, when present, lands right
        // after name and before anything set later.
        std::vector<std::string> keys = {"before", "name"};
        if (c.bytes) keys.push_back("nameBytes");
        keys.push_back("after");
        EXPECT_EQ(keysOf(object), keys);
        std::string line = jsonLine(object);
        // jsonLine must escape the control bytes that valid names keep, or this check and the
        // strict parse would fail.
        expectNoControlBytes(line);
        nlohmann::json parsed = strictlyParsed(line);
        EXPECT_EQ(parsed["name"], c.shown);
        if (c.bytes) {
            EXPECT_EQ(parsed["nameBytes"], c.bytes);
        }
    }
}

TEST(CliJson, ControlBytesAreEscapedAsUnicode) {
    Json object;
    setText(object, "text", std::string("\x1b[31m\x07\x00\x1f\r\n\t", 11));
    EXPECT_EQ(jsonLine(object), "{\"text\":\"\\u001b[31m\\u0007\\u0000\\u001f\\r\\n\\t\"}\n");
}

// A report whose paths, layer name, preset, pair target and message hold bytes that do not decode,
// and whose target token and warning hold control bytes.
RunReport sampleReport() {
    RunReport report;
    report.objectPath = "odd\xFF\x1b.lwo";
    report.outputPath = "out\xC3(.lwo";
    report.hasLayer = true;
    report.layerNumber = 2;
    report.layerName = "Body\x81";
    report.confirmed = true;
    report.changed = true;
    report.planeTolerance = 1e-5;
    report.pointsOnPlane = 2;
    report.settings.sourceToken = cp932("\xE5\xB7\xA6"); // 左
    report.settings.targetToken = "R\x1b";
    report.settings.preset = "P\x9F";
    PairReport pair;
    pair.sourceName = cp932("\xE5\xB7\xA6\xE8\x85\x95");
    pair.targetName = "R\x82";
    pair.moved = 3;
    pair.copied = 1;
    pair.left = 4;
    pair.replaced = 2;
    pair.target = TargetMap::Made;
    report.pairs = {pair};
    report.warnings = {{"replacedValues", "1 value \x1b replaced", {0}}};
    report.messages = {"Bad\x81"};
    return report;
}

TEST(CliReportJson, TheReportIsValidJsonWithItsFieldsInOrder) {
    RunReport report = sampleReport();
    std::string text = formatReportJson(report);
    // The only newline is the final one, so the whole report is a single line.
    EXPECT_EQ(text.find('\n'), text.size() - 1);
    expectNoControlBytes(text);
    EXPECT_NE(text.find("\"odd\\\\xff\\u001b.lwo\""), std::string::npos) << text;
    strictlyParsed(text);

    Json json = Json::parse(text);
    // Parsing the formatted text must give back the same Json that reportJson builds.
    EXPECT_EQ(json, reportJson(report));
    // A bytes field follows each top-level value that did not decode, here object, layerName and
    // written.
    EXPECT_EQ(keysOf(json),
              (std::vector<std::string>{
                  "object",    "objectBytes",    "status",  "error",    "confirmed",      "layer",
                  "layerName", "layerNameBytes", "type",    "settings", "planeTolerance", "pointsOnPlane",
                  "fresh",     "dryRun",         "changed", "refused",  "written",        "writtenBytes",
                  "picture",   "messages",       "pairs",   "warnings"}));
    EXPECT_EQ(json["object"], "odd\\xff\x1b.lwo");
    EXPECT_EQ(json["objectBytes"], "6f6464ff1b2e6c776f");
    EXPECT_EQ(json["written"], "out\\xc3(.lwo");
    EXPECT_EQ(json["writtenBytes"], "6f7574c3282e6c776f");
    EXPECT_EQ(json["layer"], 2);
    EXPECT_EQ(json["layerName"], "Body\\x81");
    EXPECT_EQ(json["layerNameBytes"], "426f647981");
    EXPECT_EQ(json["planeTolerance"], 1e-5);
    EXPECT_EQ(json["pointsOnPlane"], 2);

    const Json &settings = json["settings"];
    EXPECT_EQ(keysOf(settings),
              (std::vector<std::string>{"kind", "type", "direction", "position", "source", "target", "preset",
                                        "presetBytes", "addedPreset", "saved"}));
    // The source token was stored as CP932 and comes back as the UTF-8 it was made from, with no
    // bytes field, while the target keeps its control byte.
    EXPECT_EQ(settings["source"], "\xE5\xB7\xA6");
    EXPECT_EQ(settings["target"], "R\x1b");
    EXPECT_EQ(settings["preset"], "P\\x9F");
    EXPECT_EQ(settings["presetBytes"], "509f");
    // The sample never sets an added preset, and the field is still present, as null.
    EXPECT_TRUE(settings["addedPreset"].is_null());

    ASSERT_EQ(json["pairs"].size(), 1u);
    const Json &pair = json["pairs"][0];
    // The pair has a bytes field only for its target, since the source is valid CP932.
    EXPECT_EQ(keysOf(pair), (std::vector<std::string>{"on", "source", "target", "targetBytes", "moved",
                                                      "copied", "left", "replaced", "targetMap"}));
    EXPECT_EQ(pair["source"], "\xE5\xB7\xA6\xE8\x85\x95");
    EXPECT_EQ(pair["target"], "R\\x82");
    EXPECT_EQ(pair["targetBytes"], "5282");
    EXPECT_EQ(pair["moved"], 3);
    EXPECT_EQ(pair["copied"], 1);
    EXPECT_EQ(pair["left"], 4);
    EXPECT_EQ(pair["replaced"], 2);
    // TargetMap::Made is reported as new.
    EXPECT_EQ(pair["targetMap"], "new");

    ASSERT_EQ(json["warnings"].size(), 1u);
    EXPECT_EQ(json["warnings"][0]["kind"], "replacedValues");
    EXPECT_EQ(json["warnings"][0]["pairs"], Json::array({0}));

    ASSERT_EQ(json["messages"].size(), 1u);
    const Json &message = json["messages"][0];
    EXPECT_EQ(message["text"], "Bad\\x81");
    EXPECT_EQ(message["textBytes"], "42616481");
    // Each message also carries a line field as a string.
    EXPECT_TRUE(message["line"].is_string());
}

TEST(CliReportJson, ACancelledRunHasNoSettingsAndWroteNothing) {
    RunReport report = sampleReport();
    report.confirmed = false;
    report.changed = false;
    report.outputPath.clear();
    report.hasLayer = false;
    report.pairs.clear();
    report.warnings.clear();
    report.messages.clear();
    Json json = Json::parse(formatReportJson(report));
    // The keys keep their places, but layerNameBytes and writtenBytes drop out because layer,
    // layerName and written become null; objectBytes stays because the object path is unchanged.
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{
                                "object",        "objectBytes", "status",   "error",    "confirmed",
                                "layer",         "layerName",   "type",     "settings", "planeTolerance",
                                "pointsOnPlane", "fresh",       "dryRun",   "changed",  "refused",
                                "written",       "picture",     "messages", "pairs",    "warnings"}));
    EXPECT_EQ(json["confirmed"], false);
    // An unconfirmed run has settings of null, even though the sample's settings are still filled
    // in.
    EXPECT_TRUE(json["settings"].is_null());
    EXPECT_TRUE(json["written"].is_null());
    EXPECT_TRUE(json["layer"].is_null());
    EXPECT_TRUE(json["layerName"].is_null());
    EXPECT_EQ(json["pairs"], Json::array());
}

} // namespace
