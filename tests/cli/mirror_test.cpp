// sorvex mirror end to end: real files, the real module's own pairs, the
// maps written compared with a small model of the rules, and with what
// sorvex run writes where both apply.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <set>

#include "cli/json.h"
#include "modeler/lwo/lwo.h"
#include "tests/cli/cli_support.h"
#include "tests/support/fixtures.h"
#include "tests/support/lwo_builder.h"
#include "tests/support/paths.h"
#include "tests/support/tools.h"
#ifndef _WIN32
#include "tests/support/picture_pixels.h"
#endif

namespace {

typedef PointValues Values;

// True when part occurs anywhere in text.
bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// Turns a four-letter type such as "WGHT" into its LWID; type must have at least four characters.
LWID typeCode(const std::string &type) {
    return makeLWID(type[0], type[1], type[2], type[3]);
}

// ---- Objects written out map by map. ----

struct SceneMap {
    std::string type; // "WGHT", ...
    // 1 for weight maps; the morph and spot maps here use 3.
    uint16_t dimension = 1;
    std::string name;
    Values values;
};

struct Scene {
    std::vector<Vec3> points;
    // sceneFile writes one VMAP per entry in this order; several entries may share a name if their
    // types differ.
    std::vector<SceneMap> maps; // in file order
};

// Builds a one-layer object ("Body") from the scene. Values is ordered by point, so each map's
// records go out in ascending point order.
std::string sceneFile(const Scene &scene) {
    std::vector<std::string> chunks = {layrChunk(1, "Body"), pntsChunk(scene.points)};
    for (const SceneMap &map : scene.maps) {
        std::vector<VmapRecord> records;
        for (const auto &[point, value] : map.values)
            records.push_back({point, value});
        chunks.push_back(vmapChunk(map.type, map.dimension, map.name, records));
    }
    return form(chunks);
}

// The first layer of an object file: its maps by type and name, and their dimensions.
struct Written {
    MapContents maps;
    // Keyed like MapContents, by (type, name), so made maps can be checked for the dimension the
    // model gives them.
    std::map<std::pair<LWID, std::string>, int> dimensions;
};

Written writtenIn(const std::string &path) {
    Object object;
    LwoSource source;
    LwoError error;
    Written written;
    // A failed read is reported through EXPECT and an empty Written comes back, so later
    // comparisons fail instead of indexing a missing layer.
    EXPECT_TRUE(readLwo(path, object, source, error)) << lwoErrorText(error);
    if (object.layers.empty()) return written;
    written.maps = contents(object.layers[0]);
    for (const VertexMap &map : object.layers[0].maps)
        written.dimensions[{map.type, map.name}] = map.dimension;
    return written;
}

Json jsonOf(const ProgramRun &run) {
    // run.out and run.err are both printed when the output is not a JSON object, so a failed parse
    // shows what the command said.
    Json json = Json::parse(run.out, nullptr, false);
    EXPECT_TRUE(json.is_object()) << run.out << run.err;
    return json;
}

// ---- The model: the rules of the mirror written out plainly. ----

struct ModelPair {
    std::string source, target;
    // false: the pair is listed (it was named with --off) but writes and removes nothing.
    bool on = true;
};

struct ModelSetup {
    std::string type;
    // -1 makes x < 0 the destination side, +1 makes it x > 0, as sideOf tests with x * direction.
    int direction = -1;
    // 1e-5 is what mirrorArgs leaves out, so it is taken to be the command's own default.
    double tolerance = 1e-5;
    // 0 leaves only points with x exactly 0 (or -0) on the plane.
    double planeTolerance = 0;
    bool centreMaps = false;
    std::vector<ModelPair> pairs;
};

// All three sit at the top of the uint32_t range, so each is >= the point count and modelMirror's
// `q >= scene.points.size()` test skips them. kOnPlane is checked before that test.
const uint32_t kOffDestination = UINT32_MAX, kUnmatched = UINT32_MAX - 1, kOnPlane = UINT32_MAX - 2;

struct Model {
    std::vector<uint32_t> partners;
    // Counts that must equal the command's report: ambiguous counts matched points that had more
    // than one candidate within the tolerance.
    uint32_t matched = 0, unmatched = 0, ambiguous = 0, onPlane = 0;
    std::vector<uint32_t> unmatchedPoints;
    // Only maps of the setup's type, by name; maps of other types are not mirrored and never enter
    // here.
    std::map<std::string, SceneMap> maps; // the type's maps after the mirror
};

enum class Side { Destination, Plane, Source };

// Example with direction -1 and no plane tolerance: x = -0.5 gives -0.5 * -1 = 0.5 > 0,
// Destination; x = 0.5 gives Source; x = 0 passes fabs(0) <= 0 and is Plane.
Side sideOf(const Vec3 &point, const ModelSetup &setup) {
    double x = point[0];
    if (std::fabs(x) <= setup.planeTolerance) return Side::Plane;
    return x * setup.direction > 0 ? Side::Destination : Side::Source;
}

// Each destination point's partner: the nearest source-side point to its
// mirror image within the tolerance, the lowest index among equals.
void modelPartners(const std::vector<Vec3> &points, const ModelSetup &setup, Model &model) {
    // Every point starts as kOffDestination; source points keep it and plane points are
    // overwritten with kOnPlane.
    model.partners.assign(points.size(), kOffDestination);
    for (uint32_t p = 0; p < points.size(); ++p) {
        Side side = sideOf(points[p], setup);
        // The comma joins both steps into one statement under the if.
        if (side == Side::Plane) model.partners[p] = kOnPlane, ++model.onPlane;
        if (side != Side::Destination) continue;
        uint32_t best = kUnmatched, within = 0;
        double nearest = 0;
        for (uint32_t q = 0; q < points.size(); ++q) {
            if (sideOf(points[q], setup) != Side::Source) continue;
            // The mirror image of p is (-px, py, pz), so its x distance from q is qx + px.
            // Example: p = (-0.5, 0.2, 0) and q = (0.5, 0.2, 0) give dx = 0 and distance 0. The
            // sum is formed in double.
            double dx = double(points[q][0]) + double(points[p][0]), dy = double(points[q][1]) - points[p][1],
                   dz = double(points[q][2]) - points[p][2];
            double distance = dx * dx + dy * dy + dz * dz;
            // Squared distances are compared with the squared tolerance, so no square root is
            // needed.
            if (distance > setup.tolerance * setup.tolerance) continue;
            ++within;
            // The strict < with q rising keeps the lowest index among candidates at the same
            // distance.
            if (best == kUnmatched || distance < nearest) best = q, nearest = distance;
        }
        model.partners[p] = best;
        if (best == kUnmatched) {
            ++model.unmatched;
            model.unmatchedPoints.push_back(p);
            continue;
        }
        ++model.matched;
        // Counted even when the nearest candidate is unique: more than one point within the
        // tolerance makes the match ambiguous.
        model.ambiguous += within > 1;
    }
}

// What stands at a point of a map: a value, or its removal.
typedef std::map<std::string, std::map<uint32_t, std::optional<std::vector<float>>>> Decisions;

// Decides the value of `map` at `point` from map `from` at point `at`. It always reads the scene
// as it was before the mirror, never an earlier decision, so a chain such as LA -> LLA -> LLLA
// copies original values rather than values just written.
void decide(Decisions &decisions, const std::map<std::string, SceneMap> &before, const std::string &map,
            uint32_t point, const std::string &from, uint32_t at, const ModelSetup &setup) {
    auto fromMap = before.find(from);
    const std::vector<float> *value = nullptr;
    if (fromMap != before.end() && fromMap->second.values.count(at)) value = &fromMap->second.values.at(at);
    std::map<uint32_t, std::optional<std::vector<float>>> &standing = decisions[map];
    // A removal never undoes a value an earlier pair wrote.
    if (!value) {
        // emplace never replaces an existing entry, so an earlier decision, value or removal,
        // stands.
        standing.emplace(point, std::nullopt);
        return;
    }
    std::vector<float> mirrored = *value;
    // Morph and spot values are offsets, so their x component changes sign across x = 0. Written
    // as 0.0f - v, a zero stays +0 instead of turning into -0, and changedValues compares bits,
    // where that sign would count.
    if (setup.type != "WGHT") mirrored[0] = 0.0f - mirrored[0];
    // Assignment replaces any earlier decision, so a value from a later pair overwrites both an
    // earlier value and an earlier removal.
    standing[point] = mirrored;
}

Model modelMirror(const Scene &scene, const ModelSetup &setup) {
    Model model;
    modelPartners(scene.points, setup, model);
    std::map<std::string, SceneMap> before;
    for (const SceneMap &map : scene.maps)
        if (map.type == setup.type) before[map.name] = map;
    Decisions decisions;
    std::set<std::string> paired;
    for (const ModelPair &pair : setup.pairs) {
        // Both names of every pair, switched off or not, go in here, so centre maps skip every map
        // that a pair names.
        paired.insert({pair.source, pair.target});
        // A switched-off pair adds its names to paired and nothing else.
        for (uint32_t p = 0; pair.on && p < scene.points.size(); ++p) {
            uint32_t q = model.partners[p];
            // A point on the plane is its own image, so the target takes the source's value at
            // that same point; the source map is not changed there.
            if (q == kOnPlane) decide(decisions, before, pair.target, p, pair.source, p, setup);
            if (q >= scene.points.size()) continue;
            // At a matched destination point the target takes the source's value at the partner,
            // and the source takes the target's value there. When the partner has no such value,
            // the decision is a removal. Unmatched and source-side points are skipped and keep
            // their values.
            decide(decisions, before, pair.target, p, pair.source, q, setup);
            decide(decisions, before, pair.source, p, pair.target, q, setup);
        }
    }
    for (const SceneMap &map : scene.maps) {
        // With --centre-maps, every map of the type that no pair names is mirrored onto itself at
        // matched destination points. Plane points are left alone.
        if (!setup.centreMaps || map.type != setup.type || paired.count(map.name)) continue;
        for (uint32_t p = 0; p < scene.points.size(); ++p)
            if (model.partners[p] < scene.points.size())
                decide(decisions, before, map.name, p, map.name, model.partners[p], setup);
    }
    model.maps = before;
    // Every decision is applied on top of the maps as they were before.
    for (const auto &[name, points] : decisions) {
        if (!model.maps.count(name)) {
            // A map made takes the dimension of the first existing map it is written from.
            bool anyValue = false;
            for (const auto &[point, value] : points)
                anyValue = anyValue || value.has_value();
            // A name that only collected removals does not become a map.
            if (!anyValue) continue;
            SceneMap made{setup.type, 0, name, {}};
            // Pairs are searched in their listed order; the first switched-on pair writing this
            // map from an existing source gives the dimension, and the 0 set above marks that none
            // has been found yet.
            for (const ModelPair &pair : setup.pairs)
                if (pair.on && pair.target == name && before.count(pair.source) && made.dimension == 0)
                    made.dimension = before[pair.source].dimension;
            model.maps[name] = made;
        }
        SceneMap &map = model.maps[name];
        for (const auto &[point, value] : points) {
            if (!value) {
                map.values.erase(point);
                continue;
            }
            std::vector<float> shaped = *value;
            // Each value is fitted to its map's dimension: zeros pad a shorter one and a longer
            // one is cut.
            shaped.resize(map.dimension, 0.0f);
            map.values[point] = shaped;
        }
    }
    return model;
}

// ---- Random symmetric objects. ----

struct Layout {
    // Passed as --position; source and target are the name tokens passed with --source and
    // --target.
    const char *position; // prefix or suffix
    const char *source, *target;
    std::vector<std::string> names; // maps of the kind, in file order
    std::string off;                // the pair switched off
    // In the order the command reports them; the test compares the report with this list entry by
    // entry.
    std::vector<ModelPair> pairs;   // what the command lists for them
};

// A chain (LA -> LLA -> LLLA) with prefix tokens, two pairs with one target
// (Arm_L and Arm_Lx -> Arm_R) with suffix tokens, a target that holds values
// on both sides (LLA, Arm_R), and a map in no pair (Q, Spine).
const Layout kLayouts[] = {
    {"prefix",
     "L",
     "LL",
     {"LA", "LLA", "LC", "Q"},
     "LC",
     {{"LA", "LLA", true}, {"LLA", "LLLA", true}, {"LC", "LLC", false}}},
    {"suffix",
     "_L",
     "_R",
     {"Arm_L", "Arm_R", "Arm_Lx", "Leg_L", "Hip_L", "Spine"},
     "Hip_L",
     {{"Arm_L", "Arm_R", true},
      {"Arm_Lx", "Arm_R", true},
      {"Leg_L", "Leg_R", true},
      {"Hip_L", "Hip_R", false}}},
};

// Each point gets a value with probability one half, every component drawn uniformly from [-1, 1).
Values randomValues(size_t points, uint16_t dimension, std::mt19937 &random) {
    std::uniform_real_distribution<float> value(-1, 1);
    std::bernoulli_distribution has(0.5);
    Values values;
    for (uint32_t p = 0; p < points; ++p) {
        if (!has(random)) continue;
        std::vector<float> drawn(dimension);
        for (float &v : drawn)
            v = value(random);
        values[p] = drawn;
    }
    return values;
}

// Pairs of points mirrored across x = 0, some destination points moved by
// ten times the tolerance, source points a quarter of it from another (an
// ambiguous partner), points on the plane and near it, in random order.
std::vector<Vec3> symmetricPoints(int direction, double tolerance, double planeTolerance,
                                  std::mt19937 &random) {
    // Source x lies 0.05 to 1 away from the plane on the side opposite the direction, so it stays
    // far outside either plane tolerance used here.
    std::uniform_real_distribution<float> unit(0.05f, 1.0f), across(-1, 1);
    std::vector<Vec3> points;
    for (int i = 0; i < 24; ++i) {
        Vec3 source = {-float(direction) * unit(random), across(random), across(random)};
        Vec3 destination = {-source[0], source[1], source[2]};
        // The first three destinations move 10 tolerances off their mirror image. With their
        // partner that far away, they are meant to end up unmatched, which the test's
        // EXPECT_GE(unmatched, 3) relies on.
        if (i < 3) destination[1] += float(10 * tolerance);
        if (i >= 3 && i < 5)
            points.push_back({source[0] - float(direction * tolerance / 4), source[1], source[2]});
        points.push_back(source);
        points.push_back(destination);
    }
    // Four points exactly on x = 0, on the plane at any plane tolerance.
    for (int i = 0; i < 4; ++i)
        points.push_back({0, across(random), across(random)});
    if (planeTolerance > 0) {
        // These two lie on the plane only through the plane tolerance, at half its width on either
        // side.
        points.push_back({float(planeTolerance / 2), across(random), 0});
        points.push_back({-float(planeTolerance / 2), across(random), 0});
    }
    // Shuffling breaks the source-then-destination order of the indices, so the lowest-index tie
    // rule and the partner search are tested on mixed indices.
    std::shuffle(points.begin(), points.end(), random);
    return points;
}

struct RandomCase {
    // kind is the command-line word, such as "morph"; type is the four-letter map type it selects.
    std::string kind;
    std::string type;
    int direction;
    const Layout *layout;
    double tolerance;
    double planeTolerance;
    bool centreMaps;
    // true adds --fresh.
    bool fresh;
};

Scene randomScene(const RandomCase &c, std::mt19937 &random) {
    Scene scene;
    scene.points = symmetricPoints(c.direction, c.tolerance, c.planeTolerance, random);
    // Weight maps take one value per point; morph and spot maps take three.
    uint16_t dimension = c.type == "WGHT" ? 1 : 3;
    for (const std::string &name : c.layout->names)
        scene.maps.push_back({c.type, dimension, name, randomValues(scene.points.size(), dimension, random)});
    // The command needs a weight map; a map of another type of a paired name stays as it is.
    if (c.type != "WGHT")
        scene.maps.push_back({"WGHT", 1, "Torso", randomValues(scene.points.size(), 1, random)});
    std::string other = c.type == "MORF" ? "SPOT" : "MORF";
    // A map of another type under the first layout name must come through unchanged, even though
    // that name is paired for the mirrored type.
    scene.maps.push_back({other, 3, c.layout->names[0], randomValues(scene.points.size(), 3, random)});
    return scene;
}

// Always asks for JSON and writes to out.lwo, keeping object.lwo as input; --off names the source
// of the layout's switched-off pair.
std::vector<std::string> mirrorArgs(const RandomCase &c) {
    std::vector<std::string> args = {"mirror",
                                     "object.lwo",
                                     "-o",
                                     "out.lwo",
                                     "--settings-dir",
                                     "settings",
                                     "--json",
                                     "--kind",
                                     c.kind,
                                     "--direction",
                                     c.direction < 0 ? "neg" : "pos",
                                     "--position",
                                     c.layout->position,
                                     "--source",
                                     c.layout->source,
                                     "--target",
                                     c.layout->target,
                                     "--off",
                                     c.layout->off};
    // std::to_string prints six decimals, so 1e-3 goes out as "0.001000" and 1e-4 as "0.000100".
    if (c.tolerance != 1e-5) args.insert(args.end(), {"--tolerance", std::to_string(c.tolerance)});
    if (c.planeTolerance > 0)
        args.insert(args.end(), {"--plane-tolerance", std::to_string(c.planeTolerance)});
    if (c.centreMaps) args.push_back("--centre-maps");
    if (c.fresh) args.push_back("--fresh");
    return args;
}

// Bitwise equality: unlike ==, it tells +0 from -0. The empty check keeps memcmp away from the
// data pointers of empty vectors.
bool sameBits(const std::vector<float> &a, const std::vector<float> &b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// Points whose value in a map differs, bit for bit, between two sets of maps.
uint32_t changedValues(const MapContents &before, const MapContents &after) {
    std::set<std::pair<LWID, std::string>> names;
    for (const auto &[name, values] : before)
        names.insert(name);
    for (const auto &[name, values] : after)
        names.insert(name);
    uint32_t changed = 0;
    for (const auto &name : names) {
        Values none, was = before.count(name) ? before.at(name) : none,
                     now = after.count(name) ? after.at(name) : none;
        std::set<uint32_t> points;
        for (const auto &[point, value] : was)
            points.insert(point);
        for (const auto &[point, value] : now)
            points.insert(point);
        for (uint32_t point : points)
            changed += !(was.count(point) && now.count(point) && sameBits(was[point], now[point]));
    }
    return changed;
}

// Same key shape as Written.maps, so scene and written maps compare directly.
MapContents sceneContents(const Scene &scene) {
    MapContents maps;
    for (const SceneMap &map : scene.maps)
        maps[{typeCode(map.type), map.name}] = map.values;
    return maps;
}

TEST(SorvexMirror, WritesWhatAModelOfTheRulesWritesOnRandomSymmetricObjects) {
    // A fixed seed, so every run draws the same scenes and a failure repeats.
    std::mt19937 random(20261213);
    const struct {
        const char *kind, *type;
    } kinds[] = {{"weight", "WGHT"}, {"morph", "MORF"}, {"spot", "SPOT"}};
    int round = 0;
    for (const auto &kind : kinds)
        for (int direction : {-1, 1})
            for (const Layout &layout : kLayouts) {
                // 3 kinds x 2 directions x 2 layouts give rounds 1 to 12. The wider tolerance
                // falls on rounds 3, 6, 9 and 12, the plane tolerance on 1, 5 and 9, centre maps
                // on even rounds, and --fresh on 5 and 10.
                ++round;
                RandomCase c{kind.kind,
                             kind.type,
                             direction,
                             &layout,
                             round % 3 == 0 ? 1e-3 : 1e-5,
                             round % 4 == 1 ? 1e-4 : 0,
                             round % 2 == 0,
                             round % 5 == 0};
                SCOPED_TRACE(std::string(c.kind) + (direction < 0 ? " neg " : " pos ") + layout.position +
                             (c.centreMaps ? " centre maps" : "") + " round " + std::to_string(round));
                Scene scene = randomScene(c, random);
                TempDir dir;
                writeFile(dir.file("object.lwo"), sceneFile(scene));
                ProgramRun run = runProgram(mirrorArgs(c), dir.path());
                ASSERT_EQ(run.status, 0) << run.err;
                Json report = jsonOf(run);

                // The command's own pairs, as the layout makes them.
                ModelSetup setup{c.type, direction, c.tolerance, c.planeTolerance, c.centreMaps, {}};
                // The model mirrors with the pairs the command reports, after they are checked
                // against the layout's expected list.
                for (const Json &pair : report["pairs"])
                    setup.pairs.push_back({pair["source"].get<std::string>(),
                                           pair["target"].get<std::string>(), pair["on"].get<bool>()});
                ASSERT_EQ(setup.pairs.size(), layout.pairs.size()) << run.out;
                for (size_t i = 0; i < setup.pairs.size(); ++i) {
                    EXPECT_EQ(setup.pairs[i].source, layout.pairs[i].source);
                    EXPECT_EQ(setup.pairs[i].target, layout.pairs[i].target);
                    EXPECT_EQ(setup.pairs[i].on, layout.pairs[i].on);
                }

                Model model = modelMirror(scene, setup);
                MapContents expected = sceneContents(scene);
                // The expected maps start as the scene's. Those of the mirrored type are dropped
                // and replaced by the model's, while maps of other types stay as they were.
                for (auto it = expected.begin(); it != expected.end();)
                    it = it->first.first == typeCode(c.type) ? expected.erase(it) : std::next(it);
                for (const auto &[name, map] : model.maps)
                    expected[{typeCode(c.type), name}] = map.values;
                Written written = writtenIn(dir.file("out.lwo"));
                EXPECT_EQ(written.maps, expected);
                // Dimensions matter most for maps the mirror made, which the model gives the
                // dimension of their first existing source.
                for (const auto &[name, map] : model.maps)
                    EXPECT_EQ(written.dimensions[std::make_pair(typeCode(c.type), name)], map.dimension)
                        << name;

                EXPECT_EQ(report["matched"], model.matched);
                EXPECT_EQ(report["unmatched"], model.unmatched);
                EXPECT_EQ(report["ambiguous"], model.ambiguous);
                EXPECT_EQ(report["onPlane"], model.onPlane);
                // The scene is built for at least three unmatched and two ambiguous points, so
                // these paths are exercised in every round.
                EXPECT_GE(model.unmatched, 3u);
                EXPECT_GE(model.ambiguous, 2u);
                std::vector<uint32_t> listed;
                for (const Json &point : report["unmatchedPoints"])
                    listed.push_back(point["point"]);
                // Both lists come out in ascending point index, since the model appends unmatched
                // points as its loop meets them.
                EXPECT_EQ(listed, model.unmatchedPoints);
                // Every value that changed is counted once, for its pair or centre map.
                uint32_t counted = 0;
                for (const Json &pair : report["pairs"])
                    counted += uint32_t(pair["written"]) + uint32_t(pair["removed"]);
                for (const Json &centre : report["centres"])
                    counted += uint32_t(centre["written"]) + uint32_t(centre["removed"]);
                EXPECT_EQ(counted, changedValues(sceneContents(scene), written.maps));
                // A centres list is reported only with --centre-maps.
                EXPECT_EQ(report["centres"].empty(), !c.centreMaps);
            }
}

// ---- Where sorvex run applies as well. ----

// Values painted on the source side, then the geometry mirrored with the
// weights copied: the destination half holds the same values in the same
// (source) maps, at positions that mirror exactly. No target map exists yet.
Scene mirroredWithValues(int direction, double planeTolerance, std::mt19937 &random) {
    std::uniform_real_distribution<float> unit(0.05f, 1.0f), across(-1, 1);
    Scene scene;
    for (int i = 0; i < 20; ++i) {
        Vec3 source = {-float(direction) * unit(random), across(random), across(random)};
        // Point 2i is the source and 2i + 1 its exact mirror image, for points 0 to 39.
        scene.points.push_back(source);
        scene.points.push_back({-source[0], source[1], source[2]});
    }
    for (int i = 0; i < 3; ++i)
        scene.points.push_back({0, across(random), across(random)});
    // With plane tolerance 0 these two land at +0 and -0 and are on the plane like the three at x
    // = 0.
    scene.points.push_back({float(planeTolerance / 2), across(random), 0});
    scene.points.push_back({-float(planeTolerance / 2), across(random), 0});
    for (const char *name : {"Arm_L", "Leg_L", "Torso"}) {
        Values values = randomValues(scene.points.size(), 1, random);
        // Each destination point takes its source's value, or none when the source has none, so
        // both halves agree. Points from 40 on keep their random values.
        for (uint32_t p = 0; p < 40; p += 2) {
            values.erase(p + 1);
            if (values.count(p)) values[p + 1] = values[p];
        }
        scene.maps.push_back({"WGHT", 1, name, values});
    }
    return scene;
}

TEST(SorvexMirror, WritesWhatRunWritesOnAnObjectMirroredWithItsValues) {
    std::mt19937 random(7);
    // Directions alternate each round; the plane tolerance is 1e-4 in rounds 2, 3, 6 and 7 and 0
    // in the others.
    for (int round = 0; round < 8; ++round) {
        int direction = round % 2 ? 1 : -1;
        double planeTolerance = round % 4 < 2 ? 0 : 1e-4;
        SCOPED_TRACE("round " + std::to_string(round));
        Scene scene = mirroredWithValues(direction, planeTolerance, random);
        TempDir dir;
        writeFile(dir.file("object.lwo"), sceneFile(scene));
        // Both commands get the same settings; --fresh keeps any stored settings out of either.
        std::vector<std::string> settings = {
            "object.lwo", "--fresh", "--direction",       direction < 0 ? "neg" : "pos",
            "--position", "suffix",  "--source",          "_L",
            "--target",   "_R",      "--plane-tolerance", std::to_string(planeTolerance)};
        std::vector<std::string> run = {"run", "-o", "run.lwo"}, mirror = {"mirror", "-o", "mirror.lwo"};
        run.insert(run.end(), settings.begin(), settings.end());
        mirror.insert(mirror.end(), settings.begin(), settings.end());
        ProgramRun ran = runProgram(run, dir.path()), mirrored = runProgram(mirror, dir.path());
        ASSERT_EQ(ran.status, 0) << ran.err;
        ASSERT_EQ(mirrored.status, 0) << mirrored.err;
        Written byRun = writtenIn(dir.file("run.lwo")), byMirror = writtenIn(dir.file("mirror.lwo"));
        EXPECT_EQ(byMirror.maps, byRun.maps);
        EXPECT_EQ(byMirror.dimensions, byRun.dimensions);
        // Without this check two runs that wrote nothing would also compare equal.
        EXPECT_EQ(byRun.maps.count({LWVMAP_WGHT, "Arm_R"}), 1u) << "the run made its targets";
    }
}

// ---- Smaller objects, for single behaviours. ----

// LeftArm painted on the side x >= 0 of a symmetric object, whose point 5
// at x = -0.7 has no partner.
Scene paintedOnOneSide() {
    Scene scene;
    // With the default direction (to x < 0), points 3 and 4 pair with 0 and 1, point 2 lies on the
    // plane, and the image of point 5, (0.7, -0.5, 0), has no source point within 1e-5.
    scene.points = {{1, 0, 0}, {0.5f, 0.5f, 0}, {0, 0, 0}, {-1, 0, 0}, {-0.5f, 0.5f, 0}, {-0.7f, -0.5f, 0}};
    scene.maps = {{"WGHT", 1, "LeftArm", {{0, {0.25f}}, {1, {0.75f}}, {2, {0.5f}}}},
                  {"MORF", 3, "LeftSmile", {{0, {0.1f, 0.2f, 0.3f}}}}};
    return scene;
}

struct OneSideFolder : RunFolder {
    OneSideFolder() : RunFolder(sceneFile(paintedOnOneSide())) {}
    ProgramRun mirror(std::vector<std::string> args) const {
        // The args are taken by value, so the mirror's name, object and settings folder can be put
        // in front of the caller's options.
        args.insert(args.begin(), {"mirror", name, "--settings-dir", "settings"});
        return runProgram(args, dir.path());
    }
};

TEST(SorvexMirror, MakesTheDestinationSideTheMirrorImageAndReportsIt) {
    OneSideFolder folder;
    ProgramRun run = folder.mirror({});
    ASSERT_EQ(run.status, 0) << run.err;
    // Trace: plane point 2 takes LeftArm's 0.5 at itself, 3 takes 0.25 from partner 0, and 4 takes
    // 0.75 from partner 1. LeftArm holds nothing at 3 and 4, so nothing is removed there.
    EXPECT_EQ(valuesIn(folder.object, LWVMAP_WGHT, "RightArm"),
              (Values{{2, {0.5f}}, {3, {0.25f}}, {4, {0.75f}}}));
    EXPECT_EQ(valuesIn(folder.object, LWVMAP_WGHT, "LeftArm"),
              (Values{{0, {0.25f}}, {1, {0.75f}}, {2, {0.5f}}}));
    // The default kind is weight, so the morph map is not mirrored.
    EXPECT_EQ(valuesIn(folder.object, LWVMAP_MORF, "RightSmile"), Values{}) << "weights only";
    EXPECT_EQ(run.out,
              "object.lwo, layer 1 \"Body\"\n"
              "  settings: weight maps, to x < 0, prefix, source \"Left\", target \"Right\"\n"
              "  points: 2 matched within 1e-05 (0 ambiguous), 1 unmatched, 1 on the plane\n"
              "  on  LeftArm -> RightArm: target 3 written, 0 removed; source 0 written, 0 removed "
              "(new map)\n"
              "  unmatched point 5 at (-0.7, -0.5, 0)\n"
              "  warning: 1 point on the destination side has no partner within 1e-05: its values are "
              "left as they are (move it, or raise --tolerance)\n"
              "wrote object.lwo\n");
    // The mirror reads settings from the folder but does not create the settings file.
    EXPECT_FALSE(fileExists(folder.settings)) << "the settings are only read";

    ProgramRun again = folder.mirror({"--kind", "morph", "--direction", "neg"});
    ASSERT_EQ(again.status, 0) << again.err;
    // Point 3 takes LeftSmile at its partner 0, with the x component negated: 0.1 becomes -0.1.
    EXPECT_EQ(valuesIn(folder.object, LWVMAP_MORF, "RightSmile"), (Values{{3, {-0.1f, 0.2f, 0.3f}}}));
    std::string bytes = readFile(folder.object);
    // A repeat of the morph mirror finds every value already in place, reports no change and
    // leaves the file's bytes as they were.
    ProgramRun unchanged = folder.mirror({"--kind", "morph"});
    ASSERT_EQ(unchanged.status, 0) << unchanged.err;
    EXPECT_TRUE(has(unchanged.out, "\nno change: nothing written\n")) << unchanged.out;
    EXPECT_EQ(readFile(folder.object), bytes);
}

TEST(SorvexMirror, DryRunReportsTheSameAndWritesNothing) {
    OneSideFolder folder;
    std::string bytes = readFile(folder.object);
    // With --dry-run even -o creates no file.
    ProgramRun dry = folder.mirror({"--dry-run", "--json", "-o", "out.lwo"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(readFile(folder.object), bytes);
    EXPECT_FALSE(fileExists(folder.dir.file("out.lwo")));
    ProgramRun real = folder.mirror({"--json", "-o", "out.lwo"});
    ASSERT_EQ(real.status, 0) << real.err;
    Json dryReport = jsonOf(dry), realReport = jsonOf(real);
    EXPECT_EQ(dryReport["dryRun"], true);
    EXPECT_EQ(dryReport["written"], nullptr);
    EXPECT_EQ(realReport["written"], "out.lwo");
    // The dry run must report the same counts, pairs and changes as the real run.
    for (const char *field : {"matched", "unmatched", "ambiguous", "onPlane", "pairs", "changed"})
        EXPECT_EQ(dryReport[field], realReport[field]) << field;
    EXPECT_EQ(readFile(folder.object), bytes) << "-o leaves the input as it was";
}

TEST(SorvexMirror, JsonHoldsThePointsAndEachPairsCounts) {
    Scene scene = paintedOnOneSide();
    // A second pair whose names end in a raw byte; LeftSmile is a morph map and forms no weight
    // pair.
    scene.maps.push_back({"WGHT", 1, "Left\xff", {{1, {1}}}});
    scene.maps.push_back({"WGHT", 1, "Right\xff", {{1, {0.5f}}, {4, {0.5f}}}});
    RunFolder folder(sceneFile(scene));
    ProgramRun run =
        runProgram({"mirror", "object.lwo", "--json", "--dry-run", "--fresh"}, folder.dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    Json json = jsonOf(run);
    for (const char *field : {"matched", "unmatched", "ambiguous", "onPlane"})
        EXPECT_TRUE(json[field].is_number_integer()) << field;
    EXPECT_EQ(json["matched"], 2);
    EXPECT_EQ(json["unmatched"], 1);
    EXPECT_EQ(json["ambiguous"], 0);
    EXPECT_EQ(json["onPlane"], 1);
    ASSERT_EQ(json["unmatchedPoints"].size(), 1u);
    const Json &unmatched = json["unmatchedPoints"][0];
    EXPECT_EQ(unmatched["point"], 5);
    EXPECT_EQ(unmatched["position"].get<std::vector<float>>(), (std::vector<float>{-0.7f, -0.5f, 0}));
    ASSERT_EQ(json["pairs"].size(), 2u);
    const Json &arm = json["pairs"][0], &odd = json["pairs"][1];
    EXPECT_EQ(arm["source"], "LeftArm");
    EXPECT_EQ(arm["target"], "RightArm");
    // RightArm gets values at points 2, 3 and 4, as in
    // MakesTheDestinationSideTheMirrorImageAndReportsIt.
    EXPECT_EQ(arm["written"], 3);
    EXPECT_EQ(arm["removed"], 0);
    EXPECT_EQ(arm["targetMap"], "new");
    // At 4 (x = -0.5), Right\xff takes Left\xff's 1 at its partner 1 and
    // Left\xff takes Right\xff's 0.5 there.
    EXPECT_EQ(odd["sourceBytes"], "4c656674ff");
    EXPECT_EQ(odd["targetBytes"], "5269676874ff");
    // At 3 (partner 0) and at plane point 2 neither of the odd maps holds a value to copy, so they
    // only remove where nothing is, and that counts as no removal.
    EXPECT_EQ(odd["targetWritten"], 1);
    EXPECT_EQ(odd["sourceWritten"], 1);
    EXPECT_EQ(odd["written"], 2);
    EXPECT_EQ(odd["removed"], 0);
    EXPECT_EQ(odd["targetMap"], "existed");
    EXPECT_EQ(json["warnings"][0]["kind"], "unmatched");
}

TEST(SorvexMirror, StrictRefusesUnmatchedPointsAndWritesNothing) {
    OneSideFolder folder;
    std::string bytes = readFile(folder.object);
    // Strict refuses before writing anything: the object, the -o file and the picture all stay
    // absent or unchanged.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--strict"}, {"--strict", "-o", "out.lwo", "--picture", "p.svg"}}) {
        ProgramRun run = folder.mirror(args);
        // A run refused under --strict exits with 5.
        EXPECT_EQ(run.status, 5) << run.err;
        EXPECT_TRUE(has(run.out, "\nrefused (--strict): 1 warning, nothing written\n")) << run.out;
        EXPECT_EQ(readFile(folder.object), bytes);
        EXPECT_FALSE(fileExists(folder.dir.file("out.lwo")));
        EXPECT_FALSE(fileExists(folder.dir.file("p.svg")));
    }
    // At 0.6 point 5 matches: its image (0.7, -0.5, 0) lies sqrt(0.09 + 0.25), about 0.583, from
    // point 0. The warning goes away and --strict passes.
    ProgramRun loose = folder.mirror({"--strict", "--tolerance", "0.6"});
    EXPECT_EQ(loose.status, 0) << loose.out << loose.err;
    EXPECT_TRUE(has(loose.out, "0 unmatched")) << loose.out;
}

TEST(SorvexMirror, ReadsTheSavedSettingsAndNeverChangesThem) {
    FigureFolder folder;
    ProgramRun stored =
        folder.run({"--add-preset", "to pos", "--direction", "pos", "--kind", "weight", "-o", "out.lwo"});
    ASSERT_EQ(stored.status, 0) << stored.err;
    std::string settingsFile = folder.settings + "/sorvex.cfg.txt";
    // Every mirror case below must leave these bytes exactly as they are.
    std::string settings = readFile(settingsFile);
    struct Case {
        std::vector<std::string> args;
        std::string shown;
    } cases[] = {
        {{},
         "settings: weight maps, to x > 0 (saved), prefix (saved), source \"Left\" (saved), target \"Right\" "
         "(saved)\n"},
        {{"--source", "Left", "--direction", "neg"},
         "settings: weight maps, to x < 0, prefix (saved), source \"Left\", target \"Right\" (saved)\n"},
        {{"--preset", "to pos", "--direction", "neg", "--source", "Left", "--target", "R"},
         "settings: weight maps, to x < 0, prefix, source \"Left\", target \"R\", preset \"to pos\"\n"},
        {{"--fresh"},
         "settings: weight maps, to x < 0, prefix, source \"Left\", target \"Right\" (from the "
         "defaults)\n"},
    };
    // Options given on the command line are shown plainly, values taken from the stored settings
    // carry "(saved)", a preset sets them all, and --fresh falls back to the defaults.
    for (const Case &c : cases) {
        std::vector<std::string> args = {"mirror", "figure.lwo", "--settings-dir", "settings", "--dry-run"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProgramRun run = runProgram(args, folder.dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(has(run.out, c.shown)) << run.out;
        EXPECT_EQ(readFile(settingsFile), settings);
    }
}

TEST(SorvexMirror, TakesTheSignOfAStoredDirectionAsTheCommandDoes) {
    OneSideFolder folder;
    std::filesystem::create_directory(folder.settings);
    // A settings file written by hand; the command must show the side it selects as x > 0.
    writeFile(folder.settings + "/sorvex.cfg.txt", withLineEnds("Left\nRight\n5\n0\n"));
    ProgramRun run = folder.mirror({"-o", "out.lwo"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has(run.out, "to x > 0")) << run.out;
    // With x > 0 as the destination, points 0 and 1 find no LeftArm values at partners 3 and 4.
    // Only plane point 2, taking LeftArm's own 0.5, ends up in RightArm.
    EXPECT_EQ(valuesIn(folder.dir.file("out.lwo"), LWVMAP_WGHT, "RightArm"), (Values{{2, {0.5f}}}));
}

TEST(SorvexMirror, SaysWhichOptionCouldNotBeCarriedOut) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"--off", "Nope"},
         1,
         "sorvex mirror: --off: no pair has the source map \"Nope\" (the pairs' sources: \"LeftArm\")\n"},
        {{"--preset", "none"},
         1,
         "sorvex mirror: --preset: no stored preset named \"none\" (none are stored)\n"},
        {{"--tolerance", "-1"},
         1,
         "sorvex mirror: --tolerance takes a finite number of 0 or more, not \"-1\"\nsee 'sorvex mirror "
         "--help'\n"},
        {{"--fresh", "--preset", "x"},
         1,
         "sorvex mirror: --fresh starts without the stored presets: it cannot be used with --preset\nsee "
         "'sorvex mirror --help'\n"},
        {{"--cancel"}, 1, "sorvex mirror: unknown option --cancel\nsee 'sorvex mirror --help'\n"},
        {{"--layer", "7"}, 1, "sorvex mirror: object.lwo has no layer 7 (its layers: 1 \"Body\")\n"},
    };
    // Every case gets a fresh folder and must exit with its status without changing the object.
    // Errors in the option syntax end with the help pointer; --off, --preset and --layer errors do
    // not.
    for (const Case &c : cases) {
        OneSideFolder folder;
        std::string bytes = readFile(folder.object);
        ProgramRun run = folder.mirror(c.args);
        EXPECT_EQ(run.status, c.status) << c.args[0];
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(readFile(folder.object), bytes);
    }
    // An object with only a morph map: the mirror stops with the command's own message and status
    // 4, as run does.
    RunFolder morphOnly(lineFile({-1, 1}, {{"MORF", 3, "LeftSmile", {{1, {1, 2, 3}}}}}));
    ProgramRun run = runProgram({"mirror", "object.lwo", "--fresh"}, morphOnly.dir.path());
    EXPECT_EQ(run.status, 4);
    EXPECT_TRUE(has(run.err, "sorvex mirror: object.lwo: no layer has a weight map (the command says: "))
        << run.err;
}

TEST(SorvexMirror, HelpListsItsOptions) {
    ProgramRun help = runProgram({"mirror", "--help"});
    EXPECT_EQ(help.status, 0);
    // The usage line shows that mirror takes several objects.
    EXPECT_EQ(help.out.rfind("usage: sorvex mirror OBJECT.lwo... [options]\n", 0), 0u) << help.out;
    for (const char *option : {"--tolerance EPS", "--plane-tolerance EPS", "--centre-maps", "--off MAP",
                               "--kind weight|morph|spot", "--picture FILE.png", "--strict", "-j N"})
        EXPECT_TRUE(has(help.out, option)) << option;
    ProgramRun usage = runProgram({"--help"});
    // The program's general help lists mirror among its commands.
    EXPECT_TRUE(has(usage.out, "\n  mirror OBJECT.lwo... ")) << usage.out;
}

TEST(SorvexMirror, MirrorsSeveralObjectsInTurnWithASummary) {
    TempDir dir;
    writeFile(dir.file("bad.lwo"), "not an object");
    writeFile(dir.file("a.lwo"), sceneFile(paintedOnOneSide()));
    Scene second = paintedOnOneSide();
    // Dropping point 5 gives b.lwo no unmatched point, so its line reports 0 unmatched.
    second.points.pop_back();
    writeFile(dir.file("b.lwo"), sceneFile(second));
    std::filesystem::create_directory(dir.file("out"));
    // One after another, so that the lines come in the order given.
    std::vector<std::string> args = {"mirror", "bad.lwo", "a.lwo", "b.lwo", "--fresh",
                                     "-o",     "out",     "-j",    "1"};
    ProgramRun run = runProgram(args, dir.path());
    // One failed object makes the whole run exit with that object's status, 2, while the others
    // are still mirrored.
    EXPECT_EQ(run.status, 2) << run.err;
    std::vector<std::string> lines = linesOf(run.out);
    ASSERT_GE(lines.size(), 5u) << run.out;
    EXPECT_EQ(lines[0].rfind("bad.lwo: ", 0), 0u) << run.out;
    EXPECT_TRUE(has(lines[0], "(exit status 2)")) << run.out;
    // Paths are built the way the program joins them, so the separator matches the platform.
    auto inOut = [](const char *name) { return (std::filesystem::u8path("out") / name).u8string(); };
    EXPECT_EQ(lines[1],
              "a.lwo: layer 1 \"Body\", 1 pair: 3 written, 0 removed, 1 unmatched; wrote " + inOut("a.lwo"));
    EXPECT_EQ(lines[2],
              "b.lwo: layer 1 \"Body\", 1 pair: 3 written, 0 removed, 0 unmatched; wrote " + inOut("b.lwo"));
    // The summary adds up 3 + 3 written values and a single unmatched point, from a.lwo, and lists
    // the failed object below it.
    EXPECT_TRUE(has(run.out,
                    "\n3 objects: 2 done (2 written), 1 failed; 6 values written, 0 removed, 1 unmatched "
                    "point; exit status 2\n  bad.lwo: exit status 2\n"))
        << run.out;
    EXPECT_EQ(valuesIn(dir.file("out/b.lwo"), LWVMAP_WGHT, "RightArm"),
              (Values{{2, {0.5f}}, {3, {0.25f}}, {4, {0.75f}}}));

    args.push_back("--json");
    // The same run with --json gives one object per input file, in the order given.
    ProgramRun json = runProgram(args, dir.path());
    EXPECT_EQ(json.status, 2);
    Json document = jsonOf(json);
    ASSERT_EQ(document["objects"].size(), 3u) << json.out;
    EXPECT_EQ(document["status"], 2);
    EXPECT_EQ(document["objects"][0]["status"], 2);
    EXPECT_EQ(document["objects"][1]["unmatched"], 1);
    EXPECT_EQ(document["objects"][2]["pairs"][0]["written"], 3);

    // Two at a time, in children: the same files, the same summary.
    std::filesystem::create_directory(dir.file("out2"));
    // With -j 2 the objects run side by side; the files and the summary must match the run with -j
    // 1.
    ProgramRun parallel =
        runProgram({"mirror", "bad.lwo", "a.lwo", "b.lwo", "--fresh", "-o", "out2", "-j", "2"}, dir.path());
    EXPECT_EQ(parallel.status, 2) << parallel.err;
    EXPECT_EQ(readFile(dir.file("out2/a.lwo")), readFile(dir.file("out/a.lwo")));
    EXPECT_EQ(readFile(dir.file("out2/b.lwo")), readFile(dir.file("out/b.lwo")));
    EXPECT_TRUE(has(parallel.out, "\n3 objects: 2 done (2 written), 1 failed; 6 values written, 0 removed, 1 "
                                  "unmatched point; exit status 2\n"))
        << parallel.out;

    // The same file named two ways is a usage error, status 1, and the message shows both
    // spellings.
    ProgramRun twice = runProgram({"mirror", "a.lwo", "./a.lwo"}, dir.path());
    EXPECT_EQ(twice.status, 1);
    EXPECT_TRUE(has(twice.err, "./a.lwo (a.lwo) is given twice")) << twice.err;
}

TEST(SorvexMirror, TheOneSidedSampleMirroredIsTheSampleRun) {
    TempDir dir;
    ProgramRun made =
        runExecutable(builtProgram("samples/make_figure"), {"--one-side", dir.file("left.lwo")});
    ASSERT_EQ(made.status, 0) << made.err;
    std::string sample = std::string(kSourceDir) + "/samples/figure-left.lwo";
    // The committed one-sided sample must be what make_figure writes now, byte for byte.
    EXPECT_TRUE(readFile(dir.file("left.lwo")) == readFile(sample))
        << "run the sample_figure target and commit samples/figure-left.lwo";
    std::string figure = std::string(kSourceDir) + "/samples/figure.lwo";
    // Weights first on the originals; the morph pass then reads the files the weight pass wrote.
    for (const char *kind : {"weight", "morph"}) {
        bool first = std::string(kind) == "weight";
        ProgramRun run = runProgram(
            {"run", first ? figure : "run.lwo", "--fresh", "--kind", kind, "-o", "run.lwo"}, dir.path());
        ProgramRun mirror = runProgram(
            {"mirror", first ? sample : "mirror.lwo", "--fresh", "--kind", kind, "-o", "mirror.lwo"},
            dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(mirror.status, 0) << mirror.err;
        // Every destination point of the sample must have its partner.
        EXPECT_TRUE(has(mirror.out, " 0 unmatched, ")) << mirror.out;
    }
    // Mirroring the one-sided sample must give the same maps as running on the full figure.
    EXPECT_EQ(writtenIn(dir.file("mirror.lwo")).maps, writtenIn(dir.file("run.lwo")).maps);
}

// Mirrored the wrong way, the painted side is emptied: a warning names each
// pair that only removes there, and --strict refuses. The right way round
// gives no such warning.
TEST(SorvexMirror, WarnsWhenAPairOnlyEmptiesTheDestinationSide) {
    TempDir dir;
    std::string sample = std::string(kSourceDir) + "/samples/figure-left.lwo";
    // --direction pos takes the painted side for the destination, so every pair only removes
    // there.
    ProgramRun wrong =
        runProgram({"mirror", sample, "--fresh", "--direction", "pos", "--dry-run"}, dir.path());
    ASSERT_EQ(wrong.status, 0) << wrong.err;
    EXPECT_TRUE(has(wrong.out,
                    "  warning: LeftArm -> RightArm removes 54 values at x > 0 and writes none there: "
                    "the other side holds none of its values (is x > 0 the side you painted? see "
                    "--direction)\n"))
        << wrong.out;
    EXPECT_TRUE(has(wrong.out, "  warning: LeftLeg -> RightLeg removes 59 values at x > 0")) << wrong.out;
    ProgramRun strict = runProgram(
        {"mirror", sample, "--fresh", "--direction", "pos", "--strict", "-o", "out.lwo"}, dir.path());
    // The same warnings make --strict refuse with 5 and write no file.
    EXPECT_EQ(strict.status, 5) << strict.err;
    EXPECT_FALSE(fileExists(dir.file("out.lwo")));
    ProgramRun right = runProgram({"mirror", sample, "--fresh", "--dry-run"}, dir.path());
    ASSERT_EQ(right.status, 0) << right.err;
    // The default direction fits the sample, so no warning at all is printed.
    EXPECT_FALSE(has(right.out, "warning:")) << right.out;
}

// A pair warns of only emptying the destination side when the other side
// holds none of its values, not when the values it writes are there already:
// an object mirrored before, with a stray value on the destination side, has
// the stray value removed and no warning.
TEST(SorvexMirror, WarnsOfOnlyRemovingWhenTheOtherSideHoldsNothing) {
    struct Case {
        const char *what;
        std::vector<MapSpec> maps; // points at x = -2, -1, 1, 2
        std::vector<std::string> args;
        bool warns;
        Values left, right; // LeftArm and RightArm written
    };
    // The points at x = -2, -1, 1, 2 are indices 0 to 3; by default 0 pairs with 3 and 1 with 2.
    // LeftArm holds the x > 0 side and RightArm its mirror.
    const std::vector<MapSpec> mirrored = {{"WGHT", 1, "LeftArm", {{2, {0.25f}}, {3, {0.5f}}}},
                                           {"WGHT", 1, "RightArm", {{0, {0.5f}}, {1, {0.25f}}}}};
    std::vector<MapSpec> strayInSource = mirrored, strayInTarget = mirrored;
    // Point 1 has partner 2: RightArm there keeps LeftArm's 0.25, and LeftArm's stray 0.75 at 1 is
    // removed because RightArm holds nothing at 2. The pair writes too, so no warning.
    strayInSource[0].records.insert(strayInSource[0].records.begin(), {1, {0.75f}});
    // RightArm at 1 loses its 0.25 because LeftArm holds nothing at 2, while 0 keeps the 0.5 from
    // point 3. No warning, because LeftArm still holds a value.
    strayInTarget[0].records = {{3, {0.5f}}};
    const Case cases[] = {
        {"a stray source value at x < 0",
         strayInSource,
         {},
         false,
         Values{{2, {0.25f}}, {3, {0.5f}}},
         Values{{0, {0.5f}}, {1, {0.25f}}}},
        {"a target value at x < 0 whose partner has none",
         strayInTarget,
         {},
         false,
         Values{{3, {0.5f}}},
         Values{{0, {0.5f}}}},
        {"the painted side taken for the destination",
         {mirrored[0]},
         {"--direction", "pos"},
         true,
         Values{},
         Values{}},
    };
    for (const Case &c : cases) {
        RunFolder folder(lineFile({-2, -1, 1, 2}, c.maps));
        std::vector<std::string> args = {"mirror", folder.name, "--fresh", "--strict"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProgramRun run = runProgram(args, folder.dir.path());
        EXPECT_EQ(has(run.out, "warning: LeftArm -> RightArm removes"), c.warns) << c.what << "\n" << run.out;
        // --strict turns the warning into status 5; with no warning it exits with 0, which also
        // shows that no other warning was raised.
        EXPECT_EQ(run.status, c.warns ? 5 : 0) << c.what << "\n" << run.out << run.err;
        // A refused run writes nothing, so there is nothing to read back.
        if (c.warns) continue;
        EXPECT_EQ(valuesIn(folder.object, LWVMAP_WGHT, "LeftArm"), c.left) << c.what;
        EXPECT_EQ(valuesIn(folder.object, LWVMAP_WGHT, "RightArm"), c.right) << c.what;
    }
}

#ifndef _WIN32
TEST(SorvexMirror, PictureShowsThePairsAndMarksTheUnmatchedPoints) {
    OneSideFolder folder;
    ProgramRun run = folder.mirror({"--dry-run", "--picture", "pairs.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    PngPixels png;
    ASSERT_TRUE(readPng(folder.dir.file("pairs.png"), png));
    EXPECT_EQ(png.width, 4 * kPanelWidth);
    // Four panels across; only one pair is switched on, so there are two rows.
    EXPECT_EQ(png.height, 2 * kPanelHeight) << "a row for the pair, one for the unmatched points";
    Object object;
    LwoSource source;
    LwoError error;
    ASSERT_TRUE(readLwo(folder.object, object, source, error)) << lwoErrorText(error);
    PlotView view = viewLayer(object.layers[0]);
    // Finds the pixel where a point of the layer is drawn in a given panel, using the same
    // placement as the picture.
    auto at = [&](int panel, uint32_t point) {
        const Point &place = object.layers[0].points[point];
        double across, down;
        placePoint(view, panel, 4, place[0], place[1], across, down);
        return colourAt(png, across, down);
    };
    enum { kTargetBefore = 1, kTargetAfter = 3, kUnmatched = 4 };
    // Before the mirror RightArm holds nothing at point 3, drawn in the faint colour.
    EXPECT_EQ(at(kTargetBefore, 3), kFaintColour);
    // After the mirror, points 3 and 4 show RightArm's 0.25 and 0.75, within a small colour
    // difference.
    EXPECT_TRUE(nearColour(at(kTargetAfter, 3), valueColour(0.25f), 3)) << at(kTargetAfter, 3);
    EXPECT_TRUE(nearColour(at(kTargetAfter, 4), valueColour(0.75f), 3)) << at(kTargetAfter, 4);
    // Unmatched point 5 gets no value, so it stays faint after the mirror.
    EXPECT_EQ(at(kTargetAfter, 5), kFaintColour);
    // The unmatched panel marks point 5 alone and leaves the checked matched and plane points
    // faint.
    EXPECT_TRUE(nearColour(at(kUnmatched, 5), valueColour(1), 3)) << at(kUnmatched, 5);
    for (uint32_t point : {0u, 2u, 3u, 4u})
        EXPECT_EQ(at(kUnmatched, point), kFaintColour) << point;
}
#endif

} // namespace
