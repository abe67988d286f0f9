// The options of sorvex run read straight from its table: each value either
// way it may be given, what is refused and why, what a batch hands its
// child runs, and the help.
#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <map>
#include <sstream>

#include "cli/run_options.h"
#include "cli/text.h"
#include "modeler/text/width.h"

namespace {

// The words of a command line as parseRunOptions takes them.
typedef std::vector<std::string> Words;

// Brackets each word so that empty words and word bounds show: {"A", "", "B"} reads [A][][B].
std::string joined(const Words &words) {
    std::string text;
    for (const std::string &word : words)
        text += "[" + word + "]";
    return text;
}

// "none" for an unset option and brackets for a set one, so --source "" (shown as []) differs from
// no --source at all.
std::string shown(const std::optional<std::string> &text) {
    return text ? "[" + *text + "]" : "none";
}

// Every field, one a line, to compare two parses whole.
std::string described(const RunOptions &o) {
    // The classic locale keeps the number format fixed. Bools print as 0 and 1, and planeTolerance
    // prints with the stream's default precision, so 1e-5 shows as 1e-05.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << "objectPaths " << joined(o.objectPaths) << "\nobjectPath " << o.objectPath << "\noutputPath "
        << o.outputPath << "\noutputOption " << o.outputOption << "\noutputFolder " << o.outputFolder
        << "\njobs " << o.jobs << "\nlayer " << (o.layer ? std::to_string(*o.layer) : "none")
        << "\nsettingsDirectory " << o.settingsDirectory << "\nmodulePath " << o.modulePath << "\nkind "
        << shown(o.kind) << "\npreset " << shown(o.preset) << "\ndirection " << shown(o.direction)
        << "\nposition " << shown(o.position) << "\nsourceToken " << shown(o.sourceToken) << "\ntargetToken "
        << shown(o.targetToken) << "\noff " << joined(o.off) << "\naddPreset " << shown(o.addPreset)
        << "\ncancel " << o.cancel << "\nscriptPath " << o.scriptPath << "\ninteractive " << o.interactive
        << "\ndryRun " << o.dryRun << "\nfresh " << o.fresh << "\nstrict " << o.strict << "\njson " << o.json
        << "\nhelp " << o.help << "\npicturePath " << o.picturePath << "\nplaneTolerance " << o.planeTolerance
        << "\npassOn " << joined(o.passOn) << "\nbatchChild " << o.batchChild << "\n";
    return out.str();
}

// A value each option of the table takes, other than its default.
const std::map<std::string, std::string> kSampleValues = {
    {"-o", "out.lwo"},       {"--out-dir", "outdir"},  {"-j", "3"},           {"--layer", "7"},
    {"--settings-dir", "s"}, {"--module", "m.p"},      {"--kind", "morph"},   {"--preset", "P"},
    {"--direction", "pos"},  {"--position", "suffix"}, {"--source", "L"},     {"--target", "R"},
    {"--off", "LeftArm"},    {"--add-preset", "Q"},    {"--script", "s.txt"}, {"--plane-tolerance", "0.25"},
    {"--picture", "p.png"},
};

// 右 a number of times: three bytes each in UTF-8, two in CP932.
std::string rights(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += "\xE5\x8F\xB3";
    return text;
}
// 右 is 3 bytes in UTF-8 and 2 in CP932. So kRight129 is 258 CP932 bytes, and one more byte brings
// it exactly to the 259 limit; kRight130 is 260, one over.
const std::string kRight129 = rights(129), kRight130 = rights(130);

// read holds what parseRunOptions returned, and error holds its message when that is false.
struct Parse {
    bool read = false;
    RunOptions options;
    std::string error;
};

Parse parse(const Words &args) {
    Parse parse;
    parse.read = parseRunOptions(args, parse.options, parse.error);
    return parse;
}

// plain describes the defaults, with only an object given.
TEST(CliRunOptions, EachValueReadsTheSameAfterAnEqualsSignOrAsTheNextWord) {
    const std::string plain = described(parse({"a.lwo"}).options);
    for (const Option<RunOptions> &option : runOptionTable()) {
        // Switches take no value; the next test covers them.
        if (!option.value) continue;
        auto sample = kSampleValues.find(option.names.front());
        // An option added to the table without a sample here fails the test rather than going
        // unchecked.
        if (sample == kSampleValues.end()) {
            ADD_FAILURE() << "no sample value for " << option.names.front();
            continue;
        }
        // Every name of an option, short and long, is tried with the same sample.
        for (const char *name : option.names) {
            Parse apart = parse({"a.lwo", name, sample->second});
            ASSERT_TRUE(apart.read) << name << ": " << apart.error;
            // The sample differs from the default, so each name must change some field.
            EXPECT_NE(described(apart.options), plain) << name << " changed nothing";
            // Only long names take the NAME=VALUE form. Short ones such as -o and -j stop here.
            if (std::string(name).compare(0, 2, "--") != 0) continue;
            Parse joined = parse({"a.lwo", std::string(name) + "=" + sample->second});
            ASSERT_TRUE(joined.read) << name << ": " << joined.error;
            // Equal descriptions mean the two forms set every field alike.
            EXPECT_EQ(described(joined.options), described(apart.options)) << name;
        }
    }
}

TEST(CliRunOptions, ASwitchGivenAValueIsRefused) {
    // Counts the long switch names tried, so a table with none cannot pass unchecked.
    int switches = 0;
    for (const Option<RunOptions> &option : runOptionTable()) {
        if (option.value) continue;
        for (const char *name : option.names) {
            if (std::string(name).compare(0, 2, "--") != 0) continue;
            ++switches;
            // An empty value after = is refused too: --json= is not the same as --json.
            for (const char *value : {"1", "", "true"}) {
                Parse given = parse({"a.lwo", std::string(name) + "=" + value});
                EXPECT_FALSE(given.read) << name << "=" << value;
                EXPECT_EQ(given.error, std::string(name) + " takes no value");
            }
        }
    }
    EXPECT_GT(switches, 0);
}

TEST(CliRunOptions, CommandLinesThatWillNotDoAreRefusedWithWhy) {
    // The error is compared whole, so both the refusal and its exact wording are fixed. Bounds are
    // probed one past each end: layer 65536 and -1, -j 0 and 1025. "1e999" overflows a double and
    // is refused as not finite.
    struct Case {
        Words args;
        std::string error;
    } cases[] = {
        {{}, "no object file given"},
        {{"--json", "--dry-run"}, "no object file given"},
        {{"a.lwo", ""}, "an empty word is no object file"},
        {{"-x.lwo"}, "unknown option -x.lwo"},
        {{"a.lwo", "--layer"}, "--layer needs a value"},
        {{"a.lwo", "-o"}, "-o needs a value"},
        {{"a.lwo", "--dirction", "neg"}, "unknown option --dirction (did you mean --direction?)"},
        {{"a.lwo", "--dirction=neg"}, "unknown option --dirction (did you mean --direction?)"},
        {{"a.lwo", "--plane-tolerence", "1"},
         "unknown option --plane-tolerence (did you mean --plane-tolerance?)"},
        {{"a.lwo", "--frobnicate"}, "unknown option --frobnicate"},
        {{"a.lwo", "--json=1"}, "--json takes no value"},
        // Words of a set.
        {{"a.lwo", "--kind", "wieght"}, "--kind takes weight, morph or spot, not \"wieght\""},
        {{"a.lwo", "--kind=Weight"}, "--kind takes weight, morph or spot, not \"Weight\""},
        {{"a.lwo", "--direction", "left"}, "--direction takes neg or pos, not \"left\""},
        {{"a.lwo", "--direction="}, "--direction takes neg or pos, not \"\""},
        {{"a.lwo", "--position", "middle"}, "--position takes prefix or suffix, not \"middle\""},
        // Numbers.
        {{"a.lwo", "--layer", "65536"}, "--layer takes a layer number from 0 to 65535, not \"65536\""},
        {{"a.lwo", "--layer", "-1"}, "--layer takes a layer number from 0 to 65535, not \"-1\""},
        {{"a.lwo", "--layer", "2x"}, "--layer takes a layer number from 0 to 65535, not \"2x\""},
        {{"a.lwo", "--layer="}, "--layer takes a layer number from 0 to 65535, not \"\""},
        {{"a.lwo", "--layer", "99999999999999999999"},
         "--layer takes a layer number from 0 to 65535, not \"99999999999999999999\""},
        {{"a.lwo", "-j", "0"}, "-j takes a number of runs at a time from 1 to 1024, not \"0\""},
        {{"a.lwo", "-j", "1025"}, "-j takes a number of runs at a time from 1 to 1024, not \"1025\""},
        {{"a.lwo", "-j", "four"}, "-j takes a number of runs at a time from 1 to 1024, not \"four\""},
        {{"a.lwo", "--plane-tolerance", "-1"},
         "--plane-tolerance takes a finite number of 0 or more, not \"-1\""},
        {{"a.lwo", "--plane-tolerance", "inf"},
         "--plane-tolerance takes a finite number of 0 or more, not \"inf\""},
        {{"a.lwo", "--plane-tolerance", "nan"},
         "--plane-tolerance takes a finite number of 0 or more, not \"nan\""},
        {{"a.lwo", "--plane-tolerance", "1e999"},
         "--plane-tolerance takes a finite number of 0 or more, not \"1e999\""},
        {{"a.lwo", "--plane-tolerance", "0,5"},
         "--plane-tolerance takes a finite number of 0 or more, not \"0,5\""},
        {{"a.lwo", "--plane-tolerance", "1x"},
         "--plane-tolerance takes a finite number of 0 or more, not \"1x\""},
        {{"a.lwo", "--plane-tolerance="}, "--plane-tolerance takes a finite number of 0 or more, not \"\""},
        // Texts the modeler's code page cannot hold, or that are not UTF-8.
        {{"a.lwo", "--source", "L\xF0\x9F\x98\x80"},
         "--source \"L\xF0\x9F\x98\x80\" cannot be written in the modeler's code page (CP932)"},
        {{"a.lwo", "--target=\xC3\xA9"},
         "--target \"\xC3\xA9\" cannot be written in the modeler's code page (CP932)"},
        {{"a.lwo", "--off", "Left\xFF"},
         "--off \"Left\xFF\" cannot be written in the modeler's code page (CP932)"},
        {{"a.lwo", "--preset", "\xE2\x82\xAC"},
         "--preset \"\xE2\x82\xAC\" cannot be written in the modeler's code page (CP932)"},
        {{"a.lwo", "--add-preset", "Q\xC3"},
         "--add-preset \"Q\xC3\" cannot be written in the modeler's code page (CP932)"},
        // Texts longer than the command reads of an edit: 259 bytes in CP932.
        {{"a.lwo", "--source", std::string(260, 'L')},
         "--source \"" + std::string(260, 'L') + "\" is longer than the 259 bytes the command reads of it"},
        {{"a.lwo", "--add-preset=" + kRight130},
         "--add-preset \"" + kRight130 + "\" is longer than the 259 bytes the command reads of it"},
        // Names.
        {{"a.lwo", "-o", ""}, "-o needs a name, not an empty word"},
        {{"a.lwo", "--module="}, "--module needs a name, not an empty word"},
        {{"a.lwo", "--picture", "p.gif"}, "--picture takes a .png or an .svg file, not \"p.gif\""},
        // Options that do not go together.
        {{"a.lwo", "--fresh", "--preset", "P"},
         "--fresh starts without the stored presets: it cannot be used with --preset"},
        {{"a.lwo", "--add-preset=Q", "--fresh"},
         "--fresh starts without the stored presets: it cannot be used with --add-preset"},
        {{"a.lwo", "-i", "--script", "s.txt"}, "--interactive and --script cannot be used together"},
        {{"a.lwo", "--script", "s.txt", "--source", "Arm"},
         "--script works the panel itself: --source cannot be used with it (write that action in the "
         "script)"},
        {{"a.lwo", "--off", "LeftArm", "--script=s.txt"},
         "--script works the panel itself: --off cannot be used with it (write that action in the script)"},
        // Where the results go.
        {{"a.lwo", "b.lwo", "--output", "out"},
         "--output names one file; with several objects, name a folder: -o DIR or --out-dir DIR"},
        {{"a.lwo", "b.lwo", "--output=out"},
         "--output names one file; with several objects, name a folder: -o DIR or --out-dir DIR"},
        {{"a.lwo", "b.lwo", "c.lwo", "-o", "-"}, "-o - writes one object to standard output, not 3"},
        {{"a.lwo", "-o", "x.lwo", "--out-dir", "d"}, "-o and --out-dir cannot be used together"},
        {{"a.lwo", "b.lwo", "--out-dir=d", "-o", "e"}, "-o and --out-dir cannot be used together"},
        {{"a.lwo", "--out-dir", "d", "--output", "x.lwo"}, "--output and --out-dir cannot be used together"},
        {{"a.lwo", "--out-dir", "-"}, "--out-dir takes a folder, not -"},
        // What a batch cannot do.
        {{"a.lwo", "b.lwo", "--picture", "p.png"},
         "--picture draws the run of one object; with several, draw each with sorvex view"},
        {{"a.lwo", "b.lwo", "-i", "-j", "2"},
         "-i shows one object's panel at a time: it cannot be used with -j 2"},
        {{"a.lwo", "b.lwo", "--batch-child"}, "--batch-child takes one object"},
    };
    for (const Case &c : cases) {
        Parse given = parse(c.args);
        EXPECT_FALSE(given.read) << joined(c.args);
        EXPECT_EQ(given.error, c.error) << joined(c.args);
    }
}

TEST(CliRunOptions, ValuesWithinTheirBoundsAreRead) {
    struct Case {
        Words args;
        std::string field; // its line in described()
    } cases[] = {
        {{"--layer", "0"}, "layer 0"},
        {{"--layer=65535"}, "layer 65535"},
        {{"-j", "1"}, "jobs 1"},
        {{"-j", "1024"}, "jobs 1024"},
        {{"--kind", "weight"}, "kind [weight]"},
        {{"--kind=spot"}, "kind [spot]"},
        {{"--direction", "neg"}, "direction [neg]"},
        {{"--position=prefix"}, "position [prefix]"},
        {{"--plane-tolerance", "0"}, "planeTolerance 0"},
        {{"--plane-tolerance", "1e-5"}, "planeTolerance 1e-05"},
        {{"--plane-tolerance=0.125"}, "planeTolerance 0.125"},
        {{"--source", ""}, "sourceToken []"},                      // a token may be empty
        {{"--target=\xE5\x8F\xB3"}, "targetToken [\xE5\x8F\xB3]"}, // 右: CP932 holds it
        {{"--preset", "\xEF\xBD\xB1"}, "preset [\xEF\xBD\xB1]"},   // a half-width katakana
        {{"--off", "A", "--off=", "--off", "B"}, "off [A][][B]"},
        {{"--source", std::string(259, 'L')}, "sourceToken [" + std::string(259, 'L') + "]"},
        {{"--target", kRight129 + "R"}, "targetToken [" + kRight129 + "R]"},       // 259 bytes in CP932
        {{"--off", std::string(300, 'M')}, "off [" + std::string(300, 'M') + "]"}, // a map name has no limit
        {{"--picture=p.svg"}, "picturePath p.svg"},
    };
    for (const Case &c : cases) {
        Words args = c.args;
        // a.lwo is put first, so no case needs to name an object of its own.
        args.insert(args.begin(), "a.lwo");
        Parse given = parse(args);
        ASSERT_TRUE(given.read) << joined(args) << ": " << given.error;
        // The newlines on both sides match the whole line, so "jobs 1" cannot match "jobs 1024".
        EXPECT_NE(described(given.options).find("\n" + c.field + "\n"), std::string::npos)
            << joined(args) << "\n"
            << described(given.options);
    }
}

// A locale that writes and reads one and a half as "1,5".
struct CommaDecimal : std::numpunct<char> {
    // With grouping "\3" and '.' as the thousands separator, "1.000" read in this locale would be
    // one thousand.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(CliRunOptions, ThePlaneToleranceReadsTheSameInAnyLocale) {
    // std::locale::global returns the locale it replaces. That locale is put back before any
    // assertion, since a failed ASSERT returns from the test and would otherwise leave the comma
    // locale in place for later tests.
    std::locale before = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    // Under the comma locale, "0.5" still reads as a half, "0,5" is refused, and "1.000" reads as
    // one, not a thousand. The parser keeps to the classic format.
    Parse point = parse({"a.lwo", "--plane-tolerance", "0.5"});
    Parse comma = parse({"a.lwo", "--plane-tolerance", "0,5"});
    Parse grouped = parse({"a.lwo", "--plane-tolerance", "1.000"});
    std::locale::global(before);
    ASSERT_TRUE(point.read) << point.error;
    EXPECT_EQ(point.options.planeTolerance, 0.5);
    EXPECT_FALSE(comma.read);
    ASSERT_TRUE(grouped.read) << grouped.error;
    EXPECT_EQ(grouped.options.planeTolerance, 1.0);
}

TEST(CliRunOptions, TheEndOfOptionsMakesEveryWordAfterItAnObject) {
    // Without "--", "-x.lwo" is refused as an unknown option; after it, the word is the object.
    Parse dashed = parse({"--", "-x.lwo"});
    ASSERT_TRUE(dashed.read) << dashed.error;
    EXPECT_EQ(dashed.options.objectPaths, (Words{"-x.lwo"}));
    EXPECT_EQ(dashed.options.objectPath, "-x.lwo");

    // Every word after the first "--" is an object, a second "--" included, so --json and -h set
    // nothing. objectPath is the first object, and only --dry-run is passed on.
    Parse after = parse({"a.lwo", "--dry-run", "--", "--json", "-", "--", "-h"});
    ASSERT_TRUE(after.read) << after.error;
    EXPECT_EQ(after.options.objectPaths, (Words{"a.lwo", "--json", "-", "--", "-h"}));
    EXPECT_EQ(after.options.objectPath, "a.lwo");
    EXPECT_TRUE(after.options.dryRun);
    EXPECT_FALSE(after.options.json);
    EXPECT_FALSE(after.options.help);
    EXPECT_EQ(after.options.passOn, (Words{"--dry-run"}));
}

TEST(CliRunOptions, HelpAnywhereAmongTheOptionsAsksForHelp) {
    // Help wins over every other error: an unknown option, a layer out of range, a switch given a
    // value and options that clash all still read as a request for help.
    for (const Words &args : {
             Words{"-h"},
             Words{"--help"},
             Words{"a.lwo", "--json", "-h"},
             Words{"-h", "a.lwo", "--frobnicate"},
             Words{"a.lwo", "b.lwo", "--help", "--output", "out"},
             Words{"a.lwo", "--layer", "70000", "-h"},
             Words{"a.lwo", "--frobnicate", "-h"},
             Words{"--json=1", "--help"},
             Words{"--fresh", "--preset", "P", "-h"},
         }) {
        Parse given = parse(args);
        EXPECT_TRUE(given.read) << joined(args) << ": " << given.error;
        EXPECT_TRUE(given.options.help) << joined(args);
    }
    // A word taken as an option's value is never read as an option, so -h here is the source
    // token.
    Parse token = parse({"a.lwo", "--source", "-h"});
    ASSERT_TRUE(token.read) << token.error;
    EXPECT_FALSE(token.options.help);
    EXPECT_EQ(token.options.sourceToken, "-h");
}

// -o names a file with one object and a folder with several. "-o -" keeps "-" as the file path.
TEST(CliRunOptions, OutputNamesAFileWithOneObjectAndAFolderWithSeveral) {
    struct Case {
        Words args;
        std::string path, folder;
    } cases[] = {
        {{"a.lwo", "-o", "out.lwo"}, "out.lwo", ""},
        {{"a.lwo", "--output=out.lwo"}, "out.lwo", ""},
        {{"a.lwo", "-o", "-"}, "-", ""},
        {{"a.lwo", "--out-dir", "d"}, "", "d"},
        {{"a.lwo", "b.lwo", "-o", "d"}, "", "d"},
        {{"a.lwo", "b.lwo", "--out-dir=d"}, "", "d"},
        {{"a.lwo", "b.lwo"}, "", ""},
    };
    for (const Case &c : cases) {
        Parse given = parse(c.args);
        ASSERT_TRUE(given.read) << joined(c.args) << ": " << given.error;
        EXPECT_EQ(given.options.outputPath, c.path) << joined(c.args);
        EXPECT_EQ(given.options.outputFolder, c.folder) << joined(c.args);
    }
}

// Clears what a batch decides for each of its runs, and the objects.
RunOptions sharedPart(RunOptions options) {
    // A default RunOptions gives each field the value it has when it is never set.
    RunOptions batchDecides;
    options.objectPaths = batchDecides.objectPaths;
    options.objectPath = batchDecides.objectPath;
    options.outputPath = batchDecides.outputPath;
    options.outputOption = batchDecides.outputOption;
    options.outputFolder = batchDecides.outputFolder;
    options.jobs = batchDecides.jobs;
    options.settingsDirectory = batchDecides.settingsDirectory;
    options.json = batchDecides.json;
    options.batchChild = batchDecides.batchChild;
    return options;
}

// passOn keeps the options in the order given and splits NAME=VALUE into two words, so --layer=2
// becomes --layer 2. Objects, -o, --out-dir, -j, --json, --settings-dir and --batch-child stay
// with the parent. An empty --source is kept as an empty word.
TEST(CliRunOptions, PassOnHoldsWhatAChildRunNeedsAsGivenInOrder) {
    struct Case {
        Words args;
        Words passOn;
    } cases[] = {
        {{"a.lwo", "b.lwo", "-o", "outdir", "--layer=2", "-j", "4", "--json", "--settings-dir", "s", "--kind",
          "morph", "--off", "X", "--off=Y", "--source", "", "--dry-run", "--target=-R"},
         {"--layer", "2", "--kind", "morph", "--off", "X", "--off", "Y", "--source", "", "--dry-run",
          "--target", "-R"}},
        {{"--out-dir",
          "d",
          "--batch-child",
          "--direction=pos",
          "a.lwo",
          "--strict",
          "--module",
          "m.p",
          "--plane-tolerance=0.5",
          "--picture",
          "p.svg",
          "--preset",
          "P",
          "--add-preset",
          "Q",
          "--position",
          "suffix",
          "--cancel",
          "--settings-dir=t",
          "-j",
          "1"},
         {"--direction", "pos", "--strict", "--module", "m.p", "--plane-tolerance", "0.5", "--picture",
          "p.svg", "--preset", "P", "--add-preset", "Q", "--position", "suffix", "--cancel"}},
        {{"a.lwo", "b.lwo", "--out-dir=d", "-i", "--fresh", "--json"}, {"-i", "--fresh"}},
        {{"a.lwo", "--interactive", "--output", "o.lwo"}, {"--interactive"}},
    };
    for (const Case &c : cases) {
        Parse parent = parse(c.args);
        ASSERT_TRUE(parent.read) << joined(c.args) << ": " << parent.error;
        EXPECT_EQ(parent.options.passOn, c.passOn) << joined(c.args);
        // A child given them, and the folders and result file the batch
        // decides, runs with the same options.
        Words childArgs = parent.options.passOn;
        childArgs.insert(childArgs.end(),
                         {"--settings-dir", "copy", "--out-dir", "dir", "--batch-child", "--", "a.lwo"});
        Parse child = parse(childArgs);
        ASSERT_TRUE(child.read) << joined(childArgs) << ": " << child.error;
        // Parsing what was passed on gives the same passOn again, so a child could hand it on
        // unchanged.
        EXPECT_EQ(child.options.passOn, parent.options.passOn);
        // Once the fields the batch decides are cleared, the parent's and the child's options must
        // match field for field.
        EXPECT_EQ(described(sharedPart(child.options)), described(sharedPart(parent.options)));
    }
}

TEST(CliRunOptions, TheHelpShowsEveryOptionAndFitsNinetyColumns) {
    const std::string usage = runUsage();
    for (const Option<RunOptions> &option : runOptionTable()) {
        for (const char *name : option.names) {
            // In the left column of an option's line, whole: -o is not in --out-dir.
            bool listed = false;
            std::istringstream lines(usage);
            for (std::string line; std::getline(lines, line);) {
                // Only lines that begin with two spaces and a dash are option lines.
                if (line.compare(0, 3, "  -") != 0) continue;
                size_t at = line.find(name);
                size_t end = at + std::string(name).size();
                // at < 29 is checked first, so a name not on the line (npos) never indexes the
                // line. The check keeps the match in the left column, with a space before it and
                // the end, a space or a comma after it. On the line of --out-dir, -o is found
                // inside that name right after a dash, so that match does not count.
                listed = listed || (at < 29 && line[at - 1] == ' ' &&
                                    (end == line.size() || line[end] == ' ' || line[end] == ','));
            }
            // An option is listed exactly when it has help text; one whose help is null must not
            // appear.
            EXPECT_EQ(listed, option.help != nullptr) << name;
        }
    }
    std::istringstream lines(usage);
    // Width is measured with displayWidth rather than counted in bytes.
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(displayWidth(line), 90) << line;
        // -i is listed on Windows too, saying what to use there instead.
#ifdef _WIN32
    EXPECT_NE(usage.find("-i, --interactive          not available on Windows"), std::string::npos) << usage;
#else
    // The expected wording of the -i line differs by platform, so each branch checks its own text.
    EXPECT_NE(usage.find("-i, --interactive          show the panel in the terminal"), std::string::npos)
        << usage;
#endif
}

} // namespace
