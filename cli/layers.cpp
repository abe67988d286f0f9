/*
 * Answers questions about an object's layers for the commands: which layer holds a weight map, how
 * a map's points split by the side of x = 0, and the lists of layers or maps that an error names.
 * The side counts ask the command's pointSide twice, once towards negative x and once towards
 * positive. As a result, they agree with what a run would move.
 */
#include "cli/layers.h"

#include "cli/text.h"
#include "command/face.h"

bool holdsMapOfType(const Layer &layer, LWID type) {
    for (const VertexMap &map : layer.maps)
        if (map.type == type) return true;
    return false;
}

size_t defaultLayer(const Object &object) {
    for (size_t i = 0; i < object.layers.size(); ++i)
        if (holdsMapOfType(object.layers[i], LWVMAP_WGHT)) return i;
    // One past the last index when no layer holds a weight map.
    return object.layers.size();
}

SideCounts countSides(const Layer &layer, const VertexMap &map) {
    SideCounts counts;
    MapWalk walk = walkMap(map);
    uint32_t point;
    const float *value;
    while (nextValue(walk, point, value)) {
        ++counts.values;
        // A value whose point index lies outside the layer is counted in values but on no side.
        if (point >= layer.points.size()) continue;
        // The sides as the command tells them, for either direction.
        float x = layer.points[point][0];
        PointSide towardsNegative = pointSide(-1, x);
        counts.negative += towardsNegative == PointSide::Destination;
        counts.plane += towardsNegative == PointSide::Plane;
        counts.positive += pointSide(+1, x) == PointSide::Destination;
    }
    return counts;
}

std::string layersWords(const Object &object) {
    std::string layers;
    for (const Layer &known : object.layers)
        layers += (layers.empty() ? "" : ", ") + std::to_string(known.number) +
                  (known.name.empty() ? "" : " " + quotedName(known.name));
    return layers.empty() ? "(it has no layers)" : "(its layers: " + layers + ")";
}

std::string mapsWords(const Layer &layer, LWID type, const std::string &kind) {
    std::string maps;
    for (const VertexMap &map : layer.maps)
        if (map.type == type) maps += (maps.empty() ? "" : ", ") + quotedName(map.name);
    return maps.empty() ? "(it has no " + kind + " maps)" : "(its " + kind + " maps: " + maps + ")";
}
