// What a run did, in words.
#pragma once

#include <string>

#include "cli/run_report.h"
#include "cli/words.h"

std::string formatReport(const RunReport &report);

// What became of the object, in a few words: "wrote FILE", "no change:
// nothing written", "dry run: nothing written", "refused (--strict): ...",
// "cancelled: nothing changed"; with "; drew PICTURE" after a picture.
std::string outcomeWords(const RunReport &report);

// "map existed", "new map" or "no map": what a pair's target was.
const char *targetWords(TargetMap target);

// The line that tells of a message the command showed: "FILE: where and
// what in English (the command says: its own text)".
std::string messageLine(const RunReport &report, const std::string &message);

// `layer 1 "Body"`, and the settings in words: `weight maps, to x < 0, ...`.
std::string layerWords(const RunReport &report);
std::string settingsWords(const RunReport &report);
