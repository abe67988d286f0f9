// Files on Windows: paths converted from UTF-8 to UTF-16, Win32 handles
// (behind C runtime descriptors opened in binary mode), file mappings,
// ReplaceFileW, LockFileEx, and a console control handler.
//
// Every handle shares reading, writing and deleting: a view or a lock held
// on a file never stands in the way of a save that replaces it.
#ifdef _WIN32

#include "modeler/files/files.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <io.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Locks are taken on one byte far past any file's data: Windows locks are
// mandatory, and a lock on the data would keep other readers out.
const DWORD kLockOffsetHigh = 0x7FFFFFFE;

// The attributes a file may be given; the others belong to the system.
const DWORD kSettableAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                                  FILE_ATTRIBUTE_TEMPORARY;

std::string toUtf8(const wchar_t *wide, size_t length) {
    std::string utf8;
    int size = WideCharToMultiByte(CP_UTF8, 0, wide, int(length), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return utf8;
    utf8.resize(size_t(size));
    WideCharToMultiByte(CP_UTF8, 0, wide, int(length), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

// The system's words for an error, without the final period and line end.
std::string errorText(DWORD code) {
    wchar_t *text = nullptr;
    DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD length = FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::string words = length ? toUtf8(text, length) : std::string();
    LocalFree(text);
    while (!words.empty() && std::strchr(" .\r\n", words.back()))
        words.pop_back();
    return words.empty() ? "error " + std::to_string(code) : words;
}

bool fail(std::string &reason, DWORD code) {
    reason = errorText(code ? code : ERROR_GEN_FAILURE);
    return false;
}

// Whether a failed open found nothing by the name: the file, or a folder on
// its path, is not there.
bool namesNothing(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

bool widePath(const std::string &path, std::wstring &wide, std::string &reason) {
    wide.clear();
    if (path.size() > size_t(INT_MAX)) return fail(reason, ERROR_FILENAME_EXCED_RANGE);
    int size = int(path.size());
    int length = size ? MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0) : 0;
    if (length <= 0) {
        reason = path.empty() ? "no file name" : "the name is not valid UTF-8";
        return false;
    }
    wide.resize(size_t(length));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, wide.data(), length);
    return true;
}

HANDLE handleOf(int descriptor) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

// Hands the handle to a C runtime descriptor, in binary mode; the
// descriptor closes it.
bool adopt(HANDLE handle, int flags, int &descriptor, std::string &reason) {
    descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY | _O_NOINHERIT);
    if (descriptor >= 0) return true;
    CloseHandle(handle);
    reason = "too many open files";
    return false;
}

bool writeAll(HANDLE handle, const uint8_t *bytes, size_t size, std::string &reason) {
    while (size > 0) {
        DWORD chunk = size > (1u << 30) ? DWORD(1u << 30) : DWORD(size);
        DWORD written = 0;
        if (!WriteFile(handle, bytes, chunk, &written, nullptr)) return fail(reason, GetLastError());
        if (written == 0) return fail(reason, ERROR_WRITE_FAULT);
        bytes += written;
        size -= written;
    }
    return true;
}

// Reads from the handle's position to the end of what it gives.
// Reads to the end, or one piece past maxSize: the caller tells that apart.
bool readAll(HANDLE handle, std::string &bytes, std::string &reason, uint64_t maxSize = UINT64_MAX) {
    char buffer[1 << 16];
    while (bytes.size() <= maxSize) {
        DWORD count = 0;
        if (!ReadFile(handle, buffer, sizeof buffer, &count, nullptr)) {
            DWORD code = GetLastError();
            if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return true;
            return fail(reason, code);
        }
        if (count == 0) return true;
        bytes.append(buffer, count);
    }
    return true;
}

// A handle for reading what the path names; folders open too, so that they
// can be told apart from files.
HANDLE openForReading(const std::wstring &path) {
    return CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool isFolder(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

// Reading

namespace {

// What the handle's file is now.
bool identityOf(HANDLE handle, FileIdentity &identity) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return false;
    identity.device = info.dwVolumeSerialNumber;
    identity.inode = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    uint64_t ticks =
        (uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    identity.modified = int64_t(ticks) * 100; // 100-nanosecond ticks
    FILE_BASIC_INFO basic;
    identity.changed = GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
                           ? int64_t(basic.ChangeTime.QuadPart) * 100
                           : 0;
    return true;
}

// Reads up to size bytes at offset, and at least needed of them; read says
// how many. False with the reason when the file ends before.
bool readAt(HANDLE handle, uint64_t offset, uint8_t *bytes, size_t size, size_t needed, size_t &read,
            std::string &reason) {
    for (read = 0; read < size;) {
        OVERLAPPED at = {};
        uint64_t from = offset + read;
        at.Offset = DWORD(from);
        at.OffsetHigh = DWORD(from >> 32);
        DWORD chunk = size - read > (1u << 30) ? DWORD(1u << 30) : DWORD(size - read), count = 0;
        if (!ReadFile(handle, bytes + read, chunk, &count, &at)) {
            DWORD code = GetLastError();
            if (code == ERROR_HANDLE_EOF) break;
            return fail(reason, code);
        }
        if (count == 0) break;
        read += count;
    }
    if (read >= needed) return true;
    reason = "the file is shorter than when it was read";
    return false;
}

} // namespace

FileView::~FileView() {
    closeFile(*this);
}

void closeFile(FileView &file) {
    if (file.descriptor >= 0) _close(file.descriptor);
    file.descriptor = -1;
    file.path.clear();
    file.size = 0;
    file.identity = FileIdentity();
    file.copy.clear();
}

void holdBytes(FileView &file, std::string bytes) {
    closeFile(file);
    file.copy = std::move(bytes);
    file.size = file.copy.size();
}

// Opens what path names for reading; a folder, a device or a pipe is
// refused. -1 with the reason otherwise.
static int openRegular(const std::string &path, std::string &reason, bool &missing) {
    std::wstring wide;
    if (!widePath(path, wide, reason)) return -1;
    HANDLE handle = openForReading(wide);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        missing = namesNothing(code);
        fail(reason, code);
        return -1;
    }
    int descriptor;
    if (!adopt(handle, _O_RDONLY, descriptor, reason)) return -1;
    if (isFolder(handle) || GetFileType(handle) != FILE_TYPE_DISK) {
        reason = isFolder(handle) ? "a folder, not a file" : "not a regular file";
        _close(descriptor);
        return -1;
    }
    return descriptor;
}

bool openFile(const std::string &path, FileView &file, uint64_t maxSize, std::string &reason, bool *missing) {
    closeFile(file);
    bool nothingThere = false;
    int descriptor = openRegular(path, reason, nothingThere);
    if (missing) *missing = nothingThere;
    if (descriptor < 0) return false;
    FileIdentity identity;
    if (!identityOf(handleOf(descriptor), identity)) {
        fail(reason, GetLastError());
        _close(descriptor);
        return false;
    }
    if (identity.size > maxSize || identity.size > SIZE_MAX / 2) {
        _close(descriptor);
        reason = "larger than a file of this kind can be";
        return false;
    }
    file.path = path;
    file.descriptor = descriptor;
    file.size = identity.size;
    file.identity = identity;
    return true;
}

bool sameAsOpened(const FileView &file) {
    if (file.descriptor < 0) return true;
    FileIdentity held;
    std::wstring wide;
    std::string ignored;
    if (!identityOf(handleOf(file.descriptor), held) || !sameIdentity(held, file.identity)) return false;
    if (!widePath(file.path, wide, ignored)) return false;
    HANDLE named =
        CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    FileIdentity now;
    bool same = identityOf(named, now) && now.device == held.device && now.inode == held.inode;
    CloseHandle(named);
    return same;
}

const uint8_t *readSpan(SpanReader &reader, uint64_t offset, uint64_t size, std::string &reason) {
    const FileView &file = *reader.file;
    if (offset > file.size || size > file.size - offset) {
        reason = "a span outside the file read";
        return nullptr;
    }
    if (file.descriptor < 0) return reinterpret_cast<const uint8_t *>(file.copy.data()) + offset;
    const uint64_t kWindow = reader.windowSize;
    uint64_t windowEnd = reader.windowStart + reader.window.size();
    if (offset >= reader.windowStart && offset <= windowEnd && size <= windowEnd - offset)
        return reinterpret_cast<const uint8_t *>(reader.window.data()) + (offset - reader.windowStart);
    bool alone = size > kWindow;
    std::string &buffer = alone ? reader.large : reader.window;
    buffer.resize(size_t(alone ? size : (kWindow < file.size - offset ? kWindow : file.size - offset)));
    if (!alone) reader.windowStart = offset;
    size_t read;
    if (!readAt(handleOf(file.descriptor), offset, reinterpret_cast<uint8_t *>(buffer.data()), buffer.size(),
                size_t(size), read, reason)) {
        buffer.clear();
        return nullptr;
    }
    buffer.resize(read);
    return reinterpret_cast<const uint8_t *>(buffer.data());
}

bool readWholeFile(const std::string &path, uint64_t maxSize, std::string &bytes, std::string &reason) {
    bytes.clear();
    std::wstring wide;
    if (!widePath(path, wide, reason)) return false;
    HANDLE handle = openForReading(wide);
    if (handle == INVALID_HANDLE_VALUE) return fail(reason, GetLastError());
    bool ok = !isFolder(handle);
    if (!ok) reason = "a folder, not a file";
    LARGE_INTEGER size;
    if (ok && GetFileType(handle) == FILE_TYPE_DISK && GetFileSizeEx(handle, &size) &&
        uint64_t(size.QuadPart) <= maxSize)
        bytes.reserve(size_t(size.QuadPart));
    ok = ok && readAll(handle, bytes, reason, maxSize);
    CloseHandle(handle);
    if (ok && bytes.size() > maxSize) {
        bytes.clear();
        reason = "larger than " + std::to_string(maxSize) + " bytes";
        return false;
    }
    return ok;
}

bool readRegularFile(const std::string &path, uint64_t maxSize, std::string &bytes, bool &tooLarge,
                     std::string &reason) {
    bytes.clear();
    tooLarge = false;
    bool missing;
    int descriptor = openRegular(path, reason, missing);
    if (descriptor < 0) return false;
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(handleOf(descriptor), &size) != 0;
    tooLarge = ok && uint64_t(size.QuadPart) > maxSize;
    ok = ok && !tooLarge && readAll(handleOf(descriptor), bytes, reason, maxSize);
    _close(descriptor);
    tooLarge = tooLarge || bytes.size() > maxSize;
    if (ok && !tooLarge) return true;
    bytes.clear();
    if (tooLarge) reason = "larger than " + std::to_string(maxSize) + " bytes";
    return false;
}

// Saving

SaveFile::~SaveFile() {
    abandonSave(*this);
}

void abandonSave(SaveFile &save) {
    if (save.descriptor >= 0) _close(save.descriptor);
    save.descriptor = -1;
    if (save.temporary.empty()) return;
    std::wstring wide;
    std::string ignored;
    if (widePath(save.temporary, wide, ignored)) DeleteFileW(wide.c_str());
    keepOnSignal(save.temporary);
    save.temporary.clear();
}

// The path a handle reached, links followed; empty when the system cannot tell.
static std::string finalPath(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, path.data(), DWORD(path.size()), FILE_NAME_NORMALIZED);
    if (length >= path.size()) {
        path.resize(length);
        length = GetFinalPathNameByHandleW(handle, path.data(), DWORD(path.size()), FILE_NAME_NORMALIZED);
    }
    if (length == 0 || length >= path.size()) return "";
    return toUtf8(path.data(), length);
}

// Opens a device or a pipe for writing in place; it cannot be replaced.
static bool beginDirect(SaveFile &save, const std::wstring &path, std::string &reason) {
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return fail(reason, GetLastError());
    return adopt(handle, _O_WRONLY, save.descriptor, reason);
}

// A temporary name beside target: ".NAME.XXXXXX", the name cut (at a
// character's start) to leave room within 255 characters.
static std::string temporaryName(const std::string &target, unsigned random) {
    size_t slash = target.find_last_of("/\\");
    std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::wstring wide;
    std::string ignored;
    // 255 UTF-16 units a name: cut by characters until the wide name fits.
    while (!name.empty() && (!widePath(name, wide, ignored) || wide.size() > 255 - 8)) {
        name.pop_back();
        while (!name.empty() && (uint8_t(name.back()) & 0xC0) == 0x80)
            name.pop_back();
        if (!name.empty() && (uint8_t(name.back()) & 0xC0) == 0xC0) name.pop_back();
    }
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    for (int i = 0; i < 6; ++i, random /= 36)
        suffix += digits[random % 36];
    return folder + "." + name + "." + suffix;
}

static bool beginTemporary(SaveFile &save, std::string &reason) {
    static std::atomic<unsigned> made{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        unsigned random = unsigned(now.QuadPart) * 2654435761u ^ GetCurrentProcessId() * 40503u ^ made++;
        std::string name = temporaryName(save.target, random);
        std::wstring wide;
        if (!widePath(name, wide, reason)) return false;
        // CREATE_NEW makes the file or fails: whatever stands at the name
        // already, a link included, is left alone. Deleting is shared, so
        // that the cleanup on a console event can remove it while open.
        HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            DWORD code = GetLastError();
            if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
            return fail(reason, code);
        }
        if (!adopt(handle, _O_WRONLY, save.descriptor, reason)) {
            DeleteFileW(wide.c_str());
            return false;
        }
        save.temporary = name;
        removeOnSignal(name);
        return true;
    }
    return fail(reason, ERROR_FILE_EXISTS);
}

// Whether this user may write the file, as its access list says.
static bool writable(const std::wstring &path) {
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    return handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED;
}

bool beginSave(const std::string &path, SaveFile &save, SaveFault &fault, std::string &reason) {
    abandonSave(save);
    fault = SaveFault::CannotWrite;
    save.existed = false;
    save.mode = 0;
    std::wstring wide;
    if (!widePath(path, wide, reason)) return false;
    save.target = path;
    // What the name reaches now, links followed; without access rights, so
    // that any file can be looked at.
    HANDLE probe =
        CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        if (!namesNothing(code)) return fail(reason, code);
        return beginTemporary(save, reason);
    }
    DWORD type = GetFileType(probe);
    BY_HANDLE_FILE_INFORMATION info;
    bool known = type == FILE_TYPE_DISK && GetFileInformationByHandle(probe, &info);
    // The name's own attributes tell a link; the probe's are its file's.
    DWORD own = GetFileAttributesW(wide.c_str());
    bool link = own != INVALID_FILE_ATTRIBUTES && (own & FILE_ATTRIBUTE_REPARSE_POINT);
    std::string resolved = known && link ? finalPath(probe) : "";
    CloseHandle(probe);
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) return beginDirect(save, wide, reason);
    if (!known) {
        reason = "not a regular file";
        return false;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        reason = "a folder, not a file";
        return false;
    }
    if (!resolved.empty()) {
        save.target = resolved;
        if (!widePath(resolved, wide, reason)) return false;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) || !writable(wide)) {
        fault = SaveFault::ReadOnly;
        reason = "read-only";
        return false;
    }
    save.existed = true;
    save.mode = info.dwFileAttributes;
    return beginTemporary(save, reason);
}

bool saveBytes(SaveFile &save, const void *bytes, size_t size, std::string &reason) {
    return writeAll(handleOf(save.descriptor), static_cast<const uint8_t *>(bytes), size, reason);
}

bool saveSpan(SaveFile &save, const FileView &file, uint64_t offset, uint64_t size, std::string &reason) {
    if (offset > file.size || size > file.size - offset) {
        reason = "a span outside the file read";
        return false;
    }
    if (file.descriptor < 0)
        return writeAll(handleOf(save.descriptor),
                        reinterpret_cast<const uint8_t *>(file.copy.data()) + offset, size_t(size), reason);
    std::string buffer;
    while (size > 0) {
        size_t step = size_t(size < (1u << 20) ? size : (1u << 20)), read;
        buffer.resize(step);
        uint8_t *bytes = reinterpret_cast<uint8_t *>(buffer.data());
        if (!readAt(handleOf(file.descriptor), offset, bytes, step, step, read, reason) ||
            !writeAll(handleOf(save.descriptor), bytes, step, reason))
            return false;
        offset += step;
        size -= step;
    }
    return true;
}

// Puts the temporary file in the target's place. ReplaceFileW keeps what the
// old file had (access list, creation time, attributes); the attributes are
// given to the new file beforehand all the same, for where it cannot (Wine
// does not), and where it fails the new file is moved over the old one.
static DWORD replaceTarget(const SaveFile &save, const std::wstring &temporary, const std::wstring &target) {
    const DWORD moveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (!save.existed) return MoveFileExW(temporary.c_str(), target.c_str(), moveFlags) ? 0 : GetLastError();
    DWORD attributes = save.mode & kSettableAttributes;
    SetFileAttributesW(temporary.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
    const DWORD replaceFlags = REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS;
    if (ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, replaceFlags, nullptr, nullptr)) return 0;
    return MoveFileExW(temporary.c_str(), target.c_str(), moveFlags) ? 0 : GetLastError();
}

// The full path of a name relative to the current folder: ReplaceFileW
// under Wine takes no other.
static std::wstring fullPath(const std::wstring &path) {
    std::wstring full(MAX_PATH, L'\0');
    DWORD length = GetFullPathNameW(path.c_str(), DWORD(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
        full.resize(length);
        length = GetFullPathNameW(path.c_str(), DWORD(full.size()), full.data(), nullptr);
    }
    if (length == 0 || length >= full.size()) return path;
    full.resize(length);
    return full;
}

bool commitSave(SaveFile &save, std::string &reason) {
    if (save.temporary.empty()) {
        int closed = _close(save.descriptor);
        save.descriptor = -1;
        return closed == 0 || fail(reason, ERROR_WRITE_FAULT);
    }
    DWORD code = FlushFileBuffers(handleOf(save.descriptor)) ? 0 : GetLastError();
    _close(save.descriptor);
    save.descriptor = -1;
    std::wstring temporary, target;
    if (code == 0 &&
        (!widePath(save.temporary, temporary, reason) || !widePath(save.target, target, reason))) {
        abandonSave(save);
        return false;
    }
    if (code == 0) code = replaceTarget(save, fullPath(temporary), fullPath(target));
    if (code != 0) {
        abandonSave(save);
        return fail(reason, code);
    }
    keepOnSignal(save.temporary);
    save.temporary.clear();
    return true;
}

// Locks

FileStamp stampFile(const std::string &path) {
    FileStamp stamp;
    std::wstring wide;
    std::string ignored;
    if (!widePath(path, wide, ignored)) return stamp;
    HANDLE handle =
        CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        stamp.missing = namesNothing(GetLastError());
        return stamp;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(handle, &info)) {
        stamp.exists = true;
        stamp.device = info.dwVolumeSerialNumber;
        stamp.identity = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        stamp.size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        uint64_t ticks =
            (uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
        stamp.modified = int64_t(ticks) * 100; // 100-nanosecond ticks
    }
    CloseHandle(handle);
    return stamp;
}

FileLock::~FileLock() {
    unlockFile(*this);
}

void unlockFile(FileLock &lock) {
    if (lock.descriptor >= 0) _close(lock.descriptor);
    lock.descriptor = -1;
}

static bool sameFile(HANDLE held, const std::wstring &path) {
    HANDLE named =
        CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION a, b;
    bool same = GetFileInformationByHandle(held, &a) && GetFileInformationByHandle(named, &b) &&
                a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
                a.nFileIndexLow == b.nFileIndexLow;
    CloseHandle(named);
    return same;
}

bool lockFile(const std::string &path, FileLock &lock, void (*waiting)(const std::string &path),
              std::string &reason) {
    unlockFile(lock);
    std::wstring wide;
    if (!widePath(path, wide, reason)) return false;
    bool told = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        HANDLE handle =
            CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return fail(reason, GetLastError());
        int descriptor;
        if (!adopt(handle, _O_RDONLY, descriptor, reason)) return false;
        OVERLAPPED at = {};
        at.OffsetHigh = kLockOffsetHigh;
        const DWORD exclusive = LOCKFILE_EXCLUSIVE_LOCK;
        bool locked = LockFileEx(handle, exclusive | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
        if (!locked && GetLastError() == ERROR_LOCK_VIOLATION) {
            if (!told && waiting) waiting(path);
            told = true;
            locked = LockFileEx(handle, exclusive, 0, 1, 0, &at);
        }
        if (!locked) { // no locks here: go on unlocked
            _close(descriptor);
            return true;
        }
        // The holder may have saved a new file in the path's place.
        if (sameFile(handle, wide)) {
            lock.descriptor = descriptor;
            return true;
        }
        _close(descriptor);
    }
    reason = "the file keeps being replaced";
    return false;
}

// Cleaning up on a console event

namespace {

const int kCleanupSlots = 16;
std::atomic<wchar_t *> cleanupPaths[kCleanupSlots];

// Removes a file, or a folder with what is in it.
void removeTree(const std::wstring &path, int depth) {
    if (DeleteFileW(path.c_str()) || depth > 4) return;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const wchar_t *name = entry.cFileName;
            if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0) continue;
            removeTree(path + L"\\" + name, depth + 1);
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

// Ctrl-C, Ctrl-Break, the console closed, log off, shut down: the paths go,
// then the next handler (by default the one that ends the process) runs.
// The handler runs on a thread of its own while the program goes on.
BOOL WINAPI cleanUpOnEvent(DWORD) {
    for (std::atomic<wchar_t *> &slot : cleanupPaths)
        if (wchar_t *path = slot.exchange(nullptr)) removeTree(path, 0);
    return FALSE;
}

void installHandler() {
    static std::atomic<bool> installed{false};
    if (!installed.exchange(true)) SetConsoleCtrlHandler(cleanUpOnEvent, TRUE);
}

} // namespace

void removeOnSignal(const std::string &path) {
    std::wstring wide;
    std::string ignored;
    if (!widePath(path, wide, ignored)) return;
    installHandler();
    wchar_t *copy = _wcsdup(wide.c_str());
    if (!copy) return;
    for (std::atomic<wchar_t *> &slot : cleanupPaths) {
        wchar_t *empty = nullptr;
        if (slot.compare_exchange_strong(empty, copy)) return;
    }
    std::free(copy); // more at once than a run makes: not cleaned up on an event
}

// A new folder in parent under a name no other folder has.
std::string makeTemporaryFolder(const std::string &parent) {
    std::wstring base;
    std::string ignored;
    if (!widePath(parent, base, ignored)) return "";
    if (!base.empty() && base.back() != L'\\' && base.back() != L'/') base += L'\\';
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        wchar_t name[48];
        std::swprintf(name, 48, L"sorvex-%lx-%llx", GetCurrentProcessId(),
                      (unsigned long long)(now.QuadPart + attempt) & 0xFFFFFFFF);
        std::wstring folder = base + name;
        if (CreateDirectoryW(folder.c_str(), nullptr)) {
            std::string made = toUtf8(folder.c_str(), folder.size());
            removeOnSignal(made);
            return made;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) return "";
    }
    return "";
}

void keepOnSignal(const std::string &path) {
    std::wstring wide;
    std::string ignored;
    if (!widePath(path, wide, ignored)) return;
    for (std::atomic<wchar_t *> &slot : cleanupPaths) {
        wchar_t *held = slot.load();
        if (!held || wide != held) continue;
        if (slot.compare_exchange_strong(held, nullptr)) std::free(held);
        return;
    }
}

void removeTemporaryFolder(const std::string &path) {
    try {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::u8path(path), ignored);
    } catch (const std::exception &) {
    }
    keepOnSignal(path);
}

// A trial file

bool tryWriting(const std::string &folder, uint64_t size, std::string &reason) {
    SaveFile save;
    save.target = folder + "\\.sorvex-trial";
    if (!beginTemporary(save, reason)) return false;
    static const uint8_t zeros[4096] = {};
    bool ok = true;
    for (uint64_t left = size; ok && left > 0;) {
        size_t step = size_t(left < sizeof zeros ? left : sizeof zeros);
        ok = writeAll(handleOf(save.descriptor), zeros, step, reason);
        left -= step;
    }
    if (ok && !FlushFileBuffers(handleOf(save.descriptor))) ok = fail(reason, GetLastError());
    abandonSave(save);
    return ok;
}

#endif
