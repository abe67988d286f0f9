/*
 * Builds test objects and runs the program for the command-line tests. runProgram starts the built
 * sorvex executable in a folder and passes each run, with its arguments, to expectContractKept
 * before returning it, so every test that uses it also goes through that check. figureFile and
 * lineFile assemble object bytes from the chunk builders, and valuesIn reads a written file back
 * to one map's values. The RunFolder methods put the command words in front of a test's own
 * arguments.
 */
#include "tests/cli/cli_support.h"

#include <gtest/gtest.h>

#include "modeler/lwo/lwo.h"
#include "tests/cli/json_contract.h"

#include "tests/support/fixtures.h"
#include "tests/support/lwo_builder.h"

ProgramRun runProgram(const std::vector<std::string> &args, const std::string &dir) {
    ProgramRun run = runExecutable(builtProgram("sorvex"), args, dir);
    expectContractKept(args, run);
    return run;
}

std::string figureFile() {
    // Points 0 to 4 lie on the x axis at -2 to 2, and points 5 to 7 sit one unit up at x = -1, 0,
    // 1. The polygons use both rows.
    std::vector<Vec3> points = {{-2, 0, 0}, {-1, 0, 0}, {0, 0, 0}, {1, 0, 0},
                                {2, 0, 0},  {-1, 1, 0}, {0, 1, 0}, {1, 1, 0}};
    return form({
        tagsChunk({"Skin"}),
        layrChunk(1, "Body"),
        pntsChunk(points),
        vmapChunk("WGHT", 1, "LeftArm", {{0, {0.1f}}, {1, {0.2f}}, {2, {0.3f}}, {3, {0.4f}}, {4, {0.5f}}}),
        vmapChunk("WGHT", 1, "LeftLeg", {{1, {0.6f}}, {3, {0.7f}}}),
        vmapChunk("MORF", 3, "LeftSmile", {{1, {1, 2, 3}}, {3, {4, 5, 6}}}),
        polsChunk({{0, 1, 5}, {1, 2, 6, 5}, {2, 3, 7, 6}}),
        ptagChunk("SURF", {{0, 0}, {1, 0}, {2, 0}}),
        layrChunk(2, "Props"),
        pntsChunk({{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
        vmapChunk("WGHT", 1, "LeftHand", {{0, {1}}, {1, {1}}}),
        polsChunk({{0, 1, 2}}),
        ptagChunk("SURF", {{0, 0}}),
        surfChunk("Skin"),
    });
}

std::string lineFile(const std::vector<float> &xs, const std::vector<MapSpec> &maps) {
    std::vector<Vec3> points;
    for (float x : xs)
        points.push_back({x, 0, 0});
    // The file holds only a layer, its points and the maps: no tags, polygons or surfaces.
    std::vector<std::string> chunks = {layrChunk(1, "Body"), pntsChunk(points)};
    for (const MapSpec &map : maps)
        chunks.push_back(vmapChunk(map.type, map.dimension, map.name, map.records));
    return form(chunks);
}

PointValues valuesIn(const std::string &path, LWID type, const std::string &name, size_t layer) {
    Object object;
    LwoSource source;
    LwoError error;
    // A file that does not read fails the test, but the function still goes on to the range check
    // below.
    EXPECT_TRUE(readLwo(path, object, source, error)) << lwoErrorText(error);
    // layer counts the object's layers from 0 in the order read; it is not the layer number stored
    // in the file.
    if (layer >= object.layers.size()) return {};
    const VertexMap *map = findMap(object.layers[layer], type, name);
    return map ? mapValues(*map) : PointValues{};
}

ProgramRun RunFolder::run(std::vector<std::string> args) const {
    args.insert(args.begin(), {"run", name, "--settings-dir", "settings"});
    return runProgram(args, dir.path());
}

ProgramRun RunFolder::command(const std::string &command, std::vector<std::string> args) const {
    args.insert(args.begin(), {command, name});
    return runProgram(args, dir.path());
}

std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line with no newline still counts, and a trailing newline adds no empty line.
        // "a\nb\n" gives two lines, while "a\n\nb" gives three with an empty one between.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
