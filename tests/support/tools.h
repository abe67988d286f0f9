// Other programs the tests call: the programs built beside them, and Linux
// tools (nm, assimp), whose tests are skipped where they cannot run.
#pragma once

#include <string>
#include <vector>

#include "modeler/process/process.h"

// Runs the program file with the arguments, each passed as one word, in
// dir, with nothing on standard input; what it printed is captured.
ProgramRun runExecutable(const std::string &program, const std::vector<std::string> &args,
                         const std::string &dir = ".");

// Runs a shell command line (sh, or cmd on Windows).
ProgramRun runShell(const std::string &command);

// A program built into the binary folder, by its path there without the
// extension Windows gives programs.
std::string builtProgram(const std::string &name);

// What the shell command printed on standard output.
std::string commandOutput(const std::string &command);

// Why a test that runs the Linux tool cannot run here, or empty when it can.
std::string missingTool(const std::string &tool);

// The "Vertices:" and "Faces:" lines of `assimp info` for the file, or empty
// when assimp could not load it.
std::string assimpCounts(const std::string &path);
