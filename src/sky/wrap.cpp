// The wrap of a slot's rotation: the bits that taking off 360 one turn at a time gives, in a
// bounded number of steps whatever the value.
//
// A value is m * 2^e with m its 24-bit significand. Below 2^27 the last place divides 8 and
// 360 = 8 * 45, so every turn is exact and the turns end at the remainder modulo 360 (360 when it
// is 0), worked out here on the integers m and e. From 2^27 to 2^33 a turn rounds, but the same
// way all through a binade: it takes off a fixed number of last places (22.5 at 2^27, a tie that
// goes to the even significand, so 22 or 23 once and then 22; 11, 6, 3, 1 and 1 above), so the
// turns that stay in a binade are counted at once and one real subtraction crosses into the next.
// Above 2^33 a turn no longer changes the value (360 is less than half its last place): there the
// largest 360 * 2^n not above the value is taken off instead, again and again, which is exact and
// ends at the value modulo 360 * 2^25 or, when that is still above 2^33, modulo 360 * 2^24.
#include <float.h>

#include "sky/sky.h"
#include "sky/wrap.h"

namespace {

const float kTurn = 360.0f;
const float kExactBelow = 134217728.0f;   // 2^27: every turn below is exact
const float kTurnsStall = 8589934592.0f;  // 2^33: above it a turn leaves the value as it is
const uint32_t kHiddenBit = 0x800000u;    // 2^23, the top bit of a significand

// A positive normal value as significand * 2^exponent, the significand from 2^23 to 2^24 - 1.
struct Parts {
    uint32_t significand;
    int exponent;
};

Parts Split(float value) {
    uint32_t bits;
    __builtin_memcpy(&bits, &value, sizeof bits);
    return {(bits & 0x7FFFFFu) | kHiddenBit, (int)(bits >> 23) - 127 - 23};
}

// 2^p, for p from -126 to 127.
float PowerOfTwo(int p) {
    uint32_t bits = (uint32_t)(p + 127) << 23;
    float value;
    __builtin_memcpy(&value, &bits, sizeof value);
    return value;
}

// 2^j mod 360, j >= 0: 8 * (2^(j-3) mod 45) from j = 3 on, and 2^j mod 45 repeats every 12.
uint32_t PowerOfTwoModTurn(int j) {
    static const uint8_t kModulo45[12] = {1, 2, 4, 8, 16, 32, 19, 38, 31, 17, 34, 23};
    return j < 3 ? 1u << j : 8u * kModulo45[(j - 3) % 12];
}

// (significand * 2^exponent) mod (360 * 2^n), exactly, for 0 <= n - exponent <= 15: the result
// has at most 24 significant bits, so it is a float. (m mod (360 * 2^s) is the low s bits of m
// below (m >> s) mod 360.)
float TurnRemainder(Parts v, int n) {
    if (v.exponent >= n) {
        uint32_t r = (v.significand % 360u) * PowerOfTwoModTurn(v.exponent - n) % 360u;
        return (float)(int32_t)r * PowerOfTwo(n);
    }
    int s = n - v.exponent;
    uint32_t r = ((v.significand >> s) % 360u) << s | (v.significand & ((1u << s) - 1u));
    return (float)(int32_t)r * PowerOfTwo(v.exponent);
}

// Turns a value from 2^27 to 2^33 down below 2^27, binade by binade.
float TurnDownToExact(float value) {
    while (value >= kExactBelow) {
        Parts v = Split(value);
        int e = v.exponent;                           // the last place is 2^e, e from 4 to 10
        uint32_t above = v.significand - kHiddenBit;  // last places above the binade's bottom
        // A turn stays in the binade while at least 360 lies between the value and the bottom.
        uint32_t room = (360u + (1u << e) - 1u) >> e;
        if (above >= room) {
            // A turn takes off 360 / 2^e last places, rounded to the nearest, a tie to the even
            // significand; after one such turn the significand is even and stays so.
            uint32_t whole = 360u >> e, part = 360u & ((1u << e) - 1u), half = 1u << (e - 1);
            uint32_t step = part > half ? whole + 1u : whole;
            if (part == half) {
                uint32_t first = ((above - whole) & 1u) ? whole + 1u : whole;
                above -= first;
                step = (whole & 1u) ? whole + 1u : whole;
            }
            if (above >= room) above -= ((above - room) / step + 1u) * step;
            value = (float)(int32_t)(kHiddenBit + above) * PowerOfTwo(e);
        }
        // The turn that leaves the binade rounds on the finer grid below (and may land on the
        // binade's bottom itself, which the next round takes on).
        value = value - kTurn;
    }
    return value;
}

}  // namespace

float WrappedRotation(float rotation) {
    if (!(rotation > kTurn) || !(rotation <= FLT_MAX))
        return rotation;  // at most a turn, NaN, or infinity, which no turn brings down
    if (rotation > kTurnsStall) {
        Parts v = Split(rotation);
        float rest = TurnRemainder(v, 25);
        rotation = rest <= kTurnsStall ? rest : TurnRemainder(v, 24);
        if (!(rotation > kTurn)) return rotation;
    }
    rotation = TurnDownToExact(rotation);
    float rest = TurnRemainder(Split(rotation), 0);
    return rest > 0.0f ? rest : kTurn;
}

void WrapRotation(SkyboxSlot* slot) {
    // A value left alone is not stored again: on x86-32 a float comes back from a call through
    // the x87 stack, which would quiet a signalling NaN.
    float rotation = slot->rotation;
    if (rotation > kTurn && rotation <= FLT_MAX) slot->rotation = WrappedRotation(rotation);
}
