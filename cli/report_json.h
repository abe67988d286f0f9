// What a run did, as one JSON document.
#pragma once

#include <string>

#include "cli/json.h"
#include "cli/run_report.h"

Json reportJson(const RunReport &report);

// {"kind": KIND, "message": TEXT}, or null when kind is empty.
Json errorJson(const std::string &kind, const std::string &message);

// The report's "settings" field.
Json settingsJson(const RunReport &report);

// The document on one line.
std::string formatReportJson(const RunReport &report);
