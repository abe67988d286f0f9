// What a run did, as one JSON document.
#pragma once

#include <string>
#include <vector>

#include "cli/json.h"
#include "cli/run_report.h"

Json reportJson(const RunReport &report);

// "existed", "new" or "none": what a pair's target was.
const char *targetJson(TargetMap target);

// The fields a run's document shares with a mirror's, in their order:
// object, status, error; then layer, layerName, type, settings; then fresh,
// dryRun, changed, refused, written, picture, messages.
void setOutcomeFields(Json &json, const RunReport &report);
void setLayerFields(Json &json, const RunReport &report);
void setWriteFields(Json &json, const RunReport &report);

// {"kind": KIND, "message": TEXT}, or null when kind is empty.
Json errorJson(const std::string &kind, const std::string &message);

// A command line refused before anything ran: the line (with the help's
// place for a usage error) on standard error and, with --json, a document
// {"status", "error"} on standard output. Answers status.
int refuseCommandLine(const std::string &command, bool json, int status, const std::string &kind,
                      const std::string &problem);

// The same for a command line its options could not be read from, where
// --json counts if it is among the words.
int refuseUsage(const std::string &command, const std::vector<std::string> &args, const std::string &problem);

// The report's "settings" field.
Json settingsJson(const RunReport &report);

// The document on one line.
std::string formatReportJson(const RunReport &report);
