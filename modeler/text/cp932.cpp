/*
 * Converts text between CP932 and UTF-8, and on Windows also between UTF-8, UTF-16 and the
 * system's ANSI code page. On Windows each conversion passes through UTF-16 using the Win32 calls,
 * which refuse invalid input, and every lookalike or default character is treated as a failure.
 * Elsewhere iconv converts in a single pass through a small buffer. cp932ToDisplay sits on top of
 * cp932ToUtf8: a fully valid text converts in one call, and any other text is converted piece by
 * piece, with each byte that cannot be converted written as \xNN.
 */
#include "modeler/text/cp932.h"

#include <climits>
#include <cstdio>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

static const unsigned kCp932 = 932;

// Through UTF-16, refusing invalid input and any character the target page
// can only approximate. Windows' table of code page 932 is the one CP932 is.
static bool toWide(unsigned codePage, std::string_view in, std::wstring &wide) {
    wide.clear();
    // MultiByteToWideChar fails when given a length of zero, so empty input is answered here as a
    // success with empty output.
    if (in.empty()) return true;
    // The Win32 calls take lengths as int, so a longer input is refused instead of being
    // truncated.
    if (in.size() > size_t(INT_MAX)) return false;
    int size = int(in.size());
    // The first call passes no buffer and returns the number of UTF-16 units needed. The second
    // call fills exactly that many.
    int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(), size, nullptr, 0);
    if (length <= 0) return false;
    wide.resize(size_t(length));
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(), size, wide.data(), length) ==
           length;
}

static bool fromWide(unsigned codePage, std::wstring_view wide, std::string &out) {
    out.clear();
    if (wide.empty()) return true;
    if (wide.size() > size_t(INT_MAX)) return false;
    // CP_ACP is replaced by the real page so that a system whose ANSI page is UTF-8 takes the
    // UTF-8 branch below.
    if (codePage == CP_ACP) codePage = GetACP();
    // UTF-8 holds every character; other pages report what they could not.
    bool utf8 = codePage == CP_UTF8;
    // For CP_UTF8 the used-default pointer must be null and WC_ERR_INVALID_CHARS is the flag that
    // applies. For other pages WC_NO_BEST_FIT_CHARS stops lookalike substitutes, and defaulted
    // reports any character that was replaced by the default.
    DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL defaulted = FALSE;
    BOOL *usedDefault = utf8 ? nullptr : &defaulted;
    int size = int(wide.size());
    int length = WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, usedDefault);
    // A character the page cannot hold is detected during the sizing pass, before anything is
    // written to out.
    if (length <= 0 || defaulted) return false;
    out.resize(size_t(length));
    length =
        WideCharToMultiByte(codePage, flags, wide.data(), size, out.data(), length, nullptr, usedDefault);
    return length == int(out.size()) && !defaulted;
}

static bool convert(unsigned from, unsigned to, std::string_view in, std::string &out) {
    std::wstring wide;
    if (!toWide(from, in, wide)) {
        // Clearing out means a failure never leaves an earlier result in the caller's string.
        out.clear();
        return false;
    }
    return fromWide(to, wide, out);
}

bool cp932ToUtf8(std::string_view cp932, std::string &utf8) {
    return convert(kCp932, CP_UTF8, cp932, utf8);
}

bool utf8ToCp932(std::string_view utf8, std::string &cp932) {
    return convert(CP_UTF8, kCp932, utf8, cp932);
}

bool utf8ToWide(std::string_view utf8, std::wstring &wide) {
    return toWide(CP_UTF8, utf8, wide);
}

bool wideToUtf8(std::wstring_view wide, std::string &utf8) {
    return fromWide(CP_UTF8, wide, utf8);
}

bool utf8ToAnsi(std::string_view utf8, std::string &ansi) {
    return convert(CP_UTF8, CP_ACP, utf8, ansi);
}

#else
#include <cerrno>
#include <iconv.h>

static bool convert(const char *from, const char *to, std::string_view in, std::string &out) {
    // iconv_open takes the target encoding first and the source second.
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) return false;
    out.clear();
    char *src = const_cast<char *>(in.data());
    size_t srcLeft = in.size();
    char buffer[256];
    bool ok = true;
    // Each pass converts into a 256-byte buffer. E2BIG only means the buffer filled, so the loop
    // goes on. Any other error, such as an invalid or incomplete sequence, stops with false and
    // keeps the output converted up to that point.
    while (srcLeft > 0) {
        char *dst = buffer;
        size_t dstLeft = sizeof buffer;
        size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        // Whatever this pass wrote is appended before the result is checked, so the bytes
        // converted before an error are kept.
        out.append(buffer, dst);
        if (rc == size_t(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    return ok;
}

bool cp932ToUtf8(std::string_view cp932, std::string &utf8) {
    return convert("CP932", "UTF-8", cp932, utf8);
}

bool utf8ToCp932(std::string_view utf8, std::string &cp932) {
    return convert("UTF-8", "CP932", utf8, cp932);
}
#endif

bool isCp932Lead(uint8_t byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

std::string cp932ToDisplay(std::string_view cp932) {
    std::string utf8;
    // This is the usual path: the whole text is valid CP932.
    if (cp932ToUtf8(cp932, utf8)) return utf8;
    // Convert what can be converted; a stray byte shows as \xNN.
    std::string shown;
    for (size_t i = 0; i < cp932.size();) {
        uint8_t byte = uint8_t(cp932[i]);
        // A lead byte begins a two-byte piece. If that pair does not convert, only the lead byte
        // is escaped and the next byte is tried on its own. For example, a lone 0x81 at the end
        // fails the bounds check and shows as \x81.
        size_t length = isCp932Lead(byte) ? 2 : 1;
        std::string piece;
        if (i + length <= cp932.size() && cp932ToUtf8(cp932.substr(i, length), piece)) {
            shown += piece;
            i += length;
            continue;
        }
        char escaped[8];
        // The 8-byte buffer holds the four characters of \xNN and the terminating NUL.
        std::snprintf(escaped, sizeof escaped, "\\x%02X", uint8_t(cp932[i]));
        shown += escaped;
        ++i;
    }
    return shown;
}
