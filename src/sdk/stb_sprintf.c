// stb_sprintf, carried in the module and exported under its own names for other mods; the
// module's own code formats with the C library.
// Byte copies only: by default the library copies text four bytes at a time through misaligned
// 32-bit pointers, which C leaves undefined (the sanitizer build stops there).
#define STB_SPRINTF_NOUNALIGNED
#define STB_SPRINTF_IMPLEMENTATION
#include <stb/stb_sprintf.h>
