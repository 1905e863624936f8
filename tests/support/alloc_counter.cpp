// The allocation counter: the allocator taken over, each call charged by a walk of the stack.
//
// Everything here may run inside any allocation of the process, before main and inside the
// stack walker's own start-up, so it forwards at once unless counting is on and it is not already
// inside itself; the owners' address ranges are fixed before counting starts.
#include "alloc_counter.h"

#include <errno.h>
#include <execinfo.h>
#include <link.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define CELESTROVA_ALLOC_COUNTER 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CELESTROVA_ALLOC_COUNTER 0
#endif
#endif
#ifndef CELESTROVA_ALLOC_COUNTER
#define CELESTROVA_ALLOC_COUNTER 1
#endif

bool AllocCounterAvailable() { return CELESTROVA_ALLOC_COUNTER; }

#if CELESTROVA_ALLOC_COUNTER

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}

namespace {

enum Owner { kModule, kStandin, kDriver, kRuntime, kUnknown };

struct Range {
    uintptr_t begin, end;
    Owner owner;
};

const int kMaxRanges = 128;
Range ranges[kMaxRanges];
int rangeCount = 0;

volatile bool counting = false;
thread_local bool inside = false;
AllocCounts counts;

bool EndsWith(const char* s, const char* tail) {
    size_t n = strlen(s), m = strlen(tail);
    return n >= m && strcmp(s + n - m, tail) == 0;
}

Owner OwnerOf(const char* name) {
    if (name[0] == '\0') return kDriver;  // the executable is listed without a name
    if (EndsWith(name, "/libCelestrova.so")) return kModule;
    if (EndsWith(name, "/libGTASA.so") || EndsWith(name, "/libQRV.so") || EndsWith(name, "/liblog.so")) return kStandin;
    return kRuntime;  // C and C++ runtimes, the dynamic linker, the vDSO
}

int NoteObject(struct dl_phdr_info* info, size_t, void*) {
    Owner owner = OwnerOf(info->dlpi_name ? info->dlpi_name : "");
    for (int i = 0; i < info->dlpi_phnum && rangeCount < kMaxRanges; i++) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
        ranges[rangeCount++] = {begin, begin + ph.p_memsz, owner};
    }
    return 0;
}

Owner OwnerAt(uintptr_t address) {
    for (int i = 0; i < rangeCount; i++) {
        if (address >= ranges[i].begin && address < ranges[i].end) return ranges[i].owner;
    }
    return kUnknown;
}

// The allocator's own caller first: where it is the module or a stand-in, it decides. That holds
// also where the stack cannot be walked through the caller (the module's ARM builds carry no
// unwind tables, so the walk ends at the allocator there). Otherwise the frames above the
// allocator (frame 0 is Charge, frame 1 the allocator function): the first frame in the module or
// a stand-in decides. The runtimes are passed over, and so is the executable, whose exported
// copies of C++ library templates the stand-ins' calls may bind to; only a stack with neither
// module nor stand-in on it is the executable's own.
inline __attribute__((always_inline)) Owner Caller(const void* returnAddress) {
    Owner direct = OwnerAt((uintptr_t)returnAddress - 1);
    if (direct == kModule || direct == kStandin) return direct;
    void* frames[64];
    int n = backtrace(frames, 64);
    bool driver = false;
    for (int i = 2; i < n; i++) {
        Owner owner = OwnerAt((uintptr_t)frames[i] - 1);
        if (owner == kModule || owner == kStandin) return owner;
        if (owner == kDriver) driver = true;
    }
    return driver ? kDriver : kUnknown;
}

AllocTally& TallyOf(Owner owner) {
    switch (owner) {
    case kModule: return counts.module;
    case kStandin: return counts.standins;
    case kDriver: return counts.driver;
    default: return counts.unknown;
    }
}

// Charges one call; called straight from each allocator function with the allocator's return
// address, never inlined, so that the walk finds exactly two frames of its own.
__attribute__((noinline)) void Charge(bool allocation, const void* returnAddress) {
    if (!counting || inside) return;
    inside = true;
    AllocTally& tally = TallyOf(Caller(returnAddress));
    if (allocation)
        tally.allocations++;
    else
        tally.releases++;
    inside = false;
}

}  // namespace

bool AllocCounterInit() {
    rangeCount = 0;
    dl_iterate_phdr(NoteObject, nullptr);
    // The first walk loads the unwinder (an allocation of its own); done now, not while counting.
    void* frames[4];
    backtrace(frames, 4);
    for (int i = 0; i < rangeCount; i++) {
        if (ranges[i].owner == kModule) return true;
    }
    return false;
}

void AllocCounterStart() { counting = true; }
void AllocCounterStop() { counting = false; }

AllocCounts AllocCounterTake() {
    AllocCounts taken = counts;
    counts = AllocCounts();
    return taken;
}

// ---- The allocator, taken over ----

extern "C" {

void* malloc(size_t size) {
    Charge(true, __builtin_return_address(0));
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    Charge(true, __builtin_return_address(0));
    return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) {
    Charge(true, __builtin_return_address(0));
    return __libc_realloc(p, size);
}

void free(void* p) {
    if (p) Charge(false, __builtin_return_address(0));
    __libc_free(p);
}

void* memalign(size_t alignment, size_t size) {
    Charge(true, __builtin_return_address(0));
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    Charge(true, __builtin_return_address(0));
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    Charge(true, __builtin_return_address(0));
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}

}  // extern "C"

static inline __attribute__((always_inline)) void* New(size_t size) {
    Charge(true, __builtin_return_address(0));
    void* p = __libc_malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

static inline __attribute__((always_inline)) void* NewAligned(size_t size, size_t alignment) {
    Charge(true, __builtin_return_address(0));
    void* p = __libc_memalign(alignment, size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

static inline __attribute__((always_inline)) void Delete(void* p) {
    if (p) Charge(false, __builtin_return_address(0));
    __libc_free(p);
}

void* operator new(size_t size) { return New(size); }
void* operator new[](size_t size) { return New(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    Charge(true, __builtin_return_address(0));
    return __libc_malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    Charge(true, __builtin_return_address(0));
    return __libc_malloc(size ? size : 1);
}
void* operator new(size_t size, std::align_val_t a) { return NewAligned(size, (size_t)a); }
void* operator new[](size_t size, std::align_val_t a) { return NewAligned(size, (size_t)a); }
void operator delete(void* p) noexcept { Delete(p); }
void operator delete[](void* p) noexcept { Delete(p); }
void operator delete(void* p, size_t) noexcept { Delete(p); }
void operator delete[](void* p, size_t) noexcept { Delete(p); }
void operator delete(void* p, std::align_val_t) noexcept { Delete(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Delete(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Delete(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Delete(p); }

#else

bool AllocCounterInit() { return false; }
void AllocCounterStart() {}
void AllocCounterStop() {}
AllocCounts AllocCounterTake() { return AllocCounts(); }

#endif
