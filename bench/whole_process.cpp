// Times whole processes side by side: `sorvex run` against `assimp info`,
// `cp`, the durable copy (cp, then sync of the copy) and the direct loops on
// big generated objects, `sorvex maps` and `sorvex run` as the maps grow, the
// writer on a file of many PNTS chunks, and `sorvex mirror` against
// `sorvex run`. The machines are shared and noisy, so only figures taken in the
// same call are compared: the commands of a group run in turn (A B C A B C
// ...), each ratio is taken round by round, and medians are printed.
//
// Each child's peak memory is its own ru_maxrss, as the wait for it tells; `sorvex run`
// and the direct loop are run with SORVEX_TIMINGS set and print the time of
// their phases on stderr, which is read back here.
//
// usage: whole_process [--runs N] [--keep] [dense|morph|growth|chunks|mirror ...]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "modeler/process/process.h"

namespace {

typedef std::chrono::steady_clock Clock;
namespace fs = std::filesystem;

struct Command {
    std::string label;
    std::vector<std::string> argv;
    bool timings = false; // run with SORVEX_TIMINGS set; phases read from stderr
};

struct Sample {
    double wall = 0;
    double cpu = 0;
    double peakMb = 0;
    int status = 0;                                     // -1 when it did not exit by itself
    std::string how;                                    // then how it ended, or why it did not start
    std::vector<std::pair<std::string, double>> phases; // in the order printed
};

struct Series {
    Command command;
    std::vector<Sample> samples;
};

// A target: a figure and the bound it must not pass.
struct Verdict {
    std::string figure;
    double value = 0;
    double bound = 0;
};

struct Bench {
    fs::path work;
    int runs = 5;
    bool assimp = true;     // assimp is installed
    double startupPeak = 0; // MiB, of sorvex run on the bundled sample
    bool failed = false;    // a command did not exit 0
    std::vector<Verdict> verdicts;
};

constexpr double kSlowRound = 20.0; // seconds; see runGroup

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// "name seconds, name seconds, ..." after "timings: " in what a run printed.
std::vector<std::pair<std::string, double>> readPhases(const fs::path &stderrFile) {
    std::vector<std::pair<std::string, double>> phases;
    std::ifstream in(stderrFile);
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find("timings: ");
        if (at == std::string::npos) continue;
        const char *cursor = line.c_str() + at + 9;
        char name[32];
        double seconds;
        int used;
        while (std::sscanf(cursor, " %31[a-z] %lf%n", name, &seconds, &used) == 2) {
            phases.emplace_back(name, seconds);
            cursor += used;
            if (*cursor == ',') ++cursor;
        }
    }
    return phases;
}

// The seconds of a phase, or a negative number when the run did not print it.
double phaseOf(const Sample &sample, const std::string &phase) {
    for (const auto &[name, seconds] : sample.phases)
        if (name == phase) return seconds;
    return -1;
}

// Runs the command once, its output to the null device and its stderr to a
// file. SORVEX_TIMINGS is set for it alone: this program starts one child at
// a time.
Sample runOnce(const Command &command, const fs::path &stderrFile) {
    Sample sample;
    if (command.timings)
        setenv("SORVEX_TIMINGS", "1", 1);
    else
        unsetenv("SORVEX_TIMINGS");
    ChildSetup setup;
    setup.errorFile = stderrFile.string();
    std::vector<std::string> args(command.argv.begin() + 1, command.argv.end());
    Clock::time_point start = Clock::now();
    ChildProcess child;
    std::string reason;
    bool started = startChild(command.argv[0], args, setup, child, reason);
    unsetenv("SORVEX_TIMINGS");
    if (!started) {
        sample.status = 127;
        sample.how = reason;
        return sample;
    }
    ChildEnd end;
    waitForChild({child}, end);
    sample.wall = std::chrono::duration<double>(Clock::now() - start).count();
    sample.cpu = end.cpuSeconds;
    sample.peakMb = end.peakMiB;
    sample.status = end.status;
    sample.how = end.how;
    if (command.timings) sample.phases = readPhases(stderrFile);
    return sample;
}

// Runs the commands in turn, round after round. The first round warms the
// page cache and is dropped, and bench.runs rounds follow; when that round
// took longer than kSlowRound, it counts and two more follow, so that a
// slow case still ends in minutes.
std::vector<Series> runGroup(Bench &bench, const std::vector<Command> &commands) {
    std::vector<Series> group;
    for (const Command &command : commands)
        group.push_back({command, {}});
    int rounds = bench.runs;
    for (int round = 0; round <= rounds; ++round) {
        Clock::time_point start = Clock::now();
        for (size_t c = 0; c < group.size(); ++c) {
            fs::path stderrFile = bench.work / ("stderr-" + std::to_string(c) + ".txt");
            Sample sample = runOnce(group[c].command, stderrFile);
            if (sample.status != 0 && group[c].samples.empty()) {
                std::ifstream in(stderrFile);
                std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                std::printf("\n**%s failed (exit %d%s%s)**: %s\n", group[c].command.label.c_str(),
                            sample.status, sample.how.empty() ? "" : ", ", sample.how.c_str(),
                            text.substr(0, 300).c_str());
                bench.failed = true;
            }
            if (sample.status == 0 && group[c].command.timings && sample.phases.empty()) {
                std::printf("\n**%s printed no timings**\n", group[c].command.label.c_str());
                bench.failed = true;
            }
            group[c].samples.push_back(sample);
        }
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (round > 0) continue;
        if (seconds > kSlowRound) {
            rounds = 2;
            continue;
        }
        for (Series &series : group)
            series.samples.clear();
    }
    return group;
}

std::vector<double> walls(const Series &series) {
    std::vector<double> values;
    for (const Sample &sample : series.samples)
        values.push_back(sample.wall);
    return values;
}

double medianWall(const Series &series) {
    return median(walls(series));
}

double medianPeak(const Series &series) {
    std::vector<double> values;
    for (const Sample &sample : series.samples)
        values.push_back(sample.peakMb);
    return median(values);
}

double medianPhase(const Series &series, const std::string &phase) {
    std::vector<double> values;
    for (const Sample &sample : series.samples) {
        double seconds = phaseOf(sample, phase);
        if (seconds >= 0) values.push_back(seconds);
    }
    return median(values);
}

// The median of a's figure over b's, round by round.
template <typename Over, typename Under>
double pairedRatio(const Series &a, Over over, const Series &b, Under under) {
    std::vector<double> ratios;
    for (size_t i = 0; i < a.samples.size() && i < b.samples.size(); ++i) {
        double below = under(b.samples[i]);
        if (below > 0) ratios.push_back(over(a.samples[i]) / below);
    }
    return median(ratios);
}

template <typename Figure> double pairedRatio(const Series &a, const Series &b, Figure figure) {
    return pairedRatio(a, figure, b, figure);
}

double wallRatio(const Series &a, const Series &b) {
    return pairedRatio(a, b, [](const Sample &sample) { return sample.wall; });
}

double phaseRatio(const Series &a, const Series &b, const std::string &phase) {
    return pairedRatio(a, b, [&](const Sample &sample) { return std::max(phaseOf(sample, phase), 0.0); });
}

// A phase of a's over b's whole process, round by round.
double phaseOverWall(const Series &a, const std::string &phase, const Series &b) {
    return pairedRatio(
        a, [&](const Sample &sample) { return std::max(phaseOf(sample, phase), 0.0); }, b,
        [](const Sample &sample) { return sample.wall; });
}

// A copy made durable: cp, then sync of the copy (an fsync of that file).
Command durableCopy(const std::string &label, const fs::path &from, const fs::path &to) {
    return {label, {"sh", "-c", "cp \"$1\" \"$2\" && sync \"$2\"", "sh", from.string(), to.string()}, false};
}

double fileMb(const fs::path &path) {
    std::error_code failed;
    uintmax_t size = fs::file_size(path, failed);
    return failed ? 0 : double(size) / (1024.0 * 1024.0);
}

bool sameBytes(const fs::path &a, const fs::path &b) {
    std::ifstream left(a, std::ios::binary), right(b, std::ios::binary);
    // Small buffers: a child's peak memory cannot read below this program's own.
    std::vector<char> x(1 << 16), y(1 << 16);
    while (left && right) {
        left.read(x.data(), std::streamsize(x.size()));
        right.read(y.data(), std::streamsize(y.size()));
        if (left.gcount() != right.gcount() || std::memcmp(x.data(), y.data(), size_t(left.gcount())) != 0)
            return false;
    }
    return !left && !right;
}

void judge(Bench &bench, const std::string &figure, double value, double bound) {
    bench.verdicts.push_back({figure, value, bound});
    std::printf("| %s | %.3g | <= %g | %s |\n", figure.c_str(), value, bound,
                value <= bound ? "met" : "MISSED");
}

void printVerdictHeader() {
    std::printf("\n| figure | value | target | |\n|---|---|---|---|\n");
}

// The last column leaves out what any run of the program holds (its code,
// the module, the libraries): the peak of a run on the bundled sample.
void printSeries(const Bench &bench, const std::vector<Series> &group, double sizeMb) {
    std::printf("\n| command | wall s | cpu s | peak MiB | peak / file | (peak - start-up) / file |\n"
                "|---|---|---|---|---|---|\n");
    for (const Series &series : group) {
        std::vector<double> cpu;
        for (const Sample &sample : series.samples)
            cpu.push_back(sample.cpu);
        double peak = medianPeak(series);
        std::printf("| %s | %.3f | %.3f | %.1f | %.2f | %.2f |\n", series.command.label.c_str(),
                    medianWall(series), median(cpu), peak, peak / sizeMb,
                    (peak - bench.startupPeak) / sizeMb);
    }
}

void printPhases(const Series &series) {
    if (series.samples.empty() || series.samples[0].phases.empty()) return;
    std::printf("\nphases of %s (median s):", series.command.label.c_str());
    for (const auto &phase : series.samples[0].phases)
        std::printf(" %s %.3f", phase.first.c_str(), medianPhase(series, phase.first));
    std::printf("\n");
}

// Generates an object unless it is there, and says how long it took.
fs::path makeObject(Bench &bench, const std::string &name, const std::vector<std::string> &options) {
    fs::path path = bench.work / name;
    if (fs::exists(path)) return path;
    Command make{"make_big", {MAKE_BIG_PROGRAM, path.string()}, false};
    make.argv.insert(make.argv.end(), options.begin(), options.end());
    Sample sample = runOnce(make, bench.work / "make_big.txt");
    if (sample.status != 0) bench.failed = true;
    std::printf("generated %s (%.1f MiB) in %.2f s\n", name.c_str(), fileMb(path), sample.wall);
    return path;
}

fs::path settingsDir(const Bench &bench, const std::string &name) {
    fs::path dir = bench.work / ("settings-" + name);
    fs::create_directories(dir);
    return dir;
}

// sorvex run at one size, for the flatness check.
struct SizeFigures {
    double points = 0;
    double wall = 0;   // whole process
    double phases = 0; // read, scan, report, write: all but start-up and panel
    double scan = 0;
};

// sorvex run beside what bounds it on one object: assimp info (a reader
// that only loads it), cp, the durable copy of the input (the floor of a
// safe save) and of the output sorvex run wrote, and the direct loops.
SizeFigures runDense(Bench &bench, uint32_t points, bool morph) {
    std::string kind = morph ? "morph" : "weight";
    std::string stem = kind + "-" + std::to_string(points);
    fs::path object = makeObject(bench, stem + ".lwo", {"--points", std::to_string(points), "--kind", kind});
    fs::path viaModule = bench.work / (stem + "-run.lwo"), direct = bench.work / (stem + "-direct.lwo");
    Command run{"sorvex run",
                {SORVEX_PROGRAM, "run", object.string(), "-o", viaModule.string(), "--settings-dir",
                 settingsDir(bench, kind).string()},
                true};
    Command loop{"direct loop", {DIRECT_LOOP_PROGRAM, object.string(), direct.string()}, true};
    Command everyPoint{"direct loop, every point",
                       {DIRECT_LOOP_PROGRAM, object.string(), direct.string() + ".2", "--every-point"},
                       true};
    Command hostWork{"direct loop, host work",
                     {DIRECT_LOOP_PROGRAM, object.string(), direct.string() + ".3", "--host-work"},
                     true};
    for (Command *command : {&run, &loop, &everyPoint, &hostWork})
        if (morph) command->argv.insert(command->argv.end(), {"--kind", "morph"});
    Command assimp{"assimp info", {"assimp", "info", object.string()}, false};
    Command copy{"cp", {"cp", object.string(), (bench.work / (stem + "-copy.lwo")).string()}, false};
    Command durable = durableCopy("cp + sync", object, bench.work / (stem + "-durable.lwo"));
    Command durableOut =
        durableCopy("cp + sync of the output", viaModule, bench.work / (stem + "-durable-output.lwo"));
    // Without assimp its place is taken by a second cp, and its ratio is not judged.
    std::vector<Series> group = runGroup(
        bench, {run, bench.assimp ? assimp : copy, copy, loop, everyPoint, hostWork, durable, durableOut});
    const Series &sorvex = group[0], &byCopy = group[2], &byLoop = group[3], &byHostWork = group[5],
                 &byDurable = group[6], &byDurableOut = group[7];
    double size = fileMb(object);
    std::printf("\n### %u points, 8 %s maps: %.1f MiB, %zu runs\n", points, kind.c_str(), size,
                sorvex.samples.size());
    printSeries(bench, group, size);
    printPhases(sorvex);
    printPhases(byLoop);
    printPhases(group[4]);
    printPhases(byHostWork);
    bool same = sameBytes(viaModule, direct) && sameBytes(viaModule, direct.string() + ".3");
    std::printf("\nthe direct loops wrote the same bytes as sorvex run: %s\n", same ? "yes" : "NO");
    if (!same) bench.failed = true;
    printVerdictHeader();
    std::string where = " (" + std::to_string(points / 1000) + "k " + kind + ")";
    bool big = points >= 1000000;
    if (bench.assimp) judge(bench, "sorvex run / assimp info" + where, wallRatio(sorvex, group[1]), 0.15);
    judge(bench, "sorvex run / cp" + where, wallRatio(sorvex, byCopy), 8);
    judge(bench, "sorvex run / (cp + sync)" + where, wallRatio(sorvex, byDurable), 4);
    judge(bench, "sorvex run peak / file size" + where, medianPeak(sorvex) / size, big ? 1.2 : 3);
    judge(bench, "scan: sorvex run / direct loop" + where, phaseRatio(sorvex, byLoop, "scan"), 2);
    judge(bench, "scan: sorvex run / direct loop, host work" + where, phaseRatio(sorvex, byHostWork, "scan"),
          1.3);
    judge(bench, "write phase / (cp + sync of the output)" + where,
          phaseOverWall(sorvex, "write", byDurableOut), 1.5);
    std::printf(
        "\nwhole process, sorvex run / direct loop: %.2f; scan: sorvex run / direct loop, every point: "
        "%.2f; direct loop, every point / direct loop: %.2f\n",
        wallRatio(sorvex, byLoop), phaseRatio(sorvex, group[4], "scan"),
        phaseRatio(group[4], byLoop, "scan"));

    SizeFigures figures;
    figures.points = points;
    figures.wall = medianWall(sorvex);
    for (const char *phase : {"read", "scan", "report", "write"})
        figures.phases += medianPhase(sorvex, phase);
    figures.scan = medianPhase(sorvex, "scan");
    return figures;
}

double largestOverSmallest(const std::vector<double> &values) {
    return *std::max_element(values.begin(), values.end()) / *std::min_element(values.begin(), values.end());
}

// Nanoseconds per point and pair (8 pairs) at each size, and the added cost
// of the added points from one size to the next, which leaves out what a
// run costs whatever the size.
void printFlatness(Bench &bench, const std::vector<SizeFigures> &sizes, const std::string &kind) {
    if (sizes.size() < 2) return;
    std::printf(
        "\n### sorvex run per point and pair, %s maps (ns)\n\n| points | whole process | read + scan + "
        "report + write | scan | whole process, added points only |\n|---|---|---|---|---|\n",
        kind.c_str());
    std::vector<double> walls, scans, added;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const SizeFigures &size = sizes[i];
        double pairs = 8 * size.points / 1e9;
        walls.push_back(size.wall / pairs);
        scans.push_back(size.scan / pairs);
        std::printf("| %.0f | %.1f | %.1f | %.1f |", size.points, walls.back(), size.phases / pairs,
                    scans.back());
        if (i > 0) {
            added.push_back((size.wall - sizes[i - 1].wall) / (pairs - 8 * sizes[i - 1].points / 1e9));
            std::printf(" %.1f |", added.back());
        }
        std::printf("\n");
    }
    printVerdictHeader();
    judge(bench, "per point and pair, largest / smallest, whole process (" + kind + ")",
          largestOverSmallest(walls), 1.5);
    judge(bench, "per point and pair, largest / smallest, scan (" + kind + ")", largestOverSmallest(scans),
          1.5);
    judge(bench, "per added point and pair, largest / smallest, whole process (" + kind + ")",
          largestOverSmallest(added), 1.5);
}

// sorvex maps and sorvex run on 10,000 and 100,000 maps of one record each.
void runGrowth(Bench &bench) {
    std::vector<std::string> common = {"--points", "1000", "--one-record", "--maps"};
    std::vector<std::string> small = common, large = common;
    small.push_back("10000");
    large.push_back("100000");
    fs::path few = makeObject(bench, "maps-10000.lwo", small);
    fs::path many = makeObject(bench, "maps-100000.lwo", large);
    std::string settings = settingsDir(bench, "growth").string();
    auto run = [&](const fs::path &object, const std::string &label) {
        fs::path out = bench.work / (object.stem().string() + "-run.lwo");
        return Command{
            label,
            {SORVEX_PROGRAM, "run", object.string(), "-o", out.string(), "--settings-dir", settings},
            true};
    };
    std::vector<Series> group =
        runGroup(bench, {{"sorvex maps, 10,000 maps", {SORVEX_PROGRAM, "maps", few.string()}, false},
                         {"sorvex maps, 100,000 maps", {SORVEX_PROGRAM, "maps", many.string()}, false},
                         run(few, "sorvex run, 10,000 maps"),
                         run(many, "sorvex run, 100,000 maps")});
    std::printf("\n### growth: 1,000 points, maps of one record each (%.1f and %.1f MiB), %zu runs\n",
                fileMb(few), fileMb(many), group[0].samples.size());
    std::printf("\n| command | wall s | peak MiB | peak / file |\n|---|---|---|---|\n");
    for (size_t i = 0; i < group.size(); ++i) {
        double size = fileMb(i % 2 ? many : few);
        std::printf("| %s | %.3f | %.1f | %.2f |\n", group[i].command.label.c_str(), medianWall(group[i]),
                    medianPeak(group[i]), medianPeak(group[i]) / size);
    }
    printPhases(group[2]);
    printPhases(group[3]);
    printVerdictHeader();
    judge(bench, "sorvex maps, 100,000 / 10,000 maps", wallRatio(group[1], group[0]), 20);
    judge(bench, "sorvex run, 100,000 / 10,000 maps", wallRatio(group[3], group[2]), 20);
    for (size_t i = 0; i < group.size(); ++i)
        judge(bench, group[i].command.label + ": peak / file size",
              medianPeak(group[i]) / fileMb(i % 2 ? many : few), 3);
}

// The writer on 3,000 PNTS chunks against a dry run, beside one PNTS chunk.
void runChunks(Bench &bench) {
    fs::path split = makeObject(bench, "chunks-3000.lwo", {"--points", "400000", "--pnts-chunks", "3000"});
    fs::path whole = makeObject(bench, "chunks-1.lwo", {"--points", "400000"});
    std::string settings = settingsDir(bench, "chunks").string();
    auto run = [&](const fs::path &object, const std::string &label, bool dry) {
        Command command{label, {SORVEX_PROGRAM, "run", object.string(), "--settings-dir", settings}, true};
        fs::path out = bench.work / (object.stem().string() + "-run.lwo");
        if (dry)
            command.argv.push_back("--dry-run");
        else
            command.argv.insert(command.argv.end(), {"-o", out.string()});
        return command;
    };
    std::vector<Series> group =
        runGroup(bench, {run(split, "sorvex run, 3,000 PNTS", false), run(split, "dry run, 3,000 PNTS", true),
                         run(whole, "sorvex run, 1 PNTS", false), run(whole, "dry run, 1 PNTS", true)});
    std::printf(
        "\n### writer: 400,000 points, 8 weight maps, 3,000 PNTS chunks (%.1f MiB) or one, %zu runs\n",
        fileMb(split), group[0].samples.size());
    printSeries(bench, group, fileMb(split));
    for (const Series &series : group)
        printPhases(series);
    std::printf("\nfor comparison: one PNTS chunk (%.1f MiB), sorvex run / dry run %.2f; write phase, 3,000 "
                "PNTS / 1 PNTS: %.2f\n",
                fileMb(whole), wallRatio(group[2], group[3]), phaseRatio(group[0], group[2], "write"));
    printVerdictHeader();
    judge(bench, "3,000 PNTS: sorvex run / dry run", wallRatio(group[0], group[1]), 1.5);
    judge(bench, "sorvex run peak / file size (3,000 PNTS)", medianPeak(group[0]) / fileMb(split), 3);
}

// sorvex mirror against sorvex run on the million-point object, whose grid
// mirrors onto itself only at x = -1 and 0 (few points are matched and
// little is written), and on the same grid made symmetric about x = 0, as a
// mirrored mesh is: there every destination point of its whole rows has its
// partner, and every destination value is written.
void runMirror(Bench &bench) {
    fs::path object = makeObject(bench, "weight-1000000.lwo", {"--points", "1000000", "--kind", "weight"});
    fs::path symmetric = makeObject(bench, "weight-1000000-symmetric.lwo",
                                    {"--points", "1000000", "--kind", "weight", "--symmetric"});
    std::string settings = settingsDir(bench, "mirror").string();
    auto command = [&](const std::string &label, const std::string &verb, const fs::path &input) {
        fs::path out = bench.work / ("mirror-" + input.stem().string() + "-" + verb + ".lwo");
        return Command{label,
                       {SORVEX_PROGRAM, verb, input.string(), "-o", out.string(), "--settings-dir", settings},
                       true};
    };
    std::vector<Series> group =
        runGroup(bench, {command("sorvex run", "run", object), command("sorvex mirror", "mirror", object),
                         command("sorvex run, symmetric", "run", symmetric),
                         command("sorvex mirror, symmetric", "mirror", symmetric)});
    double size = fileMb(object);
    std::printf("\n### mirror: 1000000 points, 8 weight maps: %.1f MiB (symmetric %.1f MiB), %zu runs\n",
                size, fileMb(symmetric), group[0].samples.size());
    printSeries(bench, group, size);
    for (const Series &series : group)
        printPhases(series);
    printVerdictHeader();
    judge(bench, "sorvex mirror / sorvex run (1M weight)", wallRatio(group[1], group[0]), 2);
    judge(bench, "sorvex mirror / sorvex run (1M weight, symmetric)", wallRatio(group[3], group[2]), 2);
}

// What a run costs before any object is big: the bundled sample.
void runBaseline(Bench &bench) {
    fs::path out = bench.work / "figure-run.lwo";
    std::vector<Series> group = runGroup(bench, {{"sorvex run, bundled sample",
                                                  {SORVEX_PROGRAM, "run", BENCH_SAMPLE, "-o", out.string(),
                                                   "--settings-dir", settingsDir(bench, "sample").string()},
                                                  true}});
    bench.startupPeak = medianPeak(group[0]);
    std::printf("\n### start-up: sorvex run on the bundled sample (%.3f MiB): %.3f s, peak %.1f MiB\n",
                fileMb(BENCH_SAMPLE), medianWall(group[0]), bench.startupPeak);
}

bool wanted(const std::vector<std::string> &parts, const std::string &part) {
    return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
}

bool hasAssimp() {
    Command command{"assimp", {"assimp", "version"}, false};
    return runOnce(command, "/dev/null").status == 0;
}

} // namespace

int main(int argc, char **argv) {
    Bench bench;
    bool keep = false;
    std::vector<std::string> parts;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            bench.runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--keep") {
            keep = true;
        } else if (arg == "dense" || arg == "morph" || arg == "growth" || arg == "chunks" ||
                   arg == "mirror") {
            parts.push_back(arg);
        } else {
            std::fputs("usage: whole_process [--runs N] [--keep] [dense|morph|growth|chunks|mirror ...]\n",
                       stderr);
            return 1;
        }
    }
    bench.assimp = hasAssimp();
    if (!bench.assimp) std::puts("assimp is not installed (assimp-utils): its figures are missing");
    bench.work = BENCH_WORK_DIR;
    fs::remove_all(bench.work);
    fs::create_directories(bench.work);
    std::printf("## whole processes: medians of %d runs (ratios taken run by run)\n\n", bench.runs);
    runBaseline(bench);
    for (bool morph : {false, true}) {
        if (!wanted(parts, morph ? "morph" : "dense")) continue;
        std::vector<SizeFigures> sizes;
        for (uint32_t points : {10000u, 100000u, 1000000u})
            sizes.push_back(runDense(bench, points, morph));
        printFlatness(bench, sizes, morph ? "morph" : "weight");
    }
    if (wanted(parts, "growth")) runGrowth(bench);
    if (wanted(parts, "chunks")) runChunks(bench);
    if (wanted(parts, "mirror")) runMirror(bench);

    std::printf("\n## targets\n\n| figure | value | target | |\n|---|---|---|---|\n");
    int missed = 0;
    for (const Verdict &verdict : bench.verdicts) {
        bool met = verdict.value <= verdict.bound;
        missed += !met;
        std::printf("| %s | %.3g | <= %g | %s |\n", verdict.figure.c_str(), verdict.value, verdict.bound,
                    met ? "met" : "MISSED");
    }
    std::printf("\n%d of %zu targets missed\n", missed, bench.verdicts.size());
    struct rusage self = {};
    getrusage(RUSAGE_SELF, &self);
    std::printf("(a child's peak memory cannot read below this program's own, %.1f MiB)\n",
                double(self.ru_maxrss) / 1024.0);
    if (!keep) fs::remove_all(bench.work);
    return bench.failed ? 1 : 0;
}
