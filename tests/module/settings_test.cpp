// The settings file, read and written through the modeler's "Directory Info"
// service, and its pure reader and writer.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "command/run_state.h"
#include "settings/settings.h"
#include "tests/support/fixtures.h"

using namespace std::string_literals;

namespace {

// Settings and presets as one list of texts: readable when a test fails.
typedef std::vector<std::string> Flat;

// Lays out the four settings (source token, target token, direction, position) and then each
// preset as name, source, target, direction, position, so one EXPECT_EQ shows a shift or a lost
// field as a readable list.
Flat flatten(const RunState &state) {
    Flat flat = {state.sourceToken, state.targetToken, std::to_string(state.direction),
                 std::to_string(state.tokenPosition)};
    for (const Preset &preset : state.presets) {
        flat.insert(flat.end(), {preset.name, preset.sourceToken, preset.targetToken,
                                 std::to_string(preset.direction), std::to_string(preset.tokenPosition)});
    }
    return flat;
}

// What a load yields with no file, and the per-field fallbacks a cut or bad file uses: a file cut
// after its source token still ends in "Right", "-1", "0".
const Flat kDefaults = {"Left", "Right", "-1", "0"};

// Runs the pure reader on a fresh state with no file or host, so each case can check that the
// reader and the file path agree.
Flat parsed(std::string_view bytes) {
    RunState state;
    parseSettings(bytes, state);
    return flatten(state);
}

RunState makeState(const std::string &source, const std::string &target, int direction, int position,
                   std::vector<Preset> presets = {}) {
    RunState state;
    state.sourceToken = source;
    state.targetToken = target;
    state.direction = direction;
    state.tokenPosition = position;
    state.presets = std::move(presets);
    return state;
}

// A settings directory the modeler's "Directory Info" answers while the
// test runs.
class SettingsFile : public ::testing::Test {
  protected:
    // Members start in declaration order (dir, host, active), so the host exists before ActiveHost
    // takes it; the settings directory is pointed at the temporary directory afterwards, in the
    // body.
    SettingsFile() : active(host) { host.settingsDirectory = dir.path(); }

    // Same name that settingsPath joins onto a directory, so the fixture reads and writes the very
    // file the code under test uses.
    std::string path() const { return dir.file("sorvex.cfg.txt"); }

    // loadSettings is handed the host's global before it runs, which is how the directory lookup
    // reaches the fake host.
    RunState load() {
        RunState state;
        state.global = hostGlobal;
        loadSettings(state);
        return state;
    }

    // Taken by value so setting global leaves the caller's state as it was; flatten ignores global
    // anyway.
    void save(RunState state) {
        state.global = hostGlobal;
        saveSettings(state);
    }

    // Lists every name in the temporary directory, so a test can show that a save left no
    // temporary or extra file beside the settings file.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
            names.insert(entry.path().filename().string());
        return names;
    }

    TempDir dir;
    Host host;
    ActiveHost active;
};

// With hasFile false the file is removed and not rewritten, and bytes go only to the pure reader.
struct ReadCase {
    const char *what;
    bool hasFile;
    std::string bytes;
    Flat expected;
};

TEST_F(SettingsFile, ReadsEveryKindOfFile) {
    // Far longer than kMaxSettingsValue; the cases expect such a value cut to exactly
    // kMaxSettingsValue bytes, held in cut.
    const std::string longWord(10000, 'a');
    const std::string cut(kMaxSettingsValue, 'a');
    // Rules the cases pin down: a cut file keeps what it read and falls back to defaults for the
    // rest, an incomplete preset is dropped, a non-number word takes the field's default (-1 or 0,
    // and 0 and 0 in a preset), a NUL ends a value and drops the rest of that word, and backslash
    // escapes work only inside a quote that closes at a word's end.
    const ReadCase cases[] = {
        {"no file", false, "", kDefaults},
        {"empty file", true, "", kDefaults},
        {"whitespace only", true, " \t\r\n\v\f\n\n", kDefaults},
        {"CR LF endings",
         true,
         "Up\r\nDown\r\n1\r\n1\r\nP\r\nA\r\nB\r\n1\r\n0\r\n",
         {"Up", "Down", "1", "1", "P", "A", "B", "1", "0"}},
        {"the four settings lines only", true, "L_\nR_\n1\n1\n", {"L_", "R_", "1", "1"}},
        {"presets in file order, duplicates kept",
         true,
         "Left\nRight\n-1\n0\nSet1\nLeft\nRight\n0\n0\nSet2\nl_\nr_\n1\n1\nSet1\nX\nY\n1\n0\n",
         {"Left", "Right", "-1", "0", "Set1", "Left", "Right", "0", "0", "Set2", "l_", "r_", "1", "1", "Set1",
          "X", "Y", "1", "0"}},
        {"any whitespace between values",
         true,
         "  A \t B\f1\v0   P C D 1 1",
         {"A", "B", "1", "0", "P", "C", "D", "1", "1"}},
        {"cut after the source token", true, "OnlyOne\n", {"OnlyOne", "Right", "-1", "0"}},
        {"cut after the target token", true, "A\nB", {"A", "B", "-1", "0"}},
        {"cut after the direction", true, "A\nB\n1\n", {"A", "B", "1", "0"}},
        {"cut after a preset's name", true, "A\nB\n1\n1\nP\n", {"A", "B", "1", "1"}},
        {"cut before a preset's last number",
         true,
         "A\nB\n1\n1\nP1\nC\nD\n0\n1\nP2\nE\nF\n1\n",
         {"A", "B", "1", "1", "P1", "C", "D", "0", "1"}},
        {"a word as the direction", true, "A\nB\nleft\n1\n", {"A", "B", "-1", "1"}},
        {"a word as the position", true, "A\nB\n1\nprefix\n", {"A", "B", "1", "0"}},
        {"words as a preset's numbers",
         true,
         "A\nB\n1\n1\nP\nC\nD\nx\ny\nQ\nE\nF\n1\n1\n",
         {"A", "B", "1", "1", "P", "C", "D", "0", "0", "Q", "E", "F", "1", "1"}},
        {"a 10,000-byte source token", true, longWord + "\nB\n1\n1\n", {cut, "B", "1", "1"}},
        {"a 10,000-byte preset name",
         true,
         "A\nB\n1\n0\n" + longWord + "\nC\nD\n1\n1\n",
         {"A", "B", "1", "0", cut, "C", "D", "1", "1"}},
        {"a NUL byte inside a token", true, "Le\0ft\nRight\n1\n0\n"s, {"Le", "Right", "1", "0"}},
        {"a NUL byte inside a number", true, "A\nB\n1\0x\n1\n"s, {"A", "B", "1", "1"}},
        {"a NUL byte as a preset name",
         true,
         "A\nB\n1\n0\n\0\nC\nD\n1\n1\n"s,
         {"A", "B", "1", "0", "", "C", "D", "1", "1"}},
        {"directions other than -1 and 1 kept",
         true,
         "A\nB\n7\n-3\nP\nC\nD\n-5\n9\n",
         {"A", "B", "7", "-3", "P", "C", "D", "-5", "9"}},
        {"quoted values",
         true,
         "\"\"\n\"two words\"\n1\n1\n\"a \\\"b\\\" \\\\c\"\n\"\\\"\"\nx\n0\n0\n",
         {"", "two words", "1", "1", "a \"b\" \\c", "\"", "x", "0", "0"}},
        {"a quote inside a plain word", true, "a\"b\nC:\\x\n1\n1\n", {"a\"b", "C:\\x", "1", "1"}},
        {"an unclosed quote is a plain word and every preset after it is kept",
         true,
         "A\n\"B\n1\n1\nP\n\"abc\nR\n0\n1\nQ\nL\n\"x y\"\n1\n0\n",
         {"A", "\"B", "1", "1", "P", "\"abc", "R", "0", "1", "Q", "L", "x y", "1", "0"}},
        {"a quote closed inside a word is a plain word and every preset after it is kept",
         true,
         "\"a\"b\nB\n1\n1\nP\n\"s\"t\n\"u\"\n0\n1\nQ\nL\nR\n1\n0\n",
         {"\"a\"b", "B", "1", "1", "P", "\"s\"t", "u", "0", "1", "Q", "L", "R", "1", "0"}},
        {"a quote closed on a later line is two plain words",
         true,
         "A\nB\n1\n1\nP\n\"one\ntwo\"\n0\n1\n",
         {"A", "B", "1", "1", "P", "\"one", "two\"", "0", "1"}},
        {"an escaped line break inside quotes", true, "\"a\\\nb\"\nB\n1\n1\n", {"a\nb", "B", "1", "1"}},
        {"a quote at the very end", true, "A\nB\n1\n1\n\"", {"A", "B", "1", "1"}},
        {"a long quoted value is cut and skipped to its quote",
         true,
         "\"" + longWord + " b\"\nB\n1\n1\n",
         {cut, "B", "1", "1"}},
        {"CP932 names",
         true,
         "\x89\x45\x98\x72\n\x83\x5C\x95\x5C\n1\n0\n\"\x8D\xB6\x20\x91\xAB\"\nL\nR\n0\n1\n",
         {"\x89\x45\x98\x72", "\x83\x5C\x95\x5C", "1", "0", "\x8D\xB6\x20\x91\xAB", "L", "R", "0", "1"}},
    };
    // The file is removed first so the previous case's file cannot leak into the "no file" case.
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(path());
        if (c.hasFile) writeFile(path(), c.bytes);
        // Both routes must give the same list: through the host's directory and the file, and
        // straight from the bytes.
        EXPECT_EQ(flatten(load()), c.expected);
        EXPECT_EQ(parsed(c.bytes), c.expected);
    }
    // Even the malformed files raise no message to the user.
    EXPECT_TRUE(host.messages.empty());
}

// A number is a whole decimal word with an optional sign that fits in 32 bits; anything else here
// falls back to the direction's default of -1. The minimum is written as -2147483647 - 1 because
// 2147483648 alone does not fit in an int before negation.
TEST(ParseSettings, ReadsNumbersAsWholeWordsInRange) {
    const std::pair<const char *, int> cases[] = {
        {"1", 1},
        {"+5", 5},
        {"-0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"\"7\"", 7},
        {"2147483648", -1},
        {"-2147483649", -1},
        {"12abc", -1},
        {"+-5", -1},
        {"-", -1},
        {"+", -1},
        {"0x10", -1},
        {"1e3", -1},
        {"1.5", -1},
    };
    for (const auto &[word, direction] : cases) {
        SCOPED_TRACE(word);
        // The word sits in the direction slot; the trailing "1" in position shows that a rejected
        // word neither eats nor shifts the value after it.
        EXPECT_EQ(parsed("A B "s + word + " 1"), (Flat{"A", "B", std::to_string(direction), "1"}));
    }
}

// Every value the panel can produce: empty, with whitespace, quotes and
// backslashes, 259 bytes, CP932 double-byte names (0x5C as a trail byte).
const std::vector<std::string> &panelValues() {
    // Built once, on first call, and shared by the round-trip tests.
    static const std::vector<std::string> values = {
        "",
        " ",
        "two words",
        "tab\there",
        "line\nbreak",
        "cr\r\nlf",
        "\"",
        "\"quoted\"",
        "in\"side",
        "back\\slash",
        "\\",
        "\\\"",
        "end\\",
        "\"\\",
        std::string(kMaxSettingsValue, 'x'),
        std::string(kMaxSettingsValue, '\\'),
        std::string(kMaxSettingsValue, '"'),
        std::string(kMaxSettingsValue - 1, ' ') + "y",
        "\x89\x45\x98\x72",
        "\x83\x5C\x95\x5C",
        "\x8D\xB6\x20\x91\xAB",
        "\x83\x76\x83\x8A\x83\x5A\x83\x62\x83\x67\x82\x50",
    };
    return values;
}

TEST_F(SettingsFile, EveryPanelValueComesBackAsSaved) {
    // Each value fills every text field of both the settings and a preset, with numbers 1 and 1.
    for (const std::string &value : panelValues()) {
        SCOPED_TRACE(testing::PrintToString(value));
        // The plain preset after the value shows that nothing after it shifted.
        RunState state =
            makeState(value, value, 1, 1, {{1, 1, value, value, value}, {0, 0, "L", "R", "After"}});
        // Saved through the host and read back, then also formatted and parsed in memory; both
        // must give the state unchanged.
        save(state);
        EXPECT_EQ(flatten(load()), flatten(state));
        EXPECT_EQ(parsed(formatSettings(state)), flatten(state));
    }
}

TEST_F(SettingsFile, EveryFieldKeepsItsOwnValue) {
    const std::vector<std::string> &values = panelValues();
    // Each field gets a different value, so a writer or reader that swapped two fields would fail.
    RunState state = makeState(values[0], values[1], -1, 0);
    // Presets take consecutive triples from index 2 on; the numbers vary with i, so i = 2 gives 0
    // and 2 and i = 5 gives 1 and 2, values outside -1 and 1.
    for (size_t i = 2; i + 2 < values.size(); i += 3)
        state.presets.push_back({int32_t(i % 2), int32_t(i % 3), values[i], values[i + 1], values[i + 2]});
    save(state);
    EXPECT_EQ(flatten(load()), flatten(state));
    EXPECT_EQ(entries(), (std::set<std::string>{"sorvex.cfg.txt"}));
}

TEST_F(SettingsFile, WritesTheExampleFileByteForByte) {
    // Preset braces list the two numbers first, then source, target and name, as the expected
    // bytes show.
    save(makeState("Left", "Right", -1, 0, {{0, 0, "Left", "Right", "Set1"}}));
    // Written with \n and passed through withLineEnds, so the comparison holds with the platform's
    // line ends.
    const std::string example = withLineEnds("Left\nRight\n-1\n0\nSet1\nLeft\nRight\n0\n0\n");
    EXPECT_EQ(readFile(path()), example);
    EXPECT_EQ(flatten(load()), (Flat{"Left", "Right", "-1", "0", "Set1", "Left", "Right", "0", "0"}));
}

// Lines end as the platform's text files do; a line break inside a quoted
// value is the value's own, escaped, and stays as it is.
TEST(FormatSettings, LineEndsAreThePlatformsOutsideValues) {
    // Only line ends outside values follow the platform; inside a quoted value each CR and LF
    // keeps its raw byte behind a backslash, as in "cr\\\r\\\nlf".
    const std::string end = withLineEnds("\n");
    EXPECT_EQ(formatSettings(makeState("line\nbreak", "cr\r\nlf", 1, 0)),
              "\"line\\\nbreak\"" + end + "\"cr\\\r\\\nlf\"" + end + "1" + end + "0" + end);
}

// Plain words keep inner quotes, backslashes and double-byte bytes as they are; an empty value,
// one with whitespace, or one starting with a quote is quoted, with its quotes and backslashes
// escaped.
TEST(FormatSettings, QuotesOnlyWhatAPlainWordCannotHold) {
    const std::pair<RunState, std::string> cases[] = {
        {makeState("a\"b", "C:\\x", 1, 1), "a\"b\nC:\\x\n1\n1\n"},
        {makeState("\x83\x5C\x95\x5C", "\x89\x45\x98\x72", -1, 0),
         "\x83\x5C\x95\x5C\n\x89\x45\x98\x72\n-1\n0\n"},
        {makeState("", "a b", 7, -2), "\"\"\n\"a b\"\n7\n-2\n"},
        {makeState("\"x", "\\ \"", 1, 0), "\"\\\"x\"\n\"\\\\ \\\"\"\n1\n0\n"},
        // Line breaks inside values: LineEndsAreThePlatformsOutsideValues.
        {makeState("L", "R", -1, 0, {{1, 1, "", "s t", "N"}}), "L\nR\n-1\n0\nN\n\"\"\n\"s t\"\n1\n1\n"},
    };
    for (const auto &[state, bytes] : cases)
        EXPECT_EQ(formatSettings(state), withLineEnds(bytes));
}

TEST_F(SettingsFile, ReplacesTheWholeOldFile) {
    // The old file is much longer than the new one, so any tail left over from it would show in
    // the comparison.
    writeFile(path(), "Old\nOld\n1\n1\n" + std::string(5000, 'z') + "\nA\nB\n0\n0\n");
    save(makeState("L", "R", -1, 0));
    EXPECT_EQ(readFile(path()), withLineEnds("L\nR\n-1\n0\n"));
    EXPECT_EQ(entries(), (std::set<std::string>{"sorvex.cfg.txt"}));
}

TEST_F(SettingsFile, NoServiceOrNoDirectoryReadsDefaultsAndWritesNothing) {
    // Three ways the directory can be unavailable; each must read defaults, leave the old file
    // byte for byte, and create nothing.
    const std::string old = "Mine\nYours\n1\n1\nP\nA\nB\n1\n1\n";
    const std::string missing = dir.file("missing");
    const struct {
        const char *what;
        bool withholdService;
        std::string directory;
    } cases[] = {
        {"no \"Directory Info\"", true, dir.path()},
        {"a directory that does not exist", false, missing},
        {"an empty directory", false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The old file is rewritten straight at the temporary directory's path each time, since
        // the host may point elsewhere.
        writeFile(path(), old);
        // Cleared so a service withheld in one case is not still withheld in the next.
        host.faults.withheld.clear();
        if (c.withholdService) host.faults.withheld.insert("Directory Info");
        host.settingsDirectory = c.directory;
        EXPECT_EQ(flatten(load()), kDefaults);
        save(makeState("New", "New", -1, 0, {{0, 0, "a", "b", "c"}}));
        EXPECT_EQ(readFile(path()), old);
        EXPECT_EQ(entries(), (std::set<std::string>{"sorvex.cfg.txt"}));
        // Saving must not create the missing directory.
        EXPECT_FALSE(fileExists(missing));
    }
    EXPECT_TRUE(host.messages.empty());
}

// Joined with the platform's separator; an empty or null directory gives an empty path.
TEST(SettingsPath, JoinsTheDirectoryAndTheFileName) {
#ifdef _WIN32
    EXPECT_EQ(settingsPath("C:\\Users\\u\\AppData"), "C:\\Users\\u\\AppData\\sorvex.cfg.txt");
    const std::string separator = "\\";
#else
    EXPECT_EQ(settingsPath("/home/u/.config/sorvex"), "/home/u/.config/sorvex/sorvex.cfg.txt");
    const std::string separator = "/";
#endif
    const std::string deep(1000, 'd');
    EXPECT_EQ(settingsPath(deep.c_str()), deep + separator + "sorvex.cfg.txt");
    EXPECT_EQ(settingsPath(""), "");
    EXPECT_EQ(settingsPath(nullptr), "");
}

TEST_F(SettingsFile, AFileThatIsADirectoryReadsDefaultsAndStays) {
    // A directory stands where the file should be.
    std::filesystem::create_directory(path());
    EXPECT_EQ(flatten(load()), kDefaults);
    // The save must neither remove nor replace that directory.
    save(makeState("New", "New", 1, 1));
    EXPECT_TRUE(std::filesystem::is_directory(path()));
    EXPECT_EQ(entries(), (std::set<std::string>{"sorvex.cfg.txt"}));
}

#ifndef _WIN32
// Limits the size of files this process writes (root included), so a write
// fails part-way as on a full disk.
class FileSizeLimit {
  public:
    // When a write goes past RLIMIT_FSIZE, POSIX raises SIGXFSZ, which by default ends the
    // process; ignoring it makes the write fail with an error instead. If getrlimit fails nothing
    // is changed and engaged stays false.
    explicit FileSizeLimit(rlim_t bytes) {
        if (getrlimit(RLIMIT_FSIZE, &saved) != 0) return;
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        engaged = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    // Restores the saved limit and the previous handler, but only when the limit was applied.
    ~FileSizeLimit() {
        if (!engaged) return;
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    // Not copyable, so the limit and handler are restored exactly once.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool isEngaged() const { return engaged; }

  private:
    rlimit saved = {};
    void (*previousHandler)(int) = SIG_DFL;
    bool engaged = false;
};

#endif

TEST_F(SettingsFile, KeepsTheOldFileWhenWritingFailsPartWay) {
#ifdef _WIN32
    GTEST_SKIP() << "needs setrlimit to make a write fail part-way";
#else
    // Written before the limit, so the old file itself is not cut.
    const std::string old = "Mine\nYours\n1\n1\n";
    writeFile(path(), old);
    RunState state = makeState("New", "New", -1, 0);
    // A hundred presets make the new file far larger than the 64-byte limit, so the write fails
    // part-way.
    for (int i = 0; i < 100; ++i)
        state.presets.push_back({0, 0, "Left", "Right", "Preset" + std::to_string(i)});
    {
        // The block lifts the limit before the checks and the second save.
        FileSizeLimit limit(64);
        // Without the limit the test would prove nothing, so it stops here.
        ASSERT_TRUE(limit.isEngaged());
        save(state);
    }
    EXPECT_EQ(readFile(path()), old);
    EXPECT_EQ(entries(), (std::set<std::string>{"sorvex.cfg.txt"}));
    // Without the limit the same state saves: the limit was the only fault.
    save(state);
    // The file holds exactly what formatSettings gives for the state.
    EXPECT_EQ(readFile(path()), formatSettings(state));
#endif
}

// Every prefix of a file, from a buffer of exactly its size, reads without
// a fault and as a state that writes and reads back the same.
TEST(ParseSettings, EveryPrefixReadsAStableState) {
    // Mixes double-byte bytes, an empty value, quotes, backslashes and a kMaxSettingsValue-byte
    // word, so prefixes end inside quotes, escapes and long words.
    RunState full = makeState("\x8D\xB6 x", "", 1, 1,
                              {{0, 1, "Left", "Right", "Set1"},
                               {1, 0, "a\"b", "\\", "\"q\""},
                               {1, 1, std::string(kMaxSettingsValue, 'x'), "L", "two words"}});
    const std::string bytes = formatSettings(full);
    size_t presetCount = 0;
    for (size_t size = 0; size <= bytes.size(); ++size) {
        SCOPED_TRACE(size);
        // Exactly size bytes with no terminator, so the reader must stop at the given length.
        std::vector<char> prefix(bytes.begin(), bytes.begin() + size);
        RunState state;
        parseSettings(std::string_view(prefix.data(), prefix.size()), state);
        // A longer prefix never yields fewer presets than a shorter one.
        EXPECT_GE(state.presets.size(), presetCount);
        presetCount = state.presets.size();
        // Whatever a prefix yields must survive formatting and parsing again unchanged.
        EXPECT_EQ(parsed(formatSettings(state)), flatten(state));
    }
    // The whole file gives back the full state.
    EXPECT_EQ(parsed(bytes), flatten(full));
}

} // namespace
