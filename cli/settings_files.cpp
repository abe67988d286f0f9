/*
 * Reads, copies, puts back and compares the command's settings file so that a run can hand the
 * command a copy instead of the saved file. copySettings and settingsFileUsable go through
 * readSettings, so a file too large or unreadable to copy is the same one the warning names.
 * installSettings later moves the command's copy back into place. noteSettings, taken before a
 * run, and settingsSaved, called after it, tell whether the command wrote the file.
 * settingsNotSavedReason explains a failed save from outside the command.
 */
#include "cli/settings_files.h"

#include <system_error>

#include "command/face.h"
#include "modeler/files/files.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace fs = std::filesystem;

std::string settingsFilePath(const std::string &directory) {
    return directory + kSettingsPathSeparator + kSettingsFileName;
}

// The settings file's bytes as the command would read them; false with the
// reason when it would not read it.
static bool readSettings(const std::string &directory, std::string &bytes, std::string &reason) {
    bool tooLarge = false;
    if (readRegularFile(settingsFilePath(directory), kMaxSettingsFileBytes, bytes, tooLarge, reason))
        return true;
    // When the size cap was the cause, readRegularFile's reason is replaced with the same fixed
    // text that settingsNotSavedReason gives.
    if (tooLarge) reason = "larger than 1 MiB";
    return false;
}

bool settingsFileUsable(const std::string &directory, std::string &warning) {
    std::error_code failed;
    // The error_code overload keeps fs::exists from throwing, so a lookup that fails turns into a
    // warning instead of an exception.
    bool there = fs::exists(fs::u8path(settingsFilePath(directory)), failed);
    std::string bytes, reason;
    // A folder this user may not search may hold one all the same.
    if (failed)
        reason = failed.message();
    else if (!there || readSettings(directory, bytes, reason))
        return true;
    // Returning false tells the caller to go on with the defaults; the warning names the full path
    // and why reading failed.
    warning = settingsFilePath(directory) + ": " + reason +
              ": the default settings are used and the file is "
              "left as it is";
    return false;
}

bool copySettings(const std::string &directory, const fs::path &copy, std::string &error) {
    std::error_code failed;
    // No file, or one whose existence cannot be checked, leaves nothing to copy and counts as
    // success: the command then starts from its defaults in the copy folder.
    if (!fs::exists(fs::u8path(settingsFilePath(directory)), failed)) return true;
    std::string bytes, reason;
    if (!readSettings(directory, bytes, reason)) return true; // the defaults, as settingsFileUsable says
    SaveFile save;
    SaveFault fault;
    std::string copied = (copy / kSettingsFileName).u8string();
    // The steps short-circuit, so error holds the reason from the first step that failed, and the
    // copy's path is put in front of it.
    if (beginSave(copied, save, fault, error) && saveBytes(save, bytes.data(), bytes.size(), error) &&
        commitSave(save, error))
        return true;
    error = copied + ": " + error;
    return false;
}

bool installSettings(const fs::path &copy, const std::string &directory, std::string &error) {
    std::string saved = (copy / kSettingsFileName).u8string();
    std::error_code failed;
    // No file in copy means the command saved nothing during the run, so directory's file is left
    // untouched.
    if (!fs::exists(fs::u8path(saved), failed)) return true;
    std::string bytes;
    SaveFile save;
    SaveFault fault;
    fs::create_directories(fs::u8path(directory), failed);
    if (readWholeFile(saved, kMaxSettingsFileBytes, bytes, error) &&
        beginSave(settingsFilePath(directory), save, fault, error) &&
        saveBytes(save, bytes.data(), bytes.size(), error) && commitSave(save, error))
        return true;
    // Any failing step ends here, and error already holds that step's reason.
    abandonSave(save);
    return false;
}

SettingsBefore noteSettings(const std::string &directory) {
    SettingsBefore before;
    before.stamp = stampFile(settingsFilePath(directory));
    std::string reason;
    // The bytes are read only when the file exists; an oversized or unreadable file leaves them
    // empty, and the reason is dropped.
    if (before.stamp.exists) readSettings(directory, before.bytes, reason);
    return before;
}

bool settingsSaved(const std::string &directory, const SettingsBefore &before, bool presetAdded) {
    // An unchanged stamp means the command did not write the file.
    if (sameStamp(before.stamp, stampFile(settingsFilePath(directory)))) return false;
    // A changed stamp counts as a save unless a preset was added to a file that already existed;
    // in that case the command's fallback may have put the old bytes back, so the content decides.
    if (!presetAdded || !before.stamp.exists) return true;
    std::string bytes, reason;
    // Example: a preset was added but the command's write failed and it restored the same bytes;
    // the stamp changed, the bytes are equal, and the result is false. A file that can no longer
    // be read counts as saved.
    return !readSettings(directory, bytes, reason) || bytes != before.bytes;
}

std::string settingsNotSavedReason(const std::string &directory) {
    // The checks go from the folder, to the file, to the process's file size limit, to a trial
    // write, and the first cause found is returned.
    fs::path folder = fs::u8path(directory);
    std::error_code failed;
    fs::file_status status = fs::status(folder, failed);
    if (!fs::exists(status)) return "no such folder";
    if (!fs::is_directory(status)) return "not a folder";
    fs::path file = fs::u8path(settingsFilePath(directory));
    status = fs::status(file, failed);
    uintmax_t size = 0;
    if (fs::exists(status)) {
        if (!fs::is_regular_file(status)) return "not a regular file";
        if ((status.permissions() &
             (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) == fs::perms::none)
            return "read-only";
        size = fs::file_size(file, failed);
        if (!failed && size > kMaxSettingsFileBytes) return "larger than 1 MiB";
    }
#ifndef _WIN32
    // A file size limit fails the write wherever it goes: said before any
    // trial, which a folder that takes no new file would answer otherwise.
    struct rlimit limit;
    // The trial size is the current file size plus 4096 bytes. Example: with a limit of 8192 and a
    // 5000-byte file, 8192 < 9096, so the limit is named.
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        uint64_t(limit.rlim_cur) < uint64_t(size) + 4096)
        return "a file size limit of " + std::to_string(uint64_t(limit.rlim_cur)) + " bytes";
#endif
    std::string reason;
    // The trial writes as many bytes as the limit check allowed for; a reason it gives wins over
    // the generic text.
    if (!tryWriting(directory, uint64_t(size) + 4096, reason)) return reason;
    // Every outside check passed, so the cause lies inside the command.
    return "the command could not write it";
}
