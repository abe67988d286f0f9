// Partners by position: a k-d tree over the source-side points, asked for
// the two nearest points within the tolerance of each destination point's
// mirror image. The tree is implicit: the points in tree order, each node
// splitting its range at the middle on the axis where the range spreads
// most, so it needs no cells (no cell index to overflow, whatever the
// tolerance or the coordinates) and costs O(log n) a query.
#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

#include "modeler/mirror/mirror.h"

namespace {

// Source points at one position stand as one tree point: its lowest index,
// and its second lowest (kNoValue when it is alone), the only two of them
// that can be among the two nearest. So a query meets a crowd of coincident
// points once instead of searching all of them for the lowest index.
struct TreePoint {
    float position[3];
    uint32_t index;
    uint32_t second = kNoValue;
};

struct TreeNode {
    float split = 0;
    uint32_t axis = 0;
};

// Ranges of this many points or fewer are leaves, searched point by point.
constexpr size_t kLeafSize = 16;

// Nodes are numbered as in a heap (the root 1, the children of n 2n and
// 2n + 1); a node's range is known from its parent's, so only the inner
// nodes' splits are stored.
struct KdTree {
    std::vector<TreePoint> points;
    std::vector<TreeNode> nodes;
};

// The nearest points found so far, nearest first, by distance then index.
struct Nearest {
    double distance2[2];
    uint32_t index[2];
    uint32_t found = 0;
};

bool isFinite(const Point &position) {
    return std::isfinite(position[0]) && std::isfinite(position[1]) && std::isfinite(position[2]);
}

size_t innerNodeBound(size_t count) {
    size_t levels = 0;
    for (size_t size = count; size > kLeafSize; size = (size + 1) / 2)
        ++levels;
    return size_t(1) << levels;
}

// The range's box is its parent's cut at the split: no pass over the
// points for it, and the widest side of the box stands for the spread.
void buildNode(KdTree &tree, size_t node, size_t begin, size_t end, std::array<float, 3> low,
               std::array<float, 3> high) {
    if (end - begin <= kLeafSize) return;
    uint32_t axis = 0;
    for (uint32_t other = 1; other < 3; ++other)
        if (double(high[other]) - low[other] > double(high[axis]) - low[axis]) axis = other;
    size_t middle = begin + (end - begin) / 2;
    auto first = tree.points.begin();
    std::nth_element(
        first + std::ptrdiff_t(begin), first + std::ptrdiff_t(middle), first + std::ptrdiff_t(end),
        [axis](const TreePoint &a, const TreePoint &b) { return a.position[axis] < b.position[axis]; });
    float split = tree.points[middle].position[axis];
    tree.nodes[node] = {split, axis};
    std::array<float, 3> lowHigh = high, highLow = low;
    lowHigh[axis] = split;
    highLow[axis] = split;
    buildNode(tree, 2 * node, begin, middle, low, lowHigh);
    buildNode(tree, 2 * node + 1, middle, end, highLow, high);
}

bool samePosition(const TreePoint &a, const TreePoint &b) {
    return a.position[0] == b.position[0] && a.position[1] == b.position[1] && a.position[2] == b.position[2];
}

// Makes the points of each position one tree point (see TreePoint).
void mergeCoincident(std::vector<TreePoint> &points) {
    std::sort(points.begin(), points.end(), [](const TreePoint &a, const TreePoint &b) {
        for (int axis = 0; axis < 3; ++axis)
            if (a.position[axis] != b.position[axis]) return a.position[axis] < b.position[axis];
        return a.index < b.index;
    });
    size_t kept = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (kept > 0 && samePosition(points[kept - 1], points[i])) {
            if (points[kept - 1].second == kNoValue) points[kept - 1].second = points[i].index;
            continue;
        }
        points[kept++] = points[i];
    }
    points.resize(kept);
}

void buildTree(KdTree &tree) {
    if (tree.points.empty()) return;
    mergeCoincident(tree.points);
    std::array<float, 3> low, high;
    for (int axis = 0; axis < 3; ++axis)
        low[size_t(axis)] = high[size_t(axis)] = tree.points[0].position[axis];
    for (const TreePoint &point : tree.points)
        for (size_t axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], point.position[axis]);
            high[axis] = std::max(high[axis], point.position[axis]);
        }
    tree.nodes.assign(innerNodeBound(tree.points.size()), TreeNode{});
    buildNode(tree, 1, 0, tree.points.size(), low, high);
}

void consider(Nearest &nearest, double distance2, uint32_t index) {
    // Before the second nearest, by distance and then by index.
    if (nearest.found == 2 &&
        (distance2 > nearest.distance2[1] || (distance2 == nearest.distance2[1] && index > nearest.index[1])))
        return;
    if (nearest.found == 0 || distance2 < nearest.distance2[0] ||
        (distance2 == nearest.distance2[0] && index < nearest.index[0])) {
        nearest.distance2[1] = nearest.distance2[0];
        nearest.index[1] = nearest.index[0];
        nearest.distance2[0] = distance2;
        nearest.index[0] = index;
    } else {
        nearest.distance2[1] = distance2;
        nearest.index[1] = index;
    }
    nearest.found = std::min(nearest.found + 1, 2u);
}

double distance2(const TreePoint &point, const double target[3]) {
    double dx = double(point.position[0]) - target[0];
    double dy = double(point.position[1]) - target[1];
    double dz = double(point.position[2]) - target[2];
    return dx * dx + dy * dy + dz * dz;
}

// The two nearest points at most limit2 (a squared distance) away.
void searchNode(const KdTree &tree, size_t node, size_t begin, size_t end, const double target[3],
                double limit2, Nearest &nearest) {
    if (end - begin <= kLeafSize) {
        for (size_t i = begin; i < end; ++i) {
            double found2 = distance2(tree.points[i], target);
            if (!(found2 <= limit2)) continue;
            consider(nearest, found2, tree.points[i].index);
            if (tree.points[i].second != kNoValue) consider(nearest, found2, tree.points[i].second);
        }
        return;
    }
    size_t middle = begin + (end - begin) / 2;
    const TreeNode &split = tree.nodes[node];
    // The points left of the middle lie at or below the split, the others at
    // or above it: the far side is at least |offset| away.
    double offset = target[split.axis] - double(split.split);
    bool below = offset < 0;
    searchNode(tree, below ? 2 * node : 2 * node + 1, below ? begin : middle, below ? middle : end, target,
               limit2, nearest);
    double bound = nearest.found == 2 ? nearest.distance2[1] : limit2;
    // Equal distances are searched too: a lower index there comes first.
    if (offset * offset <= bound)
        searchNode(tree, below ? 2 * node + 1 : 2 * node, below ? middle : begin, below ? end : middle,
                   target, limit2, nearest);
}

enum class Side { Destination, Plane, Source, None };

Side sideOf(const Point &position, const MirrorOptions &options) {
    double x = position[0];
    if (std::isnan(x)) return Side::None;
    if (std::fabs(x) <= options.planeTolerance) return Side::Plane;
    return (x < 0) == (options.direction < 0) ? Side::Destination : Side::Source;
}

void listPoint(std::vector<MirrorPoint> &list, uint32_t point, const Point &position) {
    if (list.size() < kMirrorListed) list.push_back({point, position});
}

} // namespace

MirrorResult checkMirrorOptions(const MirrorOptions &options) {
    if (options.type != LWVMAP_WGHT && options.type != LWVMAP_MORF && options.type != LWVMAP_SPOT)
        return MirrorResult::BadType;
    if (options.direction != -1 && options.direction != 1) return MirrorResult::BadDirection;
    // NaN fails both comparisons; an infinite tolerance matches every finite point.
    if (!(options.tolerance >= 0)) return MirrorResult::BadTolerance;
    if (!(options.planeTolerance >= 0)) return MirrorResult::BadPlaneTolerance;
    return MirrorResult::Done;
}

void findPartners(const std::vector<Point> &points, const MirrorOptions &options, MirrorReport &report) {
    assert(checkMirrorOptions(options) == MirrorResult::Done && "the options were checked");
    assert(points.size() < kMirrorOnPlane && "point indices leave room for the kMirror values");
    report.partners.assign(points.size(), kMirrorOffDestination);
    KdTree tree;
    size_t sourceCount = 0;
    for (const Point &position : points)
        sourceCount += sideOf(position, options) == Side::Source;
    tree.points.reserve(sourceCount);
    for (uint32_t i = 0; i < points.size(); ++i) {
        Side side = sideOf(points[i], options);
        if (side == Side::Source) ++report.sourceSide;
        if (side == Side::None) ++report.noSide;
        if (side == Side::Plane) {
            report.partners[i] = kMirrorOnPlane;
            ++report.onPlane;
        }
        if (side == Side::Source && isFinite(points[i]))
            tree.points.push_back({{points[i][0], points[i][1], points[i][2]}, i});
    }
    buildTree(tree);

    double limit2 = options.tolerance * options.tolerance;
    for (uint32_t i = 0; i < points.size(); ++i) {
        const Point &position = points[i];
        if (sideOf(position, options) != Side::Destination) continue;
        Nearest nearest;
        if (isFinite(position) && !tree.points.empty()) {
            double target[3] = {-double(position[0]), double(position[1]), double(position[2])};
            searchNode(tree, 1, 0, tree.points.size(), target, limit2, nearest);
        }
        if (nearest.found == 0) {
            report.partners[i] = kMirrorUnmatched;
            ++report.unmatched;
            listPoint(report.unmatchedPoints, i, position);
            continue;
        }
        report.partners[i] = nearest.index[0];
        ++report.matched;
        if (nearest.found < 2) continue;
        ++report.ambiguous;
        listPoint(report.ambiguousPoints, i, position);
    }
}
