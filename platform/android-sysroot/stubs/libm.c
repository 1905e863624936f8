// Link stub of Android's libm.so: the one function the module calls.
#define STUB(name) \
    void name(void) {}

STUB(log10f)
