// What the program tells of an object's layers: which layer a run works
// on unless told, and where a map's values lie.
#pragma once

#include <cstdint>
#include <string>

#include "modeler/object/object.h"

// Whether the layer holds a map of that type.
bool holdsMapOfType(const Layer &layer, LWID type);

// The layer a run works on without --layer: the first holding a weight map
// (the command needs one, whatever kind of map it moves); the number of
// layers when none does.
size_t defaultLayer(const Object &object);

// Points with a value of a map, by the side of x = 0 they lie on.
struct SideCounts {
    uint32_t values = 0, negative = 0, plane = 0, positive = 0;
};
SideCounts countSides(const Layer &layer, const VertexMap &map);

// "(its layers: 1 \"Body\", 2)" or "(it has no layers)", for an error that
// names a layer the object does not have.
std::string layersWords(const Object &object);

// "(its weight maps: \"A\", \"B\")" or "(it has no weight maps)", kind
// being the word for the maps of type, for an error that names a map the
// layer does not have.
std::string mapsWords(const Layer &layer, LWID type, const std::string &kind);
