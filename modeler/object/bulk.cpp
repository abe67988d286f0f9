/*
 * On Linux, bulk memory is mapped straight from the system in whole 2 MiB pages aligned to a 2 MiB
 * boundary, and unmapped on release. Elsewhere it comes from global operator new and delete, and
 * the advice functions do nothing. allocateBulk maps one large page more than it needs and trims
 * both ends. releaseBulk must get the same byte count so that it unmaps the same rounded size.
 */
#include "modeler/object/bulk.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

#ifdef __linux__

namespace {

constexpr size_t kLargePage = size_t(2) << 20;

size_t roundUp(size_t value) {
    // This works because kLargePage is a power of two; for example, 3 MiB rounds up to 4 MiB.
    return (value + kLargePage - 1) & ~(kLargePage - 1);
}

} // namespace

// A mapping of whole large pages aligned to one: the slack mapped to align
// it is given back at once.
void *allocateBulk(size_t bytes) {
    size_t size = roundUp(bytes);
    // Checks that neither the rounding nor the extra large page wraps around size_t.
    if (size < bytes || size + kLargePage < size) throw std::bad_alloc();
    // The extra large page ensures that an aligned run of size bytes lies somewhere inside the
    // mapping.
    void *mapped =
        mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    uintptr_t start = uintptr_t(mapped), aligned = (start + kLargePage - 1) & ~uintptr_t(kLargePage - 1);
    if (aligned > start) munmap(mapped, size_t(aligned - start));
    // The slack before and after the aligned run adds up to kLargePage. For example, a start 4 KiB
    // past a boundary frees 2 MiB minus 4 KiB in front and 4 KiB behind.
    size_t after = size_t(start + size + kLargePage - (aligned + size));
    if (after > 0) munmap(reinterpret_cast<void *>(aligned + size), after);
    return reinterpret_cast<void *>(aligned);
}

void releaseBulk(void *memory, size_t bytes) {
    // Rounds again so that it unmaps exactly the pages allocateBulk kept; a null pointer is passed
    // over.
    if (memory) munmap(memory, roundUp(bytes));
}

void adviseFilled(void *bulk, size_t bytes) {
#ifdef MADV_HUGEPAGE
    size_t whole = bytes & ~(kLargePage - 1);
    // For 5 MiB, whole is 4 MiB and the 1 MiB left is at least half a page, so 6 MiB is advised.
    // For 4.5 MiB, only 4 MiB is advised.
    size_t advised = bytes - whole >= kLargePage / 2 ? whole + kLargePage : whole;
    if (advised > 0) madvise(bulk, advised, MADV_HUGEPAGE);
#else
    (void)bulk;
    (void)bytes;
#endif
}

void adviseFilledWithin(const void *memory, size_t bytes) {
#ifdef MADV_HUGEPAGE
    // The start is rounded up and the end rounded down, so only large pages wholly inside the
    // range are advised.
    uintptr_t start = (uintptr_t(memory) + kLargePage - 1) & ~uintptr_t(kLargePage - 1);
    uintptr_t end = (uintptr_t(memory) + bytes) & ~uintptr_t(kLargePage - 1);
    if (end > start) madvise(reinterpret_cast<void *>(start), size_t(end - start), MADV_HUGEPAGE);
#else
    (void)memory;
    (void)bytes;
#endif
}

#else

void *allocateBulk(size_t bytes) {
    return ::operator new(bytes);
}

void releaseBulk(void *memory, size_t) {
    ::operator delete(memory);
}

void adviseFilled(void *, size_t) {}

void adviseFilledWithin(const void *, size_t) {}

#endif
