// Cells of a terminal screen and the texts drawn into them.
#include <cstdint>

#include "modeler/terminal/terminal.h"
#include "modeler/text/width.h"

namespace {

// Codes below 0x20 and from 0x7F up to 0xA0; putText draws each of these as "?".
bool isControl(uint32_t code) {
    return code < 0x20 || (code >= 0x7F && code < 0xA0);
}

// Cells are stored row by row, so row 2, column 5 of an 80-column canvas is index 165. There is no
// bounds check: callers keep row and column inside the canvas.
Cell &cellAt(Canvas &canvas, int row, int column) {
    return canvas.cells[size_t(row) * size_t(canvas.columns) + size_t(column)];
}

// Blanks what is left of a wide character that cells [column, column +
// width) cut in half.
void clearHalves(Canvas &canvas, int row, int column, int width) {
    // An empty glyph is the right half of a wide character, so writing over it blanks its left
    // half at column - 1. An empty cell just past the written cells likewise loses its left half.
    if (cellAt(canvas, row, column).glyph.empty() && column > 0) cellAt(canvas, row, column - 1).glyph = " ";
    int last = column + width - 1;
    if (last + 1 < canvas.columns && cellAt(canvas, row, last + 1).glyph.empty())
        cellAt(canvas, row, last + 1).glyph = " ";
}

} // namespace

Canvas makeCanvas(int rows, int columns) {
    Canvas canvas;
    // Negative sizes become 0, which gives an empty canvas that putText writes nothing into.
    canvas.rows = rows > 0 ? rows : 0;
    canvas.columns = columns > 0 ? columns : 0;
    canvas.cells.resize(size_t(canvas.rows) * size_t(canvas.columns));
    return canvas;
}

int putText(Canvas &canvas, int row, int column, std::string_view utf8, CellStyle style, int maxCells) {
    if (row < 0 || row >= canvas.rows || column < 0) return 0;
    int written = 0;
    for (size_t at = 0, length = 0; at < utf8.size(); at += length) {
        uint32_t code = decodeUtf8(utf8, at, length);
        int width = charWidth(code);
        int where = column + written;
        // At column 79 of 80, a width-2 character does not fit, so it is left out and the loop
        // ends.
        if (written + width > maxCells || where + width > canvas.columns) break;
        clearHalves(canvas, row, where, width);
        Cell &cell = cellAt(canvas, row, where);
        // Whatever bytes decoded to 0xFFFD are shown as the replacement character's own bytes.
        cell.glyph = isControl(code)  ? "?"
                     : code == 0xFFFD ? "\xEF\xBF\xBD"
                                      : std::string(utf8.substr(at, length));
        cell.style = style;
        if (width == 2) cellAt(canvas, row, where + 1) = Cell{"", style};
        written += width;
    }
    return written;
}

std::string canvasLine(const Canvas &canvas, int row) {
    if (row < 0 || row >= canvas.rows) return "";
    std::string line;
    for (int column = 0; column < canvas.columns; ++column)
        line += canvas.cells[size_t(row) * size_t(canvas.columns) + size_t(column)].glyph;
    // An all-blank row answers "".
    size_t end = line.find_last_not_of(' ');
    return end == std::string::npos ? "" : line.substr(0, end + 1);
}
