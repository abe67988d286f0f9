// Writes a big LWO2 object for the benchmarks, straight from loops: no object
// model, every byte put in big-endian order through one buffer, each chunk's
// length filled in when the chunk ends.
//
// The points are a grid in the x-y plane. Its columns run from x = -1 to 1,
// a quarter of them at x < 0, one at x = 0 and the rest at x > 0, so that a
// run moves about a quarter of the values, copies a few and leaves the rest.
// With --symmetric they are the mirror images of each other about x = 0
// (an odd number of columns, half of them at x < 0), as `sorvex mirror`
// expects of a mirrored mesh.
// Quads cover the grid, all tagged with one surface. Each vertex map has a
// value on every other point, or one value when --one-record is given.
// Several PNTS chunks split the points in even runs, each with its maps
// and quads after it.
//
// usage: make_big OUT.lwo [--points N] [--maps N] [--kind weight|morph]
//                         [--one-record] [--pnts-chunks N] [--symmetric]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct BigObject {
    uint32_t points = 1000000;
    uint32_t maps = 8;
    bool morph = false;
    bool oneRecord = false;
    bool symmetric = false;
    uint32_t pointChunks = 1;
    uint32_t columns = 0; // of the grid
};

const char *const kWeightNames[] = {"LeftArm",      "LeftLeg",    "LeftHand",  "LeftFoot",
                                    "LeftShoulder", "LeftElbow",  "LeftKnee",  "LeftWrist",
                                    "LeftHip",      "LeftFinger", "LeftThumb", "LeftToe"};
const char *const kMorphNames[] = {"LeftSmile", "LeftBlink", "LeftBrow",   "LeftCheek",
                                   "LeftSneer", "LeftFrown", "LeftSquint", "LeftPuff"};
constexpr uint32_t kLargestIndex = 0x00FFFFFF;
constexpr size_t kBufferSize = 1 << 20;

// The file through a buffer. A chunk's length is patched in the buffer when
// its header is still there, else in the file.
struct Out {
    int descriptor = -1;
    std::vector<uint8_t> buffer;
    uint64_t flushed = 0; // file bytes before buffer[0]
    bool failed = false;
};

uint64_t offsetOf(const Out &out) {
    return out.flushed + out.buffer.size();
}

void flush(Out &out) {
    size_t done = 0;
    while (!out.failed && done < out.buffer.size()) {
        ssize_t written = write(out.descriptor, out.buffer.data() + done, out.buffer.size() - done);
        if (written <= 0) out.failed = true;
        done += written > 0 ? size_t(written) : 0;
    }
    out.flushed += out.buffer.size();
    out.buffer.clear();
}

void putU1(Out &out, uint8_t value) {
    out.buffer.push_back(value);
    if (out.buffer.size() >= kBufferSize) flush(out);
}

void putU2(Out &out, uint32_t value) {
    putU1(out, uint8_t(value >> 8));
    putU1(out, uint8_t(value));
}

void putU4(Out &out, uint32_t value) {
    putU2(out, value >> 16);
    putU2(out, value & 0xFFFF);
}

void putF4(Out &out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putU4(out, bits);
}

void putId(Out &out, const char *id) {
    for (int k = 0; k < 4; ++k)
        putU1(out, uint8_t(id[k]));
}

// A point or polygon index: two bytes below 0xFF00, else four with the top byte 0xFF.
void putVx(Out &out, uint32_t index) {
    if (index < 0xFF00)
        putU2(out, index);
    else
        putU4(out, index | 0xFF000000u);
}

void putName(Out &out, const std::string &name) {
    for (char c : name)
        putU1(out, uint8_t(c));
    putU1(out, 0);
    if (name.size() % 2 == 0) putU1(out, 0);
}

// Byte by byte: a flush may have split the four between file and buffer.
void patchU4(Out &out, uint64_t offset, uint32_t value) {
    uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    for (uint64_t k = 0; k < 4; ++k) {
        if (offset + k >= out.flushed)
            out.buffer[offset + k - out.flushed] = bytes[k];
        else if (pwrite(out.descriptor, &bytes[k], 1, off_t(offset + k)) != 1)
            out.failed = true;
    }
}

uint64_t beginChunk(Out &out, const char *id) {
    uint64_t start = offsetOf(out);
    putId(out, id);
    putU4(out, 0);
    return start;
}

void endChunk(Out &out, uint64_t start) {
    uint64_t length = offsetOf(out) - start - 8;
    if (length > UINT32_MAX) out.failed = true;
    patchU4(out, start + 4, uint32_t(length));
    if (length % 2) putU1(out, 0);
}

// The grid

uint32_t rowsOf(const BigObject &big) {
    return (big.points + big.columns - 1) / big.columns;
}

float columnX(const BigObject &big, uint32_t column) {
    if (big.symmetric) {
        // -(a / b) is (-a) / b exactly, so each column's mirror image is a column.
        int half = int(big.columns / 2);
        return float(int(column) - half) / float(half);
    }
    uint32_t negative = big.columns / 4; // columns at x < 0; the next one is at x = 0
    if (column < negative) return -1.0f + float(column) / float(negative);
    if (column == negative) return 0.0f;
    return float(column - negative) / float(big.columns - 1 - negative);
}

float rowY(const BigObject &big, uint32_t row) {
    uint32_t rows = rowsOf(big);
    return rows > 1 ? 2.0f * float(row) / float(rows - 1) - 1.0f : 0.0f;
}

// The points of PNTS chunk g: [first, end).
uint32_t groupFirst(const BigObject &big, uint32_t group) {
    return uint32_t(uint64_t(big.points) * group / big.pointChunks);
}

std::string mapName(const BigObject &big, uint32_t map) {
    size_t count = big.morph ? std::size(kMorphNames) : std::size(kWeightNames);
    std::string name = big.morph ? kMorphNames[map % count] : kWeightNames[map % count];
    return map < count ? name : name + std::to_string(map / count);
}

bool hasValue(const BigObject &big, uint32_t map, uint32_t point) {
    if (big.oneRecord) return point == uint32_t(uint64_t(map) * 7919 % big.points);
    return (point + map) % 2 == 0;
}

void putValue(Out &out, const BigObject &big, uint32_t map, uint32_t point) {
    if (!big.morph) {
        putF4(out, 0.25f + 0.5f * float((point * 37 + map * 11) % 100) / 100.0f);
        return;
    }
    putF4(out, 0.01f * float(map % 8 + 1));
    putF4(out, 0.001f * float(point % 50));
    putF4(out, -0.002f * float(map % 7));
}

// Calls quad(a, b, c, d) for each quad whose corners all lie in [first, end).
template <typename QuadFunc>
uint32_t forEachQuad(const BigObject &big, uint32_t first, uint32_t end, QuadFunc quad) {
    uint32_t count = 0;
    uint32_t columns = big.columns;
    for (uint32_t row = first / columns; uint64_t(row + 1) * columns < end; ++row) {
        for (uint32_t column = 0; column + 1 < columns; ++column) {
            uint32_t a = row * columns + column;
            uint32_t d = a + columns + 1;
            if (a < first || d >= end) continue;
            quad(a, a + columns, d, a + 1);
            ++count;
        }
    }
    return count;
}

void putPoints(Out &out, const BigObject &big, uint32_t first, uint32_t end) {
    uint64_t start = beginChunk(out, "PNTS");
    for (uint32_t i = first; i < end; ++i) {
        putF4(out, columnX(big, i % big.columns));
        putF4(out, rowY(big, i / big.columns));
        putF4(out, 0.0f);
    }
    endChunk(out, start);
}

void putMap(Out &out, const BigObject &big, uint32_t map, uint32_t first, uint32_t end) {
    if (big.oneRecord) {
        uint32_t point = uint32_t(uint64_t(map) * 7919 % big.points);
        if (point < first || point >= end) return;
    }
    uint64_t start = beginChunk(out, "VMAP");
    putId(out, big.morph ? "MORF" : "WGHT");
    putU2(out, big.morph ? 3 : 1);
    putName(out, mapName(big, map));
    for (uint32_t i = first; i < end; ++i) {
        if (!hasValue(big, map, i)) continue;
        putVx(out, i - first);
        putValue(out, big, map, i);
    }
    endChunk(out, start);
}

// The command refuses a layer without weight maps: a morph object has one,
// with a single value, which no morph run touches.
void putTorso(Out &out, uint32_t end) {
    uint64_t start = beginChunk(out, "VMAP");
    putId(out, "WGHT");
    putU2(out, 1);
    putName(out, "Torso");
    putVx(out, end - 1);
    putF4(out, 1.0f);
    endChunk(out, start);
}

void putPolygons(Out &out, const BigObject &big, uint32_t first, uint32_t end) {
    uint64_t start = beginChunk(out, "POLS");
    putId(out, "FACE");
    uint32_t quads = forEachQuad(big, first, end, [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        putU2(out, 4);
        for (uint32_t corner : {a, b, c, d})
            putVx(out, corner - first);
    });
    endChunk(out, start);
    start = beginChunk(out, "PTAG");
    putId(out, "SURF");
    for (uint32_t polygon = 0; polygon < quads; ++polygon) {
        putVx(out, polygon);
        putU2(out, 0);
    }
    endChunk(out, start);
}

void putSurface(Out &out) {
    uint64_t start = beginChunk(out, "SURF");
    putName(out, "Default");
    putName(out, "");
    putId(out, "COLR");
    putU2(out, 14);
    for (int k = 0; k < 3; ++k)
        putF4(out, 0.78f);
    putVx(out, 0);
    putId(out, "DIFF");
    putU2(out, 6);
    putF4(out, 1.0f);
    putVx(out, 0);
    endChunk(out, start);
}

void putObject(Out &out, const BigObject &big) {
    uint64_t form = beginChunk(out, "FORM");
    putId(out, "LWO2");
    uint64_t start = beginChunk(out, "TAGS");
    putName(out, "Default");
    endChunk(out, start);
    start = beginChunk(out, "LAYR");
    putU2(out, 1);
    putU2(out, 0);
    for (int k = 0; k < 3; ++k)
        putF4(out, 0.0f);
    putName(out, "Body");
    endChunk(out, start);
    for (uint32_t group = 0; group < big.pointChunks; ++group) {
        uint32_t first = groupFirst(big, group);
        uint32_t end = groupFirst(big, group + 1);
        putPoints(out, big, first, end);
        for (uint32_t map = 0; map < big.maps; ++map)
            putMap(out, big, map, first, end);
        if (big.morph && group == 0) putTorso(out, end);
        putPolygons(out, big, first, end);
    }
    putSurface(out);
    endChunk(out, form);
}

bool readCount(const char *text, uint32_t &value) {
    char *end = nullptr;
    unsigned long long parsed = std::strtoull(text, &end, 10);
    if (!*text || *end || parsed > UINT32_MAX) return false;
    value = uint32_t(parsed);
    return true;
}

bool parseArgs(int argc, char **argv, BigObject &big, std::string &path) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--one-record") {
            big.oneRecord = true;
        } else if (arg == "--symmetric") {
            big.symmetric = true;
        } else if (arg == "--points" && hasValue) {
            if (!readCount(argv[++i], big.points)) return false;
        } else if (arg == "--maps" && hasValue) {
            if (!readCount(argv[++i], big.maps)) return false;
        } else if (arg == "--pnts-chunks" && hasValue) {
            if (!readCount(argv[++i], big.pointChunks)) return false;
        } else if (arg == "--kind" && hasValue) {
            std::string kind = argv[++i];
            if (kind != "weight" && kind != "morph") return false;
            big.morph = kind == "morph";
        } else if (arg[0] != '-' && path.empty()) {
            path = arg;
        } else {
            return false;
        }
    }
    return !path.empty() && big.pointChunks > 0 && big.points >= 4 * big.pointChunks;
}

} // namespace

int main(int argc, char **argv) {
    BigObject big;
    std::string path;
    if (!parseArgs(argc, argv, big, path)) {
        std::fputs("usage: make_big OUT.lwo [--points N] [--maps N] [--kind weight|morph] [--one-record] "
                   "[--pnts-chunks N] [--symmetric]\n(at least 4 points a PNTS chunk)\n",
                   stderr);
        return 1;
    }
    uint32_t groupSize = big.points / big.pointChunks;
    if (groupSize + 1 > kLargestIndex) {
        std::fputs("make_big: too many points in one PNTS chunk for a point index\n", stderr);
        return 1;
    }
    // Columns make a square grid, or fewer so that a PNTS chunk holds two rows
    // and some quads.
    big.columns = std::max<uint32_t>(uint32_t(std::ceil(std::sqrt(double(big.points)))), 4);
    big.columns = std::max<uint32_t>(std::min(big.columns, groupSize / 2), 4);
    if (big.symmetric && big.columns % 2 == 0) --big.columns; // a column at x = 0

    Out out;
    out.descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out.descriptor < 0) {
        std::perror(path.c_str());
        return 1;
    }
    out.buffer.reserve(kBufferSize);
    putObject(out, big);
    flush(out);
    if (close(out.descriptor) != 0 || out.failed) {
        std::fprintf(stderr, "make_big: %s: cannot write\n", path.c_str());
        unlink(path.c_str());
        return 1;
    }
    std::printf("%s: %u points, %u %s maps, %u PNTS chunks, %llu bytes\n", path.c_str(), big.points, big.maps,
                big.morph ? "morph" : "weight", big.pointChunks, (unsigned long long)offsetOf(out));
    return 0;
}
