// The settings file "sorvex.cfg.txt" in the host's settings directory: the
// last confirmed settings and the presets.
//
// One value a line: source token, target token, direction (-1/+1), token
// position, then five lines a preset (name, source token, target token,
// direction index, token position). A value that is empty, holds whitespace
// or begins with '"' is written in double quotes with \" and \\ escapes (a
// line break in it escaped with a backslash too, so that the quotes close on
// their line); every other value is written as it is. A word is read as
// quoted only when it is well formed: its closing quote on the same line and
// followed by whitespace or the end; any other word is a plain word.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct RunState;

// The longest value a field holds, as a 260-byte text buffer does.
constexpr size_t kMaxSettingsValue = 259;

// Fills sourceToken, targetToken, direction and tokenPosition, and appends
// the stored presets. Defaults when there is no service, directory or file.
void loadSettings(RunState &state);

// Writes the settings and every preset. Writes nothing without the service
// or the directory; a failed write leaves the previous file as it was.
void saveSettings(RunState &state);

// Writes bytes as the file at path. A symlink is followed to the file it
// names, which keeps its mode and owner. The file is replaced through a new
// temporary file beside it (created exclusively, never through a link) when
// one can be made and given the file's owner; otherwise the file itself is
// written, its old bytes put back if the new ones cannot all be. A file
// without any write bit, that is not a regular file, or that is larger than
// kMaxSettingsFileBytes, is left alone. While it writes, SIGINT, SIGTERM,
// SIGHUP and SIGPIPE wait (so a temporary file is gone, or the old bytes
// back, before one takes effect) and SIGXFSZ is ignored (a file size limit
// fails the write instead); both are as they were afterwards.
// False when the file was not written.
bool writeSettingsFile(const std::string &path, const std::string &bytes);

// Appends the whole file to bytes, read as bytes: the parser takes CR LF as
// whitespace, and a quoted value keeps its line breaks exactly. False, with
// nothing appended, when it cannot be opened or read to its end, is not a
// regular file (it is opened without waiting for a FIFO's writer), or is
// larger than kMaxSettingsFileBytes.
bool readSettingsFile(const std::string &path, std::string &bytes);

// Reads settings from the bytes of a file; safe for any bytes. A value is cut
// to kMaxSettingsValue bytes and at a NUL byte, the rest of its word
// skipped. A missing or non-numeric number takes its default, a missing
// string too; a preset cut short by the end is dropped.
void parseSettings(std::string_view bytes, RunState &state);

// The bytes of the file for the state's settings and presets.
std::string formatSettings(const RunState &state);

// The file's path in directory; empty when there is no directory.
std::string settingsPath(const char *directory);
