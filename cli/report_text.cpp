/*
 * Writes a run's report as lines of plain text. formatReport gives the object and layer, then the
 * settings with those kept from the settings file marked, the plane tolerance, one line per pair
 * and each warning, and ends with outcomeWords. messageLine turns a message box the command showed
 * into an English line by looking up its CP932 text in a small gloss table. The target, layer and
 * outcome words are also used by the JSON report and by the run command's standard error output.
 */
#include "cli/report_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "cli/module_panel.h"
#include "cli/text.h"
#include "command/face.h"
#include "modeler/text/cp932.h"

std::string layerWords(const RunReport &report) {
    std::string words = "layer " + std::to_string(report.layerNumber);
    // An unnamed layer is just its number, as in `layer 2`.
    if (!report.layerName.empty()) words += " " + quotedName(report.layerName);
    return words;
}

// The settings, each marked that came from the settings file unchanged.
std::string settingsWords(const RunReport &report) {
    const RunSettings &settings = report.settings;
    std::vector<std::string> saved = savedSettings(report);
    auto mark = [&](const char *name) {
        // A setting gets " (saved)" only when savedSettings lists its name.
        return std::count(saved.begin(), saved.end(), name) ? std::string(" (saved)") : std::string();
    };
    std::string words = kindName(settings.mapType) + " maps, " + directionWords(settings.direction) +
                        mark("direction") + ", " + positionWords(settings.tokenPosition) + mark("position") +
                        ", source " + quotedName(settings.sourceToken) + mark("source") + ", target " +
                        quotedName(settings.targetToken) + mark("target");
    if (!settings.preset.empty()) words += ", preset " + quotedName(settings.preset);
    if (settings.presetAdded) words += ", preset added " + quotedName(settings.addedPreset);
    // Named on the panel but not kept: a dry or fresh run's settings go
    // with its copy (a settings file that could not be saved is said apart).
    if (!settings.presetAdded && !settings.addedPreset.empty())
        words += ", preset " + quotedName(settings.addedPreset) + " not added" +
                 (report.dryRun ? " (dry run)" : report.fresh ? " (--fresh)" : "");
    return words;
}

namespace {

std::string pairLine(const PairReport &pair) {
    // "on  " is padded to the width of "off " so that the pair words line up.
    return std::string("  ") + (pair.active ? "on  " : "off ") + pairWords(pair) + ": " +
           std::to_string(pair.moved) + " moved, " + std::to_string(pair.copied) + " copied, " +
           std::to_string(pair.left) + " left, " + std::to_string(pair.replaced) + " replaced (" +
           targetWords(pair.target) + ")\n";
}

// A number as short as it can be written and still read back the same.
std::string numberText(double number) {
    char text[32];
    // Tries 1 to 17 significant digits and keeps the first text that reads back exactly, so 0.1
    // stops at one digit as "0.1". If none matches, the 17-digit text is what is returned.
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, number);
        if (std::strtod(text, nullptr) == number) break;
    }
    return text;
}

std::string planeLine(const RunReport &report) {
    // A tolerance of zero or less gives no line. A count of 1 reads "1 point" and any other count
    // reads "points".
    if (report.planeTolerance <= 0) return "";
    size_t count = report.pointsOnPlane;
    return "  plane tolerance " + numberText(report.planeTolerance) + ": " + std::to_string(count) +
           " point" + (count == 1 ? "" : "s") + " off x = 0 taken as on the plane\n";
}

} // namespace

const char *targetWords(TargetMap target) {
    switch (target) {
    case TargetMap::Existed:
        return "map existed";
    case TargetMap::Made:
        return "new map";
    default:
        return "no map";
    }
}

std::string outcomeWords(const RunReport &report) {
    // The checks run in order: cancelled, refused, dry run, then where the object went. An empty
    // output path on a confirmed run means nothing was written.
    if (!report.confirmed) return "cancelled: nothing changed";
    if (report.refused)
        return "refused (--strict): " + std::to_string(report.warnings.size()) + " warning" +
               (report.warnings.size() == 1 ? "" : "s") + ", nothing written";
    std::string picture = report.picturePath.empty() ? "" : "; drew " + shownText(report.picturePath);
    if (report.dryRun)
        return picture.empty() ? "dry run: nothing written" : "dry run: the object not written" + picture;
    // The path "-" stands for standard output.
    if (report.outputPath == "-") return "wrote the object to standard output" + picture;
    if (!report.outputPath.empty()) return "wrote " + shownText(report.outputPath) + picture;
    return "no change: nothing written" + picture;
}

std::string formatReport(const RunReport &report) {
    // Messages the command showed are on stderr already.
    if (!report.messages.empty()) return "";
    // A cancelled run has no layer or pairs to report, only its outcome line.
    if (!report.confirmed) return outcomeWords(report) + "\n";
    std::string text = shownText(report.objectPath) + ", " + layerWords(report) + "\n";
    text += "  settings: " + settingsWords(report);
    // With --fresh, the settings line says it started from the defaults.
    text += report.fresh ? " (from the defaults; the saved settings are left as they were)\n" : "\n";
    text += planeLine(report);
    for (const PairReport &pair : report.pairs)
        text += pairLine(pair);
    for (const RunWarning &warning : report.warnings)
        text += "  warning: " + warning.text + "\n";
    return text + outcomeWords(report) + "\n";
}

namespace {

// The command's messages in English, by their CP932 text.
struct MessageGloss {
    const char *text;
    const char *english; // after the layer's name
};

const MessageGloss kGlosses[] = {
    {kNoWeightMapsMessage, "has no weight map"},
};

const char *glossOf(const std::string &message) {
    for (const MessageGloss &gloss : kGlosses)
        if (message == gloss.text) return gloss.english;
    return nullptr;
}

} // namespace

std::string messageLine(const RunReport &report, const std::string &message) {
    const char *english = glossOf(message);
    std::string where;
    // There are three cases. A known message when no layer has a weight map and none was chosen
    // gets a sentence of its own. An object with no layer comes next. Otherwise the line uses the
    // layer's words followed by the English, or by ": a message".
    if (english && !report.anyWeightLayer && !report.layerChosen)
        where = "no layer has a weight map";
    else if (!report.hasLayer)
        where = std::string("the object has no layer: ") + (english ? english : "a message");
    else
        where = layerWords(report) + (english ? std::string(" ") + english : std::string(": a message"));
    return shownText(report.objectPath) + ": " + where + " (the command says: " + shownName(message) + ")";
}
