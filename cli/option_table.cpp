/*
 * Sorts a command's words into options and object files, suggests the nearest name for an unknown
 * option, and lays out the options' help in two columns. splitCommandLine offers each word to
 * takeObject first, then reads it as a short option with an attached value, then looks it up in
 * the table, taking a value after '=' or from the next word.
 */
#include "cli/option_table.h"

#include <algorithm>

namespace {

const size_t kHelpColumn = 29; // where an option's text starts in the help

// A linear search over every name of every option; when nothing matches, index is left at
// shapes.size().
bool findOption(const std::vector<OptionShape> &shapes, const std::string &name, size_t &index) {
    for (index = 0; index < shapes.size(); ++index)
        for (const char *known : shapes[index].names)
            if (name == known) return true;
    return false;
}

std::string unknownOption(const std::string &name, const std::vector<OptionShape> &shapes) {
    // "--help" is added so that a slip such as --hepl is pointed to it, though no table holds it.
    std::vector<std::string> names = {"--help"};
    for (const OptionShape &shape : shapes)
        names.insert(names.end(), shape.names.begin(), shape.names.end());
    std::string nearest = nearestWord(name, names);
    return "unknown option " + name + (nearest.empty() ? "" : " (did you mean " + nearest + "?)");
}

// The edits (insert, delete, replace, swap two neighbours) from one word to another.
size_t editDistance(const std::string &from, const std::string &to) {
    // cost[i][j] is the edits between the first i characters of from and the first j of to. The
    // swap case makes "--ouptut" one edit from "--output".
    std::vector<std::vector<size_t>> cost(from.size() + 1, std::vector<size_t>(to.size() + 1));
    for (size_t i = 0; i <= from.size(); ++i)
        for (size_t j = 0; j <= to.size(); ++j) {
            if (i == 0 || j == 0) {
                cost[i][j] = i + j;
                continue;
            }
            size_t best = std::min({cost[i - 1][j] + 1, cost[i][j - 1] + 1,
                                    cost[i - 1][j - 1] + (from[i - 1] == to[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && from[i - 1] == to[j - 2] && from[i - 2] == to[j - 1])
                best = std::min(best, cost[i - 2][j - 2] + 1);
            cost[i][j] = best;
        }
    return cost[from.size()][to.size()];
}

// A short option with its value in the same word, as in -j4 or -oout.lwo.
// '=' is not taken as the start of such a value: -j=4 stays unknown.
bool attachedValue(const std::string &arg, const std::vector<OptionShape> &shapes, GivenOption &given) {
    // The first two characters must name a value-taking option: -j4 gives -j with "4", while -vq
    // for a switch -v is not split and falls to the unknown-option path.
    if (arg.size() <= 2 || arg[0] != '-' || arg[1] == '-' || arg[2] == '=') return false;
    size_t option = 0;
    if (!findOption(shapes, arg.substr(0, 2), option) || !shapes[option].takesValue) return false;
    given = {option, arg.substr(0, 2), arg.substr(2)};
    return true;
}

} // namespace

std::string nearestWord(const std::string &word, const std::vector<std::string> &words) {
    // A slip is a third of the word at most, and never the whole of a short one.
    size_t most = std::max<size_t>(1, word.size() / 3);
    std::string nearest;
    size_t best = most + 1;
    for (const std::string &known : words) {
        size_t distance = editDistance(word, known);
        if (distance < best && distance < known.size()) {
            best = distance;
            nearest = known;
        }
    }
    return nearest;
}

bool splitCommandLine(const std::vector<std::string> &args, const std::vector<OptionShape> &shapes,
                      CommandLine &line, std::string &error) {
    // The first wrong word is the error, unless -h comes after it.
    std::string problem;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (takeObject(arg, line.objects)) continue;
        if (arg == "-h" || arg == "--help") {
            line.help = true;
            return true;
        }
        // Only words beginning with "--" are split at '='; any other word is looked up whole.
        size_t equals = arg.compare(0, 2, "--") == 0 ? arg.find('=') : std::string::npos;
        GivenOption given{0, arg.substr(0, equals), ""};
        if (attachedValue(arg, shapes, given)) {
            line.options.push_back(given);
            continue;
        }
        if (!findOption(shapes, given.name, given.option)) {
            if (problem.empty()) problem = unknownOption(given.name, shapes);
            continue;
        }
        bool takesValue = shapes[given.option].takesValue;
        if (equals != std::string::npos && !takesValue) {
            if (problem.empty()) problem = given.name + " takes no value";
            continue;
        }
        if (equals != std::string::npos) {
            given.value = arg.substr(equals + 1);
        } else if (takesValue && i + 1 >= args.size()) {
            if (problem.empty()) problem = arg + " needs a value";
            continue;
        } else if (takesValue) {
            // The next word is taken as the value even when it begins with '-': "--layer -1" gives
            // "-1", for the reader to judge.
            given.value = args[++i];
        }
        line.options.push_back(given);
    }
    if (problem.empty()) return true;
    error = problem;
    return false;
}

std::string optionsHelp(const std::vector<OptionHelp> &options) {
    std::string text;
    for (const OptionHelp &option : options) {
        std::string left = "  " + option.shown;
        // The left column is padded to column 29; a longer one gets a single space. "  -o,
        // --output FILE" (19 characters) gets 10.
        left += std::string(left.size() < kHelpColumn ? kHelpColumn - left.size() : 1, ' ');
        std::string help = option.help;
        // The <= makes an empty help one line, and a help ending in '\n' end with an empty
        // indented line.
        for (size_t start = 0; start <= help.size();) {
            size_t end = help.find('\n', start);
            if (end == std::string::npos) end = help.size();
            text +=
                (start == 0 ? left : std::string(kHelpColumn, ' ')) + help.substr(start, end - start) + "\n";
            start = end + 1;
        }
    }
    return text;
}
