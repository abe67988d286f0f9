// sorvex run on several objects: each object a run of its own with the same
// options, as the host would run the command on each object in turn; N runs
// at a time, each in a child process of this program; a line as each run
// ends, then a summary.
#pragma once

#include "cli/run_options.h"

// The run of one object in a child of a batch: runs it and hands its entry
// to the batch on standard output, printing nothing else there. Answers the
// run's status.
int runBatchChild(const RunOptions &options);

// Runs the command on each of options.objectPaths and prints what each did.
// Answers the highest status of the runs, or why none ran.
int runBatch(const RunOptions &options);
