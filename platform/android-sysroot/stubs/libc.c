// Link stub of Android's libc.so: it gives the linker the names the module may import from libc at
// API 21 and nothing else, so a call to anything else fails the link. Never loaded.
#define STUB(name) \
    void name(void) {}

STUB(fopen)
STUB(fgets)
STUB(fclose)
STUB(sscanf)
STUB(snprintf)
STUB(vsnprintf)
STUB(atoi)
STUB(atof)
STUB(malloc)
STUB(calloc)
STUB(free)
STUB(srand)
STUB(rand)
STUB(strncpy)
STUB(strcmp)
STUB(strlen)
STUB(memcpy)
STUB(memset)
STUB(memmove)
STUB(time)
// What the compiler and the compiler helpers reach on their own: static destructors,
// the stack protector, and division by zero in libgcc's helpers.
STUB(__cxa_atexit)
STUB(__cxa_finalize)
STUB(__stack_chk_fail)
STUB(raise)
STUB(abort)

unsigned long __stack_chk_guard;
