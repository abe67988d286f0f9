// What a batch keeps of one object's run, and how a child run hands it to
// the batch: one JSON document.
#pragma once

#include <cstdint>
#include <string>

#include "cli/json.h"
#include "cli/program.h"
#include "cli/run_options.h"
#include "cli/run_report.h"

// One object's run: its line, its row of the summary and its entry of the
// JSON document. Texts are UTF-8, shown for a terminal.
struct BatchEntry {
    std::string objectPath;
    int status = kExitDone;
    std::string error;    // why the status is not 0; empty when it is
    bool settled = false; // the run confirmed its settings and kept them
    bool counted = false; // the run confirmed its panel: the counts below hold
    std::string layer;    // `1 "Body"`; empty when there is none
    std::string settings; // `weight, to x < 0, prefix, "Left" -> "Right"`; empty when not confirmed
    uint32_t pairs = 0;   // pairs the panel listed, on or off
    uint32_t moved = 0;   // summed over the pairs
    uint32_t copied = 0;
    uint32_t replaced = 0;
    uint32_t warnings = 0;
    std::string written; // the file written, or "no" with why
    std::string line;    // the line printed as the run ends
    Json report;         // the report as the run's own --json gives it
};

// The entry of the run of options.objectPath, which ended with status.
BatchEntry batchEntry(const RunOptions &options, int status, const RunReport &report,
                      const std::string &error);

// The entry of a run that did not get as far as a report; kind is the
// error's kind, as the report's JSON gives it.
BatchEntry failedEntry(const std::string &objectPath, int status, const char *kind, const std::string &error);

// An entry as the text a child run hands the batch, and read back. False
// when the text is not such an entry.
std::string entryText(const BatchEntry &entry);
bool readEntryText(const std::string &text, BatchEntry &entry);

// The object's name begins most errors: a line or a cell that names the
// object already says it once.
std::string withoutObject(const std::string &text, const std::string &objectPath);

// The worse of two runs' statuses, by the order a batch ends with its worst:
// stopped by a signal, the module failing, a file that could not be read or
// written, wrong usage, a refusal by --strict, the command's message (no
// weight maps), done.
int worseStatus(int a, int b);
