#include "modeler/picture/draw.h"

#include <cassert>

namespace {

#include "modeler/picture/font_glyphs.inc"

// A UTF-8 character at text[at], moving at past it; a byte that starts no
// valid character stands for itself, as a character the font lacks.
uint32_t nextCharacter(const std::string &text, size_t &at) {
    uint8_t lead = uint8_t(text[at++]);
    int more = lead >= 0xF5 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : 0;
    if (lead < 0x80 || more == 0 || text.size() - at < size_t(more)) return lead < 0x80 ? lead : 0xFFFD;
    uint32_t code = lead & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        uint8_t next = uint8_t(text[at + size_t(i)]);
        if ((next & 0xC0) != 0x80) return 0xFFFD;
        code = code << 6 | (next & 0x3F);
    }
    at += size_t(more);
    return code;
}

// The glyph's index in the tables; 0, the box, when the font lacks it.
size_t glyphIndex(uint32_t code) {
    if (code >= 0x20 && code < 0x7F) return code - 0x20 + 1;
    if (code >= 0xA0 && code <= 0xFF) return code - 0xA0 + 0x5F + 1;
    return 0;
}

// The wide characters of East Asian text, which take two cells.
bool wideCharacter(uint32_t code) {
    return (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF && code != 0x303F) ||
           (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
           (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
           (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x3FFFD);
}

int cellsOf(uint32_t code) {
    return wideCharacter(code) ? 2 : 1;
}

void drawGlyph(Image &image, const uint8_t *rows, int x, int top, uint32_t pixel) {
    for (int row = 0; row < kGlyphHeight; ++row) {
        int y = top + row;
        if (y < 0 || y >= image.height) continue;
        for (int column = 0; column < kGlyphWidth; ++column) {
            int at = x + column;
            if (!(rows[row] & (0x20 >> column)) || at < 0 || at >= image.width) continue;
            image.pixels[size_t(y) * size_t(image.width) + size_t(at)] = pixel;
        }
    }
}

} // namespace

static_assert(sizeof kRegularGlyphs == sizeof kBoldGlyphs, "one glyph for each character in each face");
static_assert(sizeof kRegularGlyphs / sizeof kRegularGlyphs[0] == 1 + 0x5F + 0x60, "the box, ASCII, Latin-1");

int textWidth(const std::string &utf8) {
    int cells = 0;
    for (size_t at = 0; at < utf8.size();)
        cells += cellsOf(nextCharacter(utf8, at));
    return cells * kGlyphWidth;
}

std::string fittedText(const std::string &utf8, int width) {
    if (textWidth(utf8) <= width) return utf8;
    int room = width / kGlyphWidth - 3; // the cells left beside "..."
    size_t end = 0;
    for (size_t at = 0; at < utf8.size();) {
        room -= cellsOf(nextCharacter(utf8, at));
        if (room < 0) break;
        end = at;
    }
    return utf8.substr(0, end) + "...";
}

void drawText(Image &image, const std::string &utf8, int x, int y, bool bold, Colour colour) {
    assert(image.pixels.size() == size_t(image.width) * size_t(image.height));
    const uint8_t(*glyphs)[kGlyphHeight] = bold ? kBoldGlyphs : kRegularGlyphs;
    uint32_t pixel = pixelOf(colour);
    int top = y - kGlyphAscent;
    for (size_t at = 0; at < utf8.size();) {
        uint32_t code = nextCharacter(utf8, at);
        for (int cell = 0; cell < cellsOf(code); ++cell) {
            drawGlyph(image, glyphs[glyphIndex(code)], x, top, pixel);
            x += kGlyphWidth;
        }
    }
}
