// The per-point transfer against the modeler's mesh edit.
#include <cmath>
#include <gtest/gtest.h>

#include "modeler/services/mesh_edit.h"
#include "command/run_state.h"
#include "pairing/pairing.h"
#include "tests/support/fixtures.h"
#include "transfer/transfer.h"

namespace {

// Coordinate for a point that must be neither moved nor copied.
const float kNaN = std::nanf("");

// Runs the scan on the object's first layer with the given pairs, as the
// command does after the panel: one edit, one scan, done with no error.
void runTransfer(Object &object, RunState &state, Host &host) {
    // Set before ActiveHost so the host has its object when it becomes active.
    host.object = &object;
    ActiveHost active(host);
    state.global = hostGlobal;
    state.edit = hostModCommand()->editBegin(0, 0, 0);
    // An ASSERT in a helper returns only from the helper; the calling test goes on.
    ASSERT_NE(state.edit, nullptr);
    // transferPoint gets the state as its data for each point of the primary layer.
    state.edit->pointScan(state.edit->state, transferPoint, &state, EDLAYER_PRIMARY);
    // Ending with EDERR_NONE keeps the edit's changes in the object.
    state.edit->done(state.edit->state, EDERR_NONE, 0);
    // Cleared so the state holds no edit after done.
    state.edit = nullptr;
}

// buildPairs forms the pairs from the names and tokens; position 0 matches the tokens as prefixes,
// and 1 matches them as suffixes.
RunState stateWithPairs(std::vector<std::string> names, int direction, int kind = kWeightMaps,
                        std::string source = "Left", std::string target = "Right", int position = 0) {
    RunState state;
    state.mapNames = std::move(names);
    state.sourceToken = std::move(source);
    state.targetToken = std::move(target);
    state.tokenPosition = position;
    state.direction = direction;
    state.mapKind = kind;
    buildPairs(state);
    return state;
}

// Point index mapped to that point's values in one map.
typedef std::map<uint32_t, std::vector<float>> Values;

Values valuesOf(const Layer &layer, LWID type, const std::string &name) {
    const VertexMap *map = findMap(layer, type, name);
    // A missing map gives an empty Values, the same as a map with no points.
    return map ? mapValues(*map) : Values{};
}

// Points at x = -2, 0, -0, 3, NaN, each with the weight 0.1 * (index + 1).
Object paintedLine() {
    // Weights 0.1, 0.2, 0.3, 0.4, 0.5.
    Object object = lineObject({-2.0f, 0.0f, -0.0f, 3.0f, kNaN});
    for (uint32_t i = 0; i < 5; ++i)
        paint(object.layers[0], LWVMAP_WGHT, "LeftArm", i, {0.1f * (i + 1)});
    return object;
}

TEST(Transfer, MovesOnTheDestinationSideAndCopiesOnThePlane) {
    struct Case {
        int direction;
        Values left, right;
    } cases[] = {
        {-1, {{1, {0.2f}}, {2, {0.3f}}, {3, {0.4f}}, {4, {0.5f}}}, {{0, {0.1f}}, {1, {0.2f}}, {2, {0.3f}}}},
        {+1, {{0, {0.1f}}, {1, {0.2f}}, {2, {0.3f}}, {4, {0.5f}}}, {{1, {0.2f}}, {2, {0.3f}}, {3, {0.4f}}}},
    };
    for (const Case &c : cases) {
        Object object = paintedLine();
        RunState state = stateWithPairs({"LeftArm"}, c.direction);
        Host host;
        runTransfer(object, state, host);
        const Layer &layer = object.layers[0];
        EXPECT_EQ(valuesOf(layer, LWVMAP_WGHT, "LeftArm"), c.left) << c.direction;
        EXPECT_EQ(valuesOf(layer, LWVMAP_WGHT, "RightArm"), c.right) << c.direction;
        // A new weight target is created with dimension 1.
        EXPECT_EQ(findMap(layer, LWVMAP_WGHT, "RightArm")->dimension, 1);
    }
}

TEST(Transfer, MorphValuesMoveWholeWithDimensionThree) {
    Object object = lineObject({-1.0f, 1.0f});
    // Point 0 is at x = -1, so with direction -1 all three of its values move; point 1 (x = 1)
    // stays.
    paint(object.layers[0], LWVMAP_MORF, "LeftSmile", 0, {1.5f, -2.25f, 3.0f});
    paint(object.layers[0], LWVMAP_MORF, "LeftSmile", 1, {4.0f, 5.0f, 6.0f});
    RunState state = stateWithPairs({"LeftSmile"}, -1, kMorphMaps);
    Host host;
    runTransfer(object, state, host);
    const Layer &layer = object.layers[0];
    EXPECT_EQ(valuesOf(layer, LWVMAP_MORF, "LeftSmile"), (Values{{1, {4.0f, 5.0f, 6.0f}}}));
    EXPECT_EQ(valuesOf(layer, LWVMAP_MORF, "RightSmile"), (Values{{0, {1.5f, -2.25f, 3.0f}}}));
    EXPECT_EQ(findMap(layer, LWVMAP_MORF, "RightSmile")->dimension, 3);
}

TEST(Transfer, ExistingTargetValuesAreReplacedOnlyWhereValuesMove) {
    Object object = lineObject({-1.0f, 1.0f, -1.0f});
    Layer &layer = object.layers[0];
    paint(layer, LWVMAP_WGHT, "LeftArm", 0, {0.5f});
    for (uint32_t i = 0; i < 3; ++i)
        paint(layer, LWVMAP_WGHT, "RightArm", i, {0.9f});
    RunState state = stateWithPairs({"LeftArm"}, -1);
    Host host;
    runTransfer(object, state, host);
    // Only point 0 has a LeftArm value on the moving side, so only its 0.9 becomes 0.5; point 2 is
    // also at x = -1 but has no source value and keeps 0.9.
    EXPECT_EQ(valuesOf(layer, LWVMAP_WGHT, "RightArm"), (Values{{0, {0.5f}}, {1, {0.9f}}, {2, {0.9f}}}));
}

TEST(Transfer, PairsSharingATargetLetTheLaterPairWin) {
    Object object = lineObject({-1.0f, 0.0f});
    Layer &layer = object.layers[0];
    for (uint32_t i = 0; i < 2; ++i) {
        paint(layer, LWVMAP_WGHT, "ArmLeft", i, {0.25f});
        paint(layer, LWVMAP_WGHT, "LegLeft", i, {0.75f});
    }
    // Suffix mode with an empty source token: every name pairs with "R".
    RunState state = stateWithPairs({"ArmLeft", "LegLeft"}, -1, kWeightMaps, "", "R", 1);
    Host host;
    runTransfer(object, state, host);
    // Both pairs target "R", and LegLeft comes later, so 0.75 wins at point 0 (moved) and at point
    // 1 (copied on the plane). Each source keeps only point 1.
    EXPECT_EQ(valuesOf(layer, LWVMAP_WGHT, "R"), (Values{{0, {0.75f}}, {1, {0.75f}}}));
    EXPECT_EQ(valuesOf(layer, LWVMAP_WGHT, "ArmLeft"), (Values{{1, {0.25f}}}));
    EXPECT_EQ(valuesOf(layer, LWVMAP_WGHT, "LegLeft"), (Values{{1, {0.75f}}}));
}

TEST(Transfer, LeavesTheObjectAsItWas) {
    struct Case {
        const char *what;
        RunState state;
    } cases[] = {
        {"source and target are the same map", stateWithPairs({"LeftArm"}, -1, kWeightMaps, "Left", "Left")},
        {"the pair is switched off",
         [] {
             RunState state = stateWithPairs({"LeftArm"}, -1);
             state.pairs[0].active = 0;
             return state;
         }()},
        {"no pairs", stateWithPairs({"LeftArm"}, -1, kWeightMaps, "Nothing", "Right")},
    };
    for (Case &c : cases) {
        Object object = paintedLine();
        // Snapshot of every map on the layer, to compare after the scan.
        MapContents before = contents(object.layers[0]);
        Host host;
        runTransfer(object, c.state, host);
        EXPECT_EQ(contents(object.layers[0]), before) << c.what;
    }
}

TEST(Transfer, FindsEachSourceMapByNameOncePerScan) {
    Object object = lineObject({-1, -2, -3, 0, 1, 2});
    Layer &layer = object.layers[0];
    for (uint32_t i = 0; i < 6; ++i) {
        paint(layer, LWVMAP_WGHT, "LeftArm", i, {1});
        paint(layer, LWVMAP_WGHT, "LeftLeg", i, {1});
    }
    RunState state = stateWithPairs({"LeftArm", "LeftLeg"}, -1);
    // The second pair is switched off.
    state.pairs[1].active = 0;
    Host host;
    runTransfer(object, state, host);
    // Two lookups for six points: one per point would give far more.
    EXPECT_EQ(host.stats.nameLookups, 2);
}

// A failure inside the scan callback (here the host's write throwing, as a
// failed allocation would) stays inside it: the callback answers an error,
// which stops the scan, and changes nothing more if called again.
TEST(Transfer, AFailureInsideAnswersAnErrorAndStopsChanging) {
    Object object = paintedLine();
    MapContents before = contents(object.layers[0]);
    Host host;
    host.object = &object;
    // Makes the fake host throw at its second counted call.
    host.faults.throwAtCall = 2;
    ActiveHost active(host);
    RunState state = stateWithPairs({"LeftArm"}, -1);
    state.global = hostGlobal;
    state.edit = hostModCommand()->editBegin(0, 0, 0);
    ASSERT_NE(state.edit, nullptr);
    EDError error = EDERR_NONE;
    // The exception must not escape pointScan; it comes back as an error code.
    EXPECT_NO_THROW(error = state.edit->pointScan(state.edit->state, transferPoint, &state, EDLAYER_PRIMARY));
    EXPECT_NE(error, EDERR_NONE);
    EXPECT_TRUE(state.failed);

    // What the edit holds for LeftArm, point by point, as its reads see it.
    MeshEditOp &edit = *state.edit;
    // Selects LeftArm and asks for each point whether it has a value; the fake host numbers its
    // point IDs from 1.
    auto leftArm = [&] {
        std::vector<int> has;
        edit.pointVSet(edit.state, nullptr, LWVMAP_WGHT, "LeftArm");
        for (uintptr_t id = 1; id <= object.layers[0].points.size(); ++id)
            has.push_back(edit.pointVGet(edit.state, reinterpret_cast<LWPntID>(id), nullptr));
        return has;
    };
    std::vector<int> afterFailure = leftArm();
    // Point 0's LeftArm value is gone, so the move before the throw took effect in the edit.
    EXPECT_EQ(afterFailure[0], 0) << "the first write went through";
    // Once failed, a new scan answers an error at once and leaves the edit's contents unchanged.
    EXPECT_NE(edit.pointScan(edit.state, transferPoint, &state, EDLAYER_PRIMARY), EDERR_NONE);
    EXPECT_EQ(leftArm(), afterFailure);
    // Ending the edit with a nonzero error leaves the object as it was before the scan.
    state.edit->done(state.edit->state, 1, 0);
    EXPECT_EQ(contents(object.layers[0]), before);
}

} // namespace
