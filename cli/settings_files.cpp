#include "cli/settings_files.h"

#include "command/face.h"
#include "modeler/files/files.h"

namespace fs = std::filesystem;

std::string settingsFilePath(const std::string &directory) {
    return directory + kSettingsPathSeparator + kSettingsFileName;
}

bool copySettings(const std::string &directory, const fs::path &copy, std::string &error) {
    fs::path file = fs::u8path(directory) / kSettingsFileName;
    std::error_code failed;
    if (!fs::exists(file, failed)) return true;
    fs::copy_file(file, copy / kSettingsFileName, failed);
    if (!failed) return true;
    error = settingsFilePath(directory) + ": " + failed.message();
    return false;
}

bool installSettings(const fs::path &copy, const std::string &directory, std::string &error) {
    std::string saved = (copy / kSettingsFileName).u8string();
    std::error_code failed;
    if (!fs::exists(fs::u8path(saved), failed)) return true;
    std::string bytes;
    SaveFile save;
    SaveFault fault;
    fs::create_directories(fs::u8path(directory), failed);
    if (readWholeFile(saved, bytes, error) && beginSave(settingsFilePath(directory), save, fault, error) &&
        saveBytes(save, bytes.data(), bytes.size(), error) && commitSave(save, error))
        return true;
    abandonSave(save);
    return false;
}
