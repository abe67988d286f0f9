/*
 * Parses a PE32 or PE32+ file's headers, section table, export table and import table into a
 * PeFile, checking bounds before reads. readPeFile reads the whole file, walks from the MZ header
 * to the PE and optional headers, records the sections, then hands the export and import directory
 * addresses to readExports and readImports. Relative virtual addresses become file bytes through
 * bytesAtRva and nameAt, which look for the section whose raw data holds them. A failure sets
 * reason and returns false, leaving whatever was gathered before it in the PeFile.
 */
#include "tests/windows/pe_file.h"

#include "tests/support/fixtures.h"

namespace {

// Little-endian numbers at an offset; the caller has checked the bounds.
uint32_t word(const std::string &bytes, size_t at, int size) {
    uint64_t value = 0;
    // Bytes are taken from the highest offset down; bytes 4C 01 with size 2 give 0x014C.
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | uint8_t(bytes[at + size_t(i)]);
    return uint32_t(value);
}

bool fits(const std::string &bytes, size_t at, size_t size) {
    // Written as a subtraction so at + size cannot overflow.
    return at <= bytes.size() && size <= bytes.size() - at;
}

// Lets a caller set reason and return false in one statement.
bool fail(std::string &reason, const std::string &what) {
    reason = what;
    return false;
}

// A NUL-terminated name at a relative virtual address.
bool nameAt(const PeFile &file, uint32_t rva, std::string &name) {
    for (const PeSection &section : file.sections) {
        // Only the section's raw bytes count; virtual space past fileSize has nothing in the file.
        if (rva < section.rva || rva - section.rva >= section.fileSize) continue;
        size_t at = size_t(section.fileOffset) + (rva - section.rva);
        size_t end = file.bytes.find('\0', at);
        // The terminator is searched in the whole file and then checked against the section's end,
        // so a name running on into the next section is refused.
        if (end == std::string::npos || end > size_t(section.fileOffset) + section.fileSize) return false;
        name = file.bytes.substr(at, end - at);
        return true;
    }
    return false;
}

bool readExports(PeFile &file, uint32_t rva, uint32_t size, std::string &reason) {
    // Size zero means no export table, which is accepted.
    if (size == 0) return true;
    std::string directory = bytesAtRva(file, rva, 40);
    if (directory.empty()) return fail(reason, "the export directory lies outside the file");
    // Export directory words: function count at 20, name count at 24, then the function, name and
    // ordinal table addresses at 28, 32 and 36.
    uint32_t functionCount = word(directory, 20, 4), nameCount = word(directory, 24, 4);
    uint32_t functions = word(directory, 28, 4), names = word(directory, 32, 4);
    uint32_t ordinals = word(directory, 36, 4);
    std::string nameTable = bytesAtRva(file, names, nameCount * 4);
    std::string ordinalTable = bytesAtRva(file, ordinals, nameCount * 2);
    std::string functionTable = bytesAtRva(file, functions, functionCount * 4);
    // bytesAtRva gives an empty string for a zero-size read too, so the tables are only required
    // when there are names.
    if (nameCount && (nameTable.empty() || ordinalTable.empty() || functionTable.empty()))
        return fail(reason, "an export table lies outside the file");
    for (uint32_t i = 0; i < nameCount; ++i) {
        std::string name;
        if (!nameAt(file, word(nameTable, i * 4, 4), name))
            return fail(reason, "an export name lies outside the file");
        uint32_t ordinal = word(ordinalTable, i * 2, 2);
        // The ordinal indexes the function table; ordinal 0 reads its first word.
        if (ordinal >= functionCount) return fail(reason, "an export ordinal past the functions");
        file.exports.push_back(name);
        file.exportRvas.push_back(word(functionTable, ordinal * 4, 4));
    }
    // Checked after the loop, so exports and exportRvas are already filled when this fails.
    if (functionCount != nameCount) return fail(reason, "exports without a name");
    return true;
}

bool readImports(PeFile &file, uint32_t rva, uint32_t size, std::string &reason) {
    // Import descriptors are 20 bytes each; the list ends at an all-zero descriptor or when the
    // directory size runs out.
    for (uint32_t at = 0; size && at + 20 <= size; at += 20) {
        std::string descriptor = bytesAtRva(file, rva + at, 20);
        if (descriptor.empty()) return fail(reason, "the import directory lies outside the file");
        if (descriptor == std::string(20, '\0')) return true;
        std::string name;
        // Offset 12 of a descriptor holds the address of the DLL's name.
        if (!nameAt(file, word(descriptor, 12, 4), name))
            return fail(reason, "an import name lies outside the file");
        file.imports.push_back(name);
    }
    return true;
}

} // namespace

std::string bytesAtRva(const PeFile &file, uint32_t rva, uint32_t size) {
    for (const PeSection &section : file.sections) {
        // The section must hold all size bytes in its raw data, not merely the first.
        if (rva < section.rva || rva - section.rva > section.fileSize ||
            size > section.fileSize - (rva - section.rva))
            continue;
        size_t at = size_t(section.fileOffset) + (rva - section.rva);
        // A section may claim raw data past the end of the file; that read gives empty.
        if (!fits(file.bytes, at, size)) return "";
        return file.bytes.substr(at, size);
    }
    return "";
}

bool readPeFile(const std::string &path, PeFile &file, std::string &reason) {
    // Reset so a reused PeFile keeps no tables from an earlier file.
    file = PeFile{};
    file.bytes = readFile(path);
    const std::string &b = file.bytes;
    if (!fits(b, 0, 64) || b.compare(0, 2, "MZ") != 0) return fail(reason, "no MZ header");
    // Offset 0x3C of the MZ header holds the file offset of the PE signature.
    size_t pe = word(b, 0x3C, 4);
    if (!fits(b, pe, 24) || b.compare(pe, 4, std::string("PE\0\0", 4)) != 0)
        return fail(reason, "no PE header");
    // COFF header fields sit at fixed offsets after the four-byte signature.
    file.machine = uint16_t(word(b, pe + 4, 2));
    uint16_t sectionCount = uint16_t(word(b, pe + 6, 2));
    file.timeDateStamp = word(b, pe + 8, 4);
    uint16_t optionalSize = uint16_t(word(b, pe + 20, 2));
    file.characteristics = uint16_t(word(b, pe + 22, 2));
    size_t optional = pe + 24;
    if (!fits(b, optional, optionalSize) || optionalSize < 2)
        return fail(reason, "the optional header is cut");
    file.magic = uint16_t(word(b, optional, 2));
    bool plus = file.magic == kPe32Plus;
    if (!plus && file.magic != kPe32) return fail(reason, "neither PE32 nor PE32+");
    // Data directories start 96 bytes into a PE32 optional header and 112 into PE32+; exports are
    // the first 8-byte entry and imports the second, hence the 16 bytes required.
    size_t directories = optional + (plus ? 112 : 96);
    if (optionalSize < directories - optional + 16) return fail(reason, "no export and import directories");
    // PE32+ widens the image base to eight bytes, in place of the data base.
    file.imageBase = plus ? (uint64_t(word(b, optional + 24, 4)) | uint64_t(word(b, optional + 28, 4)) << 32)
                          : word(b, optional + 28, 4);
    // SizeOfImage lies at offset 56 in both formats.
    file.imageSize = word(b, optional + 56, 4);
    // The section table follows the optional header at the size the header gives, not a size
    // assumed from the magic.
    size_t table = optional + optionalSize;
    if (!fits(b, table, size_t(sectionCount) * 40)) return fail(reason, "the section table is cut");
    for (uint16_t i = 0; i < sectionCount; ++i) {
        size_t at = table + size_t(i) * 40;
        // Entry offsets 12, 8, 20 and 16 hold the address, virtual size, raw offset and raw size,
        // matching PeSection's field order.
        file.sections.push_back(
            {word(b, at + 12, 4), word(b, at + 8, 4), word(b, at + 20, 4), word(b, at + 16, 4)});
    }
    // Imports are read only once the exports were read without failure.
    return readExports(file, word(b, directories, 4), word(b, directories + 4, 4), reason) &&
           readImports(file, word(b, directories + 8, 4), word(b, directories + 12, 4), reason);
}
