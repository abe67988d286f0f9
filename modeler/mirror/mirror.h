// Mirror by position: makes the destination side of a layer's maps the
// mirror image of the other side, point by point, for maps paired by name.
//
// Sides are told by x: a point is on the plane when |x| <= planeTolerance;
// the destination points are the others on the destination side (x < 0 for
// direction -1, x > 0 for +1); the source-side points are the rest off the
// plane. A point whose x is not a number is on no side and left as it is.
//
// Partners: a destination point p takes as partner the source-side point q
// nearest to (-x, y, z) of p, if that distance is <= tolerance; among points
// equally near, the lowest index. Distances are taken in double precision
// from the stored floats: dx*dx + dy*dy + dz*dz <= tolerance*tolerance. A
// point with a coordinate that is not finite is never matched. Without a
// partner a point is unmatched and keeps its values; with two or more
// source-side points within the tolerance it is ambiguous and takes the
// nearest. Partners are found with a k-d tree: O(n log n) whatever the
// tolerance and the coordinates.
//
// Values, for each pair S -> T switched on, from the values as they were
// before the mirror (q is p's partner):
//   matched destination p: T(p) := S(q) and S(p) := T(q);
//   plane point p:         T(p) := S(p), and S is left as it is;
// where the value taken from is absent, the point's value is removed. Pairs
// apply in list order: where two write one map at one point, the later
// pair's value stands, and a removal never undoes a value an earlier pair
// wrote there. A pair switched off writes nothing. With centreMaps, every
// other map of the type (in no pair, on or off) is mirrored onto itself:
// M(p) := M(q) at matched destination points; its plane points keep their
// values. Morph and spot values have their x negated wherever they are
// mirrored, plane points included (a zero stays +0); weights are copied.
//
// A map that is written and does not exist is made, with the dimension of
// the first existing map it is written from (in pair order); a map that
// would get no value is not made. A value is cut or padded with zeros to the dimension of the map it
// goes into. The changes lie on the maps as changes (see object.h), and the
// maps changed are marked so, for the LWO2 writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modeler/object/object.h"

struct MirrorPair {
    std::string source; // CP932 bytes
    std::string target;
    bool on = true;
};

struct MirrorOptions {
    LWID type = LWVMAP_WGHT; // WGHT, MORF or SPOT
    std::vector<MirrorPair> pairs;
    int direction = -1; // the sign of x on the destination side
    double planeTolerance = 0;
    double tolerance = 1e-5;
    bool centreMaps = false;
};

enum class MirrorResult {
    Done,
    BadType,
    BadDirection,
    BadTolerance,
    BadPlaneTolerance,
    TooManyPoints,
    FetchFailed
};

// What a point is to the mirror, in MirrorReport::partners: a matched
// destination point holds its partner's index instead.
constexpr uint32_t kMirrorOffDestination = kNoValue; // source side, or on no side
constexpr uint32_t kMirrorUnmatched = kNoValue - 1;
constexpr uint32_t kMirrorOnPlane = kNoValue - 2;

// How many unmatched and ambiguous points the report lists.
constexpr size_t kMirrorListed = 20;

struct MirrorPoint {
    uint32_t point = 0;
    Point position = {0, 0, 0};
};

// What the mirror did to the maps: a value written is a point that now has
// a value it did not have (bit for bit, or none before); a value removed is a
// point that had a value and now has none. Each is counted once, for the
// pair and map (or centre map) whose write stands, a removal for the last
// pair that removes it. A write that leaves the value as it was, or a
// removal where there was none, is not counted, nor made.
struct MirrorPairCount {
    uint32_t targetWritten = 0;
    uint32_t targetRemoved = 0;
    uint32_t sourceWritten = 0;
    uint32_t sourceRemoved = 0;
};

struct MirrorMapCount {
    std::string name;
    uint32_t written = 0;
    uint32_t removed = 0;
};

struct MirrorReport {
    MirrorResult result = MirrorResult::Done;
    std::string failedMap; // with FetchFailed: the map whose values could not be read

    // Points by what they are; matched includes the ambiguous.
    uint32_t matched = 0;
    uint32_t unmatched = 0;
    uint32_t ambiguous = 0;
    uint32_t onPlane = 0;
    uint32_t sourceSide = 0;
    uint32_t noSide = 0;
    std::vector<MirrorPoint> unmatchedPoints; // the first kMirrorListed, by index
    std::vector<MirrorPoint> ambiguousPoints;
    std::vector<uint32_t> partners; // by point: the partner, or one of the kMirror values above

    std::vector<MirrorPairCount> pairs;  // by pair of the options
    std::vector<MirrorMapCount> centres; // the centre maps, in layer order
    std::vector<uint32_t> madeMaps;      // indices in the layer's maps of the maps made, in order
};

// Finds the partners of the points: fills the report's point counts, lists
// and partners. The options' tolerances and direction must be valid (see
// checkMirrorOptions).
void findPartners(const std::vector<Point> &points, const MirrorOptions &options, MirrorReport &report);

// Done, or what is wrong with the options; the pairs are not looked at.
MirrorResult checkMirrorOptions(const MirrorOptions &options);

// Mirrors the layer's maps; the layer is one of the object's (whose fetcher
// reads maps not in memory yet). On any result but Done the layer is left as
// it was: every map the mirror needs is read before anything changes.
MirrorResult mirrorLayer(const Object &object, Layer &layer, const MirrorOptions &options,
                         MirrorReport &report);

// Whether the point was a destination point without a partner.
inline bool wasUnmatched(const MirrorReport &report, uint32_t point) {
    return point < report.partners.size() && report.partners[point] == kMirrorUnmatched;
}

// A line of English for a result.
const char *mirrorResultText(MirrorResult result);
