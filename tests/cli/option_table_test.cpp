// The table of a command's options read straight, without the program: how
// words become options, values and objects, what a slip is answered with,
// and how the help is laid out.
#include <gtest/gtest.h>

#include "cli/option_table.h"

namespace {

typedef std::vector<std::string> Words;

// A small options object for the toy table to fill. Its two names and two switches start empty or
// false, so a test can tell exactly what a parse set.
struct ToyOptions {
    std::string name;
    std::string folder;
    bool loud = false;
    bool quiet = false;
};

// Each entry gives its names, its value label (null for a switch, which takes no value), its help
// text and the reader that stores the value. A trailing false keeps that option out of passOn; the
// tests show this for --folder and --quiet.
const std::vector<Option<ToyOptions>> kToyTable = {
    {{"-n", "--name"}, "NAME", "the name", readName<ToyOptions, &ToyOptions::name>},
    {{"--folder"}, "DIR", "the folder\nwhere it goes", readName<ToyOptions, &ToyOptions::folder>, false},
    {{"--loud"}, nullptr, "say more", readSwitch<ToyOptions, &ToyOptions::loud>},
    {{"--quiet"}, nullptr, "say less", readSwitch<ToyOptions, &ToyOptions::quiet>, false},
};

// Holds everything one parse yields so each test can check it together: success, filled options,
// the split line, the error text and the words passed on.
struct ToyParse {
    bool read = false;
    ToyOptions options;
    CommandLine line;
    std::string error;
    Words passOn;
};

// read is the parser's success flag; when help is asked for, the tests expect it true with error
// still empty.
ToyParse parseToy(const Words &args) {
    ToyParse parse;
    parse.read = parseCommandLine(args, kToyTable, parse.options, parse.line, parse.error, &parse.passOn);
    return parse;
}

TEST(CliOptionTable, SplitsTheWordsIntoOptionsValuesAndObjects) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(splitCommandLine({"a.lwo", "--name=x=y", "--loud", "-n", "--", "b.lwo", "--", "--folder", "",
                                  "-", "--", "-c.lwo", "--loud"},
                                 optionShapes(kToyTable), line, error))
        << error;
    // Traced: --name=x=y, then --loud, then -n taking the first "--" as its value. So only the
    // second "--" ends the options, and "b.lwo" before it is an object.
    ASSERT_EQ(line.options.size(), 3u);
    EXPECT_EQ(line.options[0].option, 0u);
    EXPECT_EQ(line.options[0].name, "--name");
    EXPECT_EQ(line.options[0].value, "x=y"); // only the first '=' ends the name
    EXPECT_EQ(line.options[1].option, 2u);
    EXPECT_EQ(line.options[1].value, "");
    EXPECT_EQ(line.options[2].name, "-n");
    EXPECT_EQ(line.options[2].value, "--"); // a value is the next word, whatever it looks like
    // After the end of options every word is an object as given, even an empty word, a lone dash,
    // a third "--" and words shaped like options.
    EXPECT_EQ(line.objects.paths, (Words{"a.lwo", "b.lwo", "--folder", "", "-", "--", "-c.lwo", "--loud"}));
    EXPECT_TRUE(line.objects.optionsEnded);
    EXPECT_FALSE(line.help);
}

TEST(CliOptionTable, EveryWayOfGivingAValueReadsTheSame) {
    struct Case {
        Words args;
        const char *givenName; // as passed on
    } cases[] = {
        {{"--name", "x", "--folder", "d"}, "--name"},
        {{"--name=x", "--folder=d"}, "--name"},
        {{"-n", "x", "--folder=d"}, "-n"},
        {{"-nx", "--folder=d"}, "-n"}, // a short name's value in the same word
    };
    // --folder is never passed on because its entry is marked false, so only the name option
    // appears in passOn. The joined forms --name=x and -nx come back there as two words.
    for (const Case &c : cases) {
        ToyParse parse = parseToy(c.args);
        ASSERT_TRUE(parse.read) << parse.error;
        EXPECT_EQ(parse.options.name, "x") << c.args[0];
        EXPECT_EQ(parse.options.folder, "d") << c.args[0];
        // passOn holds the name the option was given by, and its value apart.
        EXPECT_EQ(parse.passOn, (Words{c.givenName, "x"}));
    }
}

TEST(CliOptionTable, PassOnHoldsThePassedOptionsAsGivenInOrder) {
    ToyParse parse =
        parseToy({"--loud", "--folder", "d", "o.lwo", "-n", "v", "--quiet", "--name=b", "--loud"});
    ASSERT_TRUE(parse.read) << parse.error;
    // --folder d and --quiet are dropped; the rest keep their order and repeats. o.lwo among the
    // options is an object and does not end the options.
    EXPECT_EQ(parse.passOn, (Words{"--loud", "-n", "v", "--name", "b", "--loud"}));
    EXPECT_EQ(parse.line.objects.paths, (Words{"o.lwo"}));
}

TEST(CliOptionTable, WrongWordsAreRefusedWithWhatWasWrong) {
    struct Case {
        Words args;
        const char *error;
    } cases[] = {
        {{"--loud=1"}, "--loud takes no value"},
        {{"--quiet="}, "--quiet takes no value"},
        {{"a.lwo", "--name"}, "--name needs a value"},
        {{"-n"}, "-n needs a value"},
        {{"--folder=d", "--nmae", "x"}, "unknown option --nmae (did you mean --name?)"},
        {{"--lodu=3"}, "unknown option --lodu (did you mean --loud?)"},
        {{"--hepl"}, "unknown option --hepl (did you mean --help?)"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"-x.lwo"}, "unknown option -x.lwo"},
        {{"-n=x"}, "unknown option -n=x"}, // '=' belongs to long names only
        {{"-lx"}, "unknown option -lx"},   // a short name is not a prefix of a long one
        {{"--name", ""}, "--name needs a name, not an empty word"},
        {{"--folder="}, "--folder needs a name, not an empty word"},
    };
    // Each case must fail with the exact message. --hepl is answered with --help even though the
    // toy table has no such entry, so help is offered beside the table's own names.
    for (const Case &c : cases) {
        ToyParse parse = parseToy(c.args);
        EXPECT_FALSE(parse.read) << c.args[0];
        EXPECT_EQ(parse.error, c.error) << c.args[0];
    }
}

TEST(CliOptionTable, HelpAnywhereAmongTheOptionsAsksForHelp) {
    // Help overrides any other slip on the same line: an unknown option, a switch given a value,
    // or a missing or empty value still gives a successful read with help set and no error.
    for (const Words &args : {
             Words{"-h"}, Words{"--help"}, Words{"a.lwo", "--loud", "-h", "b.lwo"},
             Words{"--name", "x", "--help"}, Words{"--name", "", "-h"}, // a value that will not do
             Words{"--frobnicate", "-h"},                               // an unknown option
             Words{"--loud=1", "--help", "-n"}, // a switch given a value, a missing value
             Words{"-h", "--name"},             // a missing value after it
         }) {
        ToyParse parse = parseToy(args);
        EXPECT_TRUE(parse.read) << parse.error;
        EXPECT_TRUE(parse.line.help) << args[0];
        EXPECT_EQ(parse.error, "") << args[0];
    }
}

TEST(CliOptionTable, HelpAsAValueOrAfterTheEndOfOptionsIsNoHelp) {
    // Help counts only where an option may stand: as the value of --name it becomes the name, and
    // after "--" it is an object.
    ToyParse value = parseToy({"--name", "-h"});
    ASSERT_TRUE(value.read) << value.error;
    EXPECT_FALSE(value.line.help);
    EXPECT_EQ(value.options.name, "-h");

    ToyParse object = parseToy({"--", "-h", "--help"});
    ASSERT_TRUE(object.read) << object.error;
    EXPECT_FALSE(object.line.help);
    EXPECT_EQ(object.line.objects.paths, (Words{"-h", "--help"}));
}

TEST(CliOptionTable, NearestWordIsASlipOfTheWordOrNothing) {
    const Words names = {"--direction", "--position", "--preset", "--json", "-o", "--help"};
    struct Case {
        const char *word;
        const char *nearest;
    } cases[] = {
        {"--dirction", "--direction"},  // a letter left out
        {"--directoin", "--direction"}, // two letters swapped
        {"--positon", "--position"},
        {"--prest", "--preset"},
        {"--jsno", "--json"},
        {"--jason", "--json"},
        {"--direction", "--direction"},
        {"--frobnicate", ""},
        {"--pos", ""}, // too far from each: a third of the word at most
        {"--js", ""},
        {"", ""},
        {"-p", "-o"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nearestWord(c.word, names), c.nearest) << c.word;
    EXPECT_EQ(nearestWord("a", {"b"}), ""); // never the whole of a short one
    // Among several candidates within reach the closest wins: abcdex is one edit from abcdef,
    // abcdxy two and abcxyz three.
    EXPECT_EQ(nearestWord("abcdef", {"abcxyz", "abcdxy", "abcdex"}), "abcdex");
}

TEST(CliOptionTable, TheHelpListsEachShownOptionWithItsTextInAColumn) {
    std::vector<Option<ToyOptions>> table = kToyTable;
    table.push_back({{"--hidden"}, "X", nullptr, readName<ToyOptions, &ToyOptions::name>});
    table.push_back(
        {{"--a-very-long-option-name"}, "VALUE", "wide", readName<ToyOptions, &ToyOptions::name>});
    table.push_back(
        {{"--kind"}, "K", "shown its own way", readName<ToyOptions, &ToyOptions::name>, true, "--kind a|b"});
    // Help text starts at column 29. "  -n, --name NAME" is 17 characters, so 12 spaces pad it,
    // and a second line of text is indented the full 29.
    const std::string column(29, ' ');
    // The entry with null text is left out, and the fifth field does not hide --folder or --quiet.
    // The long option overruns the column and gets one space, and --kind prints its sixth-field
    // form in place of its name and value label.
    EXPECT_EQ(optionsHelp(table), "  -n, --name NAME" + std::string(12, ' ') + "the name\n" +
                                      "  --folder DIR" + std::string(15, ' ') + "the folder\n" + column +
                                      "where it goes\n" + "  --loud" + std::string(21, ' ') + "say more\n" +
                                      "  --quiet" + std::string(20, ' ') + "say less\n" +
                                      "  --a-very-long-option-name VALUE wide\n" + "  --kind a|b" +
                                      std::string(17, ' ') + "shown its own way\n");
}

} // namespace
