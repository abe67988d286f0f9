// Other programs, started and waited for: posix_spawn on POSIX and
// CreateProcessW on Windows. Programs and arguments are UTF-8, and each
// argument reaches the program as one word. A program named without a
// folder is looked up in PATH.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The most children waitForChild can wait for at once.
extern const size_t kMostChildren;

struct ChildProcess {
    intptr_t handle = 0;  // the process id on POSIX, the process handle on Windows
    intptr_t output = -1; // the read end of its standard output, when piped here
};

// Where a child runs and where its standard error goes. Its standard input
// is on the null device, and its standard output too unless piped here.
struct ChildSetup {
    std::string dir;         // empty: where this process runs
    std::string errorFile;   // created or emptied for it; empty: this process's standard error
    bool pipeOutput = false; // its standard output comes here (see readOutput)
};

// How a child ended.
struct ChildEnd {
    int status = -1; // its exit status; -1 when it did not exit by itself
    int signal = 0;  // the signal that stopped it (POSIX), or 0
    std::string how; // empty when it exited; else how it ended ("stopped by SIGKILL"), or why that is unknown
    double cpuSeconds = 0; // user and system time (POSIX; 0 on Windows)
    double peakMiB = 0;    // the most memory it held at once (POSIX; 0 on Windows)
};

// Starts the program. False, with the reason, when it did not start.
bool startChild(const std::string &program, const std::vector<std::string> &args, const ChildSetup &setup,
                ChildProcess &child, std::string &reason);

// The same where this process runs, with standard error shared with it.
bool startChild(const std::string &program, const std::vector<std::string> &args, ChildProcess &child,
                std::string &reason);

// Reads a child's piped standard output to its end, and closes the pipe.
// False, with the reason, when it cannot be read.
bool readOutput(ChildProcess &child, std::string &text, std::string &reason);

// Stop signals (SIGINT, SIGTERM, SIGHUP and SIGPIPE on POSIX), held off in
// the calling thread and the threads it starts after, so that a process
// that runs children can pass a stop on to each of them before it stops
// itself: it asks for a pending one now and then, stops its children with
// stopChild, waits for them, and ends with endByStopSignal. On Windows the
// console stops the whole group: nothing is held, and none is pending.
void holdStopSignals();
void releaseStopSignals(); // one pending is then taken as usual
int pendingStopSignal();   // the signal's number, or 0
void stopChild(const ChildProcess &child, int signal);
[[noreturn]] void endByStopSignal(int signal);

// Waits until one of the children ends and answers its index in running and
// how it ended. A child is waited for once; running must not be empty.
size_t waitForChild(const std::vector<ChildProcess> &running, ChildEnd &end);
size_t waitForChild(const std::vector<ChildProcess> &running, int &status, std::string &how);

// What a program wrote, and how it ended.
struct ProgramRun {
    int status = -1; // exit status; -1 when it did not exit by itself or did not start
    std::string how; // why status is -1
    std::string out;
    std::string err;
};

// Runs the program to its end in dir (empty: where this process runs), with
// nothing on its standard input, and captures its standard output and error.
ProgramRun runCaptured(const std::string &program, const std::vector<std::string> &args,
                       const std::string &dir = "");
