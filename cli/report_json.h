// What a run did, as one JSON document.
#pragma once

#include <string>

#include "cli/json.h"
#include "cli/run_report.h"

Json reportJson(const RunReport &report);

// The settings of a report's "settings" field.
Json settingsJson(const RunSettings &settings);

// The document on one line.
std::string formatReportJson(const RunReport &report);
