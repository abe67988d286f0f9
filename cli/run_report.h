// What a run did: its settings, its pairs with what became of their
// values, its warnings. The counts are taken from the run's own edit.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "modeler/object/object.h"
#include "modeler/services/host.h"

// What became of a pair's target map.
enum class TargetMap {
    Absent,  // not in the layer before the run, and the run did not make it
    Existed, // in the layer before the run
    Made,    // made by the run
};

struct PairReport {
    bool active = true;
    std::string sourceName; // CP932, as the host holds it
    std::string targetName;
    uint32_t moved = 0;    // destination side: the value went from the source to the target map
    uint32_t copied = 0;   // on the plane: the value is in both maps now
    uint32_t left = 0;     // the other side, or the pair is off: the value stayed where it was
    uint32_t replaced = 0; // the target held a value from the file there, which the run overwrote
                           // with another
    TargetMap target = TargetMap::Absent;
    bool targetHeldNothing = false; // the target was there before the run, without a value
};

// Settings of the command's options panel.
struct RunSettings {
    LWID mapType = LWVMAP_WGHT;
    int direction = -1;      // the sign of x on the destination side
    int tokenPosition = 0;   // 0 prefix, 1 suffix
    std::string sourceToken; // CP932
    std::string targetToken;
    std::string preset; // the preset picked last, CP932; empty when none
    bool presetAdded = false;
    std::string addedPreset; // the name of a preset added on the panel, CP932
};

// A sign that the pairs may not do what the user meant. Warnings never
// change what a run does; --strict refuses to write when there are any.
struct RunWarning {
    // noPairs, droppedText, staleTokens, sharedTarget, chain, sourceIsTarget,
    // dimensionMismatch, nothingMoved, replacedValues; for a mirror, noPairs,
    // onlyRemoved, unmatched
    std::string kind;
    std::string text;          // in words, names shown for a terminal
    std::vector<size_t> pairs; // indices into RunReport::pairs
};

struct RunReport {
    std::string objectPath;
    int status = 0;           // the run's exit status
    std::string errorKind;    // why the run failed, for scripts (see the README); empty when it did not
    std::string errorMessage; // the same in words
    std::string outputPath;   // empty when nothing was written; "-" for standard output
    std::string picturePath;  // the picture written, or empty
    bool hasLayer = false;    // the object has the layer the command ran on
    int layerNumber = 0;
    std::string layerName;          // CP932
    bool anyWeightLayer = true;     // some layer holds a weight map
    bool layerChosen = false;       // --layer named the layer
    RunSettings settings;           // as the panel showed them on OK: what the command ran with
    RunSettings pairedWith;         // the kind, position and tokens the pairs were made from
    RunSettings opened;             // as the panel opened
    bool openedSaved = false;       // the panel opened with settings read from the settings file
    std::vector<std::string> given; // the settings options set: "direction", "position", "source", "target"
    bool confirmed = false;         // OK pressed
    bool dryRun = false;
    bool fresh = false;        // started from the default settings
    bool changed = false;      // some value of the object differs from what the file held
    bool refused = false;      // --strict refused to write for the warnings
    double planeTolerance = 0; // points with |x| at most this count as on the plane
    size_t pointsOnPlane = 0;  // points off x = 0 the command was given at x = 0 for that
    std::vector<PairReport> pairs;
    std::vector<RunWarning> warnings;
    std::vector<std::string> messages; // error boxes the command showed, CP932
};

// Fills each pair's counts from what the kept edit did with the values read
// from its source map (flows by map index, as the mesh edit keeps them), and
// whether its target map existed before the run (the layer held mapsBefore
// maps then), was made by it, or is not there.
void countTransfers(const Layer &layer, size_t mapsBefore, LWID type, const std::vector<ValueFlow> &flows,
                    std::vector<PairReport> &pairs);

// Notes which targets were there before the run without a value, for the
// pairs that moved nothing and left values where they were: such a run is
// no re-run on an object already split. The values of a target the run did
// not touch are read from the object's file for that.
void noteEmptyTargets(const Object &object, Layer &layer, size_t mapsBefore, LWID type,
                      std::vector<PairReport> &pairs);

// The warnings for a run, on the layer after it: its pairs counted, its
// settings and the settings its pairs were made from read off its panel.
std::vector<RunWarning> findWarnings(const Layer &layer, const RunReport &report);

// In suffix form, what followed the first source token in the pair's source
// name, which its target does not keep; empty when nothing was dropped.
std::string droppedText(const PairReport &pair, const RunSettings &pairedWith);

// The same for a suffix-form pair of names and the tokens it was made with:
// the target is the source name up to its first source token, then the
// target token.
std::string droppedAfterToken(const std::string &sourceName, const std::string &targetName,
                              const std::string &sourceToken, const std::string &targetToken);

// Whether any map of the layer holds other values than it was read with.
bool layerChanged(const Layer &layer);

// The settings of the run that the panel opened with from the settings file
// and that no option set and no action changed: "direction", "position",
// "source", "target", in that order.
std::vector<std::string> savedSettings(const RunReport &report);

// Notes in report which settings the options of sorvex run or sorvex mirror
// set, for savedSettings.
template <class Options> void noteGivenSettings(const Options &options, RunReport &report) {
    const std::pair<const char *, bool> given[] = {{"direction", options.direction.has_value()},
                                                   {"position", options.position.has_value()},
                                                   {"source", options.sourceToken.has_value()},
                                                   {"target", options.targetToken.has_value()}};
    for (const auto &[name, set] : given)
        if (set) report.given.push_back(name);
}

// The kind of error a status stands for, when nothing more is known.
const char *errorKindOf(int status);

// "LeftArm -> RightArm", names shown for a terminal.
std::string pairWords(const PairReport &pair);
