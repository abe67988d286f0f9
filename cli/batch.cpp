#include "cli/batch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "cli/run_object.h"
#include "cli/scratch.h"
#include "cli/settings_files.h"
#include "cli/text.h"
#include "modeler/files/files.h"
#include "modeler/process/process.h"
#include "modeler/text/width.h"

namespace fs = std::filesystem;

namespace {

bool ranToTheEnd(int status) {
    return status == kExitDone || status == kExitMessage || status == kExitStrict;
}

std::string layerCell(const RunReport &report) {
    if (!report.hasLayer) return "";
    std::string cell = std::to_string(report.layerNumber);
    return report.layerName.empty() ? cell : cell + " " + quotedName(report.layerName);
}

// The object's name begins most errors: a line or a cell that names the
// object already says it once.
std::string withoutObject(const std::string &text, const std::string &objectPath) {
    std::string prefix = shownText(objectPath) + ": ";
    return text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : text;
}

std::string writtenCell(const RunReport &report, int status) {
    if (status != kExitDone || !report.messages.empty()) return "no";
    if (!report.confirmed) return "no (cancelled)";
    if (report.dryRun) return "no (dry run)";
    return report.outputPath.empty() ? "no (no change)" : shownText(report.outputPath);
}

std::string countsWords(const BatchEntry &entry) {
    std::string words = "layer " + entry.layer + ", " + std::to_string(entry.pairs) + " pair" +
                        (entry.pairs == 1 ? "" : "s") + ": " + std::to_string(entry.moved) + " moved, " +
                        std::to_string(entry.copied) + " copied, " + std::to_string(entry.replaced) +
                        " replaced";
    if (entry.warnings > 0)
        words += ", " + std::to_string(entry.warnings) + " warning" + (entry.warnings == 1 ? "" : "s");
    return words;
}

std::string entryLine(const BatchEntry &entry, const RunReport &report) {
    std::string object = shownText(entry.objectPath);
    std::string status =
        entry.status == kExitDone ? "" : " (exit status " + std::to_string(entry.status) + ")";
    if (!ranToTheEnd(entry.status) || !report.messages.empty())
        return object + ": " + withoutObject(entry.error, entry.objectPath) + status;
    if (!entry.counted) return object + ": " + outcomeWords(report) + status;
    return object + ": " + countsWords(entry) + "; " + outcomeWords(report) + status;
}

} // namespace

BatchEntry batchEntry(const RunOptions &options, int status, const RunReport &report,
                      const std::string &error) {
    BatchEntry entry;
    entry.objectPath = options.objectPath;
    entry.status = status;
    if (!ranToTheEnd(status)) entry.error = shownText(error);
    for (const std::string &message : report.messages)
        entry.error += (entry.error.empty() ? "" : "; ") + messageLine(report, message);
    if (status == kExitStrict) entry.error = outcomeWords(report);
    entry.settled = report.confirmed && !report.refused;
    entry.counted = ranToTheEnd(status) && report.confirmed && report.messages.empty();
    entry.layer = layerCell(report);
    if (entry.counted) {
        entry.pairs = uint32_t(report.pairs.size());
        for (const PairReport &pair : report.pairs) {
            entry.moved += pair.moved;
            entry.copied += pair.copied;
            entry.replaced += pair.replaced;
        }
        entry.warnings = uint32_t(report.warnings.size());
    }
    entry.written = writtenCell(report, status);
    entry.line = entryLine(entry, report);
    if (ranToTheEnd(status)) {
        entry.json = formatReportJson(report);
        if (!entry.json.empty() && entry.json.back() == '\n') entry.json.pop_back();
    }
    return entry;
}

namespace {

const char kEntryHeading[] = "sorvex batch entry 1";

// A field's value on one line: backslashes, line feeds and carriage returns escaped.
std::string escapedValue(const std::string &value) {
    std::string escaped;
    for (char c : value) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\r')
            escaped += "\\r";
        else
            escaped += c;
    }
    return escaped;
}

std::string unescapedValue(const std::string &value) {
    std::string text;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        char next = value[++i];
        text += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return text;
}

bool readNumber(const std::string &value, uint32_t &number) {
    char *end = nullptr;
    unsigned long read = std::strtoul(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || read > UINT32_MAX) return false;
    number = uint32_t(read);
    return true;
}

struct NumberField {
    const char *name;
    uint32_t BatchEntry::*field;
};

const NumberField kNumberFields[] = {
    {"pairs", &BatchEntry::pairs},       {"moved", &BatchEntry::moved},       {"copied", &BatchEntry::copied},
    {"replaced", &BatchEntry::replaced}, {"warnings", &BatchEntry::warnings},
};

struct TextField {
    const char *name;
    std::string BatchEntry::*field;
};

const TextField kTextFields[] = {
    {"error", &BatchEntry::error}, {"layer", &BatchEntry::layer}, {"written", &BatchEntry::written},
    {"line", &BatchEntry::line},   {"json", &BatchEntry::json},
};

// Reads one "name value" line into the entry; false when it is none.
bool readField(const std::string &name, const std::string &value, BatchEntry &entry) {
    if (name == "status") {
        uint32_t status;
        if (!readNumber(value, status) || status > kExitStrict) return false;
        entry.status = int(status);
        return true;
    }
    if (name == "settled" || name == "counted") {
        (name == "settled" ? entry.settled : entry.counted) = value == "1";
        return value == "0" || value == "1";
    }
    for (const NumberField &field : kNumberFields)
        if (name == field.name) return readNumber(value, entry.*field.field);
    for (const TextField &field : kTextFields) {
        if (name != field.name) continue;
        entry.*field.field = unescapedValue(value);
        return true;
    }
    return false;
}

} // namespace

std::string entryText(const BatchEntry &entry) {
    std::string text = std::string(kEntryHeading) + "\n";
    text += "status " + std::to_string(entry.status) + "\n";
    text += std::string("settled ") + (entry.settled ? "1" : "0") + "\n";
    text += std::string("counted ") + (entry.counted ? "1" : "0") + "\n";
    for (const NumberField &field : kNumberFields)
        text += std::string(field.name) + " " + std::to_string(entry.*field.field) + "\n";
    for (const TextField &field : kTextFields)
        text += std::string(field.name) + " " + escapedValue(entry.*field.field) + "\n";
    return text;
}

bool readEntryText(const std::string &text, BatchEntry &entry) {
    size_t start = 0;
    bool heading = true, status = false;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) return false; // cut short
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (heading) {
            if (line != kEntryHeading) return false;
            heading = false;
            continue;
        }
        size_t space = line.find(' ');
        if (space == std::string::npos) return false;
        std::string name = line.substr(0, space);
        if (!readField(name, line.substr(space + 1), entry)) return false;
        status = status || name == "status";
    }
    return status;
}

int runBatchChild(const RunOptions &options) {
    RunReport report;
    std::string error;
    int status = runFromOptions(options, report, error);
    std::string text = entryText(batchEntry(options, status, report, error));
    SaveFile save;
    SaveFault fault;
    if (beginSave(options.batchResult, save, fault, error) &&
        saveBytes(save, text.data(), text.size(), error) && commitSave(save, error))
        return status;
    abandonSave(save);
    std::fprintf(stderr, "sorvex run: %s: the run's result cannot be written: %s\n",
                 shownText(options.batchResult).c_str(), shownText(error).c_str());
    return status;
}

namespace {

// The file name an object is written under in an output folder; Windows
// does not tell names apart by the case of their letters.
std::string nameInFolder(const std::string &objectPath) {
    std::string name = fs::u8path(objectPath).filename().u8string();
#ifdef _WIN32
    for (char &c : name)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
#endif
    return name;
}

std::string sameFile(const std::string &path) {
    std::error_code ignored;
    fs::path canonical = fs::weakly_canonical(fs::u8path(path), ignored);
    return ignored ? path : canonical.u8string();
}

// What is refused before anything runs: an object given twice, and two
// objects that would be written to one file of the output folder.
int checkObjects(const RunOptions &options) {
    const std::vector<std::string> &paths = options.objectPaths;
    std::map<std::string, size_t> files, names; // each to the first object it is
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!files.emplace(sameFile(paths[i]), i).second)
            return usageError("run", paths[i] + " is given twice");
        if (options.outputFolder.empty()) continue;
        auto [first, added] = names.emplace(nameInFolder(paths[i]), i);
        if (!added)
            return usageError("run", paths[first->second] + " and " + paths[i] +
                                         " would both be written to " +
                                         pathInFolder(options.outputFolder, paths[i]));
    }
    std::string error;
    if (options.outputFolder.empty() || checkOutputFolder(options.outputFolder, error)) return kExitDone;
    std::fprintf(stderr, "sorvex run: %s\n", shownText(error).c_str());
    return kExitFile;
}

// The runs of a batch as they end: their entries in the order the objects
// were given, and a count on a terminal.
struct Batch {
    const RunOptions &options;
    std::vector<BatchEntry> entries;
    size_t ended = 0;
    bool counting = false; // standard error is a terminal
    ScratchDir scratch;    // the settings copies and the children's results
    std::string program;   // this program, for the children; empty: every run here
    size_t atOnce = 1;

    explicit Batch(const RunOptions &given) : options(given), entries(given.objectPaths.size()) {}
};

void clearCount(const Batch &batch) {
    if (!batch.counting) return;
    std::string blank(std::to_string(batch.entries.size()).size() * 2 + 1, ' ');
    std::fprintf(stderr, "\r%s\r", blank.c_str());
}

void showCount(const Batch &batch) {
    if (!batch.counting) return;
    std::fprintf(stderr, "\r%zu/%zu", batch.ended, batch.entries.size());
    std::fflush(stderr);
}

void finish(Batch &batch, size_t index, BatchEntry entry) {
    entry.objectPath = batch.options.objectPaths[index];
    ++batch.ended;
    clearCount(batch);
    if (!batch.options.json) {
        std::printf("%s\n", entry.line.c_str());
        std::fflush(stdout);
    }
    batch.entries[index] = std::move(entry);
    showCount(batch);
}

BatchEntry failedEntry(const std::string &objectPath, int status, const std::string &error) {
    BatchEntry entry;
    entry.objectPath = objectPath;
    entry.status = status;
    entry.error = shownText(error);
    entry.written = "no";
    entry.line = shownText(objectPath) + ": " + withoutObject(entry.error, objectPath) + " (exit status " +
                 std::to_string(status) + ")";
    return entry;
}

// The options of the run of one object, with its settings in that folder
// (empty: where the options say).
RunOptions oneObject(const RunOptions &options, size_t index, const std::string &settings) {
    RunOptions one = options;
    one.objectPaths = {options.objectPaths[index]};
    one.objectPath = options.objectPaths[index];
    if (!settings.empty()) one.settingsDirectory = settings;
    return one;
}

BatchEntry runHere(const Batch &batch, size_t index, const std::string &settings) {
    RunOptions one = oneObject(batch.options, index, settings);
    RunReport report;
    std::string error;
    int status = runFromOptions(one, report, error);
    return batchEntry(one, status, report, error);
}

std::string scratchFile(const Batch &batch, const std::string &kind, size_t index) {
    return (batch.scratch.path / (kind + "-" + std::to_string(index + 1))).u8string();
}

std::vector<std::string> childArguments(const Batch &batch, size_t index, const std::string &settings) {
    const RunOptions &options = batch.options;
    std::vector<std::string> args = {"run"};
    args.insert(args.end(), options.passOn.begin(), options.passOn.end());
    if (!settings.empty()) args.insert(args.end(), {"--settings-dir", settings});
    if (!options.outputFolder.empty()) args.insert(args.end(), {"--out-dir", options.outputFolder});
    args.insert(args.end(),
                {"--batch-result", scratchFile(batch, "result", index), "--", options.objectPaths[index]});
    return args;
}

// The entry a child left, or why there is none.
BatchEntry childEntry(const Batch &batch, size_t index, int status, const std::string &how) {
    std::string text, ignored;
    BatchEntry entry;
    if (readWholeFile(scratchFile(batch, "result", index), text, ignored) && readEntryText(text, entry))
        return entry;
    std::string ended = how.empty() ? "exit status " + std::to_string(status) : how;
    return failedEntry(batch.options.objectPaths[index], kExitModule,
                       "the run ended without a result (" + ended + ")");
}

// A throwaway folder with a copy of the settings file as the runs before
// have left it: the run reads the settings, and what it saves is dropped.
bool copiedSettings(const Batch &batch, size_t index, std::string &folder, std::string &error) {
    const RunOptions &options = batch.options;
    folder = scratchFile(batch, "settings", index);
    std::error_code failed;
    fs::create_directories(fs::u8path(folder), failed);
    if (failed) {
        error = "cannot make a folder for a copy of the settings: " + failed.message();
        return false;
    }
    std::string saved =
        options.settingsDirectory.empty() ? defaultSettingsDirectory() : options.settingsDirectory;
    return copySettings(saved, fs::u8path(folder), error);
}

void dropSettingsCopy(const std::string &folder) {
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(fs::u8path(folder), ignored);
}

// Runs the objects from first to end, atOnce at a time in children (or
// here); with the saved settings themselves, or each with a copy.
void runObjects(Batch &batch, size_t first, size_t end, bool ownSettings) {
    std::vector<ChildProcess> running;
    std::vector<size_t> indices;
    std::vector<std::string> copies;
    size_t next = first;
    while (next < end || !running.empty()) {
        while (next < end && running.size() < batch.atOnce) {
            size_t index = next++;
            const std::string &objectPath = batch.options.objectPaths[index];
            std::string copy, error;
            ChildProcess child;
            if (!ownSettings && !copiedSettings(batch, index, copy, error)) {
                finish(batch, index, failedEntry(objectPath, kExitFile, error));
                dropSettingsCopy(copy);
                continue;
            }
            std::string settings = ownSettings ? batch.options.settingsDirectory : copy;
            if (batch.program.empty()) {
                finish(batch, index, runHere(batch, index, settings));
            } else if (startChild(batch.program, childArguments(batch, index, settings), child, error)) {
                running.push_back(child);
                indices.push_back(index);
                copies.push_back(copy);
                continue;
            } else {
                finish(batch, index, failedEntry(objectPath, kExitModule, error));
            }
            dropSettingsCopy(copy);
        }
        if (running.empty()) continue;
        int status = 0;
        std::string how;
        size_t at = waitForChild(running, status, how);
        finish(batch, indices[at], childEntry(batch, indices[at], status, how));
        dropSettingsCopy(copies[at]);
        running.erase(running.begin() + long(at));
        indices.erase(indices.begin() + long(at));
        copies.erase(copies.begin() + long(at));
    }
}

// The settings a run confirms are the same for every object of a batch, so
// one run reads and writes the settings file as a single run would, and the
// others run against copies of what it saved: a preset is added once.
// Objects run alone, one after another, until one keeps its settings; with
// -i each run is the user's own, so every run keeps its settings.
size_t runSettlingSettings(Batch &batch) {
    const RunOptions &options = batch.options;
    if (options.dryRun || options.fresh || options.cancel) return 0; // nothing of theirs is saved
    size_t count = batch.entries.size();
    for (size_t index = 0; index < count; ++index) {
        runObjects(batch, index, index + 1, true);
        if (batch.entries[index].settled && !options.interactive) return index + 1;
    }
    return count;
}

size_t runsAtOnce(const RunOptions &options) {
    if (options.interactive) return 1;
    size_t jobs = options.jobs > 0 ? size_t(options.jobs) : size_t(std::thread::hardware_concurrency());
    return std::clamp<size_t>(jobs, 1, kMostChildren);
}

std::string padded(const std::string &text, size_t width, bool right) {
    size_t shown = size_t(displayWidth(text));
    std::string pad(shown < width ? width - shown : 0, ' ');
    return right ? pad + text : text + pad;
}

std::string summaryTable(const std::vector<BatchEntry> &entries) {
    const std::vector<std::string> heading = {"object",   "layer",    "pairs",   "moved", "copied",
                                              "replaced", "warnings", "written", "error"};
    std::vector<std::vector<std::string>> rows = {heading};
    for (const BatchEntry &entry : entries) {
        auto count = [&](uint32_t number) { return entry.counted ? std::to_string(number) : "-"; };
        rows.push_back({shownText(entry.objectPath), entry.layer.empty() ? "-" : entry.layer,
                        count(entry.pairs), count(entry.moved), count(entry.copied), count(entry.replaced),
                        count(entry.warnings), entry.written, withoutObject(entry.error, entry.objectPath)});
    }
    std::vector<size_t> widths(heading.size(), 0);
    for (const std::vector<std::string> &row : rows)
        for (size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], size_t(displayWidth(row[column])));
    std::string table;
    for (const std::vector<std::string> &row : rows) {
        std::string line;
        for (size_t column = 0; column < row.size(); ++column) {
            bool last = column + 1 == row.size(), number = column >= 2 && column <= 6;
            line += (column ? "  " : "") + (last ? row[column] : padded(row[column], widths[column], number));
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        table += line + "\n";
    }
    return table;
}

// The table, then how many runs ended with each status.
std::string summaryText(const std::vector<BatchEntry> &entries, int status) {
    std::map<int, size_t> byStatus;
    for (const BatchEntry &entry : entries)
        ++byStatus[entry.status];
    std::string text = "\n" + summaryTable(entries) + std::to_string(entries.size()) + " objects:";
    for (const auto &[ended, count] : byStatus) {
        text += (ended == byStatus.begin()->first ? " " : ", ") + std::to_string(count);
        text += ended == kExitDone ? " done" : " with exit status " + std::to_string(ended);
    }
    return text + "; exit status " + std::to_string(status) + "\n";
}

std::string summaryJson(const std::vector<BatchEntry> &entries, int status) {
    std::string json = "{\"objects\":[";
    for (size_t i = 0; i < entries.size(); ++i) {
        const BatchEntry &entry = entries[i];
        json += (i ? ",{" : "{") + std::string("\"object\":") + jsonString(entry.objectPath);
        json += ",\"status\":" + std::to_string(entry.status);
        json += ",\"error\":" + (entry.error.empty() ? std::string("null") : jsonString(entry.error));
        json += ",\"report\":" + (entry.json.empty() ? std::string("null") : entry.json) + "}";
    }
    return json + "],\"status\":" + std::to_string(status) + "}\n";
}

} // namespace

int runBatch(const RunOptions &options) {
    int status = checkObjects(options);
    if (status != kExitDone) return status;
    Batch batch(options);
    if (batch.scratch.path.empty()) {
        std::fprintf(stderr, "sorvex run: cannot make a temporary folder for the runs\n");
        return kExitFile;
    }
    batch.counting = standardErrorIsTerminal();
    batch.atOnce = runsAtOnce(options);
    // One at a time, the runs stay in this process.
    if (batch.atOnce > 1) batch.program = programPath();
    showCount(batch);
    size_t settled = runSettlingSettings(batch);
    runObjects(batch, settled, batch.entries.size(), false);
    clearCount(batch);
    for (const BatchEntry &entry : batch.entries)
        status = std::max(status, entry.status);
    std::string summary =
        options.json ? summaryJson(batch.entries, status) : summaryText(batch.entries, status);
    std::fputs(summary.c_str(), stdout);
    return status;
}
