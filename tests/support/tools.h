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

// Why Windows programs cannot be run here under Wine, or empty when they
// can: wine64 is installed and scripts/test-windows made a prefix.
std::string whyNoWine();

// Runs a Windows program under Wine in dir, with the environment words
// (NAME=VALUE) on top of this one's and Wine's own messages off. Now and then
// Wine fails to start a program at all: it exits at once, printing nothing.
// A run that failed printing nothing and left everything in dir as it was is
// taken for one of those: that is said on standard error and the run is made
// once more. Any other run, and the second, is reported as it ended.
ProgramRun runUnderWine(const std::string &program, const std::vector<std::string> &args,
                        const std::string &dir,
                        const std::vector<std::string> &environment = {"LC_ALL=C.UTF-8"});

// The "Vertices:" and "Faces:" lines of `assimp info` for the file, or empty
// when assimp could not load it.
std::string assimpCounts(const std::string &path);
