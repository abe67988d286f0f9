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
    std::string line; // the line that tells how the object ended
    Json report;      // the object's document, as sorvex mirror OBJECT --json prints it
};

MirrorEntry mirrorEntry(const std::string &objectPath, int status, const MirrorRunReport &report,
                        const std::string &error);

// An entry as the text a child run hands the batch, and read back. False
// when the text is not such an entry.
std::string mirrorEntryText(const MirrorEntry &entry);
bool readMirrorEntryText(const std::string &text, MirrorEntry &entry);

// The entry of a run that did not get as far as a report.
MirrorEntry failedMirrorEntry(const std::string &objectPath, int status, const char *kind,
                              const std::string &error);

// After each object's line: what the objects came to, and the status.
std::string mirrorSummaryText(const std::vector<MirrorEntry> &entries, int status);
std::string mirrorSummaryJson(const std::vector<MirrorEntry> &entries, int status);
