#ifndef _WIN32

#include "modeler/process/process.h"

#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <string>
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
    // A child starts with no signal held off, whatever this thread holds.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    int failed = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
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
            int error = errno;
            close(pipe);
            if (count < 0) reason = std::string("cannot read a child's output: ") + std::strerror(error);
            return count == 0;
        }
        // With memory short the rest is not kept; the pipe is closed all
        // the same, so that the child is never left writing to no one.
        try {
            text.append(buffer, size_t(count));
        } catch (const std::exception &) {
            close(pipe);
            reason = "out of memory";
            return false;
        }
    }
}

namespace {

const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// A signal this process ignores (as under nohup) stops nothing: held, it
// would be taken all the same.
sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kStopSignals) {
        struct sigaction action {};
        if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
        sigaddset(&set, signal);
    }
    return set;
}

} // namespace

void holdStopSignals() {
    sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void releaseStopSignals() {
    sigset_t set = stopSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

int pendingStopSignal() {
    sigset_t set = stopSignals();
    timespec now = {0, 0};
    int signal = sigtimedwait(&set, nullptr, &now);
    return signal > 0 ? signal : 0;
}

void stopChild(const ChildProcess &child, int signal) {
    // A closed pipe is this process's trouble, not the child's: it is stopped.
    kill(pid_t(child.handle), signal == SIGPIPE ? SIGTERM : signal);
}

void endByStopSignal(int signal) {
    // As the process would have taken it: its handler, if any, cleans up.
    sigset_t set = stopSignals();
    raise(signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    std::signal(signal, SIG_DFL);
    raise(signal);
    _exit(128 + signal);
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
