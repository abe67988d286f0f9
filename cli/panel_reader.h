// Asking the command itself: runs it on a layer with a driver that reads
// its options panel and then cancels, so that nothing is saved or edited.
// The program learns the command's pairs and stored settings this way,
// never by working them out a second time.
#pragma once

#include <string>

#include "modeler/object/object.h"
#include "modeler/toolkit/toolkit.h"

// kExitDone, or kExitModule with error when the module could not be loaded
// or refused to run. settingsDirectory empty: the command reads no settings.
int readThroughPanel(const std::string &modulePath, Object &object, size_t layerIndex,
                     const std::string &settingsDirectory, PanelDriver driver, std::string &error);
