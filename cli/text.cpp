/*
 * Makes names and words printable for a terminal or a shell. Control bytes become \xNN escapes,
 * and CP932 names are converted for display first. shellWord quotes a word only when it holds a
 * character outside a plain set.
 */
#include "cli/text.h"

#include <cctype>

#include "modeler/text/cp932.h"

static const char kHexDigits[] = "0123456789abcdef";

static void appendEscaped(std::string &out, unsigned char byte) {
    out += "\\x";
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 15];
}

std::string shownText(std::string_view utf8) {
    std::string shown;
    shown.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(utf8[i]);
        // C1 controls are U+0080 to U+009F: C2 80 to C2 9F in UTF-8.
        unsigned char next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
        // Example: U+0085 arrives as C2 85 and is shown as \xc2\x85. Other bytes of 0x80 and above
        // pass through, so multibyte text stays readable.
        if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            appendEscaped(shown, byte);
            appendEscaped(shown, next);
            ++i;
        } else if (byte < 0x20 || byte == 0x7F) {
            appendEscaped(shown, byte);
        } else {
            shown += char(byte);
        }
    }
    return shown;
}

std::string shownName(std::string_view cp932) {
    return shownText(cp932ToDisplay(cp932));
}

std::string quotedName(std::string_view cp932) {
    std::string quoted = "\"";
    for (char c : shownName(cp932)) {
        // Only double quotes are escaped; backslashes pass through as they are.
        if (c == '"') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string shellWord(const std::string &word) {
    // An empty word is always quoted. Bytes of 0x80 and above count as plain, so UTF-8 words stay
    // unquoted.
    bool plain = !word.empty();
    for (unsigned char c : word)
        plain = plain && (c >= 0x80 || isalnum(c) ||
                          std::string_view("_-.,/:=+@%").find(char(c)) != std::string_view::npos);
    if (plain) return word;
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}
