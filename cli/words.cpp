/*
 * Turns map type codes, map kinds, directions and token positions into the words the program
 * prints.
 */
#include "cli/words.h"

#include "cli/module_panel.h"

// Reads the four bytes most significant first, so the code built from 'W','G','H','T' gives
// "WGHT"; a byte outside printable ASCII shows as '?'.
std::string typeName(LWID type) {
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = char((type >> shift) & 0xFF);
        name += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return name;
}

std::string kindName(LWID type) {
    const char *word = mapKindWord(type);
    return word ? word : typeName(type);
}

// Any positive direction reads as x > 0, and zero or a negative as x < 0.
std::string directionWords(int direction) {
    return direction > 0 ? "to x > 0" : "to x < 0";
}

std::string positionWords(int tokenPosition) {
    return tokenPosition == 0 ? "prefix" : "suffix";
}
