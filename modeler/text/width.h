// The columns a terminal gives text: one table for every part of the program
// that lines text up (the terminal panel, the batch's summary table).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The character at text[at] and its length in bytes. A byte that does not
// begin a well-formed UTF-8 sequence reads as U+FFFD, one byte long.
uint32_t decodeUtf8(std::string_view text, size_t at, size_t &length);

// Cells a character takes: two for East Asian wide and full-width
// characters (CJK, kana, Hangul, full-width forms, emoji), one for any
// other, half-width katakana included.
int charWidth(uint32_t code);

// Cells a UTF-8 text takes: its characters' widths, a stray byte one.
int displayWidth(std::string_view utf8);
