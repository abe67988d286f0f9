// Readers of the option values several commands take, and of the fields
// their option records share by name (kind, direction, tokens, -o, -j...).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/option_table.h"
#include "command/face.h"

// Readers of values that several commands take; false with error naming
// the option when the value will not do.
bool readLayerNumber(const std::string &option, const std::string &value, std::optional<int> &layer,
                     std::string &error);
bool readCp932Text(const std::string &option, const std::string &value, std::string &error);
// A text typed into the command's panel: CP932 must hold it, in the bytes
// the command reads of an edit.
bool readEditText(const std::string &option, const std::string &value, std::string &error);
bool readOneOf(const std::string &option, const std::string &value, const std::vector<std::string> &allowed,
               std::string &error);
// -j N: from 1 to 1024.
bool readJobCount(const std::string &option, const std::string &value, int &jobs, std::string &error);
// A tolerance: a finite number of 0 or more, read the same whatever the locale.
bool readDistance(const std::string &option, const std::string &value, double &distance, std::string &error);

// Where the results go: -o names a file with one object and a folder with
// several (then it moves from path to folder); --output always a file,
// --out-dir always a folder. False with error when they do not go together.
struct OutputChoice {
    std::string path;   // -o or --output
    std::string option; // which of the two was given
    std::string folder; // --out-dir
};
bool checkOutputs(size_t objectCount, OutputChoice &output, std::string &error);

inline const std::vector<std::string> kKindWords(kMapKindWords, kMapKindWords + kMapKindCount);
inline const std::vector<std::string> kDirectionWords = {"neg", "pos"};
inline const std::vector<std::string> kPositionWords = {"prefix", "suffix"};

// A text the command is given (a token, a preset's name), as its panel takes it.
template <typename Options, std::optional<std::string> Options::*Field>
bool readPanelText(Options &options, const std::string &name, const std::string &value, std::string &error) {
    options.*Field = value;
    return readEditText(name, value, error);
}

// A word of a fixed set.
template <typename Options, std::optional<std::string> Options::*Field, const std::vector<std::string> &Words>
bool readWord(Options &options, const std::string &name, const std::string &value, std::string &error) {
    options.*Field = value;
    return readOneOf(name, value, Words, error);
}

template <typename Options, double Options::*Field>
bool readTolerance(Options &options, const std::string &name, const std::string &value, std::string &error) {
    return readDistance(name, value, options.*Field, error);
}

template <typename Options>
bool readOutput(Options &options, const std::string &name, const std::string &value, std::string &error) {
    options.outputOption = name;
    return readName<Options, &Options::outputPath>(options, name, value, error);
}

template <typename Options>
bool readJobs(Options &options, const std::string &name, const std::string &value, std::string &error) {
    return readJobCount(name, value, options.jobs, error);
}

template <typename Options>
bool readLayer(Options &options, const std::string &name, const std::string &value, std::string &error) {
    return readLayerNumber(name, value, options.layer, error);
}

// A map name: it has no bound of its own.
template <typename Options>
bool readOff(Options &options, const std::string &name, const std::string &value, std::string &error) {
    options.off.push_back(value);
    return readCp932Text(name, value, error);
}
