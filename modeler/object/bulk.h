// Memory for large arrays. Touching a fresh page costs far more than the
// bytes in it, so an array of megabytes that is about to be filled whole
// asks for large pages (2 MiB on Linux): one fault then stands for 512.
// Arrays reserved whole but filled in part (a change list with room for
// every point) keep small pages, so that only what they hold is resident.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

// Allocations from this size on are bulk: whole large pages of their own,
// aligned to one, given back to the system when released.
constexpr size_t kBulkFrom = size_t(1) << 20;

void *allocateBulk(size_t bytes); // throws std::bad_alloc
void releaseBulk(void *memory, size_t bytes);

// Asks for large pages over the first bytes of a bulk allocation, which are
// about to be filled; a last large page less than half filled is left to
// small pages. A hint: a system without large pages ignores it.
void adviseFilled(void *bulk, size_t bytes);

// The same for memory from anywhere: only the large pages wholly inside
// [memory, memory + bytes) are asked for.
void adviseFilledWithin(const void *memory, size_t bytes);

template <typename T> struct BulkAllocator {
    typedef T value_type;
    BulkAllocator() = default;
    template <typename U> BulkAllocator(const BulkAllocator<U> &) {}
    T *allocate(size_t count) {
        if (count > size_t(-1) / sizeof(T)) throw std::bad_alloc();
        size_t bytes = count * sizeof(T);
        return static_cast<T *>(bytes >= kBulkFrom ? allocateBulk(bytes) : ::operator new(bytes));
    }
    void deallocate(T *memory, size_t count) {
        size_t bytes = count * sizeof(T);
        if (bytes >= kBulkFrom)
            releaseBulk(memory, bytes);
        else
            ::operator delete(memory);
    }
    template <typename U> bool operator==(const BulkAllocator<U> &) const { return true; }
    template <typename U> bool operator!=(const BulkAllocator<U> &) const { return false; }
};

template <typename T> using BulkVector = std::vector<T, BulkAllocator<T>>;

// Reserves room for count elements, about to be filled: in large pages when
// the room is bulk.
template <typename T> void reserveFilled(BulkVector<T> &array, size_t count) {
    array.reserve(count);
    if (array.capacity() * sizeof(T) >= kBulkFrom && array.size() < count)
        adviseFilled(array.data(), count * sizeof(T));
}
