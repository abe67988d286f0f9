/*
 * Builds a run's report as one line of JSON from a RunReport. reportJson fills the shared outcome,
 * layer and write fields through setOutcomeFields, setLayerFields and setWriteFields, then adds
 * the pairs and warnings, and formatReportJson prints the result with jsonLine. CP932 names go in
 * through setName, while paths and English text go in through setText. Absent values are written
 * as null rather than left out, and messages, pairs and warnings are always arrays, so these keys
 * appear in every run document. refuseCommandLine and refuseUsage answer a command line turned
 * down before any run with a short document of status and error only.
 */
#include "cli/report_json.h"

#include <algorithm>
#include <cstdio>

#include "cli/program.h"
#include "cli/report_text.h"
#include "cli/text.h"

Json settingsJson(const RunReport &report) {
    const RunSettings &settings = report.settings;
    Json json;
    json["kind"] = kindName(settings.mapType);
    json["type"] = typeName(settings.mapType);
    // A direction of zero or less is written as "neg"; only a positive sign gives "pos".
    json["direction"] = settings.direction > 0 ? "pos" : "neg";
    json["position"] = positionWords(settings.tokenPosition);
    setName(json, "source", settings.sourceToken);
    setName(json, "target", settings.targetToken);
    // The preset and addedPreset keys are set in both branches, as a name or as null, so each is
    // present whether or not a preset was picked or added.
    if (settings.preset.empty())
        json["preset"] = nullptr;
    else
        setName(json, "preset", settings.preset);
    if (settings.presetAdded)
        setName(json, "addedPreset", settings.addedPreset);
    else
        json["addedPreset"] = nullptr;
    // Lists the settings that came unchanged from the settings file, as savedSettings works them
    // out for this report.
    json["saved"] = savedSettings(report);
    return json;
}

namespace {

Json pairJson(const PairReport &pair) {
    Json json;
    json["on"] = pair.active;
    setName(json, "source", pair.sourceName);
    setName(json, "target", pair.targetName);
    json["moved"] = pair.moved;
    json["copied"] = pair.copied;
    json["left"] = pair.left;
    json["replaced"] = pair.replaced;
    json["targetMap"] = targetJson(pair.target);
    return json;
}

Json warningJson(const RunWarning &warning) {
    Json json;
    json["kind"] = warning.kind;
    setText(json, "text", warning.text);
    json["pairs"] = warning.pairs;
    return json;
}

} // namespace

const char *targetJson(TargetMap target) {
    switch (target) {
    case TargetMap::Existed:
        return "existed";
    case TargetMap::Made:
        return "new";
    default:
        return "none";
    }
}

static Json messageJson(const RunReport &report, const std::string &message) {
    Json json;
    // Puts the command's own text, kept as a name, next to the English line that messageLine makes
    // of it for the same report.
    setName(json, "text", message);
    setText(json, "line", messageLine(report, message));
    return json;
}

void setOutcomeFields(Json &json, const RunReport &report) {
    setText(json, "object", report.objectPath);
    json["status"] = report.status;
    json["error"] = errorJson(report.errorKind, report.errorMessage);
}

void setLayerFields(Json &json, const RunReport &report) {
    // Without a layer, both layer and layerName are null. Settings are null whenever OK was not
    // pressed, since the panel's values were never taken.
    json["layer"] = report.hasLayer ? Json(report.layerNumber) : Json(nullptr);
    if (report.hasLayer)
        setName(json, "layerName", report.layerName);
    else
        json["layerName"] = nullptr;
    json["type"] = typeName(report.settings.mapType);
    json["settings"] = report.confirmed ? settingsJson(report) : Json(nullptr);
}

void setWriteFields(Json &json, const RunReport &report) {
    json["fresh"] = report.fresh;
    json["dryRun"] = report.dryRun;
    json["changed"] = report.changed;
    json["refused"] = report.refused;
    if (report.outputPath.empty())
        json["written"] = nullptr;
    else
        setText(json, "written", report.outputPath);
    if (report.picturePath.empty())
        json["picture"] = nullptr;
    else
        setText(json, "picture", report.picturePath);
    // With no messages this stays an empty array, not null.
    json["messages"] = Json::array();
    for (const std::string &message : report.messages)
        json["messages"].push_back(messageJson(report, message));
}

Json errorJson(const std::string &kind, const std::string &message) {
    if (kind.empty()) return nullptr;
    Json json;
    json["kind"] = kind;
    setText(json, "message", message);
    return json;
}

int refuseCommandLine(const std::string &command, bool json, int status, const std::string &kind,
                      const std::string &problem) {
    // With --json, the document goes to standard output before the error text goes to standard
    // error.
    if (json)
        std::fputs(jsonLine(Json{{"status", status}, {"error", errorJson(kind, problem)}}).c_str(), stdout);
    // A usage error is handed to usageError and its answer is returned. Any other status is
    // reported on one line and returned as given.
    if (status == kExitUsage) return usageError(command, problem);
    std::fprintf(stderr, "sorvex %s: %s\n", command.c_str(), shownText(problem).c_str());
    return status;
}

int refuseUsage(const std::string &command, const std::vector<std::string> &args,
                const std::string &problem) {
    // The options could not be parsed, so --json counts only as an exact word among the arguments.
    bool json = std::count(args.begin(), args.end(), "--json") > 0;
    return refuseCommandLine(command, json, kExitUsage, "usage", problem);
}

Json reportJson(const RunReport &report) {
    Json json;
    setOutcomeFields(json, report);
    json["confirmed"] = report.confirmed;
    setLayerFields(json, report);
    json["planeTolerance"] = report.planeTolerance;
    json["pointsOnPlane"] = report.pointsOnPlane;
    setWriteFields(json, report);
    json["pairs"] = Json::array();
    for (const PairReport &pair : report.pairs)
        json["pairs"].push_back(pairJson(pair));
    json["warnings"] = Json::array();
    for (const RunWarning &warning : report.warnings)
        json["warnings"].push_back(warningJson(warning));
    return json;
}

std::string formatReportJson(const RunReport &report) {
    return jsonLine(reportJson(report));
}
