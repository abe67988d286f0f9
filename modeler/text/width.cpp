#include "modeler/text/width.h"

namespace {

struct Range {
    uint32_t first;
    uint32_t last;
};

// Characters a terminal shows two cells wide: Hangul Jamo, CJK and kana
// (U+303F, the half-fill space, is narrow), Hangul syllables, compatibility
// ideographs, vertical and full-width forms, the emoji blocks and the
// ideographs beyond the Basic Multilingual Plane.
const Range kWide[] = {
    {0x1100, 0x115F}, {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
};

} // namespace

uint32_t decodeUtf8(std::string_view text, size_t at, size_t &length) {
    uint8_t lead = uint8_t(text[at]);
    length = 1;
    if (lead < 0x80) return lead;
    size_t extra = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : 0;
    if (extra == 0 || lead >= 0xF5 || extra > text.size() - at - 1) return 0xFFFD;
    uint32_t code = lead & (0x3F >> extra);
    for (size_t i = 1; i <= extra; ++i) {
        uint8_t next = uint8_t(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0xFFFD;
        code = (code << 6) | (next & 0x3F);
    }
    static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0xFFFD;
    length = extra + 1;
    return code;
}

int charWidth(uint32_t code) {
    for (const Range &range : kWide)
        if (code >= range.first && code <= range.last) return 2;
    return 1;
}

int displayWidth(std::string_view utf8) {
    int width = 0;
    for (size_t at = 0, length = 0; at < utf8.size(); at += length)
        width += charWidth(decodeUtf8(utf8, at, length));
    return width;
}
