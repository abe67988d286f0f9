#include "transfer/transfer.h"

#include <cassert>

#include "command/callback_guard.h"
#include "command/run_state.h"

// What the scan callback answers after a failure: the scan stops.
static const EDError kScanFailed = 1;

static EDError transferOne(void *userData, const EDPointInfo *point) {
    auto &state = *static_cast<RunState *>(userData);
    // A host that scans on after a failure gets no more changes.
    if (state.failed) return kScanFailed;
    assert(state.edit && point && "the host scans the points of the command's open edit");
    MeshEditOp &edit = *state.edit;
    int kind = checkedMapKind(state.mapKind);
    LWID type = mapTypeCodes[kind];
    int dimension = mapDimensions[kind];
    PointSide side = pointSide(state.direction, point->position[0]);

    for (MapPair &pair : state.pairs) {
        float value[3] = {0, 0, 0};
        // Selected for every pair, switched on or not: the handle is kept so
        // the map is found by name once per scan.
        pair.sourceHandle = edit.pointVSet(edit.state, pair.sourceHandle, type, pair.sourceName.c_str());
        int has = edit.pointVGet(edit.state, point->pnt, value);
        if (!has || !pair.active) continue;
        if (side == PointSide::Destination) {
            edit.pntVMap(edit.state, point->pnt, type, pair.sourceName.c_str(), dimension, nullptr);
            edit.pntVMap(edit.state, point->pnt, type, pair.targetName.c_str(), dimension, nullptr);
            edit.pntVMap(edit.state, point->pnt, type, pair.targetName.c_str(), dimension, value);
        } else if (side == PointSide::Plane) {
            edit.pntVMap(edit.state, point->pnt, type, pair.targetName.c_str(), dimension, value);
        }
    }
    return EDERR_NONE;
}

EDError transferPoint(void *userData, const EDPointInfo *point) {
    return guardCallback(userData, kScanFailed, [&] { return transferOne(userData, point); });
}
