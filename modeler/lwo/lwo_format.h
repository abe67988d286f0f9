// The LWO2 format's chunk IDs and its big-endian numbers, for the reader
// and the writer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "host/globals.h"

constexpr LWID kForm = makeLWID('F', 'O', 'R', 'M');
constexpr LWID kLwo2 = makeLWID('L', 'W', 'O', '2');
constexpr LWID kLayr = makeLWID('L', 'A', 'Y', 'R');
constexpr LWID kPnts = makeLWID('P', 'N', 'T', 'S');
constexpr LWID kVmap = makeLWID('V', 'M', 'A', 'P');
constexpr LWID kVmpa = makeLWID('V', 'M', 'P', 'A');
constexpr LWID kVmad = makeLWID('V', 'M', 'A', 'D');
constexpr LWID kPols = makeLWID('P', 'O', 'L', 'S');
constexpr LWID kPtag = makeLWID('P', 'T', 'A', 'G');
constexpr LWID kTags = makeLWID('T', 'A', 'G', 'S');
constexpr LWID kSurf = makeLWID('S', 'U', 'R', 'F');
constexpr LWID kClip = makeLWID('C', 'L', 'I', 'P');
constexpr LWID kEnvl = makeLWID('E', 'N', 'V', 'L');

constexpr size_t kChunkHeaderSize = 8;
constexpr uint32_t kLargestIndex = 0x00FFFFFF; // what the four-byte index form holds

inline uint16_t getU2(const uint8_t *p) {
    return uint16_t((p[0] << 8) | p[1]);
}

inline uint32_t getU4(const uint8_t *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline float getF4(const uint8_t *p) {
    uint32_t bits = getU4(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline uint8_t *putU2(uint8_t *p, uint16_t value) {
    p[0] = uint8_t(value >> 8);
    p[1] = uint8_t(value);
    return p + 2;
}

inline uint8_t *putU4(uint8_t *p, uint32_t value) {
    p[0] = uint8_t(value >> 24);
    p[1] = uint8_t(value >> 16);
    p[2] = uint8_t(value >> 8);
    p[3] = uint8_t(value);
    return p + 4;
}

inline uint8_t *putF4(uint8_t *p, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return putU4(p, bits);
}

// A point or polygon index: two bytes below 0xFF00, else four with the top
// byte 0xFF.
inline size_t vxSize(uint32_t index) {
    return index < 0xFF00 ? 2 : 4;
}

inline uint8_t *putVx(uint8_t *p, uint32_t index) {
    if (index < 0xFF00) return putU2(p, uint16_t(index));
    return putU4(p, index | 0xFF000000u);
}

// The four characters of an ID.
inline std::string idText(LWID id) {
    return {char(id >> 24), char(id >> 16), char(id >> 8), char(id)};
}
