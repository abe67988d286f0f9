// LWO2 object files: reading them into an Object and writing it back.
//
// The reader is safe for untrusted input: every length and count is checked
// against the bytes really there before anything is read or allocated. It
// keeps the file open beside the object, in an LwoSource, with the file's
// identity as read, so that map values can be fetched later and the writer
// can put every chunk back byte for byte (copied from the open file); only
// the VMAP chunks of maps marked changed are written anew. Values are
// fetched, and chunks copied, only while the file is still the one read:
// a file changed, replaced or cut meanwhile fails with LwoFault::Changed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "modeler/files/files.h"
#include "modeler/lwo/lwo_error.h"
#include "modeler/object/object.h"

// A top-level chunk of the file (header and pad byte included), and what it
// belongs to.
struct LwoChunk {
    LWID id = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t layer = kNoValue; // index into Object::layers; kNoValue before any layer
    uint32_t group = kNoValue; // index into that layer's point groups; kNoValue before its first PNTS
    uint32_t map = kNoValue;   // for a VMAP chunk: index into that layer's maps
};

// Where a map's values lie in the file: its VMAP chunks, in file order.
struct LwoMapSource {
    uint32_t layer = 0;
    std::vector<uint32_t> chunks; // indices into LwoSource::chunks
    uint64_t records = 0;
    bool ascending = true; // its points come in ascending order, each once
};

// What an object read from a file needs to be written back: the file (held
// open, with its identity: device, inode, size and times) and its chunks. It must outlive the object's use,
// and stays where it is made: the object's map fetcher points at it.
struct LwoSource {
    FileView file;
    std::vector<LwoChunk> chunks;
    // For each layer, the index of the first point of each of its PNTS
    // chunks, in file order: map records after a PNTS chunk count from there.
    std::vector<std::vector<uint32_t>> pointGroups;
    std::vector<LwoMapSource> maps; // by VertexMap::sourceId
    // The fetcher's reads, whose buffer is kept from one map to the next.
    mutable SpanReader valueBytes;

    LwoSource() = default;
    LwoSource(const LwoSource &) = delete;
    LwoSource &operator=(const LwoSource &) = delete;
};

// When a map's values are read: with the file, or when first needed (a run
// that touches a few maps of many reads only those).
enum class LwoValues { Now, WhenNeeded };

// Reads a file without blocking on a FIFO or a device (anything but a
// regular file is refused). On failure, object and source are left empty
// and error says why.
bool readLwo(const std::string &path, Object &object, LwoSource &source, LwoError &error,
             LwoValues values = LwoValues::Now);

// Reads a file's bytes, copied into source; name is what error.file says.
bool readLwoBytes(std::string_view bytes, const std::string &name, Object &object, LwoSource &source,
                  LwoError &error);

// The file bytes for an object: the chunks of its source with the changed
// maps' VMAP chunks written anew, or, for an object made in memory (source
// null), a LAYR, PNTS and VMAPs a layer. Without changes an object read from
// a file gives its bytes back.
bool lwoBytes(const Object &object, const LwoSource *source, std::string &bytes, LwoError &error);

// Writes the same bytes to path: streamed into a new file beside it, which
// then takes its place (see beginSave). On failure the target is as it was.
// An object with a map whose values could not be fetched is never written,
// nor one whose file changed since it was read (checked before the first
// byte and again before the new file takes the target's place).
bool writeLwo(const Object &object, const LwoSource *source, const std::string &path, LwoError &error);

// The error for the first map of the object whose values could not be
// fetched (LwoFault::Changed, OutOfMemory or CannotOpen); false when none
// failed. error.file is left as it is.
bool lwoFetchError(const Object &object, LwoError &error);

// The line for a run that could not fetch the values it needed from file:
// what the first failed map says, else that the file changed.
std::string lwoFetchErrorText(const Object &object, const std::string &file);

// Calls visit once for each polygon of that type (FACE, PTCH, ...) in the
// layer's POLS chunks, in file order, with its point indices in the layer.
// The reading checked the indices against their PNTS chunk; false when the
// file is no longer the one read or its bytes cannot be read.
typedef void (*LwoPolygonVisit)(void *context, const uint32_t *points, uint32_t count);
bool walkPolygons(const LwoSource &source, uint32_t layer, LWID type, LwoPolygonVisit visit, void *context);
