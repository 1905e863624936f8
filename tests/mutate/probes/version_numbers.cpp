// The version's four numbers as the identity record gives them to the loader: the texts below
// (one number, two, three, four, five; signs, blanks, letters, empty parts, numbers up to 65535)
// read into a record of zeroed storage, as the module's record is, and into one whose storage
// held other numbers, as the identity suite reads them; the four numbers printed with the text the
// record keeps (cut to its 23 characters). Numbers past 65535 are left out: %hu's conversion of them is
// undefined (the C standard leaves a result the object cannot hold to the library), and past a
// long so is atoi's; there the probe showed glibc's readings apart ("-99999999999": atoi's value
// cut to 16 bits is 0, %hu's 65535). The module builds its record from its own version, "0.3".
//
// probe: src/sdk/mod_info.cpp:13:5 swap: swapped: strncpy(field, text, size - 1); and field[size - 1] = '\0';
// probe: src/sdk/mod_info.cpp:13:33 constant: 1 to 0
// probe: src/sdk/mod_info.cpp:39:9 statement: statement dropped: return;
// probe: src/sdk/mod_info.cpp:36:16 argument: arguments version and "%hu.%hu" of sscanf(...) swapped
// probe: src/sdk/mod_info.cpp:36:55 constant: 2 to 3
// probe: src/sdk/mod_info.cpp:36:55 constant: 2 to 1
#include <stdio.h>
#include <string.h>

#include <new>

#include "module_sources.h"

namespace {

const char* const kVersions[] = {
    "",
    "7",
    "0.3",
    "1.2",
    "1.2.3",
    "1.2.3.4",
    "1.2.3.4.5",
    "1.2.x",
    "1.x",
    "x.1",
    "a.b",
    "1..2",
    ".5",
    "5.",
    "-1.2",
    "1.-2",
    "+3.4",
    " 1. 2",
    "1 .2",
    "65535.65535",
    "1e5.2",
    "0x10.0x20",
    "007.008",
    "1.2.3.x",
    "1.2.",
    "3.4 5",
    "\t9.8",
    "-0.0",
    "0.-0",
    "65535",
    "%hu.%hu",
    "1%2",
    "%%.%%",
    "%5hu.%hu",
    "1.2.3.4-and-a-long-tail-past-the-field",
    "abcdefghijklmnopqrstuvwxyz",
    "1.2.3.4.5.6.7.8.9.10.11.12",
};

alignas(ModInfo) unsigned char storage[sizeof(ModInfo)];

}  // namespace

int main() {
    for (const char* text : kVersions) {
        memset(storage, 0, sizeof storage);
        ModInfo* info = new (storage) ModInfo("id", "name", text, "author");
        printf("%-12s -> %u %u %u %u (%s)\n", text, info->major, info->minor, info->revision, info->build,
               info->version);
        memset(storage, 0xA5, sizeof storage);
        info = new (storage) ModInfo("id", "name", text, "author");
        printf("%-12s over 0xA5 -> %u %u %u %u\n", text, info->major, info->minor, info->revision, info->build);
    }
    return 0;
}
