// The command's settings file, as the program keeps it out of a run's way:
// a run that must not change the saved settings hands the command a copy.
#pragma once

#include <filesystem>
#include <string>

// The command's settings file in directory, the folder "Directory Info"
// answers for "Settings".
std::string settingsFilePath(const std::string &directory);

// Copies the settings file of directory, when there is one, into the
// folder copy. False, with the reason, when it is there but cannot be copied.
bool copySettings(const std::string &directory, const std::filesystem::path &copy, std::string &error);

// Puts the settings file the command saved in the folder copy in the place
// of directory's, whole or not at all. Nothing happens when the command
// saved none. False, with the reason, when it could not be saved.
bool installSettings(const std::filesystem::path &copy, const std::string &directory, std::string &error);
