#include "cli/mirror_object.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "cli/install_paths.h"
#include "cli/module_panel.h"
#include "cli/object_file.h"
#include "cli/picture.h"
#include "cli/program.h"
#include "cli/report_text.h"
#include "cli/scratch.h"
#include "cli/settings_files.h"
#include "cli/text.h"
#include "modeler/toolkit/scripted.h"

namespace {

typedef std::chrono::steady_clock Clock;

void sayWaiting(const std::string &path) {
    std::fprintf(stderr, "sorvex mirror: waiting for another run on %s to finish\n", shownText(path).c_str());
}

// Works the command's panel on the layer with the options, presses update,
// and cancels: the report gets the settings and the pairs the panel showed,
// and the command saves and edits nothing. With --fresh the command reads
// an empty settings folder.
int readCommandPairs(const MirrorRunOptions &options, Object &object, size_t layerIndex, RunReport &report,
                     std::string &error) {
    std::optional<ScratchDir> empty;
    Host host;
    host.object = &object;
    host.primaryLayer = layerIndex;
    host.settingsDirectory = settingsDirectoryOf(options.settingsDirectory);
    if (options.fresh) {
        if (empty.emplace().path.empty()) {
            error = "cannot make a temporary folder for the settings";
            return kExitFile;
        }
        host.settingsDirectory = empty->path.u8string();
    }
    std::string warning;
    bool usable = options.fresh || settingsFileUsable(host.settingsDirectory, warning);
    if (!usable && !options.inBatch && !options.batchChild)
        std::fprintf(stderr, "sorvex mirror: %s\n", shownText(warning).c_str());
    report.openedSaved = !options.fresh && usable && noteSettings(host.settingsDirectory).stamp.exists;
    noteGivenSettings(options, report);
    OptionActions planned = optionActions(panelOptions(options), true);
    ScriptRun script;
    script.actions = planned.actions;
    script.aliases = panelAliases();
    Toolkit toolkit;
    toolkit.driver = scriptedDriver(script);
    attachToolkit(host, toolkit);
    fillLayer(primaryLayer(host), report);

    int status = runModule(options.modulePath, host, error);
    if (status != kExitDone) return status;
    if (script.failed) {
        error = optionError(planned, script, toolkit);
        return kExitUsage;
    }
    for (const HostMessage &message : host.messages)
        report.messages.push_back(message.hasLine2 ? message.line1 + " " + message.line2 : message.line1);
    if (!report.messages.empty()) return kExitMessage;
    std::string module = options.modulePath.empty() ? installedModulePath() : options.modulePath;
    if (host.stats.editsOpened > 0) {
        error = module + ": the command edited the object although its panel was cancelled";
        return kExitModule;
    }
    if (readCancelledPanel(toolkit, report)) return kExitDone;
    error = module + ": the command did not show its panel";
    return kExitModule;
}

MirrorOptions mirrorOptions(const MirrorRunOptions &options, const RunReport &report) {
    MirrorOptions mirror;
    mirror.type = report.settings.mapType;
    // The sign of x on the destination side, as the command takes it: a
    // settings file may hold any number there.
    int direction = report.settings.direction;
    mirror.direction = direction > 0 ? 1 : direction < 0 ? -1 : 0;
    mirror.tolerance = options.tolerance;
    mirror.planeTolerance = options.planeTolerance;
    mirror.centreMaps = options.centreMaps;
    for (const PairReport &pair : report.pairs)
        mirror.pairs.push_back({pair.sourceName, pair.targetName, pair.active});
    return mirror;
}

std::string pointWords(uint32_t count) {
    return std::to_string(count) + (count == 1 ? " point" : " points");
}

// Whether the partner of some matched destination point holds a value of
// the pair's source or target map: the mirror then writes that value there,
// even where it leaves a value as it was (which it does not count). The
// source side is as it was before the mirror.
bool partnersHoldValues(const Layer &layer, LWID type, const PairReport &pair, const MirrorReport &mirror) {
    const VertexMap *maps[] = {findMap(layer, type, pair.sourceName), findMap(layer, type, pair.targetName)};
    for (uint32_t partner : mirror.partners) {
        if (partner >= kMirrorOnPlane) continue;
        for (const VertexMap *map : maps)
            if (map && hasValue(*map, partner)) return true;
    }
    return false;
}

std::vector<RunWarning> findMirrorWarnings(const Layer &layer, const MirrorRunReport &report) {
    std::vector<RunWarning> warnings;
    const RunSettings &settings = report.run.settings;
    if (report.run.pairs.empty() && !report.centreMaps)
        warnings.push_back({"noPairs",
                            "no map pairs: no " + kindName(settings.mapType) + " map's name " +
                                (settings.tokenPosition == 0 ? "begins with" : "holds") + " the source " +
                                quotedName(settings.sourceToken) + ", so the mirror changes nothing",
                            {}});
    // A pair whose source side holds none of its values only empties the
    // destination side: most often the painted side was taken for the
    // destination (a saved --direction the user forgot).
    const char *destination = settings.direction > 0 ? "x > 0" : "x < 0";
    for (size_t i = 0; i < report.run.pairs.size() && i < report.mirror.pairs.size(); ++i) {
        const MirrorPairCount &count = report.mirror.pairs[i];
        uint32_t removed = count.targetRemoved + count.sourceRemoved;
        // Without a value at any partner, the pair writes nothing off the plane.
        if (!report.run.pairs[i].active || removed == 0 ||
            partnersHoldValues(layer, settings.mapType, report.run.pairs[i], report.mirror))
            continue;
        warnings.push_back({"onlyRemoved",
                            pairWords(report.run.pairs[i]) + " removes " + std::to_string(removed) +
                                (removed == 1 ? " value" : " values") + " at " + destination +
                                " and writes none there: the other side holds none of its values (is " +
                                destination + " the side you painted? see --direction)",
                            {i}});
    }
    uint32_t unmatched = report.mirror.unmatched;
    if (unmatched > 0) {
        char tolerance[32];
        std::snprintf(tolerance, sizeof tolerance, "%g", report.tolerance);
        bool one = unmatched == 1;
        warnings.push_back({"unmatched",
                            pointWords(unmatched) + " on the destination side " + (one ? "has" : "have") +
                                " no partner within " + tolerance + (one ? ": its" : ": their") +
                                " values are left as they are (move " + (one ? "it" : "them") +
                                ", or raise --tolerance)",
                            {}});
    }
    return warnings;
}

// Mirrors the layer's maps for the pairs the command showed; fills the
// report's counts, targets, warnings and whether anything changed.
int mirrorMaps(const MirrorRunOptions &options, Object &object, Layer &layer, MirrorRunReport &report,
               std::string &error) {
    RunReport &run = report.run;
    MirrorOptions mirror = mirrorOptions(options, run);
    for (const MirrorPair &pair : mirror.pairs)
        report.targets.push_back(findMap(layer, mirror.type, pair.target) ? TargetMap::Existed
                                                                          : TargetMap::Absent);
    MirrorResult result = mirrorLayer(object, layer, mirror, report.mirror);
    if (result != MirrorResult::Done) {
        error = options.objectPath + (result == MirrorResult::FetchFailed
                                          ? std::string(": the file changed while it was read")
                                          : ": cannot be mirrored: " + std::string(mirrorResultText(result)));
        return kExitFile;
    }
    for (size_t i = 0; i < mirror.pairs.size(); ++i)
        if (report.targets[i] == TargetMap::Absent && findMap(layer, mirror.type, mirror.pairs[i].target))
            report.targets[i] = TargetMap::Made;
    run.confirmed = true;
    run.changed = layerChanged(layer);
    run.warnings = findMirrorWarnings(layer, report);
    run.refused = options.strict && !run.warnings.empty();
    return run.refused ? kExitStrict : kExitDone;
}

// The switched-on pairs before and after, as sorvex run draws them, then a
// panel of the points on the destination side that have no partner.
int drawMirrorPicture(const std::string &path, Object &object, const LwoSource &source, size_t layerIndex,
                      const MirrorRunReport &report, std::string &error) {
    Layer &layer = object.layers[layerIndex];
    Picture picture;
    if (!addPairRows(picture, object, layer, report.run, error)) return kExitFile;
    VertexMap unmatched;
    unmatched.type = LWVMAP_WGHT;
    unmatched.dimension = 1;
    for (uint32_t point = 0; point < layer.points.size(); ++point) {
        if (!wasUnmatched(report.mirror, point)) continue;
        unmatched.read.points.push_back(point);
        unmatched.read.values.push_back(1);
    }
    if (report.mirror.unmatched > 0) {
        picture.panels.push_back(
            {"unmatched: " + pointWords(report.mirror.unmatched), LWVMAP_WGHT, &unmatched});
        shareRange(&picture.panels.back(), 1);
    }
    if (picture.panels.empty()) {
        std::fprintf(stderr, "sorvex mirror: no pair is switched on and every point has a partner: no "
                             "picture drawn\n");
        return kExitDone;
    }
    return writeLayerPicture(picture, source, layerIndex, path, error);
}

int writeMirrored(const MirrorRunOptions &options, const Object &object, const LwoSource &source,
                  RunReport &report, std::string &error) {
    // In place, an unchanged object is left alone; a new output file is
    // written all the same, so that it is there.
    std::string target = options.outputPath.empty() ? options.objectPath : options.outputPath;
    if (options.dryRun || (!report.changed && options.outputPath.empty())) return kExitDone;
    int status = saveObjectFile(object, source, target, report, error);
    if (status == kExitDone) report.outputPath = target;
    return status;
}

// With SORVEX_TIMINGS set, how long each phase took goes to stderr, for the
// benchmarks: marks are the start, read, panel, mirror and write.
void printTimings(const Clock::time_point (&marks)[5]) {
    if (!std::getenv("SORVEX_TIMINGS")) return;
    auto seconds = [&](int k) { return std::chrono::duration<double>(marks[k + 1] - marks[k]).count(); };
    std::fprintf(stderr, "sorvex: timings: read %.6f, panel %.6f, mirror %.6f, write %.6f\n", seconds(0),
                 seconds(1), seconds(2), seconds(3));
}

int mirrorObject(const MirrorRunOptions &options, MirrorRunReport &report, std::string &error) {
    // Another run that writes the same file (the object in place, or an
    // output that is there already) waits until this one has saved, then
    // reads what it saved.
    RunReport &run = report.run;
    run.objectPath = options.objectPath;
    run.dryRun = options.dryRun;
    run.fresh = options.fresh;
    run.planeTolerance = options.planeTolerance;
    report.tolerance = options.tolerance;
    report.centreMaps = options.centreMaps;
    FileLock lock;
    bool inPlace = options.outputPath.empty();
    std::string target = inPlace ? options.objectPath : options.outputPath;
    bool locks = !options.dryRun && target != "-" && (inPlace || stampFile(target).exists);
    if (locks && lockObjectFile(target, inPlace, lock, sayWaiting, run, error) != kExitDone) return kExitFile;
    Clock::time_point marks[5] = {Clock::now()};
    Object object;
    LwoSource source;
    if (readObjectFile(options.objectPath, object, source, run, error) != kExitDone) return kExitFile;
    marks[1] = Clock::now();
    size_t layerIndex;
    if (!pickLayer(object, options.objectPath, options.layer, run, layerIndex, error))
        return failed(run, "no-layer", kExitUsage);
    int status = readCommandPairs(options, object, layerIndex, run, error);
    if (status != kExitDone) return status;
    marks[2] = Clock::now();
    status = mirrorMaps(options, object, object.layers[layerIndex], report, error);
    marks[3] = Clock::now();
    if (status != kExitDone) return status;
    if (!options.picturePath.empty()) {
        status = drawMirrorPicture(options.picturePath, object, source, layerIndex, report, error);
        if (status != kExitDone) return failed(run, "write-failed", status);
        run.picturePath = options.picturePath;
    }
    status = writeMirrored(options, object, source, run, error);
    marks[4] = Clock::now();
    if (status == kExitDone) printTimings(marks);
    return status;
}

} // namespace

int mirrorFromOptions(const MirrorRunOptions &given, MirrorRunReport &report, std::string &error) {
    MirrorRunOptions options = given;
    int status = kExitDone;
    const char *kind = nullptr;
    if (options.outputFolder.empty() || checkOutputFolder(options.outputFolder, error, kind)) {
        if (!options.outputFolder.empty())
            options.outputPath = pathInFolder(options.outputFolder, options.objectPath);
        status = mirrorObject(options, report, error);
    } else {
        status = failed(report.run, kind, kExitFile);
    }
    // A point's partner is no part of what a report tells: a batch keeps many.
    report.mirror.partners = {};
    RunReport &run = report.run;
    run.objectPath = given.objectPath;
    run.status = status;
    if (status == kExitDone) return status;
    if (run.errorKind.empty()) run.errorKind = errorKindOf(status);
    run.errorMessage = status == kExitMessage && !run.messages.empty()
                           ? messageLine(run, run.messages.front())
                       : status == kExitStrict ? outcomeWords(run)
                                               : shownText(error);
    return status;
}
