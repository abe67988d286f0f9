// The command's options panel as the sorvex program knows it from outside:
// the controls the options are carried out on, the map kinds of its kind
// popup, the settings file the command keeps, and what the panel showed
// when it closed. Nothing else in the program names a control.
#pragma once

#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/report.h"
#include "modeler/terminal/terminal.h"
#include "modeler/toolkit/scripted.h"
#include "modeler/toolkit/toolkit.h"

// The file the command keeps its settings and presets in, in the folder
// that "Directory Info" answers for "Settings".
extern const char kSettingsFileName[];

// The panel actions for the options, in the order a user would take them,
// with the option each comes from (for messages).
struct OptionActions {
    std::vector<PanelAction> actions;
    std::vector<std::string> options;
};

OptionActions optionActions(const RunOptions &options);

// English names for the panels' controls, for scripts (and the options'
// own actions), and an English gloss of each for the terminal's status line.
std::vector<ControlAlias> panelAliases();
std::vector<ControlGloss> panelGlosses();

// Says which option could not be carried out, in the user's words, after the
// script of optionActions failed.
std::string optionError(const OptionActions &planned, const ScriptRun &script, const Toolkit &toolkit);

// Fills the report from the options panel as it closed: confirmed or not,
// its map kind and its pairs.
void readPanel(const Toolkit &toolkit, RunReport &report);
