#pragma once

#include "host/meshedit.h"

// Point-scan callback: moves, copies or leaves the point's value for each
// pair. userData is the RunState; its edit must be open. Answers 0, or
// non-zero (the state marked failed) when something failed, which stops
// the scan.
EDError transferPoint(void *userData, const EDPointInfo *point);
