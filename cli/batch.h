// sorvex run on several objects: each object a run of its own with the same
// options, as the host would run the command on each object in turn; N runs
// at a time, each in a child process of this program; a line as each run
// ends, then a summary.
#pragma once

#include <cstdint>
#include <string>

#include "cli/program.h"
#include "cli/report.h"
#include "cli/run_options.h"

// What a batch keeps of one object's run: its line, its row of the summary
// and its entry of the JSON document. Texts are UTF-8, shown for a terminal.
struct BatchEntry {
    std::string objectPath;
    int status = kExitDone;
    std::string error;    // why the status is not 0; empty when it is
    bool settled = false; // the run confirmed its settings and kept them
    bool counted = false; // the run confirmed its panel: the counts below hold
    std::string layer;    // `1 "Body"`; empty when there is none
    uint32_t pairs = 0;   // pairs the panel listed, on or off
    uint32_t moved = 0;   // summed over the pairs
    uint32_t copied = 0;
    uint32_t replaced = 0;
    uint32_t warnings = 0;
    std::string written; // the file written, or "no" with why
    std::string line;    // the line printed as the run ends
    std::string json;    // the report as the run's own --json gives it; empty when none
};

// The entry of the run of options.objectPath, which ended with status.
BatchEntry batchEntry(const RunOptions &options, int status, const RunReport &report,
                      const std::string &error);

// An entry as the text of a result file, and read back. False when text is
// not such a text.
std::string entryText(const BatchEntry &entry);
bool readEntryText(const std::string &text, BatchEntry &entry);

// The run of one object in a child of a batch: runs it and writes its entry
// into options.batchResult, printing nothing of it. Answers the run's status.
int runBatchChild(const RunOptions &options);

// Runs the command on each of options.objectPaths and prints what each did.
// Answers the highest status of the runs, or why none ran.
int runBatch(const RunOptions &options);
