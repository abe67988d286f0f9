/*
 * Turns the outcome of one mirror run into the text a terminal shows and the JSON document that
 * --json prints, and condenses it into a MirrorEntry when several objects run as a batch.
 * formatMirrorReport and mirrorReportJson read the same MirrorRunReport, and mirrorEntry calls
 * both mirrorReportJson and mirrorEntryLine, so each entry carries the full document and a
 * one-line account. mirrorEntryText and readMirrorEntryText form a round trip: a child run writes
 * its entry as one JSON line tagged with kEntryFormat, and the batch reads it back, refusing text
 * with missing or mistyped fields. mirrorSummaryText and mirrorSummaryJson then total the entries.
 */
#include "cli/mirror_report.h"

#include <cstdio>

#include "cli/batch_summary.h"
#include "cli/program.h"
#include "cli/report_json.h"
#include "cli/report_text.h"
#include "cli/text.h"

namespace {

// "%g" keeps six significant digits and drops trailing zeros, so the default tolerance 1e-5 prints
// as "1e-05" and 0.25 as "0.25"; 32 bytes holds any such form.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// For example, 1 gives "1 pair" and 0 or 3 give "0 pairs" and "3 pairs".
std::string plural(uint32_t count, const char *word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// report.targets may be shorter than the pair list; a pair past its end reads as
// TargetMap::Absent.
TargetMap targetOf(const MirrorRunReport &report, size_t pair) {
    return pair < report.targets.size() ? report.targets[pair] : TargetMap::Absent;
}

// An off pair shows only its names. An on pair with no entry in mirror.pairs shows the counts of a
// default MirrorPairCount.
std::string pairLine(const MirrorRunReport &report, size_t index) {
    const PairReport &pair = report.run.pairs[index];
    if (!pair.active) return "  off " + pairWords(pair) + "\n";
    MirrorPairCount count =
        index < report.mirror.pairs.size() ? report.mirror.pairs[index] : MirrorPairCount{};
    return "  on  " + pairWords(pair) + ": target " + std::to_string(count.targetWritten) + " written, " +
           std::to_string(count.targetRemoved) + " removed; source " + std::to_string(count.sourceWritten) +
           " written, " + std::to_string(count.sourceRemoved) + " removed (" +
           targetWords(targetOf(report, index)) + ")\n";
}

std::string pointsLine(const MirrorRunReport &report) {
    const MirrorReport &mirror = report.mirror;
    std::string line = "  points: " + std::to_string(mirror.matched) + " matched within " +
                       number(report.tolerance) + " (" + std::to_string(mirror.ambiguous) + " ambiguous), " +
                       std::to_string(mirror.unmatched) + " unmatched, " + std::to_string(mirror.onPlane) +
                       " on the plane";
    // The plane bound is shown only when it is above zero.
    if (report.run.planeTolerance > 0) line += " (|x| <= " + number(report.run.planeTolerance) + ")";
    return line + "\n";
}

std::string positionWords(const Point &position) {
    return "(" + number(position[0]) + ", " + number(position[1]) + ", " + number(position[2]) + ")";
}

// The points listed, and how many more there are.
std::string pointLines(const char *what, const std::vector<MirrorPoint> &points, uint32_t count,
                       const char *after) {
    std::string lines;
    for (const MirrorPoint &point : points)
        lines += std::string("  ") + what + " point " + std::to_string(point.point) + " at " +
                 positionWords(point.position) + after + "\n";
    if (count > points.size())
        lines += "  ... and " + std::to_string(count - points.size()) + " more " + what + " points\n";
    return lines;
}

// Each point becomes {"point": index, "position": [x, y, z]}.
Json pointsJson(const std::vector<MirrorPoint> &points) {
    Json list = Json::array();
    for (const MirrorPoint &point : points) {
        Json entry;
        entry["point"] = point.point;
        entry["position"] = {point.position[0], point.position[1], point.position[2]};
        list.push_back(entry);
    }
    return list;
}

// Unlike pairLine, an off pair here still gets counts. "written" and "removed" sum the target and
// source sides, which are also given one by one.
Json pairJson(const MirrorRunReport &report, size_t index) {
    const PairReport &pair = report.run.pairs[index];
    MirrorPairCount count =
        index < report.mirror.pairs.size() ? report.mirror.pairs[index] : MirrorPairCount{};
    Json json;
    json["on"] = pair.active;
    setName(json, "source", pair.sourceName);
    setName(json, "target", pair.targetName);
    json["written"] = count.targetWritten + count.sourceWritten;
    json["removed"] = count.targetRemoved + count.sourceRemoved;
    json["targetWritten"] = count.targetWritten;
    json["targetRemoved"] = count.targetRemoved;
    json["sourceWritten"] = count.sourceWritten;
    json["sourceRemoved"] = count.sourceRemoved;
    json["targetMap"] = targetJson(targetOf(report, index));
    return json;
}

} // namespace

// The sections come in a fixed order: object and layer, settings, points, pairs, centre maps,
// unmatched and ambiguous points, warnings, and last the outcome.
std::string formatMirrorReport(const MirrorRunReport &report) {
    const RunReport &run = report.run;
    // Messages the command showed are on stderr already.
    if (!run.messages.empty() || !run.confirmed) return "";
    std::string text = shownText(run.objectPath) + ", " + layerWords(run) + "\n";
    text += "  settings: " + settingsWords(run);
    // A fresh run took its settings from the defaults rather than the settings file, and says so.
    text += run.fresh ? " (from the defaults)\n" : "\n";
    text += pointsLine(report);
    for (size_t i = 0; i < run.pairs.size(); ++i)
        text += pairLine(report, i);
    for (const MirrorMapCount &centre : report.mirror.centres)
        text += "  centre " + quotedName(centre.name) + ": " + std::to_string(centre.written) + " written, " +
                std::to_string(centre.removed) + " removed\n";
    text += pointLines("unmatched", report.mirror.unmatchedPoints, report.mirror.unmatched, "");
    text +=
        pointLines("ambiguous", report.mirror.ambiguousPoints, report.mirror.ambiguous, ": took the nearest");
    for (const RunWarning &warning : run.warnings)
        text += "  warning: " + warning.text + "\n";
    return text + outcomeWords(run) + "\n";
}

// The outcome, layer and write fields are shared with other commands' documents. The tolerance
// comes from the mirror report, the plane tolerance from the run.
Json mirrorReportJson(const MirrorRunReport &report) {
    const RunReport &run = report.run;
    const MirrorReport &mirror = report.mirror;
    Json json;
    setOutcomeFields(json, run);
    setLayerFields(json, run);
    json["tolerance"] = report.tolerance;
    json["planeTolerance"] = run.planeTolerance;
    json["centreMaps"] = report.centreMaps;
    setWriteFields(json, run);
    json["matched"] = mirror.matched;
    json["unmatched"] = mirror.unmatched;
    json["ambiguous"] = mirror.ambiguous;
    json["onPlane"] = mirror.onPlane;
    json["unmatchedPoints"] = pointsJson(mirror.unmatchedPoints);
    json["ambiguousPoints"] = pointsJson(mirror.ambiguousPoints);
    json["pairs"] = Json::array();
    for (size_t i = 0; i < run.pairs.size(); ++i)
        json["pairs"].push_back(pairJson(report, i));
    json["centres"] = Json::array();
    for (const MirrorMapCount &centre : mirror.centres) {
        Json entry;
        setName(entry, "map", centre.name);
        entry["written"] = centre.written;
        entry["removed"] = centre.removed;
        json["centres"].push_back(entry);
    }
    json["warnings"] = Json::array();
    for (const RunWarning &warning : run.warnings) {
        Json entry;
        entry["kind"] = warning.kind;
        setText(entry, "text", warning.text);
        entry["pairs"] = warning.pairs;
        json["warnings"].push_back(entry);
    }
    return json;
}

namespace {

// Done, message and strict statuses mean the run reached its end. Any other status means it
// stopped before a report could be trusted.
bool ranToTheEnd(int status) {
    return status == kExitDone || status == kExitMessage || status == kExitStrict;
}

// Counts are added onto the entry, which starts at zero in mirrorEntry. unmatched is set rather
// than added.
void countMirror(const MirrorRunReport &report, MirrorEntry &entry) {
    for (const MirrorPairCount &pair : report.mirror.pairs) {
        entry.written += pair.targetWritten + pair.sourceWritten;
        entry.removed += pair.targetRemoved + pair.sourceRemoved;
    }
    for (const MirrorMapCount &centre : report.mirror.centres) {
        entry.written += centre.written;
        entry.removed += centre.removed;
    }
    entry.unmatched = report.mirror.unmatched;
}

// The line that tells how one object of several ended.
std::string mirrorEntryLine(const MirrorEntry &entry, const MirrorRunReport &report) {
    std::string object = shownText(entry.objectPath);
    std::string ended =
        entry.status == kExitDone ? "" : " (exit status " + std::to_string(entry.status) + ")";
    if (!entry.ran) return object + ": " + withoutObject(entry.error, entry.objectPath) + ended;
    const RunReport &run = report.run;
    return object + ": " + layerWords(run) + ", " + plural(uint32_t(run.pairs.size()), "pair") + ": " +
           std::to_string(entry.written) + " written, " + std::to_string(entry.removed) + " removed, " +
           std::to_string(entry.unmatched) + " unmatched; " + outcomeWords(run) + ended;
}

} // namespace

// The error is built in three steps. The caller's error comes first when the run stopped early.
// Each message the run showed is then appended, joined by "; ". A strict status replaces all of
// this with the outcome words. Counts are filled only when the run reached its end and the panel
// was confirmed. saved needs both a done status and an output path.
MirrorEntry mirrorEntry(const std::string &objectPath, int status, const MirrorRunReport &report,
                        const std::string &error) {
    MirrorEntry entry;
    entry.objectPath = objectPath;
    entry.status = status;
    const RunReport &run = report.run;
    if (!ranToTheEnd(status)) entry.error = shownText(error);
    for (const std::string &message : run.messages)
        entry.error += (entry.error.empty() ? "" : "; ") + messageLine(run, message);
    if (status == kExitStrict) entry.error = outcomeWords(run);
    entry.ran = ranToTheEnd(status) && run.confirmed;
    if (entry.ran) countMirror(report, entry);
    entry.saved = status == kExitDone && !run.outputPath.empty();
    // The document is built even for a failed run, so a batch's JSON summary has one for every
    // object.
    entry.report = mirrorReportJson(report);
    entry.line = mirrorEntryLine(entry, report);
    return entry;
}

// A run that failed before any report gets a minimal report holding its path, status, error kind
// and message. It then goes through mirrorEntry like any other, so its entry has the same shape.
MirrorEntry failedMirrorEntry(const std::string &objectPath, int status, const char *kind,
                              const std::string &error) {
    MirrorRunReport report;
    report.run.objectPath = objectPath;
    report.run.status = status;
    report.run.errorKind = kind;
    report.run.errorMessage = shownText(error);
    return mirrorEntry(objectPath, status, report, error);
}

namespace {

// The reader rejects any text whose "format" is not exactly this.
const char kEntryFormat[] = "sorvex mirror entry 1";

} // namespace

// objectPath is not written, and readMirrorEntryText leaves it as it was, so the batch keeps the
// path it already holds for the child.
std::string mirrorEntryText(const MirrorEntry &entry) {
    Json json;
    json["format"] = kEntryFormat;
    json["status"] = entry.status;
    json["error"] = entry.error;
    json["ran"] = entry.ran;
    json["written"] = entry.written;
    json["removed"] = entry.removed;
    json["unmatched"] = entry.unmatched;
    json["saved"] = entry.saved;
    json["line"] = entry.line;
    json["report"] = entry.report;
    return jsonLine(json);
}

// Parsing with exceptions off makes malformed text a discarded value, which is not an object and
// so returns false. Every field is checked before any is assigned, so on false the entry is
// unchanged. Counts must be unsigned and at most UINT32_MAX, so {"status": -1} or a written of
// 2^32 is refused.
bool readMirrorEntryText(const std::string &text, MirrorEntry &entry) {
    Json json = Json::parse(text, nullptr, false);
    // contains is checked before operator[], so the lookup never adds a "format" key.
    if (!json.is_object() || !json.contains("format") || json["format"] != kEntryFormat) return false;
    const char *numbers[] = {"status", "written", "removed", "unmatched"};
    for (const char *name : numbers)
        if (!json.contains(name) || !json[name].is_number_unsigned() ||
            json[name].get<uint64_t>() > UINT32_MAX)
            return false;
    const char *flags[] = {"ran", "saved"};
    for (const char *name : flags)
        if (!json.contains(name) || !json[name].is_boolean()) return false;
    if (!json.contains("error") || !json["error"].is_string() || !json.contains("line") ||
        !json["line"].is_string() || !json.contains("report") || !json["report"].is_object())
        return false;
    entry.status = json["status"].get<int>();
    entry.error = json["error"].get<std::string>();
    entry.ran = json["ran"].get<bool>();
    entry.written = json["written"].get<uint32_t>();
    entry.removed = json["removed"].get<uint32_t>();
    entry.unmatched = json["unmatched"].get<uint32_t>();
    entry.saved = json["saved"].get<bool>();
    entry.line = json["line"].get<std::string>();
    entry.report = json["report"];
    return true;
}

// Totals are 64-bit, so summing many 32-bit counts cannot wrap. Any status other than done counts
// as failed. With three entries, one ending with status 2, the text reads "3 objects: 2 done
// (...), 1 failed; ...", followed by a line naming that object. The leading newline sets the
// summary apart from the per-object lines.
std::string mirrorSummaryText(const std::vector<MirrorEntry> &entries, int status) {
    size_t done = 0, saved = 0;
    uint64_t written = 0, removed = 0, unmatched = 0;
    std::string failed;
    for (const MirrorEntry &entry : entries) {
        done += entry.status == kExitDone;
        saved += entry.saved;
        written += entry.written;
        removed += entry.removed;
        unmatched += entry.unmatched;
        if (entry.status != kExitDone)
            failed +=
                "  " + shownText(entry.objectPath) + ": exit status " + std::to_string(entry.status) + "\n";
    }
    return "\n" + std::to_string(entries.size()) + " objects: " + std::to_string(done) + " done (" +
           std::to_string(saved) + " written), " + std::to_string(entries.size() - done) + " failed; " +
           std::to_string(written) + " values written, " + std::to_string(removed) + " removed, " +
           std::to_string(unmatched) + " unmatched point" + (unmatched == 1 ? "" : "s") + "; exit status " +
           std::to_string(status) + "\n" + failed;
}

// Only path, status, error and document are handed on; the counts already sit in each entry's
// document.
std::string mirrorSummaryJson(const std::vector<MirrorEntry> &entries, int status) {
    std::vector<BatchEntry> batch;
    for (const MirrorEntry &entry : entries) {
        BatchEntry one;
        one.objectPath = entry.objectPath;
        one.status = entry.status;
        one.error = entry.error;
        one.report = entry.report;
        batch.push_back(one);
    }
    return summaryJson(batch, status);
}
