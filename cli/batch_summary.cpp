/*
 * Builds the batch's closing summary: a blank line, a settings line when every confirmed run
 * shared the same settings, an aligned table with one row per entry, and a tally of outcomes
 * ending with the batch status. summaryJson instead gathers each entry's report, in order, into
 * one JSON document with the status.
 */
#include "cli/batch_summary.h"

#include <algorithm>
#include <map>

#include "cli/report_text.h"
#include "cli/text.h"
#include "modeler/text/width.h"

namespace {

// Pads by display width rather than byte count, so wide characters keep the columns aligned. Text
// already wider than width is left uncut.
std::string padded(const std::string &text, size_t width, bool right) {
    size_t shown = size_t(displayWidth(text));
    std::string pad(shown < width ? width - shown : 0, ' ');
    return right ? pad + text : text + pad;
}

// The settings every confirmed run had, when they all had the same; empty
// when they differ (or none was confirmed).
std::string commonSettings(const std::vector<BatchEntry> &entries) {
    std::string common;
    for (const BatchEntry &entry : entries) {
        if (entry.settings.empty()) continue;
        if (!common.empty() && entry.settings != common) return "";
        common = entry.settings;
    }
    return common;
}

// A table of the objects: the settings get a column of their own when the
// runs differ in them.
std::string summaryTable(const std::vector<BatchEntry> &entries, bool settingsColumn) {
    // Inserting settings at index 2, after object and layer, moves the first count column from 2
    // to 3. firstNumber below follows this shift.
    std::vector<std::string> heading = {"object",   "layer",    "pairs",   "moved", "copied",
                                        "replaced", "warnings", "written", "error"};
    if (settingsColumn) heading.insert(heading.begin() + 2, "settings");
    std::vector<std::vector<std::string>> rows = {heading};
    for (const BatchEntry &entry : entries) {
        // An uncounted run shows "-" instead of zeros that would look like real counts.
        auto count = [&](uint32_t number) { return entry.counted ? std::to_string(number) : "-"; };
        std::vector<std::string> row = {shownText(entry.objectPath),
                                        entry.layer.empty() ? "-" : entry.layer,
                                        count(entry.pairs),
                                        count(entry.moved),
                                        count(entry.copied),
                                        count(entry.replaced),
                                        count(entry.warnings),
                                        entry.written,
                                        withoutObject(entry.error, entry.objectPath)};
        if (settingsColumn) row.insert(row.begin() + 2, entry.settings.empty() ? "-" : entry.settings);
        rows.push_back(row);
    }
    size_t firstNumber = settingsColumn ? 3 : 2;
    std::vector<size_t> widths(heading.size(), 0);
    for (const std::vector<std::string> &row : rows)
        for (size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], size_t(displayWidth(row[column])));
    std::string table;
    for (const std::vector<std::string> &row : rows) {
        std::string line;
        for (size_t column = 0; column < row.size(); ++column) {
            // The five count columns (pairs through warnings) are right-aligned; with the settings
            // column these are columns 3 to 7. The last column, error, is left unpadded.
            bool last = column + 1 == row.size(), number = column >= firstNumber && column <= firstNumber + 4;
            line += (column ? "  " : "") + (last ? row[column] : padded(row[column], widths[column], number));
        }
        // Trailing blanks are trimmed, for example when a row's error is empty.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        table += line + "\n";
    }
    return table;
}

} // namespace

// Each non-done run is grouped by its status in ascending order, through the map. A done run that
// was counted with zero pairs is idle. For example, one done run with two pairs, one done run with
// no pairs, and one failed run give "3 objects: 1 done, 1 with nothing to do (no map pairs), 1
// with exit status …".
std::string summaryText(const std::vector<BatchEntry> &entries, int status) {
    // Runs that ended well, and of those the ones that had no pair to work.
    size_t done = 0, idle = 0;
    std::map<int, size_t> byStatus;
    for (const BatchEntry &entry : entries) {
        if (entry.status != kExitDone)
            ++byStatus[entry.status];
        else if (entry.counted && entry.pairs == 0)
            ++idle;
        else
            ++done;
    }
    std::vector<std::string> groups;
    if (done > 0) groups.push_back(std::to_string(done) + " done");
    if (idle > 0) groups.push_back(std::to_string(idle) + " with nothing to do (no map pairs)");
    for (const auto &[ended, count] : byStatus)
        groups.push_back(std::to_string(count) + " with exit status " + std::to_string(ended));
    std::string common = commonSettings(entries);
    // The settings column appears only when no common settings exist and at least one run
    // confirmed. With no confirmed run, there is neither a settings line nor a column.
    bool differ = common.empty() && std::any_of(entries.begin(), entries.end(), [](const BatchEntry &entry) {
                      return !entry.settings.empty();
                  });
    std::string text = "\n" + (common.empty() ? "" : "settings: " + common + "\n") +
                       summaryTable(entries, differ) + std::to_string(entries.size()) + " objects:";
    for (size_t i = 0; i < groups.size(); ++i)
        text += (i ? ", " : " ") + groups[i];
    return text + "; exit status " + std::to_string(status) + "\n";
}

// Reports from failedEntry are included, so objects holds exactly one element per entry, in the
// entries' order.
std::string summaryJson(const std::vector<BatchEntry> &entries, int status) {
    Json json;
    json["objects"] = Json::array();
    for (const BatchEntry &entry : entries)
        json["objects"].push_back(entry.report);
    json["status"] = status;
    return jsonLine(json);
}
