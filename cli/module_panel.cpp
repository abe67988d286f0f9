#include "cli/module_panel.h"

const MapKindEntry kMapKinds[kMapKindCount] = {
    {"weight", LWVMAP_WGHT}, {"morph", LWVMAP_MORF}, {"spot", LWVMAP_SPOT}};

bool mapKindByWord(const std::string &word, LWID &type) {
    for (const MapKindEntry &kind : kMapKinds) {
        if (word != kind.word) continue;
        type = kind.type;
        return true;
    }
    return false;
}

const char *mapKindWord(LWID type) {
    for (const MapKindEntry &kind : kMapKinds)
        if (kind.type == type) return kind.word;
    return nullptr;
}

namespace {

const char kPanelTitle[] = "Sorvex";
const char kKindPopup[] = "kind";
const char kPresetPopup[] = "preset";
const char kDirectionChoice[] = "direction";
const char kPositionChoice[] = "position";
const char kSourceEdit[] = "source";
const char kTargetEdit[] = "target";
const char kUpdateButton[] = "update";
const char kPairList[] = "list";
const char kNewPresetEntry[] = " ( new ) ";
const char kPresetNameEdit[] = "name"; // on the preset dialog
// "プリセット作成", the preset dialog's title as the command gives it
const char kPresetDialogTitle[] = "\x83\x76\x83\x8A\x83\x5A\x83\x62\x83\x67\x8D\xEC\x90\xAC";

// Each control of the options panel and the preset dialog by its English
// name, its label (UTF-8) and what it is for; ok and cancel are every
// panel's own buttons.
struct ControlName {
    const char *english;
    const char *label;
    const char *gloss;
};

const ControlName kControlNames[] = {
    {"kind", "頂点マップタイプ", "vertex map type"},
    {"preset", "プリセット", "preset"},
    {"direction", "コピー方向(X軸)", "copy direction (X axis)"},
    {"position", "置換位置", "replacement position"},
    {"source", "元マップ", "source map token"},
    {"target", "対象マップ", "target map token"},
    {"update", "更新", "update the pair list"},
    {"list", "置き換え一覧", "pair list: Space switches a pair on or off"},
    {"name", "プリセット名", "preset name"},
    {kOkButtonName, kOkButtonName, "save the settings and edit the object"},
    {kCancelButtonName, kCancelButtonName, "change nothing"},
};

// The kind popup's entries, in order.

const int kCheckColumnX = 1; // a click inside the list's check column

int kindIndex(const std::string &kind) {
    for (int index = 0; index < kMapKindCount; ++index)
        if (kind == kMapKinds[index].word) return index;
    return 0;
}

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

OptionActions optionActions(const RunOptions &options) {
    OptionActions out;
    if (options.kind) add(out, "--kind", ActionKind::Pick, kKindPopup, kindIndex(*options.kind));
    if (options.preset) add(out, "--preset", ActionKind::Pick, kPresetPopup, 0, *options.preset, true);
    if (options.direction)
        add(out, "--direction", ActionKind::Pick, kDirectionChoice, *options.direction == "pos" ? 1 : 0);
    if (options.position)
        add(out, "--position", ActionKind::Pick, kPositionChoice, *options.position == "suffix" ? 1 : 0);
    if (options.sourceToken) add(out, "--source", ActionKind::Type, kSourceEdit, 0, *options.sourceToken);
    if (options.targetToken) add(out, "--target", ActionKind::Type, kTargetEdit, 0, *options.targetToken);
    if (options.kind || options.preset || options.position || options.sourceToken || options.targetToken)
        add(out, "update", ActionKind::Press, kUpdateButton);
    for (const std::string &map : options.off)
        add(out, "--off", ActionKind::CheckOff, kPairList, 0, map);
    if (options.addPreset) {
        add(out, "--add-preset", ActionKind::Pick, kPresetPopup, 0, kNewPresetEntry, true);
        add(out, "--add-preset", ActionKind::Type, kPresetNameEdit, 0, *options.addPreset);
        add(out, "--add-preset", ActionKind::Ok, "");
    }
    add(out, options.cancel ? "--cancel" : "ok", options.cancel ? ActionKind::Cancel : ActionKind::Ok, "");
    return out;
}

std::vector<ControlAlias> panelAliases() {
    std::vector<ControlAlias> aliases;
    for (const ControlName &name : kControlNames)
        if (std::string(name.english) != kOkButtonName && std::string(name.english) != kCancelButtonName)
            aliases.push_back({name.english, name.label});
    return aliases;
}

std::vector<ControlGloss> panelGlosses() {
    std::vector<ControlGloss> glosses;
    for (const ControlName &name : kControlNames)
        glosses.push_back({name.label, name.gloss});
    return glosses;
}

std::string optionError(const OptionActions &planned, const ScriptRun &script, const Toolkit &toolkit) {
    std::string detail = toolkit.errors.empty() ? "the panel could not be worked" : toolkit.errors.back();
    if (script.next == 0 || script.next > planned.actions.size()) return detail;
    const std::string &option = planned.options[script.next - 1];
    const PanelAction &action = planned.actions[script.next - 1];
    if (option == "--preset") return "--preset: no stored preset named \"" + action.text + "\"";
    if (option == "--off") return "--off: no pair has the source map \"" + action.text + "\"";
    return option + ": " + detail;
}

// The settings the panel's controls showed as it closed.
static void readSettings(const PanelRecord &panel, RunSettings &settings) {
    int choices = 0, edits = 0;
    for (const ControlRecord &control : panel.controls) {
        switch (control.setup.kind) {
        case ControlKind::Popup:
            if (control.value >= 0 && control.value < kMapKindCount)
                settings.mapType = kMapKinds[control.value].type;
            break;
        case ControlKind::Choice:
            // The direction choice first, then the position choice.
            if (++choices == 1) settings.direction = control.value == 1 ? 1 : -1;
            if (choices == 2) settings.tokenPosition = control.value == 0 ? 0 : 1;
            break;
        case ControlKind::Edit:
            (++edits == 1 ? settings.sourceToken : settings.targetToken) = control.text;
            break;
        case ControlKind::CustomPopup:
            if (control.lastPick != kNewPresetEntry) settings.preset = control.lastPick;
            break;
        default:
            break;
        }
    }
}

// The name of the last preset the dialog added on the panel, if any.
static void readAddedPreset(const Toolkit &toolkit, RunSettings &settings) {
    for (const PanelRecord &record : toolkit.history) {
        if (record.title != kPresetDialogTitle || record.close != PanelClose::Ok) continue;
        for (const ControlRecord &control : record.controls) {
            if (control.setup.kind != ControlKind::Edit) continue;
            settings.presetAdded = true;
            settings.addedPreset = control.text;
        }
    }
}

void readPanel(const Toolkit &toolkit, RunReport &report) {
    const PanelRecord *panel = nullptr;
    for (const PanelRecord &record : toolkit.history)
        if (record.title == kPanelTitle) panel = &record;
    if (!panel || panel->close != PanelClose::Ok) return;
    report.confirmed = true;
    readSettings(*panel, report.settings);
    readAddedPreset(toolkit, report.settings);
    for (const ControlRecord &control : panel->controls) {
        if (control.setup.kind != ControlKind::MultiList) continue;
        for (const std::vector<std::string> &row : control.rows) {
            PairReport pair;
            pair.active = !row.empty() && row[0] == "v";
            pair.sourceName = row.size() > 1 ? row[1] : "";
            pair.targetName = row.size() > 2 ? row[2] : "";
            report.pairs.push_back(pair);
        }
    }
}

static PanelSettings showing(ToolkitPanel &panel) {
    PanelSettings settings;
    ToolkitControl *direction = findControl(panel, ControlKind::Choice, 1);
    ToolkitControl *position = findControl(panel, ControlKind::Choice, 2);
    ToolkitControl *source = findControl(panel, ControlKind::Edit, 1);
    ToolkitControl *target = findControl(panel, ControlKind::Edit, 2);
    if (direction) settings.direction = direction->value == 1 ? 1 : -1;
    if (position) settings.tokenPosition = position->value == 0 ? 0 : 1;
    if (source) settings.sourceToken = source->text;
    if (target) settings.targetToken = target->text;
    return settings;
}

static PanelClose readStoredSettings(ToolkitPanel &panel, void *context) {
    StoredSettings &stored = *static_cast<StoredSettings *>(context);
    if (panel.title != kPanelTitle) return PanelClose::Cancel;
    stored.shown = true;
    stored.opened = showing(panel);
    ToolkitControl *popup = findControl(panel, ControlKind::CustomPopup, 1);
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
