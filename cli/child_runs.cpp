#include "cli/child_runs.h"

#include <chrono>
#include <condition_variable>
#include <deque>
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

ChildRun runJob(const ChildRuns &runs, Children &children, size_t index) {
    ChildRun run;
    std::vector<std::string> args;
    ChildProcess child;
    run.prepared = runs.prepare(index, args, run.reason);
    if (!run.prepared || !startNoted(runs, children, args, child, run.reason)) return run;
    run.started = true;
    if (!readOutput(child, run.output, run.reason)) run.output.clear();
    waitForChild({child}, run.end);
    noteEnded(children, child);
    return run;
}

// Passes the stop on to the children, waits for them (the workers see them
// end), and ends as the signal would have ended this process.
[[noreturn]] void stop(const ChildRuns &runs, Children &children, int signal,
                       std::vector<std::thread> &workers) {
    {
        std::lock_guard<std::mutex> hold(children.lock);
        children.stopping = signal;
        for (const ChildProcess &child : children.running)
            stopChild(child, signal);
    }
    for (std::thread &worker : workers)
        worker.join();
    if (runs.stopping) runs.stopping();
    endByStopSignal(signal);
}

} // namespace

void runChildren(const ChildRuns &runs, size_t first, size_t end) {
    holdStopSignals();
    Children children;
    std::mutex lock;
    std::condition_variable changed;
    size_t next = first;
    std::deque<std::pair<size_t, ChildRun>> ended;
    auto work = [&] {
        for (;;) {
            std::unique_lock<std::mutex> hold(lock);
            if (next == end) return;
            size_t index = next++;
            hold.unlock();
            ChildRun run = runJob(runs, children, index);
            hold.lock();
            ended.emplace_back(index, std::move(run));
            changed.notify_one();
        }
    };
    // With memory or threads short, fewer run at once; with no thread to
    // spare, this one runs the children one after another before reporting.
    std::vector<std::thread> workers;
    try {
        workers.reserve(std::min(runs.atOnce, end - first));
        for (size_t i = 0; i < std::min(runs.atOnce, end - first); ++i)
            workers.emplace_back(work);
    } catch (const std::system_error &) {
    } catch (const std::bad_alloc &) {
    }
    if (workers.empty()) work();
    for (size_t done = first; done < end; ++done) {
        std::unique_lock<std::mutex> hold(lock);
        while (!changed.wait_for(hold, std::chrono::milliseconds(50), [&] { return !ended.empty(); })) {
            if (int signal = pendingStopSignal()) {
                hold.unlock();
                stop(runs, children, signal, workers);
            }
        }
        std::pair<size_t, ChildRun> run = std::move(ended.front());
        ended.pop_front();
        hold.unlock();
        runs.ended(run.first, run.second);
        if (int signal = pendingStopSignal()) stop(runs, children, signal, workers);
    }
    for (std::thread &worker : workers)
        worker.join();
    releaseStopSignals();
}
