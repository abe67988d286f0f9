/*
 * POSIX side of child runs: starts this program with posix_spawn, with standard input and output
 * opened on /dev/null and standard error inherited. It waits for any child with waitpid(-1) and
 * matches the returned pid against running.
 */
#ifndef _WIN32

#include "cli/child_process.h"

#include <cassert>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

const size_t kMostChildren = 1024;

bool startChild(const std::string &program, const std::vector<std::string> &args, ChildProcess &child,
                std::string &reason) {
    // argv[0] is the program path. The pointers refer to strings that outlive the posix_spawn
    // call.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        reason = "cannot prepare a process";
        return false;
    }
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn returns the error number rather than setting errno, which is why strerror takes
    // failed.
    int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        reason = program + ": cannot be started: " + std::strerror(failed);
        return false;
    }
    child.handle = intptr_t(pid);
    return true;
}

size_t waitForChild(const std::vector<ChildProcess> &running, int &status, std::string &how) {
    assert(!running.empty());
    for (;;) {
        int state = 0;
        // This reaps any child of the process. A pid not found in running is dropped, and the loop
        // waits again.
        pid_t pid = waitpid(-1, &state, 0);
        if (pid < 0 && errno == EINTR) continue;
        if (pid < 0) {
            // No child left to wait for: none of these can still be running.
            status = -1;
            how = std::string("lost: ") + std::strerror(errno);
            return 0;
        }
        for (size_t i = 0; i < running.size(); ++i) {
            if (running[i].handle != intptr_t(pid)) continue;
            // A run that did not exit normally gets status -1, and how names the signal when a
            // signal ended it.
            status = WIFEXITED(state) ? WEXITSTATUS(state) : -1;
            how = WIFSIGNALED(state) ? "stopped by signal " + std::to_string(WTERMSIG(state)) : "";
            return i;
        }
    }
}

#endif
