// The allocation counter of the suites and the benchmarks: who asks for heap memory while the
// module runs, for an executable that links it (the end-to-end suite, the allocation count).
//
// The executable defines malloc, calloc, realloc, free, the aligned allocators and every
// operator new and delete (exported with -rdynamic, so the module, the stand-ins and the C++
// runtime all reach them); each forwards to the C library's allocator. While counting is on, each
// call is charged to whoever asked for it: the nearest frame of the call stack that lies in the
// module or in a stand-in, passing over the C and C++ runtimes (so an allocation that the C
// library makes on the module's behalf is the module's); the executable's own when neither is on
// the stack. Where the stack cannot be walked through the module (its ARM builds carry no unwind
// tables), a call straight from the module is still the module's, but one the C library makes on
// its behalf is not seen as such.
#pragma once

struct AllocTally {
    long allocations;  // malloc, calloc, realloc, aligned allocators, operator new
    long releases;     // free and operator delete of a non-null pointer
};

struct AllocCounts {
    AllocTally module;    // libCelestrova.so
    AllocTally standins;  // libGTASA.so, libQRV.so, liblog.so: their records of what the module did
    AllocTally driver;    // the executable itself
    AllocTally unknown;   // no frame of any of these on the stack (or it could not be walked)
};

// False where the allocator cannot be taken over (under the address sanitizer, which owns it):
// nothing is counted there.
bool AllocCounterAvailable();
// Call once the module is loaded: notes where each library lies and readies the stack walker.
// False when the module is not among the loaded libraries, or the counter is not available.
bool AllocCounterInit();
void AllocCounterStart();
void AllocCounterStop();
AllocCounts AllocCounterTake();  // the counts since the last take, and zeroes them
