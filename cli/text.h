// Text the program prints that holds what others wrote: map, layer and file
// names, tokens and the command's messages. A name may hold any bytes, so
// what reaches a terminal shows control bytes escaped, and JSON keeps the
// bytes of a name that is not valid CP932.
#pragma once

#include <string>
#include <string_view>

// UTF-8 text with its control characters (C0, DEL and C1) shown as \xNN.
std::string shownText(std::string_view utf8);

// A CP932 name for a terminal: UTF-8, bytes that are not CP932 as \xNN,
// control characters as \xNN.
std::string shownName(std::string_view cp932);

// The same in double quotes, with \" for a quote inside.
std::string quotedName(std::string_view cp932);

// A word as a POSIX shell reads it back: quoted when it needs to be.
std::string shellWord(const std::string &word);
