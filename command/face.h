// What the command shows outside: the texts of its panels, the order and
// kinds of their controls, the map kinds, the settings file's name, its one
// message, and the rules that tie a panel's choices to the settings. The
// module builds its panels from these facts, and the sorvex program reads
// them to work and read those panels: facts only, no code to link.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/globals.h"

// The options panel and the preset dialog (CP932).
inline constexpr char kPanelTitle[] = "Sorvex";
// "プリセット作成" (create preset)
inline constexpr char kPresetDialogTitle[] = "\x83\x76\x83\x8A\x83\x5A\x83\x62\x83\x67\x8D\xEC\x90\xAC";
// "プリセット名" (preset name), the dialog's one edit
inline constexpr char kPresetNameLabel[] = "\x83\x76\x83\x8A\x83\x5A\x83\x62\x83\x67\x96\xBC";
// The preset popup's last entry, after the stored presets.
inline constexpr char kNewPresetEntry[] = " ( new ) ";

// The command reads an edit's text through a buffer of this size: at most
// 259 bytes and a terminator.
inline constexpr int kTextBufferSize = 260;

// The options panel's controls, in the order they are added.
enum OptionsControl : int {
    kDirectionChoice,
    kPositionChoice,
    kSourceEdit,
    kTargetEdit,
    kUpdateButton,
    kPairList,
    kKindPopup,
    kPresetPopup,
    kOptionsControlCount
};

struct ControlFace {
    const char *kind;  // as the toolkit names it: "ChoiceControl", ...
    const char *label; // CP932
};

inline constexpr ControlFace kOptionsControls[kOptionsControlCount] = {
    // "コピー方向(X軸)" (copy direction, X axis)
    {"ChoiceControl", "\x83\x52\x83\x73\x81\x5B\x95\xFB\x8C\xFC\x28\x58\x8E\xB2\x29"},
    // "置換位置" (replacement position)
    {"ChoiceControl", "\x92\x75\x8A\xB7\x88\xCA\x92\x75"},
    // "元マップ" (source map)
    {"EditControl", "\x8C\xB3\x83\x7D\x83\x62\x83\x76"},
    // "対象マップ" (target map)
    {"EditControl", "\x91\xCE\x8F\xDB\x83\x7D\x83\x62\x83\x76"},
    // "更新" (update)
    {"ButtonControl", "\x8D\x58\x90\x56"},
    // "置き換え一覧" (replacement list)
    {"MultiListBoxControl", "\x92\x75\x82\xAB\x8A\xB7\x82\xA6\x88\xEA\x97\x97"},
    // "頂点マップタイプ" (vertex map type)
    {"PopupControl", "\x92\xB8\x93\x5F\x83\x7D\x83\x62\x83\x76\x83\x5E\x83\x43\x83\x76"},
    // "プリセット" (preset)
    {"CustomPopupControl", "\x83\x76\x83\x8A\x83\x5A\x83\x62\x83\x67"},
};

// The choices' entries, by their index. "－ ← ＋" moves values to x < 0,
// "－ → ＋" to x > 0; "接頭辞" is prefix, "接尾辞" suffix.
inline constexpr const char *kDirectionItems[] = {"\x81\x7C\x20\x81\xA9\x20\x81\x7B",
                                                  "\x81\x7C\x20\x81\xA8\x20\x81\x7B", nullptr};
inline constexpr const char *kPositionItems[] = {"\x90\xDA\x93\xAA\x8E\xAB", "\x90\xDA\x94\xF6\x8E\xAB",
                                                 nullptr};

// The map kinds, indexed by MapKind: the kind popup's entries ("ウェイト",
// "モーフ", "スポット"), the type code and values a point of each, and the
// word the sorvex program's options use.
enum MapKind : int32_t { kWeightMaps = 0, kMorphMaps = 1, kSpotMaps = 2 };
constexpr int kMapKindCount = 3;
inline constexpr const char *kKindItems[] = {"\x83\x45\x83\x46\x83\x43\x83\x67", "\x83\x82\x81\x5B\x83\x74",
                                             "\x83\x58\x83\x7C\x83\x62\x83\x67", nullptr};
inline constexpr LWID mapTypeCodes[kMapKindCount] = {LWVMAP_WGHT, LWVMAP_MORF, LWVMAP_SPOT};
inline constexpr int mapDimensions[kMapKindCount] = {1, 3, 3};
inline constexpr const char *kMapKindWords[kMapKindCount] = {"weight", "morph", "spot"};

// The pair list: a check column and the two map names of each pair.
inline constexpr const char *kPairListHeadings[] = {" ", "source", "dist"};
inline constexpr char kPairOnMark[] = "v";
inline constexpr char kPairOffMark[] = " ";
constexpr int kCheckColumnWidth = 30; // a click at or left of this x switches the row
constexpr int kNameColumnWidth = 210;

// The copy direction is the sign of x on the destination side: -1 or +1.
// The direction choice and a preset hold its index instead: 0 for -1, 1 for
// +1. Reading the choice back turns 0 into -1 and keeps any other value.
constexpr int32_t directionFromChoice(int32_t index) {
    return index == 0 ? -1 : index;
}
constexpr int32_t choiceFromDirection(int32_t direction) {
    return direction == -1 ? 0 : direction;
}

// Where a point lies as the transfer sees it: on the destination side a
// value moves, on the plane x = 0 it is copied, elsewhere it stays.
enum class PointSide { Other, Plane, Destination };
constexpr PointSide pointSide(int32_t direction, double x) {
    if (double(direction) * x > 0) return PointSide::Destination;
    return x == 0.0 ? PointSide::Plane : PointSide::Other;
}

// The settings the command starts from when it reads none.
inline constexpr char kDefaultSourceToken[] = "Left";
inline constexpr char kDefaultTargetToken[] = "Right";
constexpr int32_t kDefaultDirection = -1;
constexpr int32_t kDefaultTokenPosition = 0; // 0 prefix; any other value suffix

// The settings file, in the folder "Directory Info" answers for "Settings".
// A larger file than kMaxSettingsFileBytes, or one that is not a regular
// file, is neither read nor replaced.
inline constexpr char kSettingsFileName[] = "sorvex.cfg.txt";
constexpr size_t kMaxSettingsFileBytes = size_t(1) << 20;
#ifdef _WIN32
constexpr char kSettingsPathSeparator = '\\';
#else
constexpr char kSettingsPathSeparator = '/';
#endif

// The command's one message: "ウェイトマップがありません。" (there are no weight maps).
inline constexpr char kNoWeightMapsMessage[] = "\x83\x45\x83\x46\x83\x43\x83\x67\x83\x7D\x83\x62\x83\x76\x82"
                                               "\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81\x42";
