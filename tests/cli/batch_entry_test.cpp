// What a batch keeps of one object's run: the entry made from the run's
// report, and the text a child run hands it back in, read whole or refused.
#include <gtest/gtest.h>

#include "cli/batch_entry.h"
#include "cli/batch_summary.h"
#include "cli/report_json.h"
#include "modeler/text/cp932.h"

namespace {

// Tests keep names in UTF-8 while the model holds CP932 bytes. A name that will not convert fails
// the test at this point, and whatever bytes were produced are still returned.
std::string cp932(const std::string &utf8) {
    std::string bytes;
    EXPECT_TRUE(utf8ToCp932(utf8, bytes)) << utf8;
    return bytes;
}

// Every field, one a line, to compare two entries whole.
std::string described(const BatchEntry &e) {
    // Entries are compared through one text rather than field by field, so a mismatch shows as a
    // difference between whole entries. The report is dumped to JSON text for the same reason.
    return "object " + e.objectPath + "\nstatus " + std::to_string(e.status) + "\nerror " + e.error +
           "\nsettled " + std::to_string(e.settled) + "\ncounted " + std::to_string(e.counted) + "\nlayer " +
           e.layer + "\npairs " + std::to_string(e.pairs) + "\nmoved " + std::to_string(e.moved) +
           "\ncopied " + std::to_string(e.copied) + "\nreplaced " + std::to_string(e.replaced) +
           "\nwarnings " + std::to_string(e.warnings) + "\nwritten " + e.written + "\nline " + e.line +
           "\nreport " + e.report.dump() + "\n";
}

// A pair with the given counts and its names converted to CP932. Its target map is marked as one
// that already existed, and sampleReport changes one pair afterwards.
PairReport pair(const char *source, const char *target, uint32_t moved, uint32_t copied, uint32_t left,
                uint32_t replaced) {
    PairReport pair;
    pair.sourceName = cp932(source);
    pair.targetName = cp932(target);
    pair.moved = moved;
    pair.copied = copied;
    pair.left = left;
    pair.replaced = replaced;
    pair.target = TargetMap::Existed;
    return pair;
}

// A confirmed run of three pairs (one switched off) with a warning, on a
// layer and maps with Japanese names.
RunReport sampleReport() {
    RunReport report;
    // The path holds a double quote and non-ASCII bytes, so every text that carries it (the entry,
    // its line, its JSON) has something to escape. The output path is the same, as for a run that
    // writes over its own object.
    report.objectPath = "figures/\xE5\xB7\xA6 \"arm\".lwo";
    report.outputPath = report.objectPath;
    report.hasLayer = true;
    report.layerNumber = 1;
    report.layerName = cp932("\xE4\xBD\x93"); // 体
    report.confirmed = true;
    report.changed = true;
    report.settings.sourceToken = cp932("\xE5\xB7\xA6"); // 左
    report.settings.targetToken = cp932("\xE5\x8F\xB3"); // 右
    report.settings.preset = cp932("\xE8\x85\x95");      // 腕
    // Summed over the three pairs: moved 3 + 4 + 0 = 7, copied 1 + 0 + 0 = 1, replaced 1 + 2 + 0 =
    // 3. The test expects these sums and a pair count of 3, which includes the pair switched off
    // below.
    report.pairs = {pair("\xE5\xB7\xA6\xE8\x85\x95", "\xE5\x8F\xB3\xE8\x85\x95", 3, 1, 2, 1),
                    pair("\xE5\xB7\xA6\xE8\xB6\xB3", "\xE5\x8F\xB3\xE8\xB6\xB3", 4, 0, 5, 2),
                    pair("LeftEye", "RightEye", 0, 0, 6, 0)};
    report.pairs[1].target = TargetMap::Made;
    report.pairs[2].active = false;
    report.warnings = {{"replacedValues", "values replaced", {0, 1}}};
    return report;
}

// Options as for a command given this single object, with both the list of paths and the single
// path set to it.
RunOptions oneObject(const std::string &path) {
    RunOptions options;
    options.objectPaths = {path};
    options.objectPath = path;
    return options;
}

TEST(CliBatchEntry, AnEntryFromAReportSumsThePairsAndSaysWhatHolds) {
    // In the table, counted holds for the four confirmed runs that ended with kExitDone or
    // kExitStrict. Settled holds only for a confirmed run that was not refused, not dry and not
    // fresh, even when the file or the module then failed.
    struct Case {
        const char *what;
        int status;
        bool confirmed, refused, dryRun, fresh, message;
        bool settled, counted;
        std::string written;
    } cases[] = {
        {"written", kExitDone, true, false, false, false, false, true, true,
         "figures/\xE5\xB7\xA6 \"arm\".lwo"},
        {"cancelled", kExitDone, false, false, false, false, false, false, false, "no (cancelled)"},
        {"a dry run keeps no settings", kExitDone, true, false, true, false, false, false, true,
         "no (dry run)"},
        {"a fresh run keeps no settings", kExitDone, true, false, false, true, false, false, true,
         "figures/\xE5\xB7\xA6 \"arm\".lwo"},
        {"refused by --strict", kExitStrict, true, true, false, false, false, false, true, "no"},
        {"the command showed a message", kExitMessage, false, false, false, false, true, false, false, "no"},
        {"confirmed, then the file could not be written", kExitFile, true, false, false, false, false, true,
         false, "no"},
        {"confirmed, then the edit was not applied", kExitModule, true, false, false, false, false, true,
         false, "no"},
    };
    for (const Case &c : cases) {
        RunReport report = sampleReport();
        report.confirmed = c.confirmed;
        report.refused = c.refused;
        report.dryRun = c.dryRun;
        report.fresh = c.fresh;
        if (c.message) report.messages = {cp932("\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC")};
        // Every case passes the same error text. The check on error below shows it is kept only
        // when the status is not kExitDone.
        BatchEntry entry = batchEntry(oneObject(report.objectPath), c.status, report, "what went wrong");
        SCOPED_TRACE(c.what);
        EXPECT_EQ(entry.objectPath, report.objectPath);
        EXPECT_EQ(entry.status, c.status);
        EXPECT_EQ(entry.settled, c.settled);
        EXPECT_EQ(entry.counted, c.counted);
        // The layer column is the number, a space and the name in double quotes, using the
        // report's CP932 bytes. It is filled whether or not the run is counted.
        EXPECT_EQ(entry.layer, "1 \"\xE4\xBD\x93\"");
        // Every count drops to 0 when the run is not counted, even though the report still holds
        // all three pairs.
        EXPECT_EQ(entry.pairs, c.counted ? 3u : 0u);
        EXPECT_EQ(entry.moved, c.counted ? 7u : 0u);
        EXPECT_EQ(entry.copied, c.counted ? 1u : 0u);
        EXPECT_EQ(entry.replaced, c.counted ? 3u : 0u);
        EXPECT_EQ(entry.warnings, c.counted ? 1u : 0u);
        EXPECT_EQ(entry.written, c.written);
        // A counted run's line lists its warnings under it, as a run alone does.
        EXPECT_EQ(entry.line.find("\n  warning: values replaced") != std::string::npos, c.counted)
            << entry.line;
        EXPECT_EQ(entry.error.empty(), c.status == kExitDone);
        // The whole report goes into the entry as its JSON in every case, counted or not.
        EXPECT_EQ(entry.report, reportJson(report));
    }
}

// An entry with every field set, its texts holding what JSON must escape.
BatchEntry oddEntry() {
    BatchEntry entry;
    // The texts mix quotes, backslashes, newlines, a tab, a CR and non-ASCII bytes. The written
    // field holds a backslash followed by x1B as plain characters, not an escape byte.
    entry.objectPath = "a \"quoted\"\\back\\slashed\nname\t.lwo";
    entry.status = kExitStrict;
    entry.error = "line one\nline \"two\" \\ \xE5\xB7\xA6\r\n";
    entry.settled = true;
    entry.counted = true;
    entry.layer = "65535 \"\\\"\"";
    entry.pairs = 1;
    // moved at UINT32_MAX checks that the largest count survives writing and reading. One more
    // than that is refused, as the test of refused texts shows.
    entry.moved = UINT32_MAX;
    entry.copied = 2;
    entry.replaced = 3;
    entry.warnings = 4;
    entry.written = "no (\\x1B)";
    entry.line = "\"\xE5\x8F\xB3\": \\n is not a line end, \n is";
    entry.report = reportJson(sampleReport());
    return entry;
}

TEST(CliBatchEntry, AnEntryReadsBackAsItWasWritten) {
    RunReport report = sampleReport();
    // Four kinds of entry: one at the edges, an all-default one, one made from a good run with no
    // error text, and one made by failedEntry for a missing file.
    for (const BatchEntry &entry :
         {oddEntry(), BatchEntry{}, batchEntry(oneObject(report.objectPath), kExitDone, report, ""),
          failedEntry("gone.lwo", kExitFile, "not-found", "gone.lwo: no such file")}) {
        std::string text = entryText(entry);
        // The text must be exactly one line whose only newline is its last byte. Newlines inside
        // fields therefore have to be escaped.
        EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line: " << text;
        BatchEntry read;
        ASSERT_TRUE(readEntryText(text, read)) << text;
        // Every field that described lists must come back as written. The report is also compared
        // as JSON, not only through its dump.
        EXPECT_EQ(described(read), described(entry));
        EXPECT_EQ(read.report, entry.report);
    }
}

// The text of the odd entry with one field changed; a null value drops it.
std::string withField(const std::string &name, const Json &value) {
    // The odd entry's text is parsed back as JSON so that one key can be changed and the rest
    // kept. Its trailing newline parses as whitespace.
    Json json = Json::parse(entryText(oddEntry()));
    // A discarded value stands for removing the key, because null is itself a value the tests want
    // to set.
    if (value.is_discarded())
        json.erase(name);
    else
        json[name] = value;
    return json.dump();
}

TEST(CliBatchEntry, TextsThatAreNoEntryAreRefused) {
    const Json dropped(Json::value_t::discarded);
    // Each case pairs a name for failure messages with a text readEntryText must refuse. The texts
    // are not an object, carry a wrong format, hold a field of the wrong JSON type, or hold a
    // number out of range or not whole.
    std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"not JSON", "sorvex batch entry 2"},
        {"an array", "[]"},
        {"null", "null"},
        {"a number", "5"},
        {"an older format", withField("format", "sorvex batch entry 1")},
        {"a format that is a number", withField("format", 2)},
        {"a format that is null", withField("format", nullptr)},
        {"status as a text", withField("status", "5")},
        {"status above the highest", withField("status", 6)},
        {"status below 0", withField("status", -1)},
        {"status not whole", withField("status", 1.5)},
        {"settled as a number", withField("settled", 1)},
        {"counted as a text", withField("counted", "true")},
        {"a count below 0", withField("pairs", -1)},
        {"a count as a text", withField("copied", "2")},
        {"a count not whole", withField("replaced", 2.5)},
        {"a text as a number", withField("object", 7)},
        {"a text as null", withField("line", nullptr)},
        {"a report as a text", withField("report", "{}")},
        {"a report as an array", withField("report", Json::array())},
    };
    // Every field, the report included, is required: dropping any one of them makes the text
    // unreadable.
    for (const char *field :
         {"format", "status", "settled", "counted", "pairs", "moved", "copied", "replaced", "warnings",
          "object", "error", "layer", "written", "line", "report"})
        cases.push_back({std::string("no ") + field, withField(field, dropped)});
    // A count must fit 32 bits. UINT32_MAX + 1 = 4294967296 is refused, while UINT32_MAX itself
    // reads back in the edge test below.
    for (const char *count : {"pairs", "moved", "copied", "replaced", "warnings"})
        cases.push_back({std::string(count) + " beyond 32 bits", withField(count, uint64_t(UINT32_MAX) + 1)});
    // Cut off anywhere short of its end.
    const std::string whole = entryText(oddEntry());
    // Every prefix up to two bytes short of the whole text. The text minus only its final newline
    // is still a complete JSON object, so it is left out. For a 200-byte text the lengths run from
    // 0 to 198.
    for (size_t length = 0; length + 1 < whole.size(); ++length)
        cases.push_back({"cut to " + std::to_string(length) + " bytes", whole.substr(0, length)});

    for (const auto &[what, text] : cases) {
        BatchEntry entry;
        bool read = false;
        // The reader must answer false rather than throw, whatever the text. read starts false, so
        // a throw still leaves the case failed.
        EXPECT_NO_THROW(read = readEntryText(text, entry)) << what;
        EXPECT_FALSE(read) << what << ": " << text;
    }
}

TEST(CliBatchEntry, TheEdgesOfTheRangesAreRead) {
    BatchEntry read;
    // read is reused, and each check looks only at the field the changed text sets.
    ASSERT_TRUE(readEntryText(withField("pairs", UINT32_MAX), read));
    EXPECT_EQ(read.pairs, UINT32_MAX);
    ASSERT_TRUE(readEntryText(withField("status", 0), read));
    EXPECT_EQ(read.status, kExitDone);
    // A null report is accepted, unlike a report given as a text or an array.
    ASSERT_TRUE(readEntryText(withField("report", nullptr), read));
    EXPECT_TRUE(read.report.is_null());
}

} // namespace

namespace {

// The summary names the settings once when every run had the same, and in
// a column of their own when they differ (each run's panel its own, -i).
TEST(CliBatchSummary, ShowsTheSettingsOnceOrInAColumn) {
    BatchEntry a, b;
    a.objectPath = "a.lwo";
    b.objectPath = "b.lwo";
    a.counted = b.counted = true;
    // Both entries carry the same settings text. The summary then prints it once, on its own line
    // just above the table heading.
    a.settings = b.settings = "weight, to x < 0, prefix, \"Left\" -> \"Right\"";
    std::string same = summaryText({a, b}, 0);
    EXPECT_NE(same.find("\nsettings: weight, to x < 0, prefix, \"Left\" -> \"Right\"\nobject "),
              std::string::npos)
        << same;
    // One differing character in the settings is enough to move them into a settings column on
    // each row.
    b.settings = "weight, to x > 0, prefix, \"Left\" -> \"Right\"";
    std::string differ = summaryText({a, b}, 0);
    EXPECT_EQ(differ.find("\nsettings: "), std::string::npos) << differ;
    EXPECT_NE(differ.find("\nobject  layer  settings "), std::string::npos) << differ;
    EXPECT_NE(differ.find("to x > 0, prefix"), std::string::npos) << differ;
}

// A run that ended well with no pair to work did nothing: it is not "done".
TEST(CliBatchSummary, CountsRunsWithoutPairsAsNothingToDo) {
    BatchEntry worked, idle, failed;
    worked.objectPath = "a.lwo";
    idle.objectPath = "b.lwo";
    failed.objectPath = "c.lwo";
    // worked is counted with 2 pairs, so it is done. idle is counted with no pairs, so it has
    // nothing to do. failed stays uncounted and takes kExitFile.
    worked.counted = idle.counted = true;
    worked.pairs = 2;
    failed.status = kExitFile;
    // The last argument is the batch's status, printed at the end of the summary. kExitFile shows
    // as 2 both in the failed run's count and there.
    std::string text = summaryText({worked, idle, failed}, kExitFile);
    EXPECT_NE(text.find("3 objects: 1 done, 1 with nothing to do (no map pairs), 1 with exit status 2; exit "
                        "status 2\n"),
              std::string::npos)
        << text;
}

// The worse of two statuses, for the batch's own: a signal, the module, a
// file that could not be read or written, usage, --strict, the command's
// message (no weight maps), done. Taken either way round.
TEST(CliBatchSummary, TheWorseStatusFollowsTheDocumentedOrder) {
    // A status above 128 stands for a signal, and between two signals 128 + 9 is expected to beat
    // 128 + 2. The case kExitFile against kExitMessage skips two steps of the order, so the
    // ranking is checked beyond neighbours.
    struct Case {
        int worse, better;
    } cases[] = {
        {128 + 15, kExitModule},   {kExitModule, kExitFile},  {kExitFile, kExitUsage},
        {kExitFile, kExitMessage}, {kExitUsage, kExitStrict}, {kExitStrict, kExitMessage},
        {kExitMessage, kExitDone}, {128 + 9, 128 + 2},
    };
    for (const Case &c : cases) {
        // Each pair is tried in both argument orders, so worseStatus may not favour its first or
        // its second argument.
        EXPECT_EQ(worseStatus(c.worse, c.better), c.worse) << c.worse << " against " << c.better;
        EXPECT_EQ(worseStatus(c.better, c.worse), c.worse) << c.better << " against " << c.worse;
    }
}

} // namespace
