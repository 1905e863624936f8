// Bits and words the suites compare and patch: a float's bit pattern, a float written as its bit
// pattern, and little-endian 32-bit words inside a file's bytes.
#pragma once

#include <gtest/gtest.h>

#include <stddef.h>
#include <stdint.h>
#include <string.h>

inline uint32_t Bits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The float of a bit pattern: expected values are written as FloatOf(0x3F800000u) // 1.0.
inline float FloatOf(uint32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

// Float equality to the bit, with both values shown on failure.
#define EXPECT_FLOAT_BITS(expected, actual) \
    EXPECT_EQ(Bits(expected), Bits(actual)) \
        << #actual << " = " << (actual) << ", expected " << #expected << " = " << (expected)

// The little-endian word at `at` of a byte string or vector.
template <class Bytes>
uint32_t Word(const Bytes& b, size_t at) {
    uint32_t word = 0;
    for (int i = 3; i >= 0; i--) word = word << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
    return word;
}

template <class Bytes>
void SetWord(Bytes& b, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; i++) b[at + i] = static_cast<typename Bytes::value_type>(value >> (8 * i));
}
