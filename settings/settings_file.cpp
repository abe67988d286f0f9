// Saving the settings file: replaced through a new temporary file beside it
// when one can be made, else written in place, as the format always allowed.
#include "settings/settings.h"

#include "command/face.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const int kNameAttempts = 100;

enum class Replaced { Yes, Failed, NoTemporary };

uint64_t processId() {
#ifdef _WIN32
    return uint64_t(_getpid());
#else
    return uint64_t(getpid());
#endif
}

// splitmix64: spreads the bits of a counter over a whole word.
uint64_t mixBits(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The attempt-th name tried for a temporary file beside path: the process
// id first, random ones after it. Whatever is found at a name, a symlink
// included, makes the exclusive create fail and the next name be tried.
std::string temporaryName(const std::string &path, int attempt) {
    static uint64_t random = mixBits(uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                                     (processId() << 32) ^ uint64_t(reinterpret_cast<uintptr_t>(&random)));
    std::string name = path + ".";
    if (attempt == 0) return name + std::to_string(processId()) + ".tmp";
    random = mixBits(random);
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (uint64_t bits = random, i = 0; i < 8; ++i, bits /= 36)
        name += digits[bits % 36];
    return name + ".tmp";
}

#ifdef _WIN32

bool writeStream(std::FILE *file, const std::string &bytes) {
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = std::fflush(file) == 0 && written;
    return std::fclose(file) == 0 && written;
}

Replaced replaceFile(const std::string &path, const std::string &bytes) {
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
        temporary = temporaryName(path, attempt);
        fd = _open(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd < 0 && errno != EEXIST) return Replaced::NoTemporary;
    }
    if (fd < 0) return Replaced::NoTemporary;
    std::FILE *file = _fdopen(fd, "wb");
    if (!file) {
        _close(fd);
        std::remove(temporary.c_str());
        return Replaced::NoTemporary;
    }
    if (!writeStream(file, bytes)) {
        std::remove(temporary.c_str());
        return Replaced::Failed;
    }
    // std::rename does not replace an existing file here; the ANSI call
    // takes the path in the system code page, as fopen does. A read-only
    // file is not replaced.
    if (MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return Replaced::Yes;
    std::remove(temporary.c_str());
    return Replaced::NoTemporary;
}

// The plain open-and-write; the old bytes are written back when the new
// ones cannot be.
bool writeInPlace(const std::string &path, const std::string &bytes) {
    std::string old;
    bool haveOld = readSettingsFile(path, old);
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    if (writeStream(file, bytes)) return true;
    if (haveOld && (file = std::fopen(path.c_str(), "wb"))) writeStream(file, old);
    return false;
}

#else

bool writeAll(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t count = pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        done += size_t(count);
    }
    return ftruncate(fd, off_t(bytes.size())) == 0;
}

bool readAll(int fd, std::string &bytes) {
    char chunk[4096];
    for (off_t at = 0;;) {
        ssize_t count = pread(fd, chunk, sizeof chunk, at);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return false;
        if (count == 0) return true;
        bytes.append(chunk, size_t(count));
        at += count;
    }
}

// A file system that cannot sync has written what it could.
bool syncFile(int fd) {
    return fsync(fd) == 0 || errno == EINVAL;
}

// The file a chain of symlinks at path ends at; path itself when it is no
// link. A relative link is taken from the folder of the link.
std::string resolveLinks(std::string path) {
    const int kMaxLinks = 40;
    for (int hops = 0; hops < kMaxLinks; ++hops) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::string target(size_t(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
        ssize_t length = readlink(path.c_str(), &target[0], target.size());
        // A link changed meanwhile: the opens below refuse to follow it.
        if (length <= 0 || size_t(length) >= target.size()) return path;
        target.resize(size_t(length));
        size_t slash = path.rfind('/');
        if (target[0] != '/' && slash != std::string::npos) target = path.substr(0, slash + 1) + target;
        path = target;
    }
    return path;
}

// The new file takes the old one's owner (where this process may give it)
// and then its mode, since a change of owner may clear set-id bits.
bool takeOwnerAndMode(int fd, const struct stat &old) {
    struct stat made;
    if (fstat(fd, &made) != 0) return false;
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    return fchmod(fd, old.st_mode & 07777) == 0;
}

// A new file under a name of its own beside path, created exclusively and
// never through a link; -1 when none can be made.
int createTemporary(const std::string &path, mode_t mode, std::string &temporary) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        temporary = temporaryName(path, attempt);
        int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// old is the file's state when it exists. A new file that could not keep
// the old one's owner is not used: the file is written in place instead.
Replaced replaceFile(const std::string &path, const std::string &bytes, const struct stat *old) {
    std::string temporary;
    int fd = createTemporary(path, old ? 0600 : 0666, temporary);
    if (fd < 0) return Replaced::NoTemporary;
    if (old && !takeOwnerAndMode(fd, *old)) {
        close(fd);
        unlink(temporary.c_str());
        return Replaced::NoTemporary;
    }
    bool written = writeAll(fd, bytes) && syncFile(fd);
    written = close(fd) == 0 && written;
    if (!written) {
        unlink(temporary.c_str());
        return Replaced::Failed;
    }
    // A file that cannot be renamed over (a mount point) is written in place.
    if (std::rename(temporary.c_str(), path.c_str()) == 0) return Replaced::Yes;
    unlink(temporary.c_str());
    return Replaced::NoTemporary;
}

// While the file is written, the signals that would stop the program wait,
// so that a temporary file is removed, or the old bytes put back, before one
// takes effect; and a file size limit fails the write instead of stopping
// the program. The mask and the disposition of SIGXFSZ are put back after.
struct SignalsHeldOff {
    sigset_t mask;
    struct sigaction fileSize;
    SignalsHeldOff() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            sigaddset(&held, signal);
        pthread_sigmask(SIG_BLOCK, &held, &mask);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &fileSize);
    }
    ~SignalsHeldOff() {
        sigaction(SIGXFSZ, &fileSize, nullptr);
        pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    }
    SignalsHeldOff(const SignalsHeldOff &) = delete;
    SignalsHeldOff &operator=(const SignalsHeldOff &) = delete;
};

// The plain open-and-write, without truncating first: the old bytes are
// written back when the new ones cannot all be. Only a regular file is
// written, opened without waiting for a FIFO's reader.
bool writeInPlace(const std::string &path, const std::string &bytes) {
    const int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = open(path.c_str(), O_RDWR | flags, 0666);
    bool readable = fd >= 0;
    if (fd < 0 && errno == EACCES) fd = open(path.c_str(), O_WRONLY | flags);
    if (fd < 0) return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || uint64_t(info.st_size) > kMaxSettingsFileBytes) {
        close(fd);
        return false;
    }
    std::string old;
    bool haveOld = readable && readAll(fd, old) && old.size() <= kMaxSettingsFileBytes;
    bool written = writeAll(fd, bytes) && syncFile(fd);
    if (!written && haveOld) writeAll(fd, old);
    return close(fd) == 0 && written;
}

#endif

} // namespace

bool writeSettingsFile(const std::string &path, const std::string &bytes) {
#ifdef _WIN32
    // A file too large to have been read is left as it is.
    struct _stat64 info;
    if (_stat64(path.c_str(), &info) == 0 && uint64_t(info.st_size) > kMaxSettingsFileBytes) return false;
    Replaced replaced = replaceFile(path, bytes);
#else
    std::string file = resolveLinks(path);
    struct stat info;
    bool exists = lstat(file.c_str(), &info) == 0;
    // Only a regular file is ours to write (a link left here is a loop).
    if (exists && !S_ISREG(info.st_mode)) return false;
    // A file nobody may write is left as it is, even by root; so is one
    // too large to have been read.
    if (exists && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    if (exists && uint64_t(info.st_size) > kMaxSettingsFileBytes) return false;
    SignalsHeldOff heldOff;
    Replaced replaced = replaceFile(file, bytes, exists ? &info : nullptr);
#endif
    if (replaced != Replaced::NoTemporary) return replaced == Replaced::Yes;
#ifdef _WIN32
    return writeInPlace(path, bytes);
#else
    return writeInPlace(file, bytes);
#endif
}

#ifdef _WIN32

bool readSettingsFile(const std::string &path, std::string &bytes) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    struct _stat64 info;
    bool regular = _fstat64(_fileno(file), &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG &&
                   uint64_t(info.st_size) <= kMaxSettingsFileBytes;
    std::string read;
    char chunk[4096];
    size_t count;
    while (regular && read.size() <= kMaxSettingsFileBytes &&
           (count = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        read.append(chunk, count);
    bool complete = regular && !std::ferror(file) && read.size() <= kMaxSettingsFileBytes;
    std::fclose(file);
    if (complete) bytes += read;
    return complete;
}

#else

// Opened without waiting for a FIFO's writer; only a regular file of at
// most kMaxSettingsFileBytes is read, and no further than that.
bool readSettingsFile(const std::string &path, std::string &bytes) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    bool regular =
        fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) <= kMaxSettingsFileBytes;
    std::string read;
    char chunk[4096];
    while (regular && read.size() <= kMaxSettingsFileBytes) {
        ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) regular = false;
        if (count <= 0) break;
        read.append(chunk, size_t(count));
    }
    close(fd);
    bool complete = regular && read.size() <= kMaxSettingsFileBytes;
    if (complete) bytes += read;
    return complete;
}

#endif
