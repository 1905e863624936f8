// The settings store: arbitrary INI content and arbitrary keys, sections, defaults and values
// through every Config::Get…, every Bind, every ConfigEntry setter, ParseColor and
// ConfigEntry::GetString.
//
// The module's Config is built once by its own constructor; for each input its service is the
// stand-in loader's INI store (the same parser and writer, compiled in here) holding the input's
// INI text, so that stores replaced per input are freed instead of kept as the loader keeps them.
//
// Input: a flags byte (bit 0-2 all clear: the store is not ready), the INI text (U16 length),
// then operations: an opcode byte and its arguments (strings as fuzz::Reader::String).
//
// Checked: with the store not ready, every operation gives its not-ready result and the service
// is never called; otherwise each Get… gives what the C library makes of the stored text (atoi,
// atof, atoi != 0, the service's own pointer) or, for a missing or empty key, the default, which
// is then stored as its text; every entry keeps its names and texts terminated inside their
// fields; ParseColor gives the colour the integer or the fraction form reads; GetString(buffer,
// size) copies as strncpy does into a buffer of exactly that size.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <type_traits>

#include "fuzz_env.h"
#include "loader/loader.h"
#include "sdk/sdk.h"
#include "settings_store.h"

namespace {

// Stands in for the loader's service behind the module's Config. Each interface method counts
// itself in `calls` and works on the one IniStore, so the handle argument is ignored.
class FuzzService : public LoaderConfigInterface {
public:
    // The same handle that LLVMFuzzerTestOneInput writes into g_config for each input.
    uint32_t CreateStore() override {
        ++calls;
        return 7;
    }
    // Takes the input's INI text whatever path is asked for, so loading reads no file.
    void LoadStore(uint32_t, const char*) override {
        ++calls;
        store.Parse(text);
    }
    // The text stays in memory, so a save writes no file.
    void SaveStore(uint32_t, const char*) override {
        ++calls;
        saved = store.Text();
    }
    // A missing key reads as "", just like a key stored empty. The checks follow that rule:
    // `present` below means that the text is not empty.
    const char* ReadValue(uint32_t, const char* section, const char* key) override {
        ++calls;
        const char* value = store.Read(section, key);
        return value ? value : "";
    }
    void WriteValue(uint32_t, const char* section, const char* key, const char* value) override {
        ++calls;
        store.Write(section, key, value);
    }
    // What a read sees now, without counting it as the module's call.
    std::string Peek(const std::string& section, const std::string& key) const {
        // Leaves `calls` alone, so the harness can look into the store without upsetting the check
        // that a store not ready makes no calls.
        const char* value = store.Read(section, key);
        return value ? value : "";
    }

    IniStore store;
    std::string text;
    std::string saved;
    int calls = 0;
};

// The module's members, by their C++ names; `this` goes first.
struct Members {
    // A non-static member function takes `this` as a hidden first argument under the platform's
    // C++ ABI, so plain function pointers with the object in front can call the module's methods.
    void (*init)(Config*);
    void (*save)(Config*);
    ConfigEntry* (*bindString)(Config*, const char*, const char*, const char*);
    ConfigEntry* (*bindInt)(Config*, const char*, int, const char*);
    ConfigEntry* (*bindFloat)(Config*, const char*, float, const char*);
    ConfigEntry* (*bindBool)(Config*, const char*, bool, const char*);
    ConfigEntry* (*bindColor)(Config*, const char*, rgba_t, const char*);
    const char* (*getString)(Config*, const char*, const char*, const char*);
    int (*getInt)(Config*, const char*, int, const char*);
    float (*getFloat)(Config*, const char*, float, const char*);
    bool (*getBool)(Config*, const char*, bool, const char*);
    rgba_t (*getColor)(Config*, const char*, rgba_t, const char*);
    void (*setString)(ConfigEntry*, const char*);
    void (*setInt)(ConfigEntry*, int);
    void (*setFloat)(ConfigEntry*, float);
    void (*setBool)(ConfigEntry*, bool);
    void (*setColor)(ConfigEntry*, rgba_t, bool);
    rgba_t (*parseColor)(ConfigEntry*);
    void (*entryGetString)(ConfigEntry*, char*, unsigned int);
    // Points at the module's own static pointer, not at an entry. It is set to null after each
    // input, because the entries bound during that input are freed.
    ConfigEntry** lastEntry;
};
Members m;

// Raw aligned storage, so that the module's exported constructor builds the object in place. One
// Config serves the whole process and is never destroyed.
alignas(Config) unsigned char g_configStorage[sizeof(Config)];
Config* g_config = reinterpret_cast<Config*>(g_configStorage);
FuzzService g_service;

// Takes the function type from the member it fills, so each signature is written once, in Members.
// Nothing compares it with the mangled name: a wrong pairing compiles and calls the function with
// the wrong arguments.
template <class F>
void Find(F& fn, const char* name) {
    fn = fuzz::Function<typename std::remove_pointer<F>::type>(name);
}

// Red is the lowest byte: r=1, g=2, b=3, a=4 packs to 0x04030201. The casts come before the shifts
// because an alpha of 128 or more shifted by 24 would not fit a signed int.
uint32_t Pack(rgba_t c) {
    return static_cast<uint32_t>(c.r) | static_cast<uint32_t>(c.g) << 8 | static_cast<uint32_t>(c.b) << 16 |
           static_cast<uint32_t>(c.a) << 24;
}

rgba_t ColourOf(fuzz::Reader& in) {
    rgba_t c;
    c.r = in.U8();
    c.g = in.U8();
    c.b = in.U8();
    c.a = in.U8();
    return c;
}

// Models a text kept in a fixed field with room for n characters and a terminator. The callers use
// 63 for names and 383 for texts.
std::string Cut(const std::string& s, size_t n) {
    std::string c(s.c_str());  // as a C string: up to the first NUL
    return c.size() > n ? c.substr(0, n) : c;
}

// The colour a text reads as, or `previous` when it is no colour.
uint32_t ReadColour(const char* text, uint32_t previous) {
    int v[4];
    // The integer form is tried first, so "1 0 0" is a red of 1 out of 255, not full red. In "0.5
    // 0 0" the %d stops at the point after one number, and the text falls through to the fraction
    // form.
    int n = sscanf(text, "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]);
    if (n == 3 || n == 4) {
        bool ok = true;
        // One number outside 0 to 255 rejects the integer form, not yet the text: "256 0 0" is
        // read again as fractions and fails there too, which leaves `previous`.
        for (int i = 0; i < n; ++i) ok = ok && v[i] >= 0 && v[i] <= 255;
        if (ok) return v[0] | v[1] << 8 | v[2] << 16 | (uint32_t)(n == 4 ? v[3] : 255) << 24;
    }
    float f[4];
    n = sscanf(text, "%f %f %f %f", &f[0], &f[1], &f[2], &f[3]);
    if (n == 3 || n == 4) {
        bool ok = true;
        // There is no lower bound, so "-1 0 0" passes here and becomes opaque black, 0xFF000000. A
        // NaN fails the comparison, so it makes the text no colour.
        for (int i = 0; i < n; ++i) ok = ok && f[i] <= 1.0f;
        if (ok) {
            uint32_t c[4] = {0, 0, 0, 255};
            for (int i = 0; i < n; ++i) {
                float p = f[i] * 255.0f;
                // The fraction is cut, not rounded: 0.5 gives 127.5 and then 127. Negative
                // products are set to 0 first, because converting a float of -1 or less to an
                // unsigned type is undefined.
                c[i] = p < 0.0f ? 0u : static_cast<uint32_t>(static_cast<uint8_t>(p));
            }
            return c[0] | c[1] << 8 | c[2] << 16 | c[3] << 24;
        }
    }
    return previous;
}

// Any NaN matches any other, as the payload does not matter. Everything else is compared bit by
// bit, so 0 and -0 differ.
bool SameFloat(float a, float b) {
    if (isnan(a) || isnan(b)) return isnan(a) && isnan(b);
    return memcmp(&a, &b, sizeof a) == 0;
}

// memchr stops at the field's size, so a missing terminator is found without reading past the
// field. New entries pass through here before their fields are compared as strings.
void CheckEntry(const ConfigEntry* e) {
    FUZZ_CHECK(e->owner == g_config, "an entry of another store");
    FUZZ_CHECK(memchr(e->section, 0, sizeof e->section), "entry section not terminated");
    FUZZ_CHECK(memchr(e->key, 0, sizeof e->key), "entry key not terminated");
    FUZZ_CHECK(memchr(e->text, 0, sizeof e->text), "entry text not terminated");
    FUZZ_CHECK(memchr(e->defaultText, 0, sizeof e->defaultText), "entry default text not terminated");
}

// Limits the entries kept for later operations, not the number of binds: an entry bound when the
// table is full is checked and then freed at once.
const int kMaxEntries = 16;
const int kMaxOps = 64;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Setup setup;
    setup.init3 = false;
    fuzz::LoadModule(setup);
    Find(m.init, "_ZN6Config4InitEv");
    Find(m.save, "_ZN6Config4SaveEv");
    // The Bind overloads differ only in the code for their value parameter: PKc for a text, i for
    // int, f for float, b for bool and 6rgba_t for the colour.
    Find(m.bindString, "_ZN6Config4BindEPKcS1_S1_");
    Find(m.bindInt, "_ZN6Config4BindEPKciS1_");
    Find(m.bindFloat, "_ZN6Config4BindEPKcfS1_");
    Find(m.bindBool, "_ZN6Config4BindEPKcbS1_");
    Find(m.bindColor, "_ZN6Config4BindEPKc6rgba_tS1_");
    Find(m.getString, "_ZN6Config9GetStringEPKcS1_S1_");
    Find(m.getInt, "_ZN6Config6GetIntEPKciS1_");
    Find(m.getFloat, "_ZN6Config8GetFloatEPKcfS1_");
    Find(m.getBool, "_ZN6Config7GetBoolEPKcbS1_");
    Find(m.getColor, "_ZN6Config8GetColorEPKc6rgba_tS1_");
    Find(m.setString, "_ZN11ConfigEntry9SetStringEPKc");
    Find(m.setInt, "_ZN11ConfigEntry6SetIntEi");
    Find(m.setFloat, "_ZN11ConfigEntry8SetFloatEf");
    Find(m.setBool, "_ZN11ConfigEntry7SetBoolEb");
    Find(m.setColor, "_ZN11ConfigEntry8SetColorE6rgba_tb");
    Find(m.parseColor, "_ZN11ConfigEntry10ParseColorEv");
    Find(m.entryGetString, "_ZN11ConfigEntry9GetStringEPcj");
    m.lastEntry = fuzz::Global<ConfigEntry*>("_ZN6Config10pLastEntryE");

    auto construct = fuzz::Function<void(Config*, const char*)>("_ZN6ConfigC1EPKc");
    construct(g_config, "Fuzz.SA");
    // At this point the Config still has the loader's real service. FuzzService replaces it at the
    // start of each input.
    FUZZ_CHECK(g_config->ready, "a store with the loader's service is not ready");
    return 0;
}

// The Config outlives the input, so its service, handle and flags are set afresh each time. Init
// can leave it ready and other operations can change it, and without the reset a crash might not
// reproduce from its input alone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader in(data, size);
    uint8_t flags = in.U8();
    bool ready = (flags & 7) != 0;
    g_service.text = in.Bytes(in.U16());
    g_service.store.Parse(g_service.text);
    g_service.calls = 0;
    g_config->service = &g_service;
    g_config->handle = 7;
    g_config->ready = ready;
    g_config->unsaved = false;

    ConfigEntry* entries[kMaxEntries];
    int entryCount = 0;

    for (int op = 0; op < kMaxOps && !in.Empty(); ++op) {
        uint8_t code = in.U8() % 19;
        // Codes 12 to 18 need a bound entry. Without one they fold onto 0 to 6, so 17 becomes 5, a
        // Bind that can supply the first entry. This also keeps the modulo by entryCount below
        // from dividing by zero.
        if (code >= 12 && entryCount == 0) code = static_cast<uint8_t>(code % 12);
        ConfigEntry* e = code >= 12 ? entries[in.U8() % entryCount] : nullptr;
        std::string key, section, before;
        if (code < 10) {
            key = in.String();
            section = in.String();
            // Read before the operation, because a get of a missing key stores its default and
            // would hide that the key was missing. Passing c_str() cuts both names at their first
            // NUL, as the module sees them.
            before = g_service.Peek(section.c_str(), key.c_str());
        }
        const char* k = key.c_str();
        const char* s = section.c_str();
        bool present = !before.empty();
        ConfigEntry* bound = nullptr;
        switch (code) {
        case 0: {
            std::string def = in.String();
            const char* r = m.getString(g_config, k, def.c_str(), s);
            if (!ready) {
                FUZZ_CHECK(!r, "GetString of a store not ready gave a text");
            } else if (present) {
                FUZZ_CHECK(r && strcmp(r, before.c_str()) == 0, "GetString is not the stored text");
            } else {
                // Compares pointers: the caller's own default must come back, not a copy. The next
                // check compares characters, since Peek returns a std::string.
                FUZZ_CHECK(r == def.c_str(), "GetString of a missing key is not the default");
                FUZZ_CHECK(g_service.Peek(s, k) == def.c_str(), "GetString stored another default");
            }
            break;
        }
        case 1: {
            int def = static_cast<int>(in.U32());
            int r = m.getInt(g_config, k, def, s);
            char text[16];
            snprintf(text, sizeof text, "%d", def);
            // A stored text that is no number still counts as present: "abc" gives 0, not the
            // default, and "12abc" gives 12.
            FUZZ_CHECK(r == (!ready ? 0 : present ? atoi(before.c_str()) : def), "GetInt gave %d", r);
            FUZZ_CHECK(!ready || present || g_service.Peek(s, k) == text, "GetInt stored another default");
            break;
        }
        case 2: {
            float def = in.Float(-1000.0f, 1000.0f);
            float r = m.getFloat(g_config, k, def, s);
            // Large values are cut to 23 characters: 1e30f is stored as "10000000150474662198766",
            // without its last digits or its point. The call still returns the default itself, not
            // a reading of that cut text.
            char text[24];
            snprintf(text, sizeof text, "%f", (double)def);
            float expected = !ready ? 0.0f : present ? (float)atof(before.c_str()) : def;
            FUZZ_CHECK(SameFloat(r, expected), "GetFloat gave %g, expected %g", (double)r, (double)expected);
            FUZZ_CHECK(!ready || present || g_service.Peek(s, k) == text, "GetFloat stored another default");
            break;
        }
        case 3: {
            bool def = (in.U8() & 1) != 0;
            bool r = m.getBool(g_config, k, def, s);
            // Only the leading integer counts: "2" is true, while "true" reads as 0 and is false.
            FUZZ_CHECK(r == (!ready ? false : present ? atoi(before.c_str()) != 0 : def), "GetBool gave %d", r);
            FUZZ_CHECK(!ready || present || g_service.Peek(s, k) == (def ? "1" : "0"),
                       "GetBool stored another default");
            break;
        }
        case 4: {
            rgba_t def = ColourOf(in);
            uint32_t r = Pack(m.getColor(g_config, k, def, s));
            uint32_t expected = 0xFF000000u;
            if (ready && present) {
                // The text is cut before it is parsed, so numbers beyond character 383 do not
                // count. When it is no colour, its atoi value is the packed result: "255" alone
                // gives 0x000000FF, red with alpha 0.
                std::string text = Cut(before, 383);
                expected = ReadColour(text.c_str(), static_cast<uint32_t>(atoi(text.c_str())));
            } else if (ready) {
                expected = Pack(def);
            }
            FUZZ_CHECK(r == expected, "GetColor gave %08x, expected %08x", r, expected);
            break;
        }
        case 5: bound = m.bindString(g_config, k, in.String().c_str(), s); break;
        case 6: bound = m.bindInt(g_config, k, static_cast<int>(in.U32()), s); break;
        case 7: bound = m.bindFloat(g_config, k, in.Float(-1000.0f, 1000.0f), s); break;
        case 8: bound = m.bindBool(g_config, k, (in.U8() & 1) != 0, s); break;
        case 9: bound = m.bindColor(g_config, k, ColourOf(in), s); break;
        case 10: m.save(g_config); break;
        case 11:
            // A store not ready becomes ready and loads its file.
            m.init(g_config);
            FUZZ_CHECK(g_config->ready, "Init left the store not ready");
            // The local copy has to follow the Config, or later operations would be held to the
            // not-ready results.
            ready = true;
            g_service.calls = 0;
            break;
        case 12: {
            std::string value = in.String();
            // Taken before the call, which may overwrite e->text. A value longer than 383
            // characters can never match, as the field cannot hold it.
            bool same = e->hasValue && strcmp(e->text, value.c_str()) == 0;
            std::string stored = g_service.Peek(e->section, e->key);
            m.setString(e, value.c_str());
            std::string text = Cut(value, 383);
            FUZZ_CHECK(e->text == text, "SetString holds another text");
            // Setting the same text again may leave the integer as it was. After ParseColor, for
            // example, it holds the packed colour and not atoi of the text.
            FUZZ_CHECK(same || e->intValue == atoi(text.c_str()), "SetString's integer is not atoi of the text");
            // An unchanged text must leave the store alone, even where the store holds something
            // else under that key, for instance after another entry with the same names has
            // written there.
            FUZZ_CHECK(same ? g_service.Peek(e->section, e->key) == stored : g_service.Peek(e->section, e->key) == text,
                       "SetString wrote %s", same ? "an unchanged text" : "another text");
            break;
        }
        case 13: {
            int v = static_cast<int>(in.U32());
            m.setInt(e, v);
            FUZZ_CHECK(e->intValue == v, "SetInt holds %d, not %d", e->intValue, v);
            break;
        }
        case 14: {
            float v = in.Float(-1000.0f, 1000.0f);
            // Follows float equality, so 0 and -0 count as unchanged, while a NaN never equals
            // anything and is excluded separately below.
            bool unchanged = e->hasValue && e->floatValue == v;  // then nothing is written
            m.setFloat(e, v);
            if (!isnan(v) && !unchanged) {
                // Values beyond the int range stick to its ends: 4e9 gives INT32_MAX and -1e30
                // gives INT32_MIN. The tests come first because such a cast is undefined. In
                // between, the fraction is dropped, so 2.9 gives 2.
                int32_t expected = v >= 2147483648.0f ? INT32_MAX : v <= -2147483648.0f ? INT32_MIN : (int32_t)v;
                FUZZ_CHECK(e->intValue == expected, "SetFloat(%g) holds the integer %d", (double)v, e->intValue);
            }
            break;
        }
        case 15: m.setBool(e, (in.U8() & 1) != 0); break;
        case 16: {
            rgba_t c = ColourOf(in);
            m.setColor(e, c, (in.U8() & 1) != 0);
            FUZZ_CHECK(e->intValue == c.r, "SetColor's integer is not the red byte");
            break;
        }
        case 17: {
            // Must be read before parseColor, which replaces intValue with its result. If the
            // integer is 5 and the text is "hello", the expected colour is 5.
            uint32_t previous = static_cast<uint32_t>(e->intValue);
            uint32_t r = Pack(m.parseColor(e));
            uint32_t expected = ReadColour(e->text, previous);
            FUZZ_CHECK(r == expected && static_cast<uint32_t>(e->intValue) == r,
                       "ParseColor of \"%s\" gave %08x, expected %08x", e->text, r, expected);
            break;
        }
        case 18: {
            unsigned size = in.U16() % 512;
            // The block has exactly the size passed on, so that a memory checker can notice a
            // write past it. Size 0 still gets one byte, because malloc(0) may return null.
            char* buffer = static_cast<char*>(malloc(size ? size : 1));
            char* expected = static_cast<char*>(malloc(size ? size : 1));
            memset(buffer, 0x5A, size ? size : 1);
            memset(expected, 0x5A, size ? size : 1);
            m.entryGetString(e, buffer, size);
            // For the text "abc", size 5 gives the letters and two zero bytes, while size 2 gives
            // "ab" with no terminator. Both buffers start with the same fill, so a byte that
            // GetString fails to write shows up as a difference.
            strncpy(expected, e->text, size);
            FUZZ_CHECK(memcmp(buffer, expected, size) == 0, "GetString(buffer, %u) is no strncpy", size);
            free(buffer);
            free(expected);
            break;
        }
        }
        if (code >= 5 && code <= 9) {
            FUZZ_CHECK(ready == (bound != nullptr), "Bind of a %s store gave %s", ready ? "ready" : "not ready",
                       bound ? "an entry" : "null");
            if (bound) {
                CheckEntry(bound);
                FUZZ_CHECK(bound->key == Cut(key, 63) && bound->section == Cut(section, 63),
                           "the entry's names are not the given ones cut to 63 characters");
                // Holds for each kind of Bind: a stored text wins over the default and is kept as
                // written, not reformatted as a number or a colour.
                if (present) FUZZ_CHECK(bound->text == Cut(before, 383), "the entry does not hold the stored text");
                if (entryCount < kMaxEntries)
                    entries[entryCount++] = bound;
                else
                    free(bound);
            }
        }
        if (e) CheckEntry(e);
        // `calls` starts at 0 for each input, so one stray call fails here right after the
        // operation that made it. Once Init has run, `ready` is true and the check no longer
        // applies.
        if (!ready) FUZZ_CHECK(g_service.calls == 0, "a store not ready called its service");
    }

    // Entries live as long as the module; these are the fuzzer's to drop. The module's operator
    // new is malloc.
    for (int i = 0; i < entryCount; ++i) free(entries[i]);
    *m.lastEntry = nullptr;
    return 0;
}
