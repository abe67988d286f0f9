// The sorvex program's commands.
#pragma once

#include <string>
#include <vector>

// Each command gets the arguments after its own name (sorvex help CMD gives it just --help) and
// answers the program's exit status.
int runCommand(const std::vector<std::string> &args);
int mapsCommand(const std::vector<std::string> &args);
int presetsCommand(const std::vector<std::string> &args);
int demoCommand(const std::vector<std::string> &args);
int viewCommand(const std::vector<std::string> &args);
int mirrorCommand(const std::vector<std::string> &args);
