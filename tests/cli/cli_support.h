// Running the sorvex program as a user would, from a shell.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "modeler/object/object.h"
#include "tests/support/fixtures.h"
#include "tests/support/lwo_builder.h"
#include "tests/support/tools.h"

// Runs the built sorvex program with the arguments (each passed as one word) in dir.
ProgramRun runProgram(const std::vector<std::string> &args, const std::string &dir = ".");

// A figure for the program's tests: eight points, two polygons, a surface;
// LeftArm on points at x = -2, -1, 0, 1, 2 (weights 0.1 .. 0.5), LeftLeg on
// x = -1, 1, a morph LeftSmile on x = -1, 1, and a layer 2 with one weight map.
std::string figureFile();

// A vertex map of a test object: "WGHT", dimension, name (CP932) and values.
struct MapSpec {
    std::string type;
    uint16_t dimension;
    std::string name;
    std::vector<VmapRecord> records;
};

// An object of one layer, 1 "Body", with points on the x axis at xs and the maps.
std::string lineFile(const std::vector<float> &xs, const std::vector<MapSpec> &maps);

typedef std::map<uint32_t, std::vector<float>> PointValues;

// A map's values in a written object file; empty when it has no such map.
PointValues valuesIn(const std::string &path, LWID type, const std::string &name, size_t layer = 0);

// A scratch folder with an object file and a settings folder of its own.
struct RunFolder {
    TempDir dir;
    std::string name;
    std::string object;
    std::string settings = dir.file("settings");
    explicit RunFolder(const std::string &objectBytes, const std::string &objectName = "object.lwo")
        : name(objectName), object(dir.file(objectName)) {
        writeFile(object, objectBytes);
    }

    // sorvex run on the object with the folder's settings, then the
    // arguments, in the folder.
    ProgramRun run(std::vector<std::string> args) const;
    // Another sorvex command on the object, then the arguments, in the folder.
    ProgramRun command(const std::string &command, std::vector<std::string> args) const;
};

// The figure in a folder of its own, as figure.lwo.
struct FigureFolder : RunFolder {
    FigureFolder() : RunFolder(figureFile(), "figure.lwo") {}
};

// The lines of a text.
std::vector<std::string> linesOf(const std::string &text);
