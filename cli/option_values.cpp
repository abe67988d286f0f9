/*
 * Checks and converts option values; each reader answers false with an error quoting the option
 * and the value as given. Numbers are read whole, with strtol rejecting trailing text and
 * readDistance reading '.' as the decimal point in the classic locale. checkOutputs settles -o,
 * --output and --out-dir together once the object count is known.
 */
#include "cli/option_values.h"

#include <cmath>
#include <filesystem>
#include <locale>
#include <sstream>
#include <utility>

#include "modeler/text/cp932.h"

bool readLayerNumber(const std::string &option, const std::string &value, std::optional<int> &layer,
                     std::string &error) {
    char *end = nullptr;
    long number = std::strtol(value.c_str(), &end, 10);
    // An empty value is refused outright, since strtol would read it as 0; "2x" fails at end. The
    // range is checked on the long before the cast.
    if (value.empty() || *end != '\0' || number < 0 || number > 65535) {
        error = option + " takes a layer number from 0 to 65535, not \"" + value + "\"";
        return false;
    }
    layer = int(number);
    return true;
}

bool readCp932Text(const std::string &option, const std::string &value, std::string &error) {
    std::string cp932;
    // Only whether the text converts matters; the converted bytes are dropped.
    if (utf8ToCp932(value, cp932)) return true;
    error = option + " \"" + value + "\" cannot be written in the modeler's code page (CP932)";
    return false;
}

bool readEditText(const std::string &option, const std::string &value, std::string &error) {
    if (!readCp932Text(option, value, error)) return false;
    std::string cp932;
    utf8ToCp932(value, cp932);
    // The length is counted in CP932 bytes, not UTF-8, and must stay below kTextBufferSize.
    if (cp932.size() < size_t(kTextBufferSize)) return true;
    error = option + " \"" + value + "\" is longer than the " + std::to_string(kTextBufferSize - 1) +
            " bytes the command reads of it";
    return false;
}

bool readOneOf(const std::string &option, const std::string &value, const std::vector<std::string> &allowed,
               std::string &error) {
    for (const std::string &word : allowed)
        if (value == word) return true;
    error = option + " takes ";
    for (size_t i = 0; i < allowed.size(); ++i)
        error += allowed[i] + (i + 2 < allowed.size() ? ", " : i + 2 == allowed.size() ? " or " : "");
    error += ", not \"" + value + "\"";
    return false;
}

bool readJobCount(const std::string &option, const std::string &value, int &jobs, std::string &error) {
    const long kMostJobs = 1024;
    char *end = nullptr;
    long number = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || number < 1 || number > kMostJobs) {
        error = option + " takes a number of runs at a time from 1 to " + std::to_string(kMostJobs) +
                ", not \"" + value + "\"";
        return false;
    }
    jobs = int(number);
    return true;
}

bool readDistance(const std::string &option, const std::string &value, double &distance, std::string &error) {
    std::istringstream in(value);
    in.imbue(std::locale::classic());
    double number = 0;
    // The whole value must be read: "1.5m" fails on peek, and isfinite rejects "inf" and "nan".
    bool read = bool(in >> number) && in.peek() == std::char_traits<char>::eof();
    if (read && std::isfinite(number) && number >= 0) {
        distance = number;
        return true;
    }
    error = option + " takes a finite number of 0 or more, not \"" + value + "\"";
    return false;
}

// Whether -o given with one object names a folder: it ends with a slash, or
// it is one already.
static bool namesFolder(const std::string &path) {
    // "-" is standard output and never a folder.
    if (path.empty() || path == "-") return false;
    char last = path.back();
    std::error_code ignored;
    return last == '/' || last == '\\' ||
           std::filesystem::is_directory(std::filesystem::u8path(path), ignored);
}

bool checkOutputs(size_t objectCount, OutputChoice &output, std::string &error) {
    bool several = objectCount > 1;
    const std::string &given = output.option;
    // The checks run in order and only the first failing one sets error.
    if (!output.path.empty() && !output.folder.empty())
        error = given + " and --out-dir cannot be used together";
    else if (several && given == "--output")
        error = "--output names one file; with several objects, name a folder: -o DIR or --out-dir DIR";
    else if (several && output.path == "-")
        error = "-o - writes one object to standard output, not " + std::to_string(objectCount);
    else if (output.folder == "-")
        error = "--out-dir takes a folder, not -";
    if (!error.empty()) return false;
    // -o names a folder with several objects, and with one when it ends with
    // a slash or is a folder already: the object is written into it.
    if (given == "-o" && !several && namesFolder(output.path)) several = true;
    // std::exchange moves the path into folder and empties path, so later code sees only the
    // folder.
    if (several && !output.path.empty()) output.folder = std::exchange(output.path, "");
    return true;
}
