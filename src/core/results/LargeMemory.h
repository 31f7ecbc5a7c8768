#pragma once
#include <cstddef>
#include <memory>
#include <vector>

// Memory for a large array: whole huge pages where the system has them,
// which a single fault maps. Fresh pages are what a sort or a fill of many
// rows waits on most, on some machines more than on the work itself.
constexpr size_t HugePageBytes = size_t(2) << 20;

// bytes (a whole number of huge pages) at a huge page's start; throws std::bad_alloc.
char *mapLarge(size_t bytes);
void unmapLarge(char *data, size_t bytes);

// For the arrays of a sort: large ones in huge pages, small ones as usual.
template <class T>
struct LargeAllocator {
    using value_type = T;
    static constexpr size_t SmallBytes = size_t(256) << 10;
    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U> &) {}
    static size_t mapped(size_t n) { return (n * sizeof(T) + HugePageBytes - 1) / HugePageBytes * HugePageBytes; }
    T *allocate(size_t n)
    {
        if (n * sizeof(T) < SmallBytes)
            return std::allocator<T>().allocate(n);
        return reinterpret_cast<T *>(mapLarge(mapped(n)));
    }
    void deallocate(T *p, size_t n)
    {
        if (n * sizeof(T) < SmallBytes)
            std::allocator<T>().deallocate(p, n);
        else
            unmapLarge(reinterpret_cast<char *>(p), mapped(n));
    }
    friend bool operator==(const LargeAllocator &, const LargeAllocator &) { return true; }
};

template <class T>
using LargeVector = std::vector<T, LargeAllocator<T>>;
