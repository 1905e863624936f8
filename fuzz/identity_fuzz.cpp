// The identity record: arbitrary id, name, version and author texts into ModInfo's constructor.
//
// Input: the four texts one after another, each ended by a NUL byte (a missing one is empty).
// The record is built in a heap block of exactly its size, zeroed as static storage is, so any
// write past a field or past the record is caught. Checked: every field holds the text cut as
// strncpy cuts it, terminated, the rest of the field zero; only the id is lower-cased, and only
// its ASCII capitals; the four numbers are what the C library's reads of the cut version give.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz_env.h"
#include "sdk/sdk.h"

namespace {

typedef void ModInfoCtor(ModInfo* self, const char* id, const char* name, const char* version, const char* author);
ModInfoCtor* g_construct;

void CheckField(const char* what, const char* field, size_t size, const std::string& text, bool lowerCase) {
    char expected[64];
    memset(expected, 0, sizeof expected);
    strncpy(expected, text.c_str(), size);
    expected[size - 1] = '\0';
    if (lowerCase) {
        for (size_t i = 0; expected[i]; ++i) {
            unsigned char c = static_cast<unsigned char>(expected[i]);
            if (c >= 'A' && c <= 'Z') expected[i] = static_cast<char>(c | 0x20);
        }
    }
    FUZZ_CHECK(memcmp(field, expected, size) == 0, "ModInfo %s is not the %s text cut to %zu bytes", what,
               lowerCase ? "lower-cased" : "given", size - 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Setup setup;
    setup.init3 = false;
    fuzz::LoadModule(setup);
    g_construct = fuzz::Function<ModInfoCtor>("_ZN7ModInfoC1EPKcS1_S1_S1_");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text[4];
    size_t at = 0;
    for (int i = 0; i < 4 && at < size; ++i) {
        const void* nul = memchr(data + at, 0, size - at);
        size_t end = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) : size;
        text[i].assign(reinterpret_cast<const char*>(data + at), end - at);
        at = end + 1;
    }

    ModInfo* info = static_cast<ModInfo*>(calloc(1, sizeof(ModInfo)));
    g_construct(info, text[0].c_str(), text[1].c_str(), text[2].c_str(), text[3].c_str());

    CheckField("id", info->id, sizeof info->id, text[0], true);
    CheckField("name", info->name, sizeof info->name, text[1], false);
    CheckField("version", info->version, sizeof info->version, text[2], false);
    CheckField("author", info->author, sizeof info->author, text[3], false);

    // The numbers, read from the cut text as the record's constructor reads them. Every attempt that
    // succeeds assigns all the numbers it names; when none does, no attempt assigned minor (each
    // assigned fewer than two values), so it keeps the zero of the storage.
    unsigned short n[4] = {0, 0, 0, 0};
    const char* v = info->version;
    if (sscanf(v, "%hu.%hu.%hu.%hu", &n[0], &n[1], &n[2], &n[3]) != 4) {
        n[3] = 0;
        if (sscanf(v, "%hu.%hu.%hu", &n[0], &n[1], &n[2]) != 3) {
            n[2] = 0;
            if (sscanf(v, "%hu.%hu", &n[0], &n[1]) != 2) {
                n[0] = static_cast<unsigned short>(atoi(v));
                n[1] = 0;
            }
        }
    }
    FUZZ_CHECK(info->major == n[0] && info->minor == n[1] && info->revision == n[2] && info->build == n[3],
               "ModInfo numbers %u.%u.%u.%u for version \"%s\", expected %u.%u.%u.%u", info->major, info->minor,
               info->revision, info->build, v, n[0], n[1], n[2], n[3]);
    free(info);
    return 0;
}
