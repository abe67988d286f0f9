#ifndef _WIN32

#include "modeler/process/process.h"

#include <atomic>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

const size_t kMostChildren = 1024;

namespace {

// Starts the program with its streams as the file actions set them; in dir
// unless that is empty.
bool spawn(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
           posix_spawn_file_actions_t &actions, ChildProcess &child, std::string &reason) {
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    if (!dir.empty() && posix_spawn_file_actions_addchdir_np(&actions, dir.c_str()) != 0) {
        reason = "cannot prepare a process";
        return false;
    }
    pid_t pid = 0;
    int failed = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    if (failed != 0) {
        reason = program + ": cannot be started: " + std::strerror(failed);
        return false;
    }
    child.handle = intptr_t(pid);
    return true;
}

double seconds(const timeval &time) {
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

std::string signalName(int signal) {
    const char *name = sigabbrev_np(signal);
    return name ? std::string("SIG") + name : "signal " + std::to_string(signal);
}

ChildEnd endOf(int state, const rusage &usage) {
    ChildEnd end;
    end.status = WIFEXITED(state) ? WEXITSTATUS(state) : -1;
    end.signal = WIFSIGNALED(state) ? WTERMSIG(state) : 0;
    end.how = end.signal ? "stopped by " + signalName(end.signal) : "";
    end.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    end.peakMiB = double(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
    return end;
}

// Reads both pipes to their ends as the child writes them: a child that
// fills one pipe while this waits on the other would wait for ever.
void readBoth(int out, int err, std::string &outText, std::string &errText) {
    pollfd pipes[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string *texts[2] = {&outText, &errText};
    char buffer[65536];
    for (int open = 2; open > 0;) {
        if (poll(pipes, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (pipes[i].fd < 0 || pipes[i].revents == 0) continue;
            ssize_t count = read(pipes[i].fd, buffer, sizeof buffer);
            if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (count <= 0) {
                pipes[i].fd = -1; // poll passes over it
                --open;
                continue;
            }
            texts[i]->append(buffer, size_t(count));
        }
    }
}

} // namespace

bool startChild(const std::string &program, const std::vector<std::string> &args, const ChildSetup &setup,
                ChildProcess &child, std::string &reason) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        reason = "cannot prepare a process";
        return false;
    }
    int out[2] = {-1, -1};
    if (setup.pipeOutput && pipe2(out, O_CLOEXEC) != 0) {
        reason = std::string("cannot make a pipe: ") + std::strerror(errno);
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (setup.pipeOutput)
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!setup.errorFile.empty())
        posix_spawn_file_actions_addopen(&actions, 2, setup.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0666);
    bool started = spawn(program, args, setup.dir, actions, child, reason);
    posix_spawn_file_actions_destroy(&actions);
    if (!setup.pipeOutput) return started;
    // Only the child holds the write end now: the pipe ends as it ends.
    close(out[1]);
    if (started)
        child.output = out[0];
    else
        close(out[0]);
    return started;
}

bool readOutput(ChildProcess &child, std::string &text, std::string &reason) {
    char buffer[65536];
    int pipe = int(child.output);
    child.output = -1;
    for (;;) {
        ssize_t count = read(pipe, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            if (count < 0) reason = std::string("cannot read a child's output: ") + std::strerror(errno);
            close(pipe);
            return count == 0;
        }
        text.append(buffer, size_t(count));
    }
}

namespace {

// The children a stop signal goes to, in slots a signal handler may read.
const int kForwardSlots = 1024;
std::atomic<pid_t> forwardTo[kForwardSlots];
const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
struct sigaction handledBefore[std::size(kStopSignals)];

void forwardAndGoOn(int signal) {
    int passed = signal == SIGPIPE ? SIGTERM : signal;
    for (std::atomic<pid_t> &slot : forwardTo)
        if (pid_t pid = slot.load()) kill(pid, passed);
    for (std::atomic<pid_t> &slot : forwardTo) {
        pid_t pid = slot.exchange(0);
        int state;
        while (pid && waitpid(pid, &state, 0) < 0 && errno == EINTR) {
        }
    }
    // Then as this process would have handled the signal.
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
        if (kStopSignals[i] != signal) continue;
        struct sigaction &before = handledBefore[i];
        if (before.sa_handler == SIG_IGN) return;
        if (before.sa_handler != SIG_DFL && !(before.sa_flags & SA_SIGINFO)) {
            before.sa_handler(signal);
            return;
        }
        sigaction(signal, &before, nullptr);
        raise(signal);
    }
}

void installForwarding() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
        struct sigaction action {};
        sigaction(kStopSignals[i], nullptr, &handledBefore[i]);
        if (handledBefore[i].sa_handler == SIG_IGN) continue; // as under nohup: keep ignoring it
        action.sa_handler = forwardAndGoOn;
        sigemptyset(&action.sa_mask);
        for (int other : kStopSignals)
            sigaddset(&action.sa_mask, other);
        sigaction(kStopSignals[i], &action, nullptr);
    }
}

} // namespace

void noteRunning(const ChildProcess &child) {
    installForwarding();
    for (std::atomic<pid_t> &slot : forwardTo) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, pid_t(child.handle))) return;
    }
}

void noteEnded(const ChildProcess &child) {
    for (std::atomic<pid_t> &slot : forwardTo) {
        pid_t pid = pid_t(child.handle);
        if (slot.compare_exchange_strong(pid, 0)) return;
    }
}

size_t waitForChild(const std::vector<ChildProcess> &running, ChildEnd &end) {
    assert(!running.empty());
    // One child is waited for by its id, so that no other child of this
    // process is taken for it.
    pid_t which = running.size() == 1 ? pid_t(running[0].handle) : -1;
    for (;;) {
        int state = 0;
        rusage usage = {};
        pid_t pid = wait4(which, &state, 0, &usage);
        if (pid < 0 && errno == EINTR) continue;
        if (pid < 0) {
            // No child left to wait for: none of these can still be running.
            end = ChildEnd{};
            end.how = std::string("lost: ") + std::strerror(errno);
            return 0;
        }
        for (size_t i = 0; i < running.size(); ++i) {
            if (running[i].handle != intptr_t(pid)) continue;
            end = endOf(state, usage);
            return i;
        }
    }
}

ProgramRun runCaptured(const std::string &program, const std::vector<std::string> &args,
                       const std::string &dir) {
    ProgramRun run;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        run.how = std::string("cannot make a pipe: ") + std::strerror(errno);
        return run;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        run.how = std::string("cannot make a pipe: ") + std::strerror(errno);
        close(out[0]);
        close(out[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    bool started = false;
    ChildProcess child;
    run.how = "cannot prepare a process";
    if (posix_spawn_file_actions_init(&actions) == 0) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        started = spawn(program, args, dir, actions, child, run.how);
        posix_spawn_file_actions_destroy(&actions);
    }
    // Only the child holds the pipes' write ends now: they end as it ends.
    close(out[1]);
    close(err[1]);
    if (started) readBoth(out[0], err[0], run.out, run.err);
    close(out[0]);
    close(err[0]);
    if (!started) return run;
    ChildEnd end;
    waitForChild({child}, end);
    run.status = end.status;
    run.how = end.how;
    return run;
}

#endif
