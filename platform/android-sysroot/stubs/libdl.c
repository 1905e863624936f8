// Link stub of Android's libdl.so (API 21): the dynamic linker's entries the module calls.
#define STUB(name) \
    void name(void) {}

STUB(dlopen) STUB(dlsym)
