// The allocation functions of the test executable. The module's references bind to them
// (-rdynamic), and so do everyone else's; only calls whose return address lies in the watched
// library's segments are counted.
#include "alloc_count.h"

#include <link.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace {

struct Range {
    uintptr_t begin, end;
};

Range g_ranges[16];
int g_rangeCount;
long g_count;

int CollectSegments(struct dl_phdr_info* info, size_t, void* data) {
    const char* library = static_cast<const char*>(data);
    if (!info->dlpi_name || !strstr(info->dlpi_name, library)) return 0;
    for (int i = 0; i < info->dlpi_phnum && g_rangeCount < 16; i++) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
        g_ranges[g_rangeCount++] = Range{begin, begin + ph.p_memsz};
    }
    return 1;
}

}  // namespace

bool CountAllocationsFrom(const char* library) {
    g_rangeCount = 0;
    g_count = 0;
    dl_iterate_phdr(CollectSegments, const_cast<char*>(library));
    return g_rangeCount > 0;
}

long CountedAllocations() { return g_count; }

#if defined(__SANITIZE_ADDRESS__)

bool AllocCountingAvailable() { return false; }

#else

bool AllocCountingAvailable() { return true; }

namespace {

// Only the counting allocation functions ask (not built under the address sanitizer).
bool Watched(const void* caller) {
    uintptr_t at = (uintptr_t)caller;
    for (int i = 0; i < g_rangeCount; i++)
        if (at >= g_ranges[i].begin && at < g_ranges[i].end) return true;
    return false;
}

}  // namespace

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) __THROW {
    if (g_rangeCount && Watched(__builtin_return_address(0))) g_count++;
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) __THROW {
    if (g_rangeCount && Watched(__builtin_return_address(0))) g_count++;
    return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) __THROW {
    if (g_rangeCount && Watched(__builtin_return_address(0))) g_count++;
    return __libc_realloc(block, size);
}

void free(void* block) __THROW { __libc_free(block); }
}

#endif
