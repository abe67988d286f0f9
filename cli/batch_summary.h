// The summary of a batch: a table of the objects and how many runs ended
// with each status, or one JSON document.
#pragma once

#include <string>
#include <vector>

#include "cli/batch_entry.h"

// The table, then how many runs ended with each status.
std::string summaryText(const std::vector<BatchEntry> &entries, int status);

std::string summaryJson(const std::vector<BatchEntry> &entries, int status);
