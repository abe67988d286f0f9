// Other runs of this program, started and waited for: the platform's part of
// a batch, posix_spawn on POSIX and CreateProcessW on Windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The most children waitForChild can wait for at once.
extern const size_t kMostChildren;

struct ChildProcess {
    intptr_t handle = 0; // the process id on POSIX, the process handle on Windows
};

// Starts the program with the arguments (UTF-8, each passed as one word),
// with standard input and output on the null device and standard error
// shared with this process. False, with the reason, when it did not start.
bool startChild(const std::string &program, const std::vector<std::string> &args, ChildProcess &child,
                std::string &reason);

// Waits until one of the children ends and answers its index in running,
// with its exit status, or -1 and how it ended otherwise (a signal). A
// child is waited for once; running must not be empty.
size_t waitForChild(const std::vector<ChildProcess> &running, int &status, std::string &how);
