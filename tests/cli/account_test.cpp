// The report's counts are the run's own account. On random objects (points
// on the plane and at -0.0, maps with gaps, chains, shared targets, pairs
// switched off, every kind, dimensions that differ) they equal what a plain
// replay of the pairs, in order, over the maps as read shows; and the maps
// the run wrote are the replay's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <set>

#include "cli/run_object.h"
#include "command/face.h"
#include "modeler/lwo/lwo.h"
#include "tests/cli/cli_support.h"

namespace {

typedef std::vector<float> Value;
typedef std::map<uint32_t, Value> Values;

struct MapOfKind {
    int dimension = 1;
    Values values;
};
typedef std::map<std::string, MapOfKind> Maps; // by name

// Map names and tokens that make the pairs of one shape.
struct Scenario {
    const char *position;
    const char *source;
    const char *target;
    std::vector<std::string> names;
    std::vector<std::string> sources; // the names that give a pair
};

const Scenario kScenarios[] = {
    // a -> Xa -> XXa -> XXXa: each target is the next pair's source.
    {"prefix", "", "X", {"a", "Xa", "XXa", "b"}, {"a", "Xa", "XXa", "b"}},
    // a_1 and a_2 both write a_T; a_T is its own target.
    {"suffix", "_", "_T", {"a_1", "a_2", "a_T", "b_1"}, {"a_1", "a_2", "a_T", "b_1"}},
    {"prefix", "Left", "Right", {"LeftArm", "LeftLeg", "RightArm", "Hip"}, {"LeftArm", "LeftLeg"}},
    {"prefix", "a", "a", {"ab", "ac", "b"}, {"ab", "ac"}},
};

struct Case {
    std::vector<float> xs;
    int kind = 0;
    const Scenario *scenario = nullptr;
    Maps maps; // of the kind
    std::vector<std::string> off;
    bool positive = false;
    double planeTolerance = 0;
};

Case randomCase(std::mt19937 &random) {
    auto pick = [&](size_t count) { return size_t(random() % count); };
    const float kXs[] = {0.0f, -0.0f, 1e-7f, -1e-7f, 0.5f, -0.5f, 1, -1, 2, -2};
    const float kValues[] = {0.25f, 0.5f, 1, -1};
    Case c;
    size_t points = 1 + pick(30);
    for (size_t i = 0; i < points; ++i)
        c.xs.push_back(pick(40) == 0 ? std::numeric_limits<float>::quiet_NaN() : kXs[pick(std::size(kXs))]);
    c.kind = int(pick(kMapKindCount));
    c.scenario = &kScenarios[pick(std::size(kScenarios))];
    for (const std::string &name : c.scenario->names) {
        if (pick(4) == 0) continue; // not every name is there
        MapOfKind &map = c.maps[name];
        map.dimension = pick(5) == 0 ? 1 + int(pick(4)) : mapDimensions[c.kind];
        for (uint32_t point = 0; point < points; ++point) {
            if (pick(3) == 0) continue; // gaps
            for (int k = 0; k < map.dimension; ++k)
                map.values[point].push_back(kValues[pick(std::size(kValues))]);
        }
    }
    // A weight run needs a weight map of its own kind: at least one is there.
    if (c.maps.empty() && c.kind == kWeightMaps) c.maps[c.scenario->names[0]].values[0] = {0.5f};
    for (const std::string &source : c.scenario->sources)
        if (c.maps.count(source) && pick(4) == 0) c.off.push_back(source);
    c.positive = pick(2) == 0;
    c.planeTolerance = pick(2) == 0 ? 0 : 1e-6;
    return c;
}

std::string caseFile(const Case &c) {
    const char *kTypes[kMapKindCount] = {"WGHT", "MORF", "SPOT"};
    std::vector<MapSpec> fileMaps;
    // The command runs only on a layer that holds a weight map.
    if (c.kind != kWeightMaps) fileMaps.push_back({"WGHT", 1, "Guard", {{0, {1}}}});
    for (const auto &[name, map] : c.maps) {
        MapSpec fileMap{kTypes[c.kind], uint16_t(map.dimension), name, {}};
        for (const auto &[point, value] : map.values)
            fileMap.records.push_back({point, value});
        fileMaps.push_back(fileMap);
    }
    return lineFile(c.xs, fileMaps);
}

bool sameBits(const Value &a, const Value &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

enum class Side { Other, Plane, Destination };

Side sideOf(float x, bool positive, double planeTolerance) {
    if (std::fabs(double(x)) <= planeTolerance) return Side::Plane;
    double signedX = positive ? double(x) : -double(x);
    return signedX > 0 ? Side::Destination : Side::Other;
}

struct Counts {
    uint32_t moved = 0, copied = 0, left = 0, replaced = 0;
};

// The value a target of that dimension is given for a source value: the
// command reads three values at most and writes the kind's number.
Value carried(const Value &source, int kindDimension, int targetDimension) {
    Value value(size_t(targetDimension), 0.0f);
    size_t given = std::min({source.size(), size_t(3), size_t(kindDimension)});
    for (size_t k = 0; k < value.size() && k < given; ++k)
        value[k] = source[k];
    return value;
}

// Replays the pairs in order over the maps as read, point by point.
std::vector<Counts> replay(const Case &c, const std::vector<PairReport> &pairs, Maps &maps) {
    std::vector<Counts> counts(pairs.size());
    int kindDimension = mapDimensions[c.kind];
    for (uint32_t point = 0; point < c.xs.size(); ++point) {
        Side side = sideOf(c.xs[point], c.positive, c.planeTolerance);
        std::set<std::string> written; // maps an earlier pair wrote or cleared at this point
        for (size_t i = 0; i < pairs.size(); ++i) {
            const PairReport &pair = pairs[i];
            auto source = maps.find(pair.sourceName);
            if (source == maps.end() || !source->second.values.count(point)) continue;
            Value value = source->second.values[point];
            if (!pair.active || side == Side::Other) {
                ++counts[i].left;
                continue;
            }
            // A map that is its own target keeps its value where it is, as
            // the command writes it back: cut or padded to the kind's values.
            if (pair.sourceName == pair.targetName) {
                MapOfKind &map = source->second;
                map.values[point] = carried(value, kindDimension, map.dimension);
                written.insert(pair.sourceName);
                ++counts[i].left;
                continue;
            }
            if (side == Side::Destination) {
                source->second.values.erase(point);
                written.insert(pair.sourceName);
            }
            bool made = !maps.count(pair.targetName);
            MapOfKind &target = maps[pair.targetName];
            if (made) target.dimension = kindDimension;
            Value given = carried(value, kindDimension, target.dimension);
            auto held = target.values.find(point);
            if (held != target.values.end() && !written.count(pair.targetName) &&
                !sameBits(held->second, given))
                ++counts[i].replaced;
            target.values[point] = given;
            written.insert(pair.targetName);
            ++(side == Side::Destination ? counts[i].moved : counts[i].copied);
        }
    }
    return counts;
}

Maps mapsIn(const std::string &path, LWID type) {
    Object object;
    LwoSource source;
    LwoError error;
    EXPECT_TRUE(readLwo(path, object, source, error)) << lwoErrorText(error);
    Maps maps;
    for (const VertexMap &map : object.layers.at(0).maps) {
        if (map.type != type || countValues(map) == 0) continue;
        maps[map.name] = {map.dimension, mapValues(map)};
    }
    return maps;
}

void expectSameMaps(const Maps &written, const Maps &replayed) {
    std::set<std::string> names;
    for (const auto &[name, map] : written)
        names.insert(name);
    for (const auto &[name, map] : replayed)
        if (!map.values.empty()) names.insert(name);
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(written.count(name) && replayed.count(name));
        const Values &got = written.at(name).values, &want = replayed.at(name).values;
        ASSERT_EQ(got.size(), want.size());
        for (const auto &[point, value] : want)
            EXPECT_TRUE(got.count(point) && sameBits(got.at(point), value)) << "point " << point;
    }
}

TEST(RunAccount, CountsEqualAReplayOfThePairsOverTheMapsAsRead) {
    TempDir dir;
    std::string in = dir.file("in.lwo"), out = dir.file("out.lwo");
    std::mt19937 random(20261212);
    Counts total;
    for (int n = 0; n < 150; ++n) {
        SCOPED_TRACE("case " + std::to_string(n));
        Case c = randomCase(random);
        writeFile(in, caseFile(c));
        RunOptions options;
        options.objectPaths = {in};
        options.objectPath = in;
        options.outputPath = out;
        options.settingsDirectory = dir.file("settings");
        options.modulePath = SORVEX_MODULE_PATH;
        options.fresh = true;
        options.kind = kMapKindWords[c.kind];
        options.direction = c.positive ? "pos" : "neg";
        options.position = c.scenario->position;
        options.sourceToken = c.scenario->source;
        options.targetToken = c.scenario->target;
        options.off = c.off;
        options.planeTolerance = c.planeTolerance;
        RunReport report;
        std::string error;
        ASSERT_EQ(runFromOptions(options, report, error), kExitDone) << error;

        LWID type = mapTypeCodes[c.kind];
        Maps maps = c.maps;
        std::vector<Counts> counts = replay(c, report.pairs, maps);
        for (size_t i = 0; i < report.pairs.size(); ++i) {
            const PairReport &pair = report.pairs[i];
            SCOPED_TRACE(pair.sourceName + " -> " + pair.targetName);
            bool off = std::count(c.off.begin(), c.off.end(), pair.sourceName) > 0;
            EXPECT_EQ(pair.active, !off);
            EXPECT_EQ(pair.moved, counts[i].moved);
            EXPECT_EQ(pair.copied, counts[i].copied);
            EXPECT_EQ(pair.left, counts[i].left);
            EXPECT_EQ(pair.replaced, counts[i].replaced);
            total.moved += counts[i].moved;
            total.copied += counts[i].copied;
            total.left += counts[i].left;
            total.replaced += counts[i].replaced;
        }
        expectSameMaps(mapsIn(out, type), maps);
        if (HasFailure()) return;
    }
    // The random objects reach every kind of count.
    EXPECT_GT(total.moved, 0u);
    EXPECT_GT(total.copied, 0u);
    EXPECT_GT(total.left, 0u);
    EXPECT_GT(total.replaced, 0u);
}

} // namespace

namespace {

// A confirmed run whose edit the modeler did not keep has nothing to
// report: it fails, and writes nothing, neither -o nor in place.
TEST(RunAccount, AnEditTheModelerDidNotKeepIsAFailureAndNothingIsWritten) {
    for (bool discard : {true, false}) {
        SCOPED_TRACE(discard ? "discarded" : "never opened");
        TempDir dir;
        std::string in = dir.file("figure.lwo"), out = dir.file("out.lwo");
        writeFile(in, figureFile());
        for (const std::string &output : {out, std::string()}) {
            RunOptions options;
            options.objectPaths = {in};
            options.objectPath = in;
            options.outputPath = output;
            options.settingsDirectory = dir.file("settings");
            options.modulePath = SORVEX_MODULE_PATH;
            ObjectRun run;
            run.script.actions = {PanelAction{}}; // OK
            (discard ? run.faults.discardEdits : run.faults.failEditBegin) = true;
            RunReport report;
            std::string error;
            EXPECT_EQ(runObject(options, run, report, error), kExitModule);
            EXPECT_NE(error.find("the command's changes were not applied"), std::string::npos) << error;
            EXPECT_FALSE(fileExists(out));
            EXPECT_EQ(readFile(in), figureFile());
        }
    }
}

} // namespace
