#include "cli/json.h"

#include "modeler/text/cp932.h"

namespace {

const char kHexDigits[] = "0123456789abcdef";

std::string hexBytes(std::string_view bytes) {
    std::string hex;
    for (unsigned char byte : bytes) {
        hex += kHexDigits[byte >> 4];
        hex += kHexDigits[byte & 15];
    }
    return hex;
}

// The length of the well-formed UTF-8 character at bytes[at] (no overlong
// forms, no surrogates), or 0 when there is none.
size_t characterLength(std::string_view bytes, size_t at) {
    unsigned char lead = static_cast<unsigned char>(bytes[at]);
    size_t length = lead < 0x80         ? 1
                    : (lead >> 5) == 6  ? 2
                    : (lead >> 4) == 14 ? 3
                    : (lead >> 3) == 30 ? 4
                                        : 0;
    if (length == 0 || length > bytes.size() - at) return 0;
    uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        unsigned char next = static_cast<unsigned char>(bytes[at + k]);
        if ((next & 0xC0) != 0x80) return 0;
        c = (c << 6) | (next & 0x3F);
    }
    static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return length;
}

// The bytes as they are where they are UTF-8; whether they all were.
bool shownUtf8(std::string_view bytes, std::string &shown) {
    bool valid = true;
    for (size_t at = 0; at < bytes.size();) {
        size_t length = characterLength(bytes, at);
        if (length > 0) {
            shown.append(bytes.substr(at, length));
            at += length;
            continue;
        }
        unsigned char byte = static_cast<unsigned char>(bytes[at++]);
        shown += "\\x";
        shown += kHexDigits[byte >> 4];
        shown += kHexDigits[byte & 15];
        valid = false;
    }
    return valid;
}

} // namespace

void setName(Json &object, const std::string &field, std::string_view cp932) {
    std::string utf8;
    bool valid = cp932ToUtf8(cp932, utf8);
    object[field] = valid ? utf8 : cp932ToDisplay(cp932);
    if (!valid) object[field + "Bytes"] = hexBytes(cp932);
}

void setText(Json &object, const std::string &field, std::string_view utf8) {
    std::string shown;
    bool valid = shownUtf8(utf8, shown);
    object[field] = shown;
    if (!valid) object[field + "Bytes"] = hexBytes(utf8);
}

std::string jsonLine(const Json &document) {
    // Every text was made valid as it was set; a stray byte still never
    // throws out of a report.
    return document.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}
