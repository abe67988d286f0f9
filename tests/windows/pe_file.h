// The tables of a Windows program or DLL file (PE32 or PE32+), read for the
// checks of the Windows builds: what a loader on Windows would see.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PeSection {
    uint32_t rva = 0; // where it is loaded, from the image's base
    uint32_t virtualSize = 0;
    uint32_t fileOffset = 0;
    uint32_t fileSize = 0;
};

struct PeFile {
    std::string bytes;
    std::vector<PeSection> sections;
    uint16_t machine = 0;         // 0x14C Intel 80386, 0x8664 x86-64
    uint16_t characteristics = 0; // 0x2000: a DLL
    uint32_t timeDateStamp = 0;
    uint16_t magic = 0; // 0x10B PE32, 0x20B PE32+
    uint64_t imageBase = 0;
    uint32_t imageSize = 0;
    std::vector<std::string> exports; // by name
    std::vector<uint32_t> exportRvas; // beside each name
    std::vector<std::string> imports; // the DLLs imported from
};

constexpr uint16_t kMachineI386 = 0x14C;
constexpr uint16_t kMachineAmd64 = 0x8664;
constexpr uint16_t kImageFileDll = 0x2000;
constexpr uint16_t kPe32 = 0x10B;
constexpr uint16_t kPe32Plus = 0x20B;

// Reads the file's headers, export table and import table. False, with the
// reason, when the file is not a PE file or a table lies outside it.
bool readPeFile(const std::string &path, PeFile &file, std::string &reason);

// size bytes at a relative virtual address, from the section that holds
// them; empty when no section holds them all.
std::string bytesAtRva(const PeFile &file, uint32_t rva, uint32_t size);
