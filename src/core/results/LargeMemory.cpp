/*
 * Maps anonymous memory that starts on a huge-page boundary on Unix, asking for huge pages where
 * MADV_HUGEPAGE exists; elsewhere it uses new[] and delete[].
 */
#include "LargeMemory.h"

#include <QtGlobal>

#if defined(Q_OS_UNIX)
#include <sys/mman.h>
#endif

#include <new>

char *mapLarge(size_t bytes)
{
#if defined(Q_OS_UNIX)
    // One extra huge page guarantees an aligned start inside the span: a map at 0x1FF000 aligns to
    // 0x200000, and the 4 KiB before it is unmapped.
    const size_t span = bytes + HugePageBytes;
    void *p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    const auto at = reinterpret_cast<quintptr>(p);
    const quintptr aligned = (at + HugePageBytes - 1) & ~quintptr(HugePageBytes - 1);
    if (aligned > at)
        munmap(p, aligned - at);
    // After trimming both ends exactly bytes stay mapped, which is what unmapLarge releases.
    if (const size_t tail = at + span - (aligned + bytes))
        munmap(reinterpret_cast<void *>(aligned + bytes), tail);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void *>(aligned), bytes, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<char *>(aligned);
#else
    return new char[bytes];
#endif
}

void unmapLarge(char *data, size_t bytes)
{
#if defined(Q_OS_UNIX)
    munmap(data, bytes);
#else
    Q_UNUSED(bytes);
    delete[] data;
#endif
}
