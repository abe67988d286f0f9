// The side transfer done directly on the object model, without the module,
// its panel or the mesh edit: the yardstick for what `sorvex run` costs
// around the same work. Reads the object with the modeler's reader (values
// fetched when first needed, as sorvex run does), moves the value of every
// Left map to its Right map for the points at x < 0 and copies it at x = 0,
// and writes the object with the modeler's writer.
//
// usage: direct_loop IN.lwo OUT.lwo [--kind weight|morph] [--every-point | --host-work]
// With SORVEX_TIMINGS set, the time of each phase goes to stderr.
//
// --host-work does what the module asks of its host, on the object model
// itself: at every point, for every pair, read the source's value; where
// there is one, on the destination side clear the source, clear the target
// and set the target, and on the plane set the target. Its scan is the
// yardstick for the scan through the module and the mesh edit.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "modeler/lwo/lwo.h"

namespace {

typedef std::chrono::steady_clock Clock;

struct MapPair {
    VertexMap *source = nullptr;
    std::string targetName;
    VertexMap *target = nullptr; // null until the file has it or a value goes there
    MapCursor sourceAt;
    MapCursor targetAt;
};

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Every map of that type named Left..., with its Right... map.
std::vector<MapPair> pairMaps(Layer &layer, LWID type) {
    const std::string source = "Left", target = "Right";
    std::vector<MapPair> pairs;
    size_t count = layer.maps.size();
    for (size_t m = 0; m < count; ++m) {
        VertexMap &map = layer.maps[m];
        if (map.type != type || map.name.compare(0, source.size(), source) != 0) continue;
        MapPair pair;
        pair.source = &map;
        pair.targetName = target + map.name.substr(source.size());
        pair.target = findMap(layer, type, pair.targetName);
        pairs.push_back(pair);
    }
    return pairs;
}

bool fetchPairs(const Object &object, std::vector<MapPair> &pairs) {
    for (MapPair &pair : pairs)
        if (!fetchValues(object, *pair.source) || (pair.target && !fetchValues(object, *pair.target)))
            return false;
    return true;
}

// For each point on the destination side or the plane, in point order (so
// each lookup starts where the last one ended), each pair's value. A target
// map is made when its first value comes, as the mesh edit makes it, so
// that the file written is the one sorvex run writes. With everyPoint the
// values of the points on the other side are looked up too, as the module
// does, and left alone.
// A target map made when its first value comes, as the mesh edit makes it.
VertexMap &targetOf(Layer &layer, MapPair &pair) {
    if (!pair.target)
        pair.target = &addMap(layer, pair.source->type, pair.targetName, pair.source->dimension);
    return *pair.target;
}

// The module's calls of its host, point by point and pair by pair, each
// map lookup starting where the last one of that map ended.
void doHostWork(Layer &layer, std::vector<MapPair> &pairs) {
    for (uint32_t point = 0; point < layer.points.size(); ++point) {
        float x = layer.points[point][0];
        for (MapPair &pair : pairs) {
            VertexMap &source = *pair.source;
            const float *stored;
            if (!lookupValue(source.read, source.changes, source.dimension, point, pair.sourceAt, stored))
                continue;
            float value[3] = {0, 0, 0};
            for (int k = 0; k < source.dimension && k < 3; ++k)
                value[k] = stored[k];
            if (x > 0 || x != x) continue;
            if (x < 0) {
                removeValue(source.read, source.changes, source.dimension, point, pair.sourceAt);
                source.changed = true;
                VertexMap &target = targetOf(layer, pair);
                if (lookupValue(target.read, target.changes, target.dimension, point, pair.targetAt, stored))
                    removeValue(target.read, target.changes, target.dimension, point, pair.targetAt);
            }
            VertexMap &target = targetOf(layer, pair);
            putValue(target.changes, target.dimension, point, value, source.dimension, pair.targetAt);
            target.changed = true;
        }
    }
}

void moveValues(Layer &layer, std::vector<MapPair> &pairs, bool everyPoint) {
    for (uint32_t point = 0; point < layer.points.size(); ++point) {
        float x = layer.points[point][0];
        bool stays = x > 0 || x != x;
        if (stays && !everyPoint) continue;
        for (MapPair &pair : pairs) {
            VertexMap &source = *pair.source;
            const float *stored;
            if (!lookupValue(source.read, source.changes, source.dimension, point, pair.sourceAt, stored) ||
                stays)
                continue;
            float value[4] = {0, 0, 0, 0};
            for (int k = 0; k < source.dimension && k < 4; ++k)
                value[k] = stored[k];
            if (x < 0) {
                removeValue(source.read, source.changes, source.dimension, point, pair.sourceAt);
                source.changed = true;
            }
            VertexMap &target = targetOf(layer, pair);
            putValue(target.changes, target.dimension, point, value, std::min(source.dimension, 4),
                     pair.targetAt);
            target.changed = true;
        }
    }
}

bool parseArgs(int argc, char **argv, std::string &kind, bool &everyPoint, bool &hostWork) {
    for (int i = 3; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--every-point")
            everyPoint = true;
        else if (arg == "--host-work")
            hostWork = true;
        else if (arg == "--kind" && i + 1 < argc)
            kind = argv[++i];
        else
            return false;
    }
    return argc >= 3 && (kind == "weight" || kind == "morph");
}

} // namespace

int main(int argc, char **argv) {
    std::string kind = "weight";
    bool everyPoint = false, hostWork = false;
    if (!parseArgs(argc, argv, kind, everyPoint, hostWork) || (everyPoint && hostWork)) {
        std::fputs("usage: direct_loop IN.lwo OUT.lwo [--kind weight|morph] [--every-point | --host-work]\n",
                   stderr);
        return 1;
    }
    LWID type = kind == "morph" ? LWVMAP_MORF : LWVMAP_WGHT;
    Clock::time_point start = Clock::now();
    Object object;
    LwoSource source;
    LwoError error;
    if (!readLwo(argv[1], object, source, error, LwoValues::WhenNeeded)) {
        std::fprintf(stderr, "direct_loop: %s\n", lwoErrorText(error).c_str());
        return 2;
    }
    if (object.layers.empty()) {
        std::fprintf(stderr, "direct_loop: %s has no layer\n", argv[1]);
        return 2;
    }
    Clock::time_point read = Clock::now();
    Layer &layer = object.layers[0];
    std::vector<MapPair> pairs = pairMaps(layer, type);
    if (!fetchPairs(object, pairs)) {
        std::fprintf(stderr, "direct_loop: %s changed while it was read\n", argv[1]);
        return 2;
    }
    Clock::time_point fetched = Clock::now();
    if (hostWork)
        doHostWork(layer, pairs);
    else
        moveValues(layer, pairs, everyPoint);
    Clock::time_point moved = Clock::now();
    if (!writeLwo(object, &source, argv[2], error)) {
        std::fprintf(stderr, "direct_loop: %s\n", lwoErrorText(error).c_str());
        return 2;
    }
    Clock::time_point written = Clock::now();
    if (std::getenv("SORVEX_TIMINGS"))
        std::fprintf(stderr,
                     "direct_loop: timings: read %.6f, scan %.6f, fetch %.6f, moves %.6f, write %.6f\n",
                     secondsBetween(start, read), secondsBetween(read, moved), secondsBetween(read, fetched),
                     secondsBetween(fetched, moved), secondsBetween(moved, written));
    return 0;
}
