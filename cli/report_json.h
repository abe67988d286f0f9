// What a run did, as one JSON document.
#pragma once

#include <string>

#include "cli/json.h"
#include "cli/run_report.h"

Json reportJson(const RunReport &report);

// The document on one line.
std::string formatReportJson(const RunReport &report);
