// Link stub of Android's liblog.so: the one function the module calls.
#define STUB(name) \
    void name(void) {}

STUB(__android_log_write)
