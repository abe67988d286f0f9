// What a run did, in words or as JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modeler/object/object.h"

struct PairReport {
    bool active = true;
    std::string sourceName; // CP932, as the host holds it
    std::string targetName;
    uint32_t moved = 0;         // destination side: the value went from the source to the target map
    uint32_t copied = 0;        // on the plane: the value is in both maps now
    uint32_t left = 0;          // the other side, or the pair is off: the value stayed where it was
    uint32_t replaced = 0;      // the target held a value there that the run overwrote
    bool targetExisted = false; // the target map was in the layer before the run
};

// The settings the command ran with, as its panel showed them on OK.
struct RunSettings {
    LWID mapType = LWVMAP_WGHT;
    int direction = -1;      // the sign of x on the destination side
    int tokenPosition = 0;   // 0 prefix, 1 suffix
    std::string sourceToken; // CP932
    std::string targetToken;
    std::string preset; // the preset picked last, CP932; empty when none
};

struct RunReport {
    std::string objectPath;
    std::string outputPath; // empty when nothing was written
    int layerNumber = 0;
    std::string layerName; // CP932
    RunSettings settings;
    bool confirmed = false; // OK pressed
    bool dryRun = false;
    bool changed = false; // some value of the object differs from what the file held
    std::vector<PairReport> pairs;
    std::vector<std::string> messages; // error boxes the command showed, CP932
};

// Counts, for each pair, what the run did to the points that had a value in
// its source map before the run, from their positions and from what the edit
// did to the maps as read. The layer held mapsBefore maps before the run.
void countTransfers(const Layer &layer, size_t mapsBefore, const RunSettings &settings,
                    std::vector<PairReport> &pairs);

// Whether any map of the layer holds other values than it was read with.
bool layerChanged(const Layer &layer);

std::string formatReport(const RunReport &report);
std::string formatReportJson(const RunReport &report);

// "WGHT" for a type code.
std::string typeName(LWID type);

// A JSON string literal of UTF-8 text.
std::string jsonString(const std::string &utf8);
