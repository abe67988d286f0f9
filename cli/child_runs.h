// Runs of this program in child processes, N at a time: each child started
// and waited for by a thread of its own, its account read from its standard
// output. Stop signals are held off meanwhile; one that comes is passed on to
// every child, the children are waited for, and this process then ends by
// it (after the stopping callback, which tidies what this process shows).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "modeler/process/process.h"

// How one child run ended: what it wrote on its standard output, how it
// ended, or why it did not start.
struct ChildRun {
    bool prepared = false; // its arguments were made
    bool started = false;
    std::string reason; // why it did not start, or its output could not be read
    std::string output;
    ChildEnd end;
};

struct ChildRuns {
    std::string program;
    size_t atOnce = 1;
    // The arguments of job index, made in its thread: false with a reason
    // when the job cannot start (it is then ended as not started).
    std::function<bool(size_t index, std::vector<std::string> &args, std::string &reason)> prepare;
    // Called here, in the order the jobs end, with the job's index.
    std::function<void(size_t index, const ChildRun &run)> ended;
    std::function<void()> stopping; // called before this process ends by a stop signal
};

void runChildren(const ChildRuns &runs, size_t first, size_t end);
