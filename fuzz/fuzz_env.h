// What every fuzz target shares: a folder with the sample sky (textures, manifest, dome), the
// module loaded once per process through the stand-in loader as the tests load it, the module's
// exported names looked up by name, a reader that turns fuzz bytes into values, and checks that
// abort, so that libFuzzer records a broken invariant as a crash with its input.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "standin/gtasa.h"
#include "standin/log.h"
#include "standin/qrv.h"

namespace fuzz {

// Textures of the sample database "celestrova".
extern const char* const kTextureNames[];
extern const int kTextureCount;

// A manifest giving every weather a texture: some weathers share one, two have a name the
// database lacks, slot 20 has the stars.
extern const char* const kSampleManifest;

struct Setup {
    const char* manifest = kSampleManifest;  // null: no manifest file
    bool dome = true;                        // the sample dome as skybox.dff
    bool init3 = true;                       // run the game's third stage (slots, textures, dome)
};

// Makes the folder, loads the game and the module (start-up, OnModPreLoad, OnModLoad) and, when
// asked, runs the game's third stage. Aborts if any of it fails. Once per process.
void LoadModule(const Setup& setup);

const std::string& FilesDir();
const std::string& TexdbDir();  // FilesDir()/texdb/celestrova
void WriteFile(const std::string& path, const void* data, size_t size);

// An exported name of the module; aborts when it is absent.
void* Symbol(const char* name);
template <class T>
T* Global(const char* name) {
    return static_cast<T*>(Symbol(name));
}
template <class F>
F* Function(const char* name) {
    return reinterpret_cast<F*>(Symbol(name));
}
void* GameSymbol(const char* name);

// Prints the broken invariant and aborts.
[[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

#define FUZZ_CHECK(condition, ...)                   \
    do {                                             \
        if (!(condition)) ::fuzz::Fail(__VA_ARGS__); \
    } while (0)

// Fuzz bytes read front to back; past the end every read gives zeros.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool Empty() const { return p_ >= end_; }
    size_t Left() const { return static_cast<size_t>(end_ - p_); }
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    // A float for a value whose natural range is [lo, hi]: mostly spread over that range, often
    // one of the hard values (0, -0, NaN, infinities, extremes, values at the module's
    // thresholds), sometimes any bit pattern.
    float Float(float lo, float hi);
    // `n` bytes (fewer at the end); handed on as c_str(), a NUL among them ends the text there.
    std::string Bytes(size_t n);
    // A string of length U8(), or of U16() % 1024 when that byte is 255.
    std::string String();

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

}  // namespace fuzz
