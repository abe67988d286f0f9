#include "cli/report.h"

#include <algorithm>
#include <cstdio>

#include "modeler/object/cp932.h"

std::string typeName(LWID type) {
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = char((type >> shift) & 0xFF);
        name += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return name;
}

// Which side of the plane a point lies on, as the command sees it: 1 the
// destination side, 0 the plane, -1 the other side (and NaN).
static int sideOf(const Point &point, int direction) {
    double side = double(direction) * double(point[0]);
    return side > 0 ? 1 : point[0] == 0.0f ? 0 : -1;
}

static void countPair(const Layer &layer, const VertexMap *source, const VertexMap *target, int direction,
                      PairReport &pair) {
    if (!source) return;
    const std::vector<uint32_t> &points = source->read.points;
    // A pair that is off, or whose source is its target, moves nothing.
    if (!pair.active || pair.sourceName == pair.targetName) {
        pair.left = uint32_t(points.size());
        return;
    }
    size_t targetAt = 0;
    for (uint32_t point : points) {
        int side = point < layer.points.size() ? sideOf(layer.points[point], direction) : -1;
        if (side < 0) {
            ++pair.left;
            continue;
        }
        ++(side > 0 ? pair.moved : pair.copied);
        if (!target) continue;
        targetAt = seekPoint(target->read.points, point, targetAt);
        if (targetAt < target->read.points.size() && target->read.points[targetAt] == point) ++pair.replaced;
    }
}

void countTransfers(const Layer &layer, size_t mapsBefore, const RunSettings &settings,
                    std::vector<PairReport> &pairs) {
    for (PairReport &pair : pairs) {
        pair.moved = pair.copied = pair.left = pair.replaced = 0;
        const VertexMap *source = findMap(layer, settings.mapType, pair.sourceName);
        uint32_t targetIndex = findMapIndex(layer, settings.mapType, pair.targetName);
        const VertexMap *target = targetIndex == kNoValue ? nullptr : &layer.maps[targetIndex];
        pair.targetExisted = targetIndex < mapsBefore;
        if (target && !target->loaded) target = nullptr;
        countPair(layer, source && source->loaded ? source : nullptr, target, settings.direction, pair);
    }
}

bool layerChanged(const Layer &layer) {
    for (const VertexMap &map : layer.maps)
        if (map.changed && map.loaded && differsFromRead(map)) return true;
    return false;
}

std::string formatReport(const RunReport &report) {
    std::string text;
    char line[512];
    // Messages the command showed are on stderr already.
    if (!report.messages.empty()) return text;
    if (!report.confirmed) return "cancelled: nothing changed\n";
    std::snprintf(line, sizeof line, "%s, layer %d, %s maps\n", report.objectPath.c_str(), report.layerNumber,
                  typeName(report.settings.mapType).c_str());
    text += line;
    if (report.pairs.empty()) text += "  no map pairs\n";
    for (const PairReport &pair : report.pairs) {
        std::snprintf(line, sizeof line, "  %-3s %s -> %s: %u moved, %u copied, %u left\n",
                      pair.active ? "on" : "off", cp932ToDisplay(pair.sourceName).c_str(),
                      cp932ToDisplay(pair.targetName).c_str(), pair.moved, pair.copied, pair.left);
        text += line;
    }
    if (report.dryRun)
        text += "dry run: nothing written\n";
    else if (!report.outputPath.empty())
        text += "wrote " + report.outputPath + "\n";
    else
        text += "no change: nothing written\n";
    return text;
}

std::string jsonString(const std::string &utf8) {
    std::string quoted = "\"";
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += char(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            quoted += escaped;
        } else {
            quoted += char(c);
        }
    }
    return quoted + "\"";
}

std::string formatReportJson(const RunReport &report) {
    std::string json = "{";
    json += "\"object\":" + jsonString(report.objectPath);
    json += ",\"confirmed\":" + std::string(report.confirmed ? "true" : "false");
    json += ",\"layer\":" + std::to_string(report.layerNumber);
    json += ",\"type\":" + jsonString(typeName(report.settings.mapType));
    json += ",\"dryRun\":" + std::string(report.dryRun ? "true" : "false");
    json += ",\"changed\":" + std::string(report.changed ? "true" : "false");
    json +=
        ",\"written\":" + (report.outputPath.empty() ? std::string("null") : jsonString(report.outputPath));
    json += ",\"messages\":[";
    for (size_t i = 0; i < report.messages.size(); ++i)
        json += (i ? "," : "") + jsonString(cp932ToDisplay(report.messages[i]));
    json += "],\"pairs\":[";
    for (size_t i = 0; i < report.pairs.size(); ++i) {
        const PairReport &pair = report.pairs[i];
        json += i ? ",{" : "{";
        json += "\"on\":" + std::string(pair.active ? "true" : "false");
        json += ",\"source\":" + jsonString(cp932ToDisplay(pair.sourceName));
        json += ",\"target\":" + jsonString(cp932ToDisplay(pair.targetName));
        json += ",\"moved\":" + std::to_string(pair.moved);
        json += ",\"copied\":" + std::to_string(pair.copied);
        json += ",\"left\":" + std::to_string(pair.left) + "}";
    }
    return json + "]}\n";
}
