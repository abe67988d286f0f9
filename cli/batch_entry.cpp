/*
 * Turns one object's finished run into a BatchEntry: its printed line, its summary-table cells,
 * its counts and its JSON report. A run that never reached a report gets a minimal entry from
 * failedEntry instead. A child writes its entry with entryText as a single JSON line tagged with a
 * format string, and the batch reads it back with readEntryText, which checks the type of every
 * field. worseStatus ranks two statuses so the batch can keep the worst one.
 */
#include "cli/batch_entry.h"

#include <iterator>

#include "cli/report_json.h"
#include "cli/report_text.h"
#include "cli/text.h"

// Strips a leading "<shown path>: " from text when it is there and leaves the text as it is
// otherwise. For example, if shownText gives a.obj, then "a.obj: cannot read" becomes "cannot
// read".
std::string withoutObject(const std::string &text, const std::string &objectPath) {
    std::string prefix = shownText(objectPath) + ": ";
    return text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : text;
}

namespace {

// These three statuses mean the command finished its work; with any other status, error carries
// the reason the run stopped.
bool ranToTheEnd(int status) {
    return status == kExitDone || status == kExitMessage || status == kExitStrict;
}

// The layer number, followed by the quoted name when the layer has one; empty when the report has
// no layer.
std::string layerCell(const RunReport &report) {
    if (!report.hasLayer) return "";
    std::string cell = std::to_string(report.layerNumber);
    return report.layerName.empty() ? cell : cell + " " + quotedName(report.layerName);
}

std::string settingsCell(const RunSettings &settings) {
    return kindName(settings.mapType) + ", " + directionWords(settings.direction) + ", " +
           positionWords(settings.tokenPosition) + ", " + quotedName(settings.sourceToken) + " -> " +
           quotedName(settings.targetToken);
}

// The order of the checks matters: a failing status or any message wins over a cancel, a cancel
// wins over a dry run, and an empty output path after all of these means nothing changed.
std::string writtenCell(const RunReport &report, int status) {
    if (status != kExitDone || !report.messages.empty()) return "no";
    if (!report.confirmed) return "no (cancelled)";
    if (report.dryRun) return "no (dry run)";
    return report.outputPath.empty() ? "no (no change)" : shownText(report.outputPath);
}

// Picks singular or plural from the count: 1 gives "pair" and 2 gives "pairs". The warning count
// appears only when it is above zero.
std::string countsWords(const BatchEntry &entry) {
    std::string words = "layer " + entry.layer + ", " + std::to_string(entry.pairs) + " pair" +
                        (entry.pairs == 1 ? "" : "s") + ": " + std::to_string(entry.moved) + " moved, " +
                        std::to_string(entry.copied) + " copied, " + std::to_string(entry.replaced) +
                        " replaced";
    if (entry.warnings > 0)
        words += ", " + std::to_string(entry.warnings) + " warning" + (entry.warnings == 1 ? "" : "s");
    return words;
}

// The line takes one of three shapes: the error for a failed run or a run with messages, the
// outcome alone for an uncounted run, or the counts plus the outcome. The exit-status suffix is
// added only when the status is not kExitDone.
std::string entryLine(const BatchEntry &entry, const RunReport &report) {
    std::string object = shownText(entry.objectPath);
    std::string status =
        entry.status == kExitDone ? "" : " (exit status " + std::to_string(entry.status) + ")";
    if (!ranToTheEnd(entry.status) || !report.messages.empty())
        return object + ": " + withoutObject(entry.error, entry.objectPath) + status;
    if (!entry.counted) return object + ": " + outcomeWords(report) + status;
    // Each warning under the line, as a run alone lists them.
    std::string line = object + ": " + countsWords(entry) + "; " + outcomeWords(report) + status;
    for (const RunWarning &warning : report.warnings)
        line += "\n  warning: " + warning.text;
    return line;
}

} // namespace

// The error starts as the reason only when the run did not finish, then has each message appended,
// separated by "; ". The counts are filled only for counted runs, so every other run keeps zeros.
BatchEntry batchEntry(const RunOptions &options, int status, const RunReport &report,
                      const std::string &error) {
    BatchEntry entry;
    entry.objectPath = options.objectPath;
    entry.status = status;
    if (!ranToTheEnd(status)) entry.error = shownText(error);
    for (const std::string &message : report.messages)
        entry.error += (entry.error.empty() ? "" : "; ") + messageLine(report, message);
    // A --strict refusal replaces everything gathered above with the outcome words.
    if (status == kExitStrict) entry.error = outcomeWords(report);
    // A dry run and --fresh hand the command a copy of the settings.
    entry.settled = report.confirmed && !report.refused && !report.dryRun && !report.fresh;
    // A run with messages is never counted, even one that confirmed and finished.
    entry.counted = ranToTheEnd(status) && report.confirmed && report.messages.empty();
    entry.layer = layerCell(report);
    if (report.confirmed) entry.settings = settingsCell(report.settings);
    if (entry.counted) {
        // pairs counts every pair the report lists. moved, copied and replaced are sums over those
        // pairs.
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
    entry.report = reportJson(report);
    return entry;
}

// Builds a report holding only the object, status, error kind and message, so the JSON summary
// still has an object for this run. counted stays false, so the table shows "-" for each count,
// and the line always carries the exit-status suffix.
BatchEntry failedEntry(const std::string &objectPath, int status, const char *kind,
                       const std::string &error) {
    BatchEntry entry;
    entry.objectPath = objectPath;
    entry.status = status;
    entry.error = shownText(error);
    RunReport report;
    report.objectPath = objectPath;
    report.status = status;
    report.errorKind = kind;
    report.errorMessage = entry.error;
    entry.report = reportJson(report);
    entry.written = "no";
    entry.line = shownText(objectPath) + ": " + withoutObject(entry.error, objectPath) + " (exit status " +
                 std::to_string(status) + ")";
    return entry;
}

namespace {

// readEntryText rejects any text that carries a different tag.
const char kEntryFormat[] = "sorvex batch entry 2";

struct CountField {
    const char *name;
    uint32_t BatchEntry::*field;
};

// entryText and readEntryText both walk these member-pointer tables. A field added here is
// therefore written and read back without touching either function.
const CountField kCountFields[] = {
    {"pairs", &BatchEntry::pairs},       {"moved", &BatchEntry::moved},       {"copied", &BatchEntry::copied},
    {"replaced", &BatchEntry::replaced}, {"warnings", &BatchEntry::warnings},
};

struct TextField {
    const char *name;
    std::string BatchEntry::*field;
};

const TextField kTextFields[] = {
    {"object", &BatchEntry::objectPath}, {"error", &BatchEntry::error},     {"layer", &BatchEntry::layer},
    {"settings", &BatchEntry::settings}, {"written", &BatchEntry::written}, {"line", &BatchEntry::line},
};

// Returns false, leaving value untouched, when the field is missing or has the wrong JSON type.
// For numbers, only unsigned values up to UINT32_MAX pass, so -1 and 4294967296 both fail.
template <typename Value> bool readField(const Json &json, const char *name, Value &value) {
    auto field = json.find(name);
    if (field == json.end()) return false;
    if constexpr (std::is_same_v<Value, std::string>) {
        if (!field->is_string()) return false;
    } else if constexpr (std::is_same_v<Value, bool>) {
        if (!field->is_boolean()) return false;
    } else {
        if (!field->is_number_unsigned() || field->template get<uint64_t>() > UINT32_MAX) return false;
    }
    value = field->template get<Value>();
    return true;
}

} // namespace

// Writes the format tag, flags, counts, texts and report into one object. readEntryText needs
// every one of these keys.
std::string entryText(const BatchEntry &entry) {
    Json json;
    json["format"] = kEntryFormat;
    json["status"] = entry.status;
    json["settled"] = entry.settled;
    json["counted"] = entry.counted;
    for (const CountField &field : kCountFields)
        json[field.name] = entry.*field.field;
    // The texts were shown for a terminal already: valid UTF-8.
    for (const TextField &field : kTextFields)
        json[field.name] = entry.*field.field;
    json["report"] = entry.report;
    return jsonLine(json);
}

// Parsing with exceptions off turns malformed text into a value that is not an object, so the
// first check rejects it. On a false return, entry may be left partly filled.
bool readEntryText(const std::string &text, BatchEntry &entry) {
    Json json = Json::parse(text, nullptr, false);
    std::string format;
    if (!json.is_object() || !readField(json, "format", format) || format != kEntryFormat) return false;
    uint32_t status = 0;
    // A status above kExitStrict is rejected.
    if (!readField(json, "status", status) || status > kExitStrict) return false;
    entry.status = int(status);
    if (!readField(json, "settled", entry.settled) || !readField(json, "counted", entry.counted))
        return false;
    for (const CountField &field : kCountFields)
        if (!readField(json, field.name, entry.*field.field)) return false;
    for (const TextField &field : kTextFields)
        if (!readField(json, field.name, entry.*field.field)) return false;
    auto report = json.find("report");
    // The report must be an object or null, null being the default of an entry's report.
    if (report == json.end() || !(report->is_object() || report->is_null())) return false;
    entry.report = *report;
    return true;
}

// A batch's status is its worst run's: stopped by a signal, then the module
// failing, a file that could not be read or written, wrong usage, a refusal
// by --strict, the command's message (no weight maps), done.
static int statusRank(int status) {
    static const int kWorstFirst[] = {kExitModule, kExitFile,    kExitUsage,
                                      kExitStrict, kExitMessage, kExitDone};
    // A status of 128 or more ranks 0, which is worst of all.
    if (status >= 128) return 0;
    for (int rank = 0; rank < int(std::size(kWorstFirst)); ++rank)
        if (kWorstFirst[rank] == status) return rank + 1;
    // A status not in the list ranks 1, level with kExitModule.
    return 1;
}

// The lower rank wins. On a tie, the higher number wins: for 130 and 137, both rank 0 and 137 is
// kept. For kExitDone against kExitStrict, the ranks are 6 and 4, so kExitStrict is kept.
int worseStatus(int a, int b) {
    return statusRank(b) < statusRank(a) || (statusRank(b) == statusRank(a) && b > a) ? b : a;
}
