// A command's options in one table. The table parses the command line (an
// option's value as the next word or after '=': `--layer 2`, `--layer=2`),
// hands a batch's child runs the options as given, and writes the help.
#pragma once

#include <string>
#include <vector>

#include "cli/object_list.h"

// One option. read takes the value (empty for a switch) and the name the
// option was given by; false with error when the value will not do.
template <typename Options> struct Option {
    std::vector<const char *> names; // "-o", "--output"
    const char *value;               // the help's word for its value ("FILE"); null for a switch
    const char *help;                // its lines in the help, after the first with '\n'; null: not shown
    bool (*read)(Options &options, const std::string &name, const std::string &value, std::string &error);
    bool passedOn = true;        // a batch hands it to each object's run; false: the batch decides it
    const char *shown = nullptr; // the help's left column, when it is not the names and the value
};

// What the command line held, before the options' values are read.
struct GivenOption {
    size_t option; // index in the table
    std::string name;
    std::string value;
};

struct CommandLine {
    std::vector<GivenOption> options; // in the order given
    ObjectList objects;
    bool help = false; // -h or --help: nothing else is read
};

// The names and whether each option of a table takes a value.
struct OptionShape {
    std::vector<const char *> names;
    bool takesValue = false;
};

// Sorts the words into options and objects; false with error for an
// unknown option (with the nearest name, when one is near), a missing value,
// or a value given to a switch. -h or --help anywhere among the options
// asks for help whatever else is wrong.
bool splitCommandLine(const std::vector<std::string> &args, const std::vector<OptionShape> &shapes,
                      CommandLine &line, std::string &error);

// The help's lines for the options: the left column, then the text.
struct OptionHelp {
    std::string shown;
    const char *help;
};
std::string optionsHelp(const std::vector<OptionHelp> &options);

// The closest of the words to word, when it is near enough to be a slip;
// empty otherwise.
std::string nearestWord(const std::string &word, const std::vector<std::string> &words);

template <typename Options> std::vector<OptionShape> optionShapes(const std::vector<Option<Options>> &table) {
    std::vector<OptionShape> shapes;
    for (const Option<Options> &option : table)
        shapes.push_back({option.names, option.value != nullptr});
    return shapes;
}

// Reads the command line into options; passOn gets the options a batch
// hands its child runs, as given. With help asked for, no value is read.
template <typename Options>
bool parseCommandLine(const std::vector<std::string> &args, const std::vector<Option<Options>> &table,
                      Options &options, CommandLine &line, std::string &error,
                      std::vector<std::string> *passOn = nullptr) {
    if (!splitCommandLine(args, optionShapes(table), line, error)) return false;
    if (line.help) return true;
    for (const GivenOption &given : line.options) {
        const Option<Options> &option = table[given.option];
        if (passOn && option.passedOn) {
            passOn->push_back(given.name);
            if (option.value) passOn->push_back(given.value);
        }
        if (!option.read(options, given.name, given.value, error)) return false;
    }
    return true;
}

template <typename Options> std::string optionsHelp(const std::vector<Option<Options>> &table) {
    std::vector<OptionHelp> lines;
    for (const Option<Options> &option : table) {
        if (!option.help) continue;
        std::string shown;
        if (option.shown) shown = option.shown;
        for (size_t i = 0; !option.shown && i < option.names.size(); ++i)
            shown += (i ? ", " : "") + std::string(option.names[i]);
        if (!option.shown && option.value) shown += " " + std::string(option.value);
        lines.push_back({shown, option.help});
    }
    return optionsHelp(lines);
}

// Readers for the common kinds of value.

// A value that names something (a file, a folder): not an empty word.
template <typename Options, std::string Options::*Field>
bool readName(Options &options, const std::string &name, const std::string &value, std::string &error) {
    options.*Field = value;
    if (!value.empty()) return true;
    error = name + " needs a name, not an empty word";
    return false;
}

template <typename Options, bool Options::*Field>
bool readSwitch(Options &options, const std::string &, const std::string &, std::string &) {
    options.*Field = true;
    return true;
}
