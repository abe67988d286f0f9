// The mirror by position over a symmetric layer of a million points with
// eight weight maps (four pairs), values on every other point (the two
// sides of a pair differ): partners
// found, and the maps' new values made. The layer is made afresh outside the
// timed part each time.
#include <algorithm>
#include <cmath>
#include <random>

#include <benchmark/benchmark.h>

#include "modeler/mirror/mirror.h"

constexpr uint32_t kPoints = 1000000;
constexpr int kPairs = 4;

// A surface of 500 by 1000 points at x > 0 and its mirror image, as a
// modeler lays out a mirrored mesh: the source half, then the destination
// half in the same order. With shuffled, the points are in random order.
static std::vector<Point> symmetricPoints(bool shuffled) {
    std::vector<Point> points(kPoints);
    uint32_t half = kPoints / 2;
    for (uint32_t i = 0; i < half; ++i) {
        float x = 0.001f + 0.002f * float(i % 500), y = 0.001f * float(i / 500);
        float z = 0.1f * std::sin(8 * x) * std::cos(5 * y);
        points[i] = {x, y, z};
        points[half + i] = {-x, y, z};
    }
    if (shuffled) std::shuffle(points.begin(), points.end(), std::mt19937(1));
    return points;
}

static Object symmetricObject(const std::vector<Point> &points) {
    Object object;
    Layer &layer = object.layers.emplace_back();
    layer.points = points;
    for (int pair = 0; pair < kPairs; ++pair)
        for (uint32_t side : {1, 7}) {
            std::string name = (side == 1 ? "Left" : "Right") + std::to_string(pair);
            VertexMap &map = addMap(layer, LWVMAP_WGHT, name, 1);
            map.read.points.reserve(kPoints / 2);
            map.read.values.reserve(kPoints / 2);
            for (uint32_t i = 0; i < kPoints; i += 2) {
                map.read.points.push_back(i);
                map.read.values.push_back(float((i / 2 * side + uint32_t(pair)) % 100) / 100);
            }
        }
    return object;
}

static MirrorOptions pairOptions() {
    MirrorOptions options;
    for (int pair = 0; pair < kPairs; ++pair)
        options.pairs.push_back({"Left" + std::to_string(pair), "Right" + std::to_string(pair), true});
    return options;
}

static void timeMirror(benchmark::State &bench, bool shuffled) {
    std::vector<Point> points = symmetricPoints(shuffled);
    MirrorOptions options = pairOptions();
    uint64_t changed = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        Object object = symmetricObject(points);
        bench.ResumeTiming();
        MirrorReport report;
        if (mirrorLayer(object, object.layers[0], options, report) != MirrorResult::Done ||
            report.matched != kPoints / 2)
            bench.SkipWithError("the mirror did not match every point");
        for (const MirrorPairCount &count : report.pairs)
            changed += count.targetWritten + count.targetRemoved + count.sourceWritten + count.sourceRemoved;
        bench.PauseTiming();
        object = Object{}; // dropped outside the timed part
        bench.ResumeTiming();
    }
    bench.SetItemsProcessed(int64_t(bench.iterations()) * kPoints);
    bench.counters["values changed"] = double(changed) / double(bench.iterations());
}

// Points in the order a mirrored mesh has them.
static void BM_MirrorEightWeightMaps(benchmark::State &bench) {
    timeMirror(bench, false);
}
BENCHMARK(BM_MirrorEightWeightMaps)->Unit(benchmark::kMillisecond);

// The same points in random order: every lookup at a partner lands elsewhere.
static void BM_MirrorEightWeightMapsShuffled(benchmark::State &bench) {
    timeMirror(bench, true);
}
BENCHMARK(BM_MirrorEightWeightMapsShuffled)->Unit(benchmark::kMillisecond);

// Partners alone, in mesh order.
static void BM_MirrorPartners(benchmark::State &bench) {
    std::vector<Point> points = symmetricPoints(false);
    MirrorOptions options = pairOptions();
    for (auto _ : bench) {
        MirrorReport report;
        findPartners(points, options, report);
        benchmark::DoNotOptimize(report.partners.data());
    }
    bench.SetItemsProcessed(int64_t(bench.iterations()) * kPoints);
}
BENCHMARK(BM_MirrorPartners)->Unit(benchmark::kMillisecond);

// Partners where the source side is a crowd of coincident points (a mesh
// whose seam points were never welded, at its worst): 100,000 points at one
// position and their 100,000 images.
static void BM_MirrorPartnersCoincident(benchmark::State &bench) {
    const uint32_t crowd = 100000;
    std::vector<Point> points(crowd, Point{1, 0, 0});
    points.resize(2 * crowd, Point{-1, 0, 0});
    MirrorOptions options = pairOptions();
    for (auto _ : bench) {
        MirrorReport report;
        findPartners(points, options, report);
        if (report.ambiguous != crowd) bench.SkipWithError("every point should be ambiguous");
        benchmark::DoNotOptimize(report.partners.data());
    }
    bench.SetItemsProcessed(int64_t(bench.iterations()) * 2 * crowd);
}
BENCHMARK(BM_MirrorPartnersCoincident)->Unit(benchmark::kMillisecond);
