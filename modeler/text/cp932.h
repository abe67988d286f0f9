// The host's code page, CP932: its lead bytes, and conversion to and from
// UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Whether the byte begins a two-byte character of CP932. Any other byte is a
// character of its own: ASCII, or half-width katakana (A1 to DF).
bool isCp932Lead(uint8_t byte);

// False when the text is not valid in the source encoding or cannot be held
// by the target one.
bool cp932ToUtf8(std::string_view cp932, std::string &utf8);
bool utf8ToCp932(std::string_view utf8, std::string &cp932);

// For showing a host string: UTF-8, with bytes that are not CP932 as \xNN.
std::string cp932ToDisplay(std::string_view cp932);

#ifdef _WIN32
// Windows takes text as UTF-16, and its narrow calls in the system's code
// page (the ANSI code page, CP932 on a Japanese system). False when the text
// is not valid or the target cannot hold it.
bool utf8ToWide(std::string_view utf8, std::wstring &wide);
bool wideToUtf8(std::wstring_view wide, std::string &utf8);
bool utf8ToAnsi(std::string_view utf8, std::string &ansi);
#endif
