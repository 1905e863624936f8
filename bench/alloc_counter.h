// An allocation counter for the module's per-call work, for the one executable that links it.
//
// The executable defines malloc, calloc, realloc, free, the aligned allocators and every
// operator new and delete (exported with -rdynamic, so the module, the stand-ins and the C++
// runtime all reach them); each forwards to the C library's allocator. While counting is on, each
// call is charged to whoever asked for it: the nearest frame of the call stack that lies in the
// module or in a stand-in, passing over the C and C++ runtimes (so an allocation that the C
// library makes on the module's behalf is the module's); the executable's own when neither is on
// the stack.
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

// Call once the module is loaded: notes where each library lies and readies the stack walker.
// False when the module is not among the loaded libraries.
bool AllocCounterInit();
void AllocCounterStart();
void AllocCounterStop();
AllocCounts AllocCounterTake();  // the counts since the last take, and zeroes them
