/*
 * Measures, fits and draws UTF-8 text in a fixed-cell bitmap font with a regular and a bold face.
 * Each function walks the text one character at a time through nextCharacter and takes its cell
 * count from charWidth. So textWidth, fittedText and drawText all count the same cells. glyphIndex
 * turns a character into a row of the glyph tables, and the box stands in for every character
 * outside ASCII and Latin-1.
 */
#include "modeler/picture/draw.h"

#include <cassert>

#include "modeler/text/width.h"

namespace {

#include "modeler/picture/font_glyphs.inc"

// The character at text[at], moving at past it; a byte that starts no
// valid character stands for itself, as a character the font lacks.
uint32_t nextCharacter(const std::string &text, size_t &at) {
    size_t length = 1;
    uint32_t code = decodeUtf8(text, at, length);
    at += length;
    return code;
}

// The glyph's index in the tables; 0, the box, when the font lacks it.
size_t glyphIndex(uint32_t code) {
    // Printable ASCII takes rows 1 to 0x5F, so 'A' (0x41) is row 0x22.
    if (code >= 0x20 && code < 0x7F) return code - 0x20 + 1;
    // Latin-1 follows directly, so 0xA0 is row 0x60 and 0xFF the last row, which matches the table
    // size checked below.
    if (code >= 0xA0 && code <= 0xFF) return code - 0xA0 + 0x5F + 1;
    return 0;
}

void drawGlyph(Image &image, const uint8_t *rows, int x, int top, uint32_t pixel) {
    for (int row = 0; row < kGlyphHeight; ++row) {
        int y = top + row;
        if (y < 0 || y >= image.height) continue;
        for (int column = 0; column < kGlyphWidth; ++column) {
            int at = x + column;
            // Column bits run from 0x20 down, so a row byte's six low bits are the glyph's
            // columns, leftmost first. Pixels off the image are skipped, so text may run past an
            // edge.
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
        cells += charWidth(nextCharacter(utf8, at));
    return cells * kGlyphWidth;
}

std::string fittedText(const std::string &utf8, int width) {
    if (textWidth(utf8) <= width) return utf8;
    // For a width of 60 there are 10 cells and 7 left for text. Below 18 pixels room starts
    // negative, and only "..." is returned.
    int room = width / kGlyphWidth - 3; // the cells left beside "..."
    size_t end = 0;
    for (size_t at = 0; at < utf8.size();) {
        room -= charWidth(nextCharacter(utf8, at));
        if (room < 0) break;
        // end moves only after a whole character fits, so the cut never splits a UTF-8 sequence.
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
        // The glyph repeats once per cell, so a two-cell character is drawn as two boxes, and a
        // zero-cell character draws nothing and does not move x.
        for (int cell = 0; cell < charWidth(code); ++cell) {
            drawGlyph(image, glyphs[glyphIndex(code)], x, top, pixel);
            x += kGlyphWidth;
        }
    }
}
