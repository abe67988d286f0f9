// The scripted panel driver: performs a list of user actions on the open
// panels, each as a user would (the control's value changes, then its
// handler is called). A panel opened by a handler (a dialog) takes the next
// actions, until its own ok or cancel. A script works one panel and the
// dialogs its handlers open: it ends with that panel's ok or cancel.
//
// An action that names no control on the open panel, or one the control
// cannot take, an action left after the panel closed, and a script that
// ends while a panel is open, are errors: the error, which names the line,
// goes to the toolkit's errors and every open panel closes as cancelled
// (PanelClose::Error).
//
// Script text: one action a line; a line ends at LF, CR LF or CR. Blank
// lines, and everything from a # that begins a word, are ignored. Words are
// separated by spaces or tabs; a word in double quotes may hold spaces and #
// and takes \" and \\ escapes. A NUL byte anywhere is an error.
//
//   pick CONTROL INDEX        pick entry INDEX (from 0) of a choice, popup or custom popup
//   pick CONTROL "TEXT"       pick the first entry that reads TEXT
//   type CONTROL "TEXT"       replace an edit's text (may be "")
//   press CONTROL             press a button; press ok and press cancel are the panel's own
//   click CONTROL ROW X       click a list at row ROW, X pixels from its left edge
//   check-off CONTROL "TEXT"  click the check column (the first column) of the
//                             first list row whose second column reads TEXT
//   ok                        confirm the open panel
//   cancel                    cancel the open panel
//   wait-for "PATH"           wait until a file (of any kind) exists at PATH, checked
//                             every 10 ms, then go on; an error once the run's
//                             waitSeconds (60) have passed without it. It only
//                             looks: nothing is opened, made or removed. For a
//                             test or a job that must act while the panel is open.
//
// CONTROL is a name from the run's alias table (English names the caller,
// who knows the panels, supplies), a label (e.g. "置換位置"), or a kind and its
// place among the panel's controls of that kind, counted from 1 in the order
// they were added (e.g. EditControl#2; 1 to 9999, no leading zeros). Labels
// and texts are UTF-8 and are matched and typed as CP932. Example:
//
//   pick "頂点マップタイプ" "モーフ"
//   type "元マップ" "Left"
//   press "更新"
//   check-off "置き換え一覧" "LeftArm"
//   ok
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "modeler/toolkit/toolkit.h"

enum class ActionKind { Pick, Type, Press, Click, CheckOff, Ok, Cancel, WaitFor };

struct PanelAction {
    ActionKind kind = ActionKind::Ok;
    std::string control; // label (UTF-8), or kind#n
    int index = 0;       // pick: entry; click: row
    bool byText = false; // pick: match text instead of index
    std::string text;    // pick by text, type, check-off (UTF-8); wait-for: the path
    int x = 0;           // click
    int line = 0;        // line of the script text; 0 when not read from one
};

// An English name a script may give a control, and the control it stands
// for: a label (UTF-8) or kind#n.
struct ControlAlias {
    std::string name;
    std::string control;
};

// Where a run of a script stands.
struct ScriptRun {
    std::vector<PanelAction> actions;
    std::vector<ControlAlias> aliases; // from the caller, who knows the panels
    size_t next = 0;                   // the next action to perform
    bool failed = false;               // an error stopped the script
    int openPanels = 0;                // panels the run is working, dialogs included
    double waitSeconds = 60;           // the longest a wait-for action waits
};

// A driver for Toolkit::driver that performs run's actions.
PanelDriver scriptedDriver(ScriptRun &run);

// Appends the actions of script text. On failure, error says which line and
// why, and nothing is appended.
bool parseScript(std::string_view text, std::vector<PanelAction> &actions, std::string &error);

// "pick", "type", ... as the script text writes the action.
const char *actionName(ActionKind kind);
