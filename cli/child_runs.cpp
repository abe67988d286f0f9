#include "cli/child_runs.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// The children running now, so that a stop reaches each of them.
struct Children {
    std::mutex lock;
    std::vector<ChildProcess> running;
    int stopping = 0; // the stop signal that came, or 0
};

// Starts a child unless a stop came; notes it as running.
bool startNoted(const ChildRuns &runs, Children &children, const std::vector<std::string> &args,
                ChildProcess &child, std::string &reason) {
    ChildSetup setup;
    setup.pipeOutput = true;
    std::lock_guard<std::mutex> hold(children.lock);
    if (children.stopping) {
        reason = "not started: the batch was stopped";
        return false;
    }
    if (!startChild(runs.program, args, setup, child, reason)) return false;
    children.running.push_back(child);
    return true;
}

void noteEnded(Children &children, const ChildProcess &child) {
    std::lock_guard<std::mutex> hold(children.lock);
    std::vector<ChildProcess> &running = children.running;
    for (size_t i = 0; i < running.size(); ++i) {
        if (running[i].handle != child.handle) continue;
        running.erase(running.begin() + long(i));
        return;
    }
}

// Runs one job to its end; never throws, so that a thread that waits for
// children cannot end the program. With memory short the job ends as not
// started, or with no account read, and its child is waited for all the
// same. ("out of memory" fits a string's own room: setting it allocates
// nothing.)
ChildRun runJob(const ChildRuns &runs, Children &children, size_t index) {
    ChildRun run;
    std::vector<ChildProcess> child;
    try {
        std::vector<std::string> args;
        child.resize(1);
        run.prepared = runs.prepare(index, args, run.reason);
        if (!run.prepared || !startNoted(runs, children, args, child[0], run.reason)) return run;
    } catch (const std::exception &) {
        run.reason = "out of memory";
        return run;
    }
    run.started = true;
    try {
        if (!readOutput(child[0], run.output, run.reason)) run.output.clear();
    } catch (const std::exception &) {
        run.output.clear();
    }
    try {
        waitForChild(child, run.end);
    } catch (const std::exception &) {
        // Reaped, but how it ended could not be put in words.
    }
    noteEnded(children, child[0]);
    return run;
}

// The threads that wait for children, joined however the batch ends: a
// thread still joinable when destroyed would end the program.
struct Workers {
    std::vector<std::thread> threads;
    void join() {
        for (std::thread &thread : threads)
            if (thread.joinable()) thread.join();
    }
    ~Workers() { join(); }
};

// Passes the stop on to the children, waits for them (the workers see them
// end), and ends as the signal would have ended this process.
[[noreturn]] void stop(const ChildRuns &runs, Children &children, int signal, Workers &workers) {
    {
        std::lock_guard<std::mutex> hold(children.lock);
        children.stopping = signal;
        for (const ChildProcess &child : children.running)
            stopChild(child, signal);
    }
    workers.join();
    if (runs.stopping) runs.stopping();
    endByStopSignal(signal);
}

} // namespace

void runChildren(const ChildRuns &runs, size_t first, size_t end) {
    holdStopSignals();
    Children children;
    // Room made before any child starts: the threads then allocate nothing
    // to hand their runs over.
    children.running.reserve(std::min(runs.atOnce, end - first));
    std::vector<ChildRun> results(end - first);
    std::vector<size_t> endedOrder;
    endedOrder.reserve(end - first);
    size_t handedOn = 0; // of endedOrder
    std::mutex lock;
    std::condition_variable changed;
    size_t next = first;
    auto work = [&] {
        for (;;) {
            std::unique_lock<std::mutex> hold(lock);
            if (next == end) return;
            size_t index = next++;
            hold.unlock();
            ChildRun run = runJob(runs, children, index);
            hold.lock();
            results[index - first] = std::move(run);
            endedOrder.push_back(index);
            changed.notify_one();
        }
    };
    // With memory or threads short, fewer run at once; with no thread to
    // spare, this one runs the children one after another before reporting.
    // Declared last, the workers are joined first when this frame unwinds.
    Workers workers;
    try {
        workers.threads.reserve(std::min(runs.atOnce, end - first));
        for (size_t i = 0; i < std::min(runs.atOnce, end - first); ++i)
            workers.threads.emplace_back(work);
    } catch (const std::system_error &) {
    } catch (const std::bad_alloc &) {
    }
    if (workers.threads.empty()) work();
    for (size_t done = first; done < end; ++done) {
        std::unique_lock<std::mutex> hold(lock);
        while (!changed.wait_for(hold, std::chrono::milliseconds(50),
                                 [&] { return endedOrder.size() > handedOn; })) {
            if (int signal = pendingStopSignal()) {
                hold.unlock();
                stop(runs, children, signal, workers);
            }
        }
        size_t index = endedOrder[handedOn++];
        ChildRun run = std::move(results[index - first]);
        hold.unlock();
        runs.ended(index, run);
        if (int signal = pendingStopSignal()) stop(runs, children, signal, workers);
    }
    workers.join();
    releaseStopSignals();
}
