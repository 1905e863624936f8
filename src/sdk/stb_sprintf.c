// stb_sprintf, carried in the module and exported under its own names for other mods; the
// module's own code formats with the C library.
#define STB_SPRINTF_IMPLEMENTATION
#include <stb/stb_sprintf.h>
