// Heap calls made from inside one loaded library, counted by the test executable's own malloc,
// calloc, realloc and free, which hand on to the C library's.
#pragma once

// False where the allocation functions cannot be taken over (under the address sanitizer).
bool AllocCountingAvailable();
// From now on, count the heap calls whose caller lies in the loaded library whose file name
// contains `library`; false if no such library is loaded.
bool CountAllocationsFrom(const char* library);
// malloc, calloc and realloc calls counted so far (operator new reaches them too).
long CountedAllocations();
