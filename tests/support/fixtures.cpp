/*
 * Test helpers that build small objects, paint and read back vertex-map values, and reach files
 * through UTF-8 paths. lineObject gives a one-layer object that paint fills map by map and
 * contents flattens into a sorted table for comparisons. TempDir owns a freshly made folder that
 * its destructor removes with everything inside, and readFile, writeFile and fileExists take paths
 * in it as UTF-8. withLineEnds turns LF text into the platform's line ends, so expected settings
 * text matches what the program writes.
 */
#include "tests/support/fixtures.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

const std::string kNoWeightMapsText =
    "\x83\x45\x83\x46\x83\x43\x83\x67\x83\x7D\x83\x62\x83\x76\x82\xAA\x82\xA0"
    "\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81\x42";

Object lineObject(std::initializer_list<float> xs) {
    Object object;
    // Points are added through the reference emplace_back returns; adding another layer before
    // they are pushed could leave that reference dangling.
    Layer &layer = object.layers.emplace_back();
    layer.number = 1;
    for (float x : xs)
        layer.points.push_back({x, 0.0f, 0.0f});
    return object;
}

void paint(Layer &layer, LWID type, const std::string &name, uint32_t point, std::vector<float> value) {
    VertexMap *map = findMap(layer, type, name);
    // A map not found for this type and name is made with as many values per point as value holds,
    // so the first paint fixes its dimension and later paints reuse it.
    if (!map) map = &addMap(layer, type, name, int(value.size()));
    setMapValue(*map, point, value.data(), int(value.size()));
}

MapContents contents(const Layer &layer) {
    MapContents result;
    for (const VertexMap &map : layer.maps)
        result[{map.type, map.name}] = mapValues(map);
    return result;
}

#ifdef _WIN32
// A folder of a name not taken yet in the temporary folder.
TempDir::TempDir() {
    // Counts folders made by this process, so two TempDirs made within one tick still get
    // different names.
    static unsigned made = 0;
    std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "sorvex-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(made++) + "-" + std::to_string(GetTickCount() & 0xFFFF);
        std::filesystem::path folder = base / name;
        std::error_code failed;
        // create_directory gives false both when the name is taken and when creation fails; either
        // way the next attempt tries a new name, and after 100 the constructor throws.
        if (!std::filesystem::create_directory(folder, failed)) continue;
        dir = folder.u8string();
        return;
    }
    throw std::runtime_error("cannot make a temporary directory");
}
#else
TempDir::TempDir() {
    // mkdtemp replaces the six X's in place and creates the folder, which is why pattern is handed
    // over as writable data.
    std::string pattern = (std::filesystem::temp_directory_path() / "sorvex-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
    dir = pattern;
}
#endif

TempDir::~TempDir() {
    // Errors are swallowed because a destructor must not throw; a folder that cannot be removed
    // stays behind.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(dir), ignored);
}

// Paths are UTF-8, as the modeler takes them, on every system.
std::string readFile(const std::string &path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    std::ostringstream bytes;
    // A file that cannot be opened gives an empty string, as an empty file does.
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const std::string &path, const std::string &bytes) {
    // trunc drops any earlier contents; binary keeps the bytes unchanged on Windows.
    std::ofstream out(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool fileExists(const std::string &path) {
    return std::filesystem::exists(std::filesystem::u8path(path));
}

std::string withLineEnds(const std::string &text) {
#ifdef _WIN32
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return crlf;
#else
    return text;
#endif
}
