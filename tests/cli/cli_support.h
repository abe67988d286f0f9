// Running the sorvex program as a user would, from a shell.
#pragma once

#include <string>
#include <vector>

#include "tests/support/tools.h"

// Runs the built sorvex program with the arguments (each passed as one word) in dir.
ProgramRun runProgram(const std::vector<std::string> &args, const std::string &dir = ".");

// A figure for the program's tests: eight points, two polygons, a surface;
// LeftArm on points at x = -2, -1, 0, 1, 2 (weights 0.1 .. 0.5), LeftLeg on
// x = -1, 1, a morph LeftSmile on x = -1, 1, and a layer 2 with one weight map.
std::string figureFile();
