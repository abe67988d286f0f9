// What an LwoError says, in words.
#include <string>

#include "modeler/lwo/lwo_error.h"

// Returns the ID unchanged when it is exactly four bytes in 0x20..0x7E. Otherwise it returns "0x"
// followed by two hex digits per byte, so a single byte 0x1F reads as "0x1F".
static std::string idWords(const std::string &id) {
    bool printable = id.size() == 4;
    for (char c : id)
        printable = printable && c >= 0x20 && c <= 0x7E;
    if (printable) return id;
    static const char digits[] = "0123456789ABCDEF";
    std::string hex = "0x";
    for (char c : id) {
        // The cast to uint8_t keeps bytes above 0x7F from indexing digits with a negative value.
        // For example, 0xC8 gives 'C' from the high nibble and '8' from the low one.
        hex += digits[uint8_t(c) >> 4];
        hex += digits[uint8_t(c) & 15];
    }
    return hex;
}

static std::string number(uint64_t value) {
    return std::to_string(value);
}

// The sentence for a fault inside the file; at is " at byte N" of the fault.
static std::string faultWords(const LwoError &error) {
    // Most of the sentences below share this suffix, so it is built once. An offset of 40 gives "
    // at byte 40".
    std::string at = " at byte " + number(error.offset);
    switch (error.fault) {
    case LwoFault::NotForm:
        // For NotForm, chunk holds the file's first four bytes. This lets a scene file be told
        // apart from other files that do not begin with FORM.
        if (error.chunk == "LWSC") return "a scene file, not an object: only LWO2 objects are read";
        return "not an LWO2 file: it does not begin with FORM";
    case LwoFault::NotLwo2:
        if (error.formType == "LWOB" || error.formType == "LWLO")
            return "the form type" + at + " is " + error.formType +
                   ", an object in an older format: only LWO2 objects are read";
        return "not an LWO2 file: the form type" + at + " is not LWO2";
    case LwoFault::FormSize:
        return "the FORM size " + number(error.value) + at + " does not match the " + number(error.limit) +
               " bytes of the file after it";
    case LwoFault::ChunkHeaderCut:
        return "the chunk header" + at + " is cut off after " + number(error.value) + " bytes";
    case LwoFault::ChunkPastEnd:
        return "the chunk length " + number(error.value) + " runs past the end of the file, " +
               number(error.limit) + " bytes after the header";
    case LwoFault::PadMissing:
        return "the pad byte after the odd-length chunk is missing" + at;
    case LwoFault::SubChunkPastEnd:
        // An empty subChunk means fewer than six bytes were left for a sub-chunk header. In that
        // case value and limit say nothing useful, so they are left out.
        if (error.subChunk.empty()) return "a sub-chunk header" + at + " is cut off by the end of the chunk";
        return "sub-chunk " + idWords(error.subChunk) + at + " runs past its chunk: " + number(error.value) +
               " bytes where " + number(error.limit) + " are left";
    case LwoFault::NameUnterminated:
        return "the name" + at + " has no terminator inside the chunk";
    case LwoFault::ChunkTooShort:
        return "the chunk is too short: " + number(error.value) + " bytes" + at + " where " +
               number(error.limit) + " are needed";
    case LwoFault::PointsSize:
        return "the PNTS size " + number(error.value) + " is not a multiple of 12";
    case LwoFault::NoPoints:
        return "the chunk refers to points, but no PNTS chunk of its layer comes before it";
    case LwoFault::NoPolygons:
        return "the record" + at + " refers to a polygon, but no POLS chunk of its layer comes before it";
    case LwoFault::RecordCut:
        return "the record" + at + " is cut off by the end of the chunk";
    case LwoFault::PointIndex:
        return "point index " + number(error.value) + at + " is beyond the " + number(error.limit) +
               " points it refers to";
    case LwoFault::PolygonIndex:
        return "polygon index " + number(error.value) + at + " is beyond the " + number(error.limit) +
               " polygons it refers to";
    case LwoFault::EmptyPolygon:
        return "the polygon" + at + " has no vertices";
    case LwoFault::DimensionMismatch:
        return "dimension " + number(error.value) + at + " differs from the dimension " +
               number(error.limit) + " of an earlier VMAP chunk of the same type and name";
    // The faults that lwoErrorText answers itself never reach here. Any other value still yields a
    // located sentence.
    default:
        return "fault" + at;
    }
}

// What a file that does not begin with FORM seems to be, by its first
// bytes; empty for another IFF-like file (a chunk ID then binary bytes),
// which is named by its chunk.
static std::string leadingWords(const std::string &leading) {
    // Each signature carries its own size because the strings hold bytes that strlen cannot
    // measure reliably. compare is given an explicit length for the same reason.
    static const struct {
        const char *magic;
        size_t size;
        const char *what;
    } kKnown[] = {
        {"\x89PNG\r\n\x1a\n", 8, "a PNG image"},
        {"\xFF\xD8\xFF", 3, "a JPEG image"},
        {"PK\x03\x04", 4, "a ZIP archive"},
    };
    for (const auto &known : kKnown)
        if (leading.compare(0, known.size, known.magic, known.size) == 0)
            return "it is " + std::string(known.what);
    // An empty leading counts as not text, so it falls through to the checks below.
    bool text = !leading.empty();
    for (unsigned char c : leading)
        text = text && ((c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r');
    if (text) {
        std::string shown;
        for (char c : leading)
            shown += c == '\n' || c == '\r' || c == '\t' ? ' ' : c;
        while (!shown.empty() && shown.back() == ' ')
            shown.pop_back();
        return "it starts with \"" + shown + "\": a text file";
    }
    // Four printable bytes followed by binary data look like another IFF-style file. The empty
    // result sends lwoErrorText on to name that file by its chunk ID instead.
    if (leading.size() >= 4 && idWords(leading.substr(0, 4)) == leading.substr(0, 4)) return "";
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    // At most eight bytes are shown, separated by spaces. For example, bytes 0x00 0x01 give "00
    // 01".
    for (unsigned char c : leading.substr(0, 8)) {
        hex += hex.empty() ? "" : " ";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return "it starts with the bytes " + hex;
}

std::string lwoErrorText(const LwoError &error) {
    const std::string &file = error.file;
    // Only a NotForm fault that is not a scene file is described by its leading bytes. An empty
    // result falls through to the switch below.
    std::string seems =
        error.fault == LwoFault::NotForm && error.chunk != "LWSC" ? leadingWords(error.leading) : "";
    if (!seems.empty()) return file + ": not an LWO2 object (" + seems + ")";
    switch (error.fault) {
    case LwoFault::None:
        return file + ": no error";
    case LwoFault::NotFound:
    case LwoFault::CannotOpen:
        // NotFound and CannotOpen share one sentence, and error.reason tells them apart.
        return file + ": cannot be read: " + error.reason;
    case LwoFault::CannotWrite:
        return file + ": cannot be written: " + error.reason;
    case LwoFault::Changed:
        return file + " changed while the command ran; nothing written";
    case LwoFault::OutOfMemory:
        return file + ": not enough memory; nothing written";
    case LwoFault::OwnerNotKept:
        return file + " belongs to another user or group, which a save by this user would not keep; nothing "
                      "written";
    case LwoFault::ReadOnly:
        return file + " is read-only";
    case LwoFault::Empty:
        return file + ": an empty file, not an LWO2 object";
    case LwoFault::CannotEncode:
        return file + ": cannot be written as LWO2: " + error.reason;
    // Faults inside the file break out of the switch so they get a chunk-and-byte location plus
    // faultWords.
    default:
        break;
    }
    // Without a chunk ID, only the byte is given. For example, chunk "PNTS", chunkOffset 12 and
    // PointsSize with value 13 give "f: PNTS chunk at byte 12: the PNTS size 13 is not a multiple
    // of 12".
    std::string where = error.chunk.empty()
                            ? std::string("at byte ") + number(error.chunkOffset)
                            : idWords(error.chunk) + " chunk at byte " + number(error.chunkOffset);
    return file + ": " + where + ": " + faultWords(error);
}
