// The command's settings file, as the program keeps it out of a run's way:
// a run that must not change the saved settings hands the command a copy.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "modeler/files/files.h"

// The command's settings file in directory, the folder "Directory Info"
// answers for "Settings".
std::string settingsFilePath(const std::string &directory);

// Whether the command reads the settings file of directory: there is none,
// or it is a regular file of at most kMaxSettingsFileBytes. Otherwise false,
// with the warning to show: the command starts from its defaults and leaves
// the file as it is.
bool settingsFileUsable(const std::string &directory, std::string &warning);

// Copies the settings file of directory, when there is one the command
// reads (see settingsFileUsable), into the folder copy. False, with the
// reason, when it is there but cannot be copied.
bool copySettings(const std::string &directory, const std::filesystem::path &copy, std::string &error);

// Puts the settings file the command saved in the folder copy in the place
// of directory's, whole or not at all. Nothing happens when the command
// saved none. False, with the reason, when it could not be saved.
bool installSettings(const std::filesystem::path &copy, const std::string &directory, std::string &error);

// The settings file before a run, to tell afterwards whether the command
// saved it.
struct SettingsBefore {
    FileStamp stamp;
    std::string bytes;
};

SettingsBefore noteSettings(const std::string &directory);

// Whether the command saved the settings file since before. A file put
// back as it was (the command's fallback when its write fails) is saved
// only when nothing new was to go in it: presetAdded says a preset was.
bool settingsSaved(const std::string &directory, const SettingsBefore &before, bool presetAdded);

// Why the settings could not be saved in directory, as far as can be told
// from outside the command: the folder or the file as they are, else a
// file of the same size written there in trial.
std::string settingsNotSavedReason(const std::string &directory);
