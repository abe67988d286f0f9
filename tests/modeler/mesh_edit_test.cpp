// The modeler's mesh edit: reads see earlier writes, done keeps or undoes.
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "modeler/services/mesh_edit.h"
#include "tests/support/fixtures.h"

namespace {

// Makes the ID the edit uses for a point as its index plus one, so point 0 never has a null ID;
// the scan test checks that the edit's IDs really take this form.
LWPntID point(uint32_t index) {
    return reinterpret_cast<LWPntID>(uintptr_t(index) + 1);
}

// Gives three points at x = -1, 0 and 1, with LeftArm weights on points 0 and 2. The host points
// at the object but becomes active only when a test wraps it in ActiveHost.
struct EditFixture {
    Object object = lineObject({-1, 0, 1});
    Host host;
    EditFixture() {
        paint(object.layers[0], LWVMAP_WGHT, "LeftArm", 0, {0.5f});
        paint(object.layers[0], LWVMAP_WGHT, "LeftArm", 2, {0.25f});
        host.object = &object;
    }
};

TEST(MeshEdit, ReadsSeeWritesOfTheSameEdit) {
    EditFixture f;
    ActiveHost active(f.host);
    MeshEditOp *edit = hostModCommand()->editBegin(0, 0, 0);
    ASSERT_NE(edit, nullptr);
    const float value[3] = {0.75f, 0, 0};
    // RightArm does not exist before this write, so the selection below only succeeds if a map
    // made within this edit can be found again.
    edit->pntVMap(edit->state, point(1), LWVMAP_WGHT, "RightArm", 1, value);
    float read[3] = {9, 9, 9};
    // A null handle selects by type and name; the handle returned is passed back later to reselect
    // the same map.
    void *handle = edit->pointVSet(edit->state, nullptr, LWVMAP_WGHT, "RightArm");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(edit->pointVGet(edit->state, point(1), read), 1);
    EXPECT_EQ(read[0], 0.75f);
    // Point 0 has no RightArm value, so reading it returns 0.
    EXPECT_EQ(edit->pointVGet(edit->state, point(0), read), 0);
    // A null value clears the point's value in the map.
    edit->pntVMap(edit->state, point(1), LWVMAP_WGHT, "RightArm", 1, nullptr);
    // Passing the earlier handle, with type 0 and no name, reselects that map and returns the same
    // handle.
    EXPECT_EQ(edit->pointVSet(edit->state, handle, 0, nullptr), handle);
    EXPECT_EQ(edit->pointVGet(edit->state, point(1), read), 0);
    // Selecting a map that does not exist returns null, and after that a read reports no value.
    EXPECT_EQ(edit->pointVSet(edit->state, nullptr, LWVMAP_WGHT, "NoSuchMap"), nullptr);
    EXPECT_EQ(edit->pointVGet(edit->state, point(0), read), 0);
    edit->done(edit->state, EDERR_NONE, 0);
    // Ending with EDERR_NONE keeps the changes and counts one kept edit.
    EXPECT_EQ(f.host.stats.editsKept, 1);
}

TEST(MeshEdit, DoneWithAnErrorRestoresTheObject) {
    EditFixture f;
    MapContents before = contents(f.object.layers[0]);
    size_t mapsBefore = f.object.layers[0].maps.size();
    ActiveHost active(f.host);
    MeshEditOp *edit = hostModCommand()->editBegin(0, 0, 0);
    ASSERT_NE(edit, nullptr);
    const float value[3] = {0.1f, 0, 0};
    // The changes mix a cleared value, a changed one, a new value and a map that is made and then
    // emptied; all of them must be undone.
    edit->pntVMap(edit->state, point(0), LWVMAP_WGHT, "LeftArm", 1, nullptr);
    edit->pntVMap(edit->state, point(2), LWVMAP_WGHT, "LeftArm", 1, value);
    edit->pntVMap(edit->state, point(1), LWVMAP_WGHT, "LeftArm", 1, value);
    edit->pntVMap(edit->state, point(0), LWVMAP_WGHT, "RightArm", 1, value);
    edit->pntVMap(edit->state, point(0), LWVMAP_WGHT, "RightArm", 1, nullptr);
    // Passing any code other than EDERR_NONE discards the edit. The checks below show the contents
    // and the map count restored, the new map gone, the changed flag reset and the host's edit
    // released.
    edit->done(edit->state, 1, 0);
    EXPECT_EQ(contents(f.object.layers[0]), before);
    EXPECT_EQ(f.object.layers[0].maps.size(), mapsBefore);
    EXPECT_EQ(findMap(f.object.layers[0], LWVMAP_WGHT, "RightArm"), nullptr);
    EXPECT_FALSE(f.object.layers[0].maps[0].changed);
    EXPECT_EQ(f.host.stats.editsDiscarded, 1);
    EXPECT_EQ(f.host.edit, nullptr);
}

TEST(MeshEdit, RefusesBadPointsAndSecondEdits) {
    EditFixture f;
    ActiveHost active(f.host);
    MeshEditOp *edit = hostModCommand()->editBegin(0, 0, 0);
    ASSERT_NE(edit, nullptr);
    // A second begin while an edit is open returns null.
    EXPECT_EQ(hostModCommand()->editBegin(0, 0, 0), nullptr);
    const float value[3] = {1, 0, 0};
    // Point index 3 is past the three points, and a null ID is not a point, so the edit refuses
    // both writes.
    EXPECT_NE(edit->pntVMap(edit->state, point(3), LWVMAP_WGHT, "LeftArm", 1, value), EDERR_NONE);
    EXPECT_NE(edit->pntVMap(edit->state, nullptr, LWVMAP_WGHT, "LeftArm", 1, value), EDERR_NONE);
    edit->pointVSet(edit->state, nullptr, LWVMAP_WGHT, "LeftArm");
    float read[3];
    // Reading a point that does not exist returns 0.
    EXPECT_EQ(edit->pointVGet(edit->state, point(3), read), 0);
    edit->done(edit->state, EDERR_NONE, 0);
}

TEST(MeshEdit, BeginAnswersNullWhenTheHostCannotEdit) {
    EditFixture f;
    // The failEditBegin fault, and a host with no object, both make begin return null.
    f.host.faults.failEditBegin = true;
    ActiveHost active(f.host);
    EXPECT_EQ(hostModCommand()->editBegin(0, 0, 0), nullptr);
    Host empty;
    ActiveHost noObject(empty);
    EXPECT_EQ(hostModCommand()->editBegin(0, 0, 0), nullptr);
}

TEST(MeshEdit, ScanVisitsEveryPointInOrderWithDoublePositions) {
    // The positions are exact in float, so comparing the double positions with == is exact.
    Object object = lineObject({-1.5f, 0.0f, 2.25f});
    Host host;
    host.object = &object;
    ActiveHost active(host);
    MeshEditOp *edit = hostModCommand()->editBegin(0, 0, 0);
    ASSERT_NE(edit, nullptr);
    std::vector<std::pair<LWPntID, double>> seen;
    edit->pointScan(
        edit->state,
        [](void *data, const EDPointInfo *info) {
            // The lambda captures nothing, so it converts to a function pointer; naming seen
            // inside decltype is allowed because decltype does not evaluate it.
            static_cast<decltype(seen) *>(data)->emplace_back(info->pnt, info->position[0]);
            return EDERR_NONE;
        },
        &seen, EDLAYER_PRIMARY);
    edit->done(edit->state, EDERR_NONE, 0);
    EXPECT_EQ(seen,
              (std::vector<std::pair<LWPntID, double>>{{point(0), -1.5}, {point(1), 0.0}, {point(2), 2.25}}));
}

// A tolerance hands points a little off the plane to the command at x = 0;
// the points keep their positions, and the points moved onto it are counted.
TEST(MeshEdit, PlaneToleranceHandsNearPointsAtZero) {
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    // With a tolerance of 1e-5, the values -1e-7, 1e-7 and 3e-6 are handed over as 0. The value
    // -2e-5 lies outside the tolerance and keeps its position, 0 is already on the plane, and NaN
    // compares false and stays NaN.
    Object object = lineObject({-1e-7f, 1e-7f, 0.0f, -2e-5f, 3e-6f, kNaN});
    Host host;
    host.object = &object;
    host.planeTolerance = 1e-5;
    ActiveHost active(host);
    MeshEditOp *edit = hostModCommand()->editBegin(0, 0, 0);
    ASSERT_NE(edit, nullptr);
    std::vector<double> seen;
    edit->pointScan(
        edit->state,
        [](void *data, const EDPointInfo *info) {
            static_cast<std::vector<double> *>(data)->push_back(info->position[0]);
            return EDERR_NONE;
        },
        &seen, EDLAYER_PRIMARY);
    edit->done(edit->state, EDERR_NONE, 0);
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(std::vector<double>(seen.begin(), seen.begin() + 5),
              (std::vector<double>{0, 0, 0, double(-2e-5f), 0}));
    EXPECT_TRUE(std::isnan(seen[5]));
    // Three points were moved onto the plane (-1e-7, 1e-7 and 3e-6); the point already at 0 is not
    // counted.
    EXPECT_EQ(host.stats.pointsOnPlane, 3u);
    // The tolerance changes only what the command sees, so the stored position stays -1e-7.
    EXPECT_EQ(object.layers[0].points[0][0], -1e-7f);
}

} // namespace

namespace {

// Maps are kept in a deque, which is not one block: many maps make sure each
// is reached by its own index, for reads, writes, keeping and dropping alike.
TEST(MeshEdit, ManyMapsAreEachSelectedWrittenKeptAndDroppedByTheirOwnIndex) {
    const int kMaps = 40;
    // The same work is run twice: once kept with EDERR_NONE and once discarded with code 1.
    for (EDError error : {EDERR_NONE, 1}) {
        SCOPED_TRACE(error);
        Object object = lineObject({-1, 1});
        for (int m = 0; m < kMaps; ++m)
            paint(object.layers[0], LWVMAP_WGHT, "Map" + std::to_string(m), 0, {float(m)});
        MapContents before = contents(object.layers[0]);
        Host host;
        host.object = &object;
        ActiveHost active(host);
        MeshEditOp *edit = hostModCommand()->editBegin(0, 0, 0);
        ASSERT_NE(edit, nullptr);
        // For each map in turn, the loop selects it, reads its old value at point 0, writes 100 +
        // m at point 1 and clears point 0.
        for (int m = 0; m < kMaps; ++m) {
            std::string name = "Map" + std::to_string(m);
            float read[3] = {-1, -1, -1};
            ASSERT_NE(edit->pointVSet(edit->state, nullptr, LWVMAP_WGHT, name.c_str()), nullptr) << name;
            ASSERT_EQ(edit->pointVGet(edit->state, point(0), read), 1) << name;
            EXPECT_EQ(read[0], float(m)) << name;
            const float value[3] = {100.0f + m, 0, 0};
            edit->pntVMap(edit->state, point(1), LWVMAP_WGHT, name.c_str(), 1, value);
            edit->pntVMap(edit->state, point(0), LWVMAP_WGHT, name.c_str(), 1, nullptr);
        }
        // This second pass runs after every write has been made, so a write that landed on another
        // map's index shows up here.
        for (int m = 0; m < kMaps; ++m) {
            std::string name = "Map" + std::to_string(m);
            float read[3] = {-1, -1, -1};
            ASSERT_NE(edit->pointVSet(edit->state, nullptr, LWVMAP_WGHT, name.c_str()), nullptr) << name;
            EXPECT_EQ(edit->pointVGet(edit->state, point(0), read), 0) << name;
            ASSERT_EQ(edit->pointVGet(edit->state, point(1), read), 1) << name;
            EXPECT_EQ(read[0], 100.0f + m) << name;
        }
        edit->done(edit->state, error, 0);
        if (error != EDERR_NONE) {
            // After a discard, all forty maps must be exactly as they were before the edit.
            EXPECT_EQ(contents(object.layers[0]), before);
            continue;
        }
        for (int m = 0; m < kMaps; ++m) {
            const VertexMap *map = findMap(object.layers[0], LWVMAP_WGHT, "Map" + std::to_string(m));
            ASSERT_NE(map, nullptr);
            // After a keep, each map holds only point 1, with the value 100 + m.
            EXPECT_EQ(mapValues(*map), (std::map<uint32_t, std::vector<float>>{{1, {100.0f + m}}})) << m;
        }
    }
}

} // namespace
