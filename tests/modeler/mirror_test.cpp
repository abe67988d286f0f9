// Mirror by position: the core against a plain model of its rules on random
// symmetric objects, hand-made cases that pin single rules, and an object
// written to LWO2 after a mirror and read back.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <set>

#include "modeler/lwo/lwo.h"
#include "modeler/mirror/mirror.h"
#include "tests/support/fixtures.h"

namespace {

// Values of one map keyed by point index; std::map keeps them in point order, so two Values
// compare equal only when they hold the same points with equal components.
typedef std::map<uint32_t, std::vector<float>> Values;

// Compares the floats bit for bit, so -0 and +0 differ and a NaN equals itself; this is how the
// model tells whether a write really changed a value. Empty vectors compare equal without touching
// their data.
bool sameBits(const std::vector<float> &a, const std::vector<float> &b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// ---- The model: the rules written out plainly, O(n^2) partners. ----

enum class ModelSide { Destination, Plane, Source, None };

// A NaN x (x != x) lies on no side. With planeTolerance 0 only x of +0 or -0 is on the plane. A
// negative direction makes x < 0 the destination; any other direction makes x > 0 the destination.
// An infinite x still falls on a side.
ModelSide modelSide(const Point &position, const MirrorOptions &options) {
    double x = position[0];
    if (x != x) return ModelSide::None;
    if (std::fabs(x) <= options.planeTolerance) return ModelSide::Plane;
    bool destination = options.direction < 0 ? x < 0 : x > 0;
    return destination ? ModelSide::Destination : ModelSide::Source;
}

// Points on a side that fail this are never matched, neither as destination nor as source.
bool finite(const Point &position) {
    return std::isfinite(position[0]) && std::isfinite(position[1]) && std::isfinite(position[2]);
}

// What decided a map's value at a point: the value (or a removal), and who.
struct Decision {
    // False records a removal of the point's value rather than a write.
    bool write = false;
    std::vector<float> value;
    // Together with owner it picks the counter the decision is charged to: owner indexes the pairs
    // for roles 0 and 1 and the centre maps for role 2.
    int role = 0; // 0 target of a pair, 1 source of a pair, 2 centre map
    size_t owner = 0;
};

// The model's answer, in the same shape as the report it is checked against.
struct Model {
    // One entry per point: a partner's index, or kMirrorOnPlane, kMirrorUnmatched or
    // kMirrorOffDestination.
    std::vector<uint32_t> partners;
    uint32_t matched = 0, unmatched = 0, ambiguous = 0, onPlane = 0;
    std::vector<uint32_t> unmatchedPoints, ambiguousPoints; // every one
    std::map<std::string, Values> maps;                     // the type's maps after the mirror
    std::map<std::string, int> dimensions;
    std::vector<MirrorPairCount> pairs;
    std::vector<MirrorMapCount> centres;
};

// Brute-force partners. Each finite destination point is compared with every finite source point,
// and the nearest source to its image, with x negated, wins. Because q rises and a tie must be
// strictly nearer to replace best, equal distances keep the lowest index. A point is ambiguous
// when more than one source lies within the tolerance.
void modelPartners(const std::vector<Point> &points, const MirrorOptions &options, Model &model) {
    // Source points, points with no side and plane points start as off-destination; plane points
    // are then overwritten.
    model.partners.assign(points.size(), kMirrorOffDestination);
    // The squared tolerance is compared with squared distances. A tolerance of 1e-300 squares to 0
    // in double, so it behaves exactly like 0.
    double limit = options.tolerance * options.tolerance;
    for (uint32_t p = 0; p < points.size(); ++p) {
        ModelSide side = modelSide(points[p], options);
        if (side == ModelSide::Plane) {
            model.partners[p] = kMirrorOnPlane;
            ++model.onPlane;
        }
        if (side != ModelSide::Destination) continue;
        uint32_t best = kNoValue, within = 0;
        double bestDistance = 0;
        // A non-finite destination skips the whole loop and so ends up unmatched.
        for (uint32_t q = 0; q < points.size() && finite(points[p]); ++q) {
            if (modelSide(points[q], options) != ModelSide::Source || !finite(points[q])) continue;
            // The image of p has x negated, so the x difference is a sum. For p = (-1, 0, 0) and q
            // = (1, 0, 0), dx = 1 + -1 = 0 and the distance is 0. Working in double keeps squares
            // of coordinates near 3e38 finite.
            double dx = double(points[q][0]) + double(points[p][0]);
            double dy = double(points[q][1]) - double(points[p][1]);
            double dz = double(points[q][2]) - double(points[p][2]);
            double distance = dx * dx + dy * dy + dz * dz;
            // Written as !(<=) so a NaN distance is rejected too. With an infinite limit every
            // finite distance passes.
            if (!(distance <= limit)) continue;
            ++within;
            if (best == kNoValue || distance < bestDistance) best = q, bestDistance = distance;
        }
        if (best == kNoValue) {
            model.partners[p] = kMirrorUnmatched;
            ++model.unmatched;
            model.unmatchedPoints.push_back(p);
            continue;
        }
        model.partners[p] = best;
        ++model.matched;
        if (within > 1) ++model.ambiguous, model.ambiguousPoints.push_back(p);
    }
}

// Per map name, the last decision for each point.
typedef std::map<std::string, std::map<uint32_t, Decision>> Decisions;

// A write replaces any earlier decision for the point, so a later pair wins. A null value is a
// removal. Non-weight values have their first component turned as 0 - x rather than -x, so a zero
// of either sign becomes +0.
void decide(Decisions &decisions, const std::string &map, uint32_t point, const std::vector<float> *value,
            LWID type, int role, size_t owner) {
    std::map<uint32_t, Decision> &at = decisions[map];
    if (value) {
        std::vector<float> mirrored = *value;
        if (type != LWVMAP_WGHT && !mirrored.empty()) mirrored[0] = 0.0f - mirrored[0];
        at[point] = {true, mirrored, role, owner};
        return;
    }
    auto found = at.find(point);
    // A removal after a removal just replaces the owner, so the last removing pair gets the count.
    if (found != at.end() && found->second.write) return; // a removal never undoes a write
    at[point] = {false, {}, role, owner};
}

// Returns null when the map or the point has no value. The pointer points into maps, which must
// outlive it.
const std::vector<float> *valueAt(const std::map<std::string, Values> &maps, const std::string &name,
                                  uint32_t point) {
    auto map = maps.find(name);
    if (map == maps.end()) return nullptr;
    auto value = map->second.find(point);
    return value == map->second.end() ? nullptr : &value->second;
}

// The model's mirror of the layer's maps of the options' type.
Model modelMirror(const Layer &layer, const MirrorOptions &options) {
    // Partners come first; every map decision below reads them.
    Model model;
    modelPartners(layer.points, options, model);
    // Every value is read from this snapshot, never from decisions, so in a chain such as A to B
    // and B to C, C receives B's values from before the mirror.
    std::map<std::string, Values> before;
    for (const VertexMap &map : layer.maps) {
        if (map.type != options.type) continue;
        before[map.name] = mapValues(map);
        model.dimensions[map.name] = map.dimension;
    }
    Decisions decisions;
    // Holds the names from every pair, switched on or off, so that none of them is treated as a
    // centre map.
    std::set<std::string> paired;
    for (size_t i = 0; i < options.pairs.size(); ++i) {
        const MirrorPair &pair = options.pairs[i];
        paired.insert(pair.source);
        paired.insert(pair.target);
        if (!pair.on) continue;
        for (uint32_t p = 0; p < layer.points.size(); ++p) {
            uint32_t q = model.partners[p];
            // A plane point is its own partner: the target takes the source's value at the same
            // point.
            if (q == kMirrorOnPlane) {
                decide(decisions, pair.target, p, valueAt(before, pair.source, p), options.type, 0, i);
            } else if (q < layer.points.size()) {
                decide(decisions, pair.target, p, valueAt(before, pair.source, q), options.type, 0, i);
                decide(decisions, pair.source, p, valueAt(before, pair.target, q), options.type, 1, i);
            }
        }
    }
    // Centre maps are maps of the type named in no pair, each mirrored onto itself. Plane points
    // get no decision and keep their values.
    for (const VertexMap &map : layer.maps) {
        if (!options.centreMaps || map.type != options.type || paired.count(map.name)) continue;
        model.centres.push_back({map.name, 0, 0});
        for (uint32_t p = 0; p < layer.points.size(); ++p) {
            uint32_t q = model.partners[p];
            if (q < layer.points.size())
                decide(decisions, map.name, p, valueAt(before, map.name, q), options.type, 2,
                       model.centres.size() - 1);
        }
    }

    // Counters line up with options.pairs by index. Maps start as their snapshot, so points with
    // no decision keep their values.
    model.pairs.resize(options.pairs.size());
    model.maps = before;
    for (const auto &[name, points] : decisions) {
        // Only a map absent before the mirror, one that the mirror makes, lacks a dimension here.
        if (!model.dimensions.count(name)) {
            // A map made takes the dimension of the first map it is written from.
            for (const MirrorPair &pair : options.pairs) {
                if (!pair.on || model.dimensions.count(name)) continue;
                if (pair.target == name && before.count(pair.source))
                    model.dimensions[name] = model.dimensions[pair.source];
                if (pair.source == name && before.count(pair.target))
                    model.dimensions[name] = model.dimensions[pair.target];
            }
        }
        Values &after = model.maps[name];
        for (const auto &[point, decision] : points) {
            const std::vector<float> *old = valueAt(before, name, point);
            uint32_t *count = nullptr;
            if (decision.write) {
                std::vector<float> value = decision.value;
                // The value is padded with zeros or cut to the map's dimension; a dimension of 0
                // leaves it empty.
                value.resize(size_t(model.dimensions[name]), 0.0f);
                after[point] = value;
                // The value is stored even when unchanged, but it is counted only if its bits
                // differ, so a -0 replaced by +0 counts as a write.
                if (old && sameBits(*old, value)) continue;
                count = decision.role == 0   ? &model.pairs[decision.owner].targetWritten
                        : decision.role == 1 ? &model.pairs[decision.owner].sourceWritten
                                             : &model.centres[decision.owner].written;
            } else {
                after.erase(point);
                // Removing a value that was not there changes nothing and is not counted.
                if (!old) continue;
                count = decision.role == 0   ? &model.pairs[decision.owner].targetRemoved
                        : decision.role == 1 ? &model.pairs[decision.owner].sourceRemoved
                                             : &model.centres[decision.owner].removed;
            }
            ++*count;
        }
        // A made map that ends with no values is dropped, so it does not appear at all.
        if (after.empty() && !before.count(name)) model.maps.erase(name);
    }
    return model;
}

// ---- Random symmetric objects. ----

void addValues(Layer &layer, LWID type, const std::string &name, int dimension, std::mt19937 &random) {
    // Values go into the map's read data, as if loaded from a file; the edits below are applied on
    // top of them.
    VertexMap &map = addMap(layer, type, name, dimension);
    std::uniform_real_distribution<float> value(-1, 1);
    // Each point has a value with probability 0.55, each component is exactly 0 with 0.1 so
    // sign-of-zero cases occur, and 5% of points are edited afterwards.
    std::bernoulli_distribution has(0.55), zero(0.1), change(0.05);
    auto draw = [&] {
        // A dimension of 0 draws empty values.
        std::vector<float> drawn(static_cast<size_t>(dimension));
        for (float &component : drawn)
            component = zero(random) ? 0.0f : value(random);
        return drawn;
    };
    for (uint32_t point = 0; point < layer.points.size(); ++point) {
        if (!has(random)) continue;
        std::vector<float> drawn = draw();
        map.read.points.push_back(point);
        map.read.values.insert(map.read.values.end(), drawn.begin(), drawn.end());
    }
    // Edits on top of the values as read: values set and cleared.
    for (uint32_t point = 0; point < layer.points.size(); ++point) {
        // An edit either sets a freshly drawn value or clears the point, whether or not it had a
        // value before.
        if (!change(random)) continue;
        if (has(random)) {
            std::vector<float> drawn = draw();
            setMapValue(map, point, drawn.data(), dimension);
        } else {
            clearMapValue(map, point);
        }
    }
}

// Pairs of points mirrored across x = 0, points on the plane, destination
// points with no partner (moved by ten times the tolerance), source points
// twice at one place or a little apart, destination points sharing a
// partner, and points that are not finite; in random order.
Object symmetricObject(uint32_t seed, const MirrorOptions &options) {
    // Seeded, so each case of the test rebuilds the same object.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> across(0.05f, 1.0f), along(-1.0f, 1.0f);
    // Multiplying by the direction puts the first point of each pair on the destination side.
    float side = float(options.direction);
    // At least 1e-4, so the points moved below stay far outside a tolerance of 0.
    float step = float(std::max(options.tolerance, 1e-4));
    std::vector<Point> points;
    std::vector<Point> sources;
    // 80 exact pairs; together with the three extra destinations made below they account for the
    // 83 matched points the test expects.
    for (int i = 0; i < 80; ++i) {
        float x = across(random), y = along(random), z = along(random);
        points.push_back({side * x, y, z});
        points.push_back({-side * x, y, z});
        sources.push_back({-side * x, y, z});
    }
    // Twelve plane points: +0 and -0 alternately, or within the plane tolerance when it is
    // positive.
    for (int i = 0; i < 12; ++i) {
        float x = i % 2 ? 0.0f : -0.0f;
        if (options.planeTolerance > 0)
            x = float(options.planeTolerance) * std::uniform_real_distribution<float>(-1, 1)(random);
        points.push_back({x, along(random), along(random)});
    }
    float tolerance = float(options.tolerance);
    // Copies of five source points: their destinations see two sources at distance 0, are
    // ambiguous and take the lower index.
    for (int i = 0; i < 5; ++i)
        points.push_back(sources[size_t(i)]);
    // With a tolerance of 0 the shift is 0, so these copies coincide with their source and are
    // still ambiguous.
    for (int i = 5; i < 9; ++i) {
        Point close = sources[size_t(i)];
        close[2] += tolerance / 2;
        points.push_back(close);
    }
    // Moved to the destination side, each of these shares its partner with an existing destination
    // point.
    for (int i = 9; i < 12; ++i) {
        Point close = sources[size_t(i)];
        close[0] = -close[0];
        close[1] += tolerance / 3;
        points.push_back(close);
    }
    for (int i = 12; i < 18; ++i) {
        Point moved = sources[size_t(i)];
        moved[0] = -moved[0];
        moved[1] += 10 * step;
        points.push_back(moved);
    }
    // In order: a destination and a source that are not finite, a point with no side, and an
    // infinite destination, both destinations unmatched.
    float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    points.push_back({side * 0.5f, nan, 0});
    points.push_back({-side * 0.5f, 0, inf});
    points.push_back({nan, 0, 0});
    points.push_back({side * inf, 0, 0});
    // Shuffled, so a partner's index tells nothing about its position.
    std::shuffle(points.begin(), points.end(), random);

    Object object;
    Layer &layer = object.layers.emplace_back();
    layer.number = 1;
    layer.points = points;
    // Weights have one component, morphs and spots three.
    int dimension = options.type == LWVMAP_WGHT ? 1 : 3;
    for (const char *name : {"L0", "R0", "L1", "L2", "R2", "A", "B", "C", "T", "M0", "M1"})
        addValues(layer, options.type, name, dimension, random);
    addValues(layer, options.type, "L3", 2, random);
    addValues(layer, options.type, "L4", 0, random); // values without floats
    // Maps of another type, one with a name of the pairs, stay as they are.
    LWID other = options.type == LWVMAP_WGHT ? LWVMAP_MORF : LWVMAP_WGHT;
    addValues(layer, other, "L0", 2, random);
    addValues(layer, other, "Z", 1, random);
    return object;
}

// Pairs: one switched off, targets that do not exist (of other dimensions
// too), a chain, two pairs with one target, a map paired with itself.
const std::vector<std::vector<MirrorPair>> kPairLists = {
    {{"L0", "R0", true}, {"L1", "R1", true}, {"L2", "R2", false}, {"L3", "R3", true}, {"L4", "R4", true}},
    {{"A", "B", true}, {"B", "C", true}, {"L0", "T", true}, {"L1", "T", true}, {"M1", "M1", true}},
};

// The report must match the model in every count and list, and the layer must equal its contents
// before the mirror with only the maps of the options' type replaced by the model's.
void expectAsModel(const Layer &layer, const MapContents &before, const MirrorOptions &options,
                   const MirrorReport &report, const Model &model) {
    EXPECT_EQ(report.result, MirrorResult::Done);
    EXPECT_EQ(report.partners, model.partners);
    EXPECT_EQ(report.matched, model.matched);
    EXPECT_EQ(report.unmatched, model.unmatched);
    EXPECT_EQ(report.ambiguous, model.ambiguous);
    EXPECT_EQ(report.onPlane, model.onPlane);
    auto listed = [](const std::vector<MirrorPoint> &points) {
        std::vector<uint32_t> indices;
        for (const MirrorPoint &point : points)
            indices.push_back(point.point);
        return indices;
    };
    // The report lists at most kMirrorListed points, in point order.
    auto firstOf = [](const std::vector<uint32_t> &points) {
        return std::vector<uint32_t>(points.begin(), points.begin() + std::min(points.size(), kMirrorListed));
    };
    EXPECT_EQ(listed(report.unmatchedPoints), firstOf(model.unmatchedPoints));
    EXPECT_EQ(listed(report.ambiguousPoints), firstOf(model.ambiguousPoints));
    // Compared bytewise, so positions holding NaN still match.
    for (const MirrorPoint &point : report.unmatchedPoints)
        EXPECT_EQ(std::memcmp(&point.position, &layer.points[point.point], sizeof(Point)), 0);
    // Checked for every point, not only the listed ones.
    for (uint32_t p = 0; p < layer.points.size(); ++p)
        EXPECT_EQ(wasUnmatched(report, p), model.partners[p] == kMirrorUnmatched) << p;

    MapContents expected = before;
    // Maps of other types keep their contents from before.
    for (auto it = expected.begin(); it != expected.end();)
        it = it->first.first == options.type ? expected.erase(it) : std::next(it);
    for (const auto &[name, values] : model.maps)
        expected[{options.type, name}] = values;
    EXPECT_EQ(contents(layer), expected);
    for (const VertexMap &map : layer.maps)
        if (map.type == options.type) {
            EXPECT_EQ(map.dimension, model.dimensions.at(map.name)) << map.name;
        }

    ASSERT_EQ(report.pairs.size(), model.pairs.size());
    for (size_t i = 0; i < model.pairs.size(); ++i) {
        SCOPED_TRACE("pair " + std::to_string(i));
        EXPECT_EQ(report.pairs[i].targetWritten, model.pairs[i].targetWritten);
        EXPECT_EQ(report.pairs[i].targetRemoved, model.pairs[i].targetRemoved);
        EXPECT_EQ(report.pairs[i].sourceWritten, model.pairs[i].sourceWritten);
        EXPECT_EQ(report.pairs[i].sourceRemoved, model.pairs[i].sourceRemoved);
    }
    ASSERT_EQ(report.centres.size(), model.centres.size());
    for (size_t i = 0; i < model.centres.size(); ++i) {
        EXPECT_EQ(report.centres[i].name, model.centres[i].name);
        EXPECT_EQ(report.centres[i].written, model.centres[i].written) << model.centres[i].name;
        EXPECT_EQ(report.centres[i].removed, model.centres[i].removed) << model.centres[i].name;
    }
}

// Used only to label traces; any other type reads as spot.
std::string typeName(LWID type) {
    return type == LWVMAP_WGHT ? "weight" : type == LWVMAP_MORF ? "morph" : "spot";
}

// 72 cases: three types, two directions, two pair lists, with and without centre maps, and three
// tolerance settings, each on an object from its own seed.
TEST(Mirror, MatchesThePlainModelOnRandomSymmetricObjects) {
    struct Tolerances {
        double tolerance, planeTolerance;
    };
    // Tolerances of 0 match only exact images, and a plane tolerance of 0 puts only +0 and -0 on
    // the plane.
    const Tolerances kTolerances[] = {{1e-5, 0}, {1e-3, 1e-2}, {0, 0}};
    uint32_t seed = 1;
    for (LWID type : {LWVMAP_WGHT, LWVMAP_MORF, LWVMAP_SPOT})
        for (int direction : {-1, 1})
            for (size_t list = 0; list < kPairLists.size(); ++list)
                for (bool centreMaps : {false, true})
                    for (const Tolerances &tolerances : kTolerances) {
                        MirrorOptions options;
                        options.type = type;
                        options.direction = direction;
                        options.pairs = kPairLists[list];
                        options.centreMaps = centreMaps;
                        options.tolerance = tolerances.tolerance;
                        options.planeTolerance = tolerances.planeTolerance;
                        SCOPED_TRACE(typeName(type) + " direction " + std::to_string(direction) + " pairs " +
                                     std::to_string(list) + (centreMaps ? " centre" : "") + " tolerance " +
                                     std::to_string(options.tolerance) + " seed " + std::to_string(seed));
                        Object object = symmetricObject(seed++, options);
                        Layer &layer = object.layers[0];
                        MapContents before = contents(layer);
                        Model model = modelMirror(layer, options);
                        MirrorReport report;
                        ASSERT_EQ(mirrorLayer(object, layer, options, report), MirrorResult::Done);
                        expectAsModel(layer, before, options, report, model);
                        EXPECT_EQ(report.matched, 83u);
                        EXPECT_GE(report.unmatched, 6u);
                        EXPECT_GE(report.ambiguous, 5u);
                        EXPECT_EQ(report.onPlane, 12u);
                        // List 1 has a chain and a self-pair, so mirroring twice can change it.
                        if (list != 0) continue;
                        // Without chains a mirror of a mirror changes nothing.
                        MirrorReport again;
                        ASSERT_EQ(mirrorLayer(object, layer, options, again), MirrorResult::Done);
                        for (const MirrorPairCount &count : again.pairs)
                            EXPECT_EQ(count.targetWritten + count.targetRemoved + count.sourceWritten +
                                          count.sourceRemoved,
                                      0u);
                        for (const MirrorMapCount &count : again.centres)
                            EXPECT_EQ(count.written + count.removed, 0u);
                        EXPECT_TRUE(again.madeMaps.empty());
                    }
}

// ---- Hand-made cases. ----

// A layer with points at those positions, and maps with values as read.
struct Scene {
    Object object;
    Layer &layer;

    explicit Scene(std::vector<Point> points) : layer(object.layers.emplace_back()) {
        layer.number = 1;
        layer.points = std::move(points);
    }

    void map(LWID type, const std::string &name, const Values &values, int dimension = 0) {
        // Without a dimension, it is the length of the first value, or 1 when there are none.
        if (!dimension) dimension = values.empty() ? 1 : int(values.begin()->second.size());
        VertexMap &map = addMap(layer, type, name, dimension);
        for (const auto &[point, value] : values) {
            map.read.points.push_back(point);
            map.read.values.insert(map.read.values.end(), value.begin(), value.end());
        }
    }

    // A missing map reads as empty, the same as a map with no values.
    Values values(LWID type, const std::string &name) const {
        const VertexMap *map = findMap(layer, type, name);
        return map ? mapValues(*map) : Values{};
    }

    MirrorReport mirror(const MirrorOptions &options) {
        MirrorReport report;
        // EXPECT rather than ASSERT, so the report is returned even on failure.
        EXPECT_EQ(mirrorLayer(object, layer, options, report), MirrorResult::Done);
        return report;
    }
};

MirrorOptions pairOptions(std::vector<MirrorPair> pairs, LWID type = LWVMAP_WGHT) {
    MirrorOptions options;
    options.type = type;
    options.pairs = std::move(pairs);
    return options;
}

// The pair writes Right at 0 from Left at 1, which has no value, so Right's 0.7 is removed. It
// writes Left at 0 from Right at 1, copying 0.9 unturned because weights are not negated.
TEST(Mirror, AbsenceMirrorsAsAbsence) {
    // Point 0 is the destination (x < 0), point 1 its partner.
    Scene scene({{-1, 0, 0}, {1, 0, 0}});
    scene.map(LWVMAP_WGHT, "Left", {{0, {0.3f}}});
    scene.map(LWVMAP_WGHT, "Right", {{0, {0.7f}}, {1, {0.9f}}});
    MirrorReport report = scene.mirror(pairOptions({{"Left", "Right", true}}));
    EXPECT_EQ(scene.values(LWVMAP_WGHT, "Right"), (Values{{1, {0.9f}}}));
    EXPECT_EQ(scene.values(LWVMAP_WGHT, "Left"), (Values{{0, {0.9f}}}));
    EXPECT_EQ(report.pairs[0].targetRemoved, 1u);
    EXPECT_EQ(report.pairs[0].sourceWritten, 1u);
    EXPECT_EQ(report.pairs[0].targetWritten + report.pairs[0].sourceRemoved, 0u);
}

// Morph: (0.5, 1, 2) at 1 becomes (-0.5, 1, 2) at 0, and plane point 2 turns its own 0.25 into
// -0.25. Spot: -0 at 4 becomes +0 at 3. Weights are copied, so -0.25 stays on the plane. Right is
// made with Left's dimension.
TEST(Mirror, NegatesXOfMorphsAndSpotsAndCopiesWeights) {
    // Destination 0 and 3 with partners 1 and 4; point 2 on the plane.
    const std::vector<Point> points = {{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-2, 0, 0}, {2, 0, 0}};
    struct Case {
        LWID type;
        Values source, target;
    };
    const Case kCases[] = {
        {LWVMAP_MORF,
         {{1, {0.5f, 1, 2}}, {2, {0.25f, 3, 4}}, {4, {0, 5, 6}}},
         {{0, {-0.5f, 1, 2}}, {2, {-0.25f, 3, 4}}, {3, {0, 5, 6}}}},
        {LWVMAP_SPOT,
         {{1, {-0.5f, 1, 2}}, {2, {0.25f, 3, 4}}, {4, {-0.0f, 5, 6}}},
         {{0, {0.5f, 1, 2}}, {2, {-0.25f, 3, 4}}, {3, {0, 5, 6}}}},
        {LWVMAP_WGHT, {{1, {0.5f}}, {2, {-0.25f}}, {4, {0}}}, {{0, {0.5f}}, {2, {-0.25f}}, {3, {0}}}},
    };
    for (const Case &test : kCases) {
        SCOPED_TRACE(typeName(test.type));
        Scene scene(points);
        scene.map(test.type, "Left", test.source);
        scene.mirror(pairOptions({{"Left", "Right", true}}, test.type));
        Values target = scene.values(test.type, "Right");
        EXPECT_EQ(target, test.target);
        // A zero stays +0 when its sign is turned.
        EXPECT_FALSE(std::signbit(target[3][0]));
        EXPECT_EQ(findMap(scene.layer, test.type, "Right")->dimension, int(test.source.at(1).size()));
    }
}

// Counts go to the pair whose decision stands last, so writes a later pair replaces are charged to
// neither. T's old 0.9 and 0.8 are replaced in every case, and removals by a pair with no values
// never undo a write.
TEST(Mirror, LaterPairWinsAndARemovalKeepsAnEarlierWrite) {
    // Point 0 is the destination, 1 its partner, 2 on the plane; T holds
    // values there before.
    struct Case {
        const char *what;
        std::vector<MirrorPair> pairs;
        Values b;
        Values expected;
        uint32_t aWrites, bWrites;
    };
    // First case: at point 0 A writes 0.1 and then B writes 0.2; at plane point 2 A writes 0.3 and
    // then B writes 0.4. B's values stand, so A is charged none and B two.
    const Case kCases[] = {
        {"both have values",
         {{"A", "T"}, {"B", "T"}},
         {{1, {0.2f}}, {2, {0.4f}}},
         {{0, {0.2f}}, {2, {0.4f}}},
         0,
         2},
        {"the later has none", {{"A", "T"}, {"B", "T"}}, {}, {{0, {0.1f}}, {2, {0.3f}}}, 2, 0},
        {"the earlier has none", {{"B", "T"}, {"A", "T"}}, {}, {{0, {0.1f}}, {2, {0.3f}}}, 2, 0},
    };
    for (const Case &test : kCases) {
        SCOPED_TRACE(test.what);
        Scene scene({{-1, 0, 0}, {1, 0, 0}, {0, 0, 0}});
        scene.map(LWVMAP_WGHT, "A", {{1, {0.1f}}, {2, {0.3f}}});
        scene.map(LWVMAP_WGHT, "B", test.b, 1);
        scene.map(LWVMAP_WGHT, "T", {{0, {0.9f}}, {2, {0.8f}}});
        MirrorReport report = scene.mirror(pairOptions(test.pairs));
        EXPECT_EQ(scene.values(LWVMAP_WGHT, "T"), test.expected);
        // Where A's pair sits depends on the case's order.
        size_t a = test.pairs[0].source == "A" ? 0 : 1;
        EXPECT_EQ(report.pairs[a].targetWritten, test.aWrites);
        EXPECT_EQ(report.pairs[1 - a].targetWritten, test.bWrites);
        EXPECT_EQ(report.pairs[0].targetRemoved + report.pairs[1].targetRemoved, 0u);
    }
}

// Point 72 at (-1, 0, 0) has image (1, 0, 0), and all thirty points lie exactly 25k² from it, so
// the lowest index must win. Point 73's image is (1, 0, 1), with 71 at k and 70 at 2k, so the
// nearer 71 wins. Both are ambiguous.
TEST(Mirror, EquallyNearTakesTheLowestIndexAndNearerWins) {
    // The thirty source points exactly 5k from (1, 0, 0) (k a power of two,
    // so every distance is exact), among others farther away, in random
    // order: the tree splits them apart.
    const float k = 1.0f / (1 << 20);
    std::vector<Point> points;
    for (int a = -5; a <= 5; ++a)
        for (int b = -5; b <= 5; ++b)
            for (int c = -5; c <= 5; ++c)
                if (a * a + b * b + c * c == 25)
                    points.push_back({1 + float(a) * k, float(b) * k, float(c) * k});
    ASSERT_EQ(points.size(), 30u);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> away(3, 8), along(-1, 1);
    for (int i = 0; i < 40; ++i)
        points.push_back({away(random), along(random), along(random)});
    std::vector<uint32_t> order(points.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // All but the last ten indices, the last ten of the farther points, are shuffled. The rotation
    // then moves those ten to the front, so none of the thirty sits below index 10.
    std::shuffle(order.begin(), order.end() - 10, random); // the last ten farther ones first
    std::vector<Point> shuffled;
    uint32_t lowest = kNoValue;
    std::rotate(order.begin(), order.end() - 10, order.end());
    for (uint32_t i = 0; i < order.size(); ++i) {
        shuffled.push_back(points[order[i]]);
        // The first shuffled position holding one of the thirty is the lowest index the tie must
        // pick.
        if (order[i] < 30 && lowest == kNoValue) lowest = i;
    }
    ASSERT_GE(lowest, 10u);
    shuffled.push_back({1, 0, 1 + 2 * k}); // 70
    shuffled.push_back({1, 0, 1 + k});     // 71: nearer to 73's image
    shuffled.push_back({-1, 0, 0});        // 72
    shuffled.push_back({-1, 0, 1});        // 73
    Scene scene(shuffled);
    MirrorReport report = scene.mirror(pairOptions({}));
    EXPECT_EQ(report.partners[72], lowest);
    EXPECT_EQ(report.partners[73], 71u);
    EXPECT_EQ(report.ambiguous, 2u);
    EXPECT_EQ(report.matched, 2u);
    Model model;
    modelPartners(shuffled, pairOptions({}), model);
    EXPECT_EQ(report.partners, model.partners);
}

// Grid rows lie at y = 0.25, 1.25, 2.25 and so on, so only crowd points have y exactly 2. At
// tolerance 0.6, the crowd's image (1, 2, 0) also has the lone point at 0.5 and the grid point (1,
// 2.25) at 0.25, and the lone point's image has the crowd at 0.5, so both destinations are
// ambiguous.
TEST(Mirror, CoincidentSourcePointsGiveTheLowestIndexAndAreAmbiguous) {
    // Crowds of source points at one position (-0 and +0 are one), in random
    // order among others: each destination point takes the crowd's lowest
    // index and is ambiguous; a lone point at its position is not.
    struct Case {
        size_t crowd;       // source points at (1, 2, 0)
        double tolerance;   // a lone point at (1, 2.5, 0) is within 0.6
        uint32_t ambiguous; // of the two destination points
    };
    // A crowd of one is not ambiguous, but two or more are, even at tolerance 0, because dz = 0 -
    // (-0) = 0.
    const Case kCases[] = {{1, 1e-5, 0}, {2, 1e-5, 1}, {500, 1e-5, 1}, {500, 0, 1}, {500, 0.6, 2}};
    for (const Case &test : kCases) {
        SCOPED_TRACE("crowd " + std::to_string(test.crowd) + " tolerance " + std::to_string(test.tolerance));
        std::vector<Point> points;
        for (size_t i = 0; i < test.crowd; ++i)
            points.push_back({1, 2, i % 2 ? -0.0f : 0.0f});
        for (int i = 0; i < 300; ++i)
            points.push_back({1 + float(i % 30), float(i / 30) + 0.25f, 0});
        points.push_back({1, 2.5f, 0});
        std::shuffle(points.begin(), points.end(), std::mt19937(11));
        uint32_t lowest = kNoValue, lone = kNoValue;
        for (uint32_t i = 0; i < points.size(); ++i) {
            if (points[i][1] == 2 && lowest == kNoValue) lowest = i;
            if (points[i][1] == 2.5f) lone = i;
        }
        // Added after the shuffle, so the two destinations are the last two points.
        points.push_back({-1, 2, 0});    // the crowd's partner
        points.push_back({-1, 2.5f, 0}); // the lone point's
        MirrorOptions options = pairOptions({});
        options.tolerance = test.tolerance;
        Scene scene(points);
        MirrorReport report = scene.mirror(options);
        EXPECT_EQ(report.partners[points.size() - 2], lowest);
        EXPECT_EQ(report.partners[points.size() - 1], lone);
        EXPECT_EQ(report.matched, 2u);
        EXPECT_EQ(report.ambiguous, test.ambiguous);
        Model model;
        modelPartners(points, options, model);
        EXPECT_EQ(report.partners, model.partners);
        EXPECT_EQ(report.ambiguous, model.ambiguous);
    }
}

TEST(Mirror, FindsPartnersWhateverTheToleranceAndCoordinates) {
    const float big = 3e38f, nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Point> points = {
        {-big, big, -big}, {big, big, -big}, // 0, 1: partners at the ends of the floats
        {-1, 0, 0},        {1, 0, 0},        // 2, 3
        {-1e-30f, 0, 0},   {1e-30f, 0, 0},   // 4, 5: a tiny distance off the plane
        {-2, nan, 0},      {2, nan, 0},      // 6, 7: never matched
        {-inf, 0, 0},      {inf, 0, 0},      // 8, 9
        {nan, 0, 0},                         // 10: on no side
        {-3, 0, 0},        {3, 1e-6f, 0},    // 11, 12: 1e-6 apart
    };
    struct Case {
        double tolerance;
        std::vector<uint32_t> partners; // of 0, 2, 4, 6, 8, 11
        uint32_t ambiguous;
    };
    const uint32_t u = kMirrorUnmatched;
    // At 2e-6 the limit is 4e-12, just above the roughly 1e-12 between 11's image and 12. At 1.5,
    // 2 and 4 each have 3 and 5 within reach, but 11 does not. At infinity every finite source is
    // within reach of 0, 2, 4 and 11, so all four are ambiguous.
    const Case kCases[] = {
        {0, {1, 3, 5, u, u, u}, 0},
        {1e-300, {1, 3, 5, u, u, u}, 0},
        {2e-6, {1, 3, 5, u, u, 12}, 0},
        {1.5, {1, 3, 5, u, u, 12}, 2},
        {std::numeric_limits<double>::infinity(), {1, 3, 5, u, u, 12}, 4},
    };
    for (const Case &test : kCases) {
        SCOPED_TRACE(test.tolerance);
        Scene scene(points);
        MirrorOptions options = pairOptions({});
        options.tolerance = test.tolerance;
        MirrorReport report = scene.mirror(options);
        std::vector<uint32_t> partners;
        for (uint32_t point : {0, 2, 4, 6, 8, 11})
            partners.push_back(report.partners[point]);
        EXPECT_EQ(partners, test.partners);
        EXPECT_EQ(report.ambiguous, test.ambiguous);
        // Only point 10 lies on no side; its partner is left as off-destination, like a source
        // point's.
        EXPECT_EQ(report.noSide, 1u);
        EXPECT_EQ(report.partners[10], kMirrorOffDestination);
        Model model;
        modelPartners(points, options, model);
        EXPECT_EQ(report.partners, model.partners);
    }
}

TEST(Mirror, RefusesBadOptionsAndChangesNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        LWID type;
        int direction;
        double tolerance, planeTolerance;
        MirrorResult result;
    };
    // Only directions -1 and 1 are accepted; tolerances must be non-negative and not NaN.
    const Case kCases[] = {
        {makeLWID('P', 'I', 'C', 'K'), -1, 1e-5, 0, MirrorResult::BadType},
        {LWVMAP_WGHT, 0, 1e-5, 0, MirrorResult::BadDirection},
        {LWVMAP_WGHT, 2, 1e-5, 0, MirrorResult::BadDirection},
        {LWVMAP_WGHT, -1, -1e-5, 0, MirrorResult::BadTolerance},
        {LWVMAP_WGHT, -1, nan, 0, MirrorResult::BadTolerance},
        {LWVMAP_WGHT, -1, 1e-5, -1, MirrorResult::BadPlaneTolerance},
        {LWVMAP_WGHT, 1, 1e-5, nan, MirrorResult::BadPlaneTolerance},
    };
    for (const Case &test : kCases) {
        Scene scene({{-1, 0, 0}, {1, 0, 0}});
        scene.map(LWVMAP_WGHT, "Left", {{1, {0.5f}}});
        MirrorOptions options = pairOptions({{"Left", "Right"}}, test.type);
        options.direction = test.direction;
        options.tolerance = test.tolerance;
        options.planeTolerance = test.planeTolerance;
        MirrorReport report;
        EXPECT_EQ(mirrorLayer(scene.object, scene.layer, options, report), test.result);
        EXPECT_EQ(report.result, test.result);
        // Right is not made, so the layer still has its single map.
        EXPECT_EQ(scene.layer.maps.size(), 1u);
        EXPECT_STRNE(mirrorResultText(test.result), mirrorResultText(MirrorResult::Done));
    }
}

// Fails only for Right; the first argument is not used.
FetchFault failFetch(const void *, VertexMap &map) {
    return map.name != "Right" ? FetchFault::None : FetchFault::CannotRead;
}

TEST(Mirror, AFailedReadLeavesTheLayerAsItWas) {
    Scene scene({{-1, 0, 0}, {1, 0, 0}, {0, 0, 0}});
    scene.map(LWVMAP_WGHT, "Left", {{1, {0.5f}}, {2, {0.25f}}});
    scene.map(LWVMAP_WGHT, "Right", {});
    scene.map(LWVMAP_WGHT, "Centre", {{1, {0.75f}}});
    scene.object.fetcher = {failFetch, nullptr};
    // With every map unloaded, the mirror must fetch values and so meets the failure.
    for (VertexMap &map : scene.layer.maps)
        map.loaded = false;
    MirrorOptions options = pairOptions({{"Left", "Right"}});
    options.centreMaps = true;
    MirrorReport report;
    // Left's values must be exactly as before, even though the fetch for Right fails only partway
    // through.
    EXPECT_EQ(mirrorLayer(scene.object, scene.layer, options, report), MirrorResult::FetchFailed);
    EXPECT_EQ(report.failedMap, "Right");
    ASSERT_EQ(scene.layer.maps.size(), 3u);
    for (const VertexMap &map : scene.layer.maps) {
        EXPECT_FALSE(map.changed) << map.name;
        EXPECT_FALSE(hasChanges(map.changes)) << map.name;
    }
    EXPECT_EQ(scene.values(LWVMAP_WGHT, "Left"), (Values{{1, {0.5f}}, {2, {0.25f}}}));
}

// The object is written, read back with values fetched only when needed, mirrored, written again
// using the source for data it has not fetched, and read once more. The final layer must equal the
// mirrored one.
TEST(Mirror, KeepsItsValuesThroughAnLwo2File) {
    TempDir dir;
    MirrorOptions options = pairOptions({{"L0", "R0"}, {"L1", "R1"}, {"L3", "R3"}}, LWVMAP_MORF);
    options.centreMaps = true;
    Object made = symmetricObject(99, options);
    Layer &madeLayer = made.layers[0];
    std::string path = dir.file("object.lwo"), mirrored = dir.file("mirrored.lwo");
    LwoError error;
    ASSERT_TRUE(writeLwo(made, nullptr, path, error)) << lwoErrorText(error);

    Object object;
    LwoSource source;
    ASSERT_TRUE(readLwo(path, object, source, error, LwoValues::WhenNeeded)) << lwoErrorText(error);
    MirrorReport report;
    ASSERT_EQ(mirrorLayer(object, object.layers[0], options, report), MirrorResult::Done);
    EXPECT_GT(report.pairs[0].targetWritten, 0u);
    // R1 and R3 are absent from symmetricObject's names, so the mirror makes them; R0 already
    // exists.
    EXPECT_EQ(report.madeMaps.size(), 2u);
    ASSERT_TRUE(writeLwo(object, &source, mirrored, error)) << lwoErrorText(error);
    // Fetches every value still unloaded, so that the contents compared below are complete.
    ASSERT_TRUE(fetchAllValues(object));

    Object back;
    LwoSource backSource;
    ASSERT_TRUE(readLwo(mirrored, back, backSource, error)) << lwoErrorText(error);
    ASSERT_EQ(back.layers.size(), 1u);
    EXPECT_EQ(contents(back.layers[0]), contents(object.layers[0]));
    for (uint32_t made : report.madeMaps) {
        const VertexMap &map = object.layers[0].maps[made];
        const VertexMap *read = findMap(back.layers[0], map.type, map.name);
        ASSERT_NE(read, nullptr) << map.name;
        EXPECT_EQ(read->dimension, map.dimension) << map.name;
    }
    // The mirror must have changed something relative to the object as first made.
    EXPECT_NE(contents(back.layers[0]), contents(madeLayer));
}

} // namespace
