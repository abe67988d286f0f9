/*
 * Translates between the command-line options and the mirror command's options panel as the
 * toolkit drives it. optionActions turns RunOptions into an ordered script of panel actions, each
 * paired with the option that asked for it, so optionError can name the option at which a script
 * stopped. After a run, readPanel and readCancelledPanel read the toolkit's history of closed
 * panels back into a RunReport. storedSettingsReader and pairsReader return drivers that work the
 * panel only to read it, either its stored presets or the pairs given kinds and tokens make, and
 * close it with Cancel. panelAliases and panelGlosses give English names and glosses for the
 * CP932-labelled controls.
 */
#include "cli/module_panel.h"

#include <iterator>

#include "cli/text.h"
#include "modeler/text/cp932.h"

// Returns null when the type matches none of the map type codes.
const char *mapKindWord(LWID type) {
    for (int kind = 0; kind < kMapKindCount; ++kind)
        if (mapTypeCodes[kind] == type) return kMapKindWords[kind];
    return nullptr;
}

namespace {

// Each control of the options panel and the preset dialog by its English
// name, its label (CP932) and what it is for; ok and cancel are every
// panel's own buttons. A choice or popup has English for its entries, the
// list for its column headings, each by its index in the command's texts.
struct ControlName {
    const char *english;
    const char *label;
    const char *gloss;
    const char *const *texts = nullptr; // the command's, CP932, null-ended
    // panelGlosses reads englishTexts[i] for each non-null texts[i], so the two lists are paired
    // by index.
    const char *const *englishTexts = nullptr;
    bool headings = false; // the texts are the columns' headings
};

// kOptionsControls is indexed by OptionsControl.
const char *labelOf(OptionsControl control) {
    return kOptionsControls[control].label;
}

// Ordered as the choices' entries, so an index picks both the entry and its English word.
const char *const kDirectionEnglish[] = {"to x < 0", "to x > 0"};
const char *const kPositionEnglish[] = {"prefix", "suffix"};
const char *const kPairListHeadingsEnglish[] = {"on", "source map", "target map"};
// A null-ended copy of the headings, so panelGlosses can walk it as it walks the item lists.
const char *const kPairListHeadingTexts[] = {kPairListHeadings[0], kPairListHeadings[1], kPairListHeadings[2],
                                             nullptr};

// The command's item lists are null-ended, hence the + 1. Adding an entry without an English word
// fails to compile.
static_assert(std::size(kDirectionEnglish) + 1 == std::size(kDirectionItems), "an English word an entry");
static_assert(std::size(kPositionEnglish) + 1 == std::size(kPositionItems), "an English word an entry");
static_assert(std::size(kMapKindWords) + 1 == std::size(kKindItems), "an English word an entry");
static_assert(std::size(kPairListHeadingsEnglish) == std::size(kPairListHeadings), "a heading a column");

// Controls without texts, such as the edits and buttons, get only a gloss. OK and Cancel use their
// names as their labels.
const ControlName kControlNames[] = {
    {"kind", labelOf(kKindPopup), "vertex map type", kKindItems, kMapKindWords},
    {"preset", labelOf(kPresetPopup), "preset"},
    {"direction", labelOf(kDirectionChoice), "copy direction (X axis)", kDirectionItems, kDirectionEnglish},
    {"position", labelOf(kPositionChoice), "replacement position", kPositionItems, kPositionEnglish},
    {"source", labelOf(kSourceEdit), "source map token"},
    {"target", labelOf(kTargetEdit), "target map token"},
    {"update", labelOf(kUpdateButton), "update the pair list"},
    {"list", labelOf(kPairList), "pair list: Space switches a pair on or off", kPairListHeadingTexts,
     kPairListHeadingsEnglish, true},
    {"name", kPresetNameLabel, "preset name"},
    {kOkButtonName, kOkButtonName, "save the settings and edit the object"},
    {kCancelButtonName, kCancelButtonName, "change nothing"},
};

// A label as scripts and the terminal give it: UTF-8.
std::string utf8Label(const char *label) {
    return cp932ToDisplay(label);
}

// The options' English names for the controls they work.
const char kKindPopupName[] = "kind";
const char kPresetPopupName[] = "preset";
const char kDirectionChoiceName[] = "direction";
const char kPositionChoiceName[] = "position";
const char kSourceEditName[] = "source";
const char kTargetEditName[] = "target";
const char kUpdateButtonName[] = "update";
const char kPairListName[] = "list";
const char kPresetNameEditName[] = "name";

// Set on every action; only a check-off makes use of a column.
const int kCheckColumnX = 1; // a click inside the list's check column

// An unknown kind word gives 0, the first kind.
int kindIndex(const std::string &kind) {
    for (int index = 0; index < kMapKindCount; ++index)
        if (kind == kMapKindWords[index]) return index;
    return 0;
}

// options and actions grow together, so index i of one belongs to index i of the other;
// optionError relies on this.
void add(OptionActions &out, const std::string &option, ActionKind kind, const char *control, int index = 0,
         std::string text = "", bool byText = false) {
    PanelAction action;
    action.kind = kind;
    action.control = control;
    action.index = index;
    action.text = std::move(text);
    action.byText = byText;
    action.x = kCheckColumnX;
    out.actions.push_back(action);
    out.options.push_back(option);
}

} // namespace

// Actions run in a fixed order: kind, preset, direction, position, tokens, the update press, the
// --off checks, an added preset, then OK or Cancel. Update is pressed when asked for or when kind,
// preset, position or a token is given; direction alone does not press it. The --off checks follow
// the press, so they act on the rebuilt pair list. A direction of "pos" maps to 1 and anything
// else to -1. A position of "suffix" picks entry 1, anything else entry 0.
OptionActions optionActions(const RunOptions &options, bool update) {
    OptionActions out;
    if (options.kind) add(out, "--kind", ActionKind::Pick, kKindPopupName, kindIndex(*options.kind));
    if (options.preset) add(out, "--preset", ActionKind::Pick, kPresetPopupName, 0, *options.preset, true);
    if (options.direction)
        add(out, "--direction", ActionKind::Pick, kDirectionChoiceName,
            choiceFromDirection(*options.direction == "pos" ? 1 : -1));
    if (options.position)
        add(out, "--position", ActionKind::Pick, kPositionChoiceName, *options.position == "suffix" ? 1 : 0);
    if (options.sourceToken) add(out, "--source", ActionKind::Type, kSourceEditName, 0, *options.sourceToken);
    if (options.targetToken) add(out, "--target", ActionKind::Type, kTargetEditName, 0, *options.targetToken);
    if (update || options.kind || options.preset || options.position || options.sourceToken ||
        options.targetToken)
        add(out, "update", ActionKind::Press, kUpdateButtonName);
    for (const std::string &map : options.off)
        add(out, "--off", ActionKind::CheckOff, kPairListName, 0, map);
    // Picks the new-preset entry by its displayed text, which opens the preset dialog. The name is
    // typed and the dialog closed with OK before the panel's own close.
    if (options.addPreset) {
        add(out, "--add-preset", ActionKind::Pick, kPresetPopupName, 0, cp932ToDisplay(kNewPresetEntry),
            true);
        add(out, "--add-preset", ActionKind::Type, kPresetNameEditName, 0, *options.addPreset);
        add(out, "--add-preset", ActionKind::Ok, "");
    }
    // The last action always closes the options panel.
    add(out, options.cancel ? "--cancel" : "ok", options.cancel ? ActionKind::Cancel : ActionKind::Ok, "");
    return out;
}

// OK and Cancel are left out because their English name is already their label.
std::vector<ControlAlias> panelAliases() {
    std::vector<ControlAlias> aliases;
    for (const ControlName &name : kControlNames)
        if (std::string(name.english) != kOkButtonName && std::string(name.english) != kCancelButtonName)
            aliases.push_back({name.english, utf8Label(name.label)});
    return aliases;
}

std::vector<ControlGloss> panelGlosses() {
    std::vector<ControlGloss> glosses;
    for (const ControlName &name : kControlNames) {
        ControlGloss gloss{utf8Label(name.label), name.gloss, {}, {}};
        // A list's texts are its column headings; a popup's or choice's are its entries.
        std::vector<TextGloss> &texts = name.headings ? gloss.headings : gloss.entries;
        for (size_t i = 0; name.texts && name.texts[i]; ++i)
            texts.push_back({cp932ToDisplay(name.texts[i]), name.englishTexts[i]});
        glosses.push_back(gloss);
    }
    return glosses;
}

// What the options panel's control showed as it closed: the entries of a
// popup, or the source maps of the list; "" when nothing was there.
static std::string shownEntries(const Toolkit &toolkit, OptionsControl which) {
    const PanelRecord *panel = nullptr;
    for (const PanelRecord &record : toolkit.history)
        if (record.title == kPanelTitle) panel = &record;
    if (!panel || panel->controls.size() != kOptionsControlCount) return "";
    const ControlRecord &control = panel->controls[which];
    std::vector<std::string> names;
    for (const std::string &entry : control.entries)
        if (entry != kNewPresetEntry) names.push_back(entry);
    for (const std::vector<std::string> &row : control.rows)
        if (row.size() > 1) names.push_back(row[1]);
    std::string words;
    for (const std::string &name : names)
        words += (words.empty() ? "" : ", ") + quotedName(name);
    return words;
}

// script.next is the index of the action that was to run next, so next - 1 is the one that failed.
// Out of range, only the toolkit's last error or a general line is given. A missing preset or
// --off map gets a message listing what the panel did hold.
std::string optionError(const OptionActions &planned, const ScriptRun &script, const Toolkit &toolkit) {
    std::string detail = toolkit.errors.empty() ? "the panel could not be worked" : toolkit.errors.back();
    if (script.next == 0 || script.next > planned.actions.size()) return detail;
    const std::string &option = planned.options[script.next - 1];
    const PanelAction &action = planned.actions[script.next - 1];
    if (option == "--preset") {
        std::string stored = shownEntries(toolkit, kPresetPopup);
        return "--preset: no stored preset named \"" + action.text + "\"" +
               (stored.empty() ? " (none are stored)" : " (stored: " + stored + ")");
    }
    if (option == "--off") {
        std::string sources = shownEntries(toolkit, kPairList);
        return "--off: no pair has the source map \"" + action.text + "\"" +
               (sources.empty() ? " (there are no pairs)" : " (the pairs' sources: " + sources + ")");
    }
    return option + ": " + detail;
}

// An edit's text as the command reads it: no more than its buffer holds.
static std::string readByCommand(const std::string &text) {
    return text.substr(0, cp932Fit(text, kTextBufferSize - 1));
}

// The settings the options panel's controls showed at one moment.
static RunSettings readSettings(const std::vector<ControlState> &controls) {
    RunSettings settings;
    if (controls.size() != kOptionsControlCount) return settings;
    int kind = controls[kKindPopup].value;
    if (kind >= 0 && kind < kMapKindCount) settings.mapType = mapTypeCodes[kind];
    settings.direction = directionFromChoice(controls[kDirectionChoice].value);
    settings.tokenPosition = controls[kPositionChoice].value;
    settings.sourceToken = readByCommand(controls[kSourceEdit].text);
    settings.targetToken = readByCommand(controls[kTargetEdit].text);
    return settings;
}

// The name of the last preset the dialog added on the panel, if any.
static void readAddedPreset(const Toolkit &toolkit, RunSettings &settings) {
    for (const PanelRecord &record : toolkit.history) {
        if (record.title != kPresetDialogTitle || record.close != PanelClose::Ok) continue;
        for (const ControlRecord &control : record.controls) {
            if (control.setup.kind != ControlKind::Edit) continue;
            settings.presetAdded = true;
            settings.addedPreset = readByCommand(control.text);
        }
    }
}

// The options panel as it closed, or null when it was not shown.
static const PanelRecord *optionsPanel(const Toolkit &toolkit) {
    const PanelRecord *panel = nullptr;
    for (const PanelRecord &record : toolkit.history)
        if (record.title == kPanelTitle) panel = &record;
    return panel;
}

// Three moments are read: the controls as the panel closed, as they were at the last update press,
// and as they were when it opened. The preset is the last pick unless that pick was the new-preset
// entry. Each row of the multi-column list becomes a pair: column 0 holding the on mark, then
// source and target; a short row gives empty names.
static void readClosedPanel(const Toolkit &toolkit, const PanelRecord *panel, RunReport &report) {
    std::vector<ControlState> closed;
    for (const ControlRecord &control : panel->controls)
        closed.push_back({control.value, control.text});
    report.settings = readSettings(closed);
    // The command makes its pairs as the panel opens and on the update button.
    report.pairedWith = readSettings(panel->atLastPress);
    report.opened = readSettings(panel->atOpen);
    if (panel->controls.size() == kOptionsControlCount) {
        const std::string &picked = panel->controls[kPresetPopup].lastPick;
        if (picked != kNewPresetEntry) report.settings.preset = picked;
    }
    readAddedPreset(toolkit, report.settings);
    for (const ControlRecord &control : panel->controls) {
        if (control.setup.kind != ControlKind::MultiList) continue;
        for (const std::vector<std::string> &row : control.rows) {
            PairReport pair;
            pair.active = !row.empty() && row[0] == kPairOnMark;
            pair.sourceName = row.size() > 1 ? row[1] : "";
            pair.targetName = row.size() > 2 ? row[2] : "";
            report.pairs.push_back(pair);
        }
    }
}

// Only a panel closed with OK marks the report confirmed.
void readPanel(const Toolkit &toolkit, RunReport &report) {
    const PanelRecord *panel = optionsPanel(toolkit);
    if (!panel || panel->close != PanelClose::Ok) return;
    report.confirmed = true;
    readClosedPanel(toolkit, panel, report);
}

// Reads a cancelled panel the same way but leaves the report unconfirmed; false when the panel was
// not shown or not cancelled.
bool readCancelledPanel(const Toolkit &toolkit, RunReport &report) {
    const PanelRecord *panel = optionsPanel(toolkit);
    if (!panel || panel->close != PanelClose::Cancel) return false;
    readClosedPanel(toolkit, panel, report);
    return true;
}

// Found by label; null when the panel has no such control.
static ToolkitControl *controlOf(ToolkitPanel &panel, OptionsControl control) {
    return findControl(panel, kOptionsControls[control].label);
}

// Only the controls found are read; the others keep their default settings.
static PanelSettings showing(ToolkitPanel &panel) {
    PanelSettings settings;
    ToolkitControl *direction = controlOf(panel, kDirectionChoice);
    ToolkitControl *position = controlOf(panel, kPositionChoice);
    ToolkitControl *source = controlOf(panel, kSourceEdit);
    ToolkitControl *target = controlOf(panel, kTargetEdit);
    if (direction) settings.direction = directionFromChoice(direction->value);
    if (position) settings.tokenPosition = position->value;
    if (source) settings.sourceToken = readByCommand(source->text);
    if (target) settings.targetToken = readByCommand(target->text);
    return settings;
}

// Any other panel is cancelled at once. The panel's opening settings are read first. Each preset
// entry but the last is then picked, and what the panel shows after the pick is recorded under
// that entry's name. A failed pick stops the walk. Closing with Cancel keeps these picks from
// being saved.
static PanelClose readStoredSettings(ToolkitPanel &panel, void *context) {
    StoredSettings &stored = *static_cast<StoredSettings *>(context);
    if (panel.title != kPanelTitle) return PanelClose::Cancel;
    stored.shown = true;
    stored.opened = showing(panel);
    ToolkitControl *popup = controlOf(panel, kPresetPopup);
    int entries = popup ? entryCount(*popup) : 0;
    // The last entry is " ( new ) ", which would open the preset dialog.
    for (int index = 0; index + 1 < entries; ++index) {
        if (!pickItem(*popup, index)) break;
        PanelSettings preset = showing(panel);
        preset.name = entryText(*popup, index);
        stored.presets.push_back(preset);
    }
    return PanelClose::Cancel;
}

PanelDriver storedSettingsReader(StoredSettings &settings) {
    return PanelDriver{readStoredSettings, &settings};
}

// The pairs the list shows, as (source, target).
static std::vector<std::pair<std::string, std::string>> listedPairs(const ToolkitControl &list) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int row = 0, rows = rowCount(list); row < rows; ++row)
        pairs.emplace_back(cellText(list, row, 1), cellText(list, row, 2));
    return pairs;
}

// All six controls must be found. Kind, position and both tokens are set, update is pressed, and
// the rebuilt list is read. Direction is left as the panel shows it.
static bool askPairs(ToolkitPanel &panel, PairQuery &query) {
    ToolkitControl *kind = controlOf(panel, kKindPopup);
    ToolkitControl *position = controlOf(panel, kPositionChoice);
    ToolkitControl *source = controlOf(panel, kSourceEdit);
    ToolkitControl *target = controlOf(panel, kTargetEdit);
    ToolkitControl *update = controlOf(panel, kUpdateButton);
    ToolkitControl *list = controlOf(panel, kPairList);
    if (!kind || !position || !source || !target || !update || !list) return false;
    if (!pickItem(*kind, query.mapKind) || !pickItem(*position, query.tokenPosition) ||
        !typeText(*source, query.sourceToken) || !typeText(*target, query.targetToken) ||
        !pressButton(*update))
        return false;
    query.pairs = listedPairs(*list);
    query.answered = true;
    return true;
}

// Queries are answered in order on one showing of the panel. The first that cannot be answered
// stops the rest, which this reader leaves unanswered.
static PanelClose readPairs(ToolkitPanel &panel, void *context) {
    std::vector<PairQuery> &queries = *static_cast<std::vector<PairQuery> *>(context);
    if (panel.title != kPanelTitle) return PanelClose::Cancel;
    for (PairQuery &query : queries)
        if (!askPairs(panel, query)) break;
    return PanelClose::Cancel;
}

PanelDriver pairsReader(std::vector<PairQuery> &queries) {
    return PanelDriver{readPairs, &queries};
}
