// The batch's summary table and the terminal panel give a name the same
// columns: one table of widths. Names of full-width forms, half-width
// katakana (CP932 A1 to DF), CJK, emoji and ASCII line up in the table as
// the terminal draws them.
#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>

#include "modeler/terminal/terminal.h"
#include "tests/cli/cli_support.h"
#include "tests/support/fixtures.h"

namespace {

// The cells the terminal panel's canvas gives the text.
int cellsOnScreen(const std::string &utf8) {
    Canvas canvas = makeCanvas(1, 1000);
    return putText(canvas, 0, 0, utf8);
}

struct AwkwardName {
    const char *what;
    std::string file;  // UTF-8
    std::string layer; // CP932
    int fileCells;     // the file's name as a terminal shows it
    int layerCells;    // `1 "layer"`
};

const AwkwardName kNames[] = {
    {"ASCII", "ascii.lwo", "Body", 9, 8},
    {"full-width forms: ＡＢＣ, ＡＢ", "\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3.lwo", "\x82\x60\x82\x61", 10, 8},
    {"half-width katakana: ｱｲｳ, ｱｲｳﾟ", "\xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBD\xB3.lwo", "\xB1\xB2\xB3\xDF", 7, 8},
    {"CJK: 置換", "\xE7\xBD\xAE\xE6\x8F\x9B.lwo", "\x92\x75\x8A\xB7", 8, 8},
    {"an emoji, and a full-width tilde", "\xF0\x9F\x98\x80.lwo", "\x81\x60", 6, 6},
#ifndef _WIN32
    {"a byte that is not UTF-8",
     "\xFF"
     "bad.lwo",
     "Body", 8, 8},
#endif
};

std::string layerObject(const std::string &layer) {
    return form({layrChunk(1, layer), pntsChunk({{-1, 0, 0}, {1, 0, 0}}),
                 vmapChunk("WGHT", 1, "LeftArm", {{0, {0.5f}}})});
}

// The cell where the part of line from byte at on begins on the screen.
int cellAt(const std::string &line, size_t at) {
    return cellsOnScreen(line.substr(0, at));
}

TEST(SorvexColumns, TheBatchTableLinesUpAwkwardNamesAsTheTerminalDrawsThem) {
    TempDir dir;
    std::vector<std::string> args = {"run"};
    int widest = 6; // "object"
    for (const AwkwardName &name : kNames) {
        writeFile(dir.file(name.file), layerObject(name.layer));
        args.push_back(name.file);
        widest = std::max(widest, name.fileCells);
        EXPECT_EQ(cellsOnScreen(name.file), name.fileCells) << name.what;
    }
    args.insert(args.end(), {"--dry-run", "--settings-dir", "settings", "-j", "2"});
    ProgramRun run = runProgram(args, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;

    std::vector<std::string> lines = linesOf(run.out.substr(run.out.find("\nobject ") + 1));
    ASSERT_EQ(lines.size(), std::size(kNames) + 2) << run.out;
    const std::string &heading = lines[0];
    size_t layerAt = heading.find("layer"), pairsEnd = heading.find("pairs") + 5;
    ASSERT_EQ(cellAt(heading, layerAt), widest + 2) << heading;
    for (const AwkwardName &name : kNames) {
        SCOPED_TRACE(name.what);
        auto row = std::find_if(lines.begin() + 1, lines.end(), [&](const std::string &line) {
            return line.compare(0, name.file.size() + 1, name.file + " ") == 0;
        });
        ASSERT_NE(row, lines.end()) << run.out;
        // The layer column begins, and the right-aligned pairs column ends,
        // at the heading's cells.
        size_t layer = row->find("1 \"", name.file.size());
        ASSERT_NE(layer, std::string::npos) << *row;
        size_t layerEnd = row->find('"', layer + 3) + 1;
        size_t rowPairsEnd = row->find(' ', row->find_first_not_of(' ', layerEnd));
        EXPECT_EQ(cellAt(*row, layer), cellAt(heading, layerAt)) << *row;
        EXPECT_EQ(cellAt(*row, layerEnd) - cellAt(*row, layer), name.layerCells) << *row;
        EXPECT_EQ(cellAt(*row, rowPairsEnd), cellAt(heading, pairsEnd)) << *row;
    }
}

} // namespace
