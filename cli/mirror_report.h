// What sorvex mirror did, in words and as JSON, for one object and for
// several.
#pragma once

#include <string>
#include <vector>

#include "cli/json.h"
#include "cli/mirror_object.h"

std::string formatMirrorReport(const MirrorRunReport &report);

Json mirrorReportJson(const MirrorRunReport &report);

// One object of several, as the summary keeps it.
struct MirrorEntry {
    std::string objectPath;
    int status = 0;
    std::string error; // why status is not 0, shown for a terminal
    bool ran = false;  // the mirror ran: the counts hold
    uint32_t written = 0;
    uint32_t removed = 0;
    uint32_t unmatched = 0;
    bool saved = false;
    Json report; // null when there is none
};

MirrorEntry mirrorEntry(const std::string &objectPath, int status, const MirrorRunReport &report,
                        const std::string &error);

// The line that tells how one object of several ended.
std::string mirrorEntryLine(const MirrorEntry &entry, const MirrorRunReport &report);

// After each object's line: what the objects came to, and the status.
std::string mirrorSummaryText(const std::vector<MirrorEntry> &entries, int status);
std::string mirrorSummaryJson(const std::vector<MirrorEntry> &entries, int status);
