// The command's options panel as the sorvex program knows it from outside:
// the controls the options are carried out on, the map kinds of its kind
// popup, and what the panel showed when it closed or when a preset was
// picked on it. Nothing else in the program names a control.
#pragma once

#include <string>
#include <vector>

#include "cli/run_options.h"
#include "cli/run_report.h"
#include "command/face.h"
#include "modeler/terminal/terminal.h"
#include "modeler/toolkit/scripted.h"
#include "modeler/toolkit/toolkit.h"

// The word of a kind's type code ("weight", ...), or null when it is not one
// of the command's kinds.
const char *mapKindWord(LWID type);

// The panel actions for the options, in the order a user would take them,
// with the option each comes from (for messages).
struct OptionActions {
    std::vector<PanelAction> actions;
    std::vector<std::string> options;
};

// update: press the update button even when no option changes what the
// pairs are made from, so that the list shows the pairs of the settings shown.
OptionActions optionActions(const RunOptions &options, bool update = false);

// English names for the panels' controls, for scripts (and the options'
// own actions), and for the terminal an English gloss of each (for the
// status line), of each entry of the choices and the kind popup, and of the
// pair list's column headings.
std::vector<ControlAlias> panelAliases();
std::vector<ControlGloss> panelGlosses();

// Says which option could not be carried out, in the user's words, after the
// script of optionActions failed.
std::string optionError(const OptionActions &planned, const ScriptRun &script, const Toolkit &toolkit);

// Fills the report from the options panel as it closed: confirmed or not,
// its settings (and a preset picked or added) and its pairs.
void readPanel(const Toolkit &toolkit, RunReport &report);

// The same for a panel the options closed with Cancel, as sorvex mirror
// works it: its settings and pairs, the report left unconfirmed. False when
// the panel was not shown, or did not close with Cancel.
bool readCancelledPanel(const Toolkit &toolkit, RunReport &report);

// Settings as the options panel shows them: the ones it opens with, or a
// stored preset's once picked.
struct PanelSettings {
    std::string name;        // the preset's, CP932; empty for the settings it opens with
    int direction = -1;      // the sign of x on the destination side
    int tokenPosition = 0;   // 0 prefix, 1 suffix
    std::string sourceToken; // CP932
    std::string targetToken;
};

struct StoredSettings {
    bool shown = false; // the options panel opened
    PanelSettings opened;
    std::vector<PanelSettings> presets; // in the popup's order
};

// A driver that reads the settings the options panel opens with, picks
// each stored preset in turn to read what it sets, and cancels: the
// command then saves and edits nothing.
PanelDriver storedSettingsReader(StoredSettings &settings);

// What the command derives from a layer's maps for one choice of kind,
// token position and tokens (CP932): the pairs its list shows after the
// update button, as (source, target) names.
struct PairQuery {
    int mapKind = 0;
    int tokenPosition = 0;
    std::string sourceToken;
    std::string targetToken;
    std::vector<std::pair<std::string, std::string>> pairs;
    bool answered = false;
};

// A driver that works the options panel for each query in turn (picks the
// kind and the position, types the tokens, presses update, reads the list)
// and cancels: the command then saves and edits nothing.
PanelDriver pairsReader(std::vector<PairQuery> &queries);
