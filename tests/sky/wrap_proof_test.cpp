// The wrap of a rotation against the loop it stands for: while the value is above 360, take off
// 360 (in single precision, rounded to nearest even), and where a turn leaves the value as it
// is, take off the largest 360 * 2^n not above it instead. The wrap's own source is compiled
// into this test; the module's frames with such rotations are in frame_test.cpp.
//
// - Every float from 360 to 2^33, binade by binade (host32; one test per binade, so ctest
//   runs them side by side). The loop's result for each value is the loop's result one turn
//   lower, so the values are walked upwards with the results of the last 360 degrees kept. The
//   walk checks the wrap and the test's own fast reference (the loop in integer arithmetic,
//   below) against those results.
// - Samples of every binade from 360 to 2^33 (its first and last floats and a few between)
//   against the plain loop, and every float of a stretch at the bottom and the top of each
//   binade against the integer loop, on every build (the emulated and instrumented ones too).
// - Above 2^33: every float of stretches at the bottom, around 360 * 2^25 and at the top, and
//   samples of every binade, against the big steps taken as written until a turn changes the
//   value, and from there the integer loop; and a few values against the whole loop as written.
// - NaN, infinities and values of 360 or less are left as they are.
#include <float.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "sky/sky.h"
#include "sky/wrap.h"

namespace {

uint32_t Bits(float v) {
    uint32_t b;
    memcpy(&b, &v, sizeof b);
    return b;
}

float FromBits(uint32_t b) {
    float v;
    memcpy(&v, &b, sizeof v);
    return v;
}

// The loop one turn at a time, as written; it ends for every value up to 2^33.
float TurnByTurn(float r) {
    while (r > 360.0f) r = r - 360.0f;
    return r;
}

// Where one turn no longer changes the value, the largest 360 * 2^n not above it is taken off,
// as often as needed; returns the first value a turn changes (or one of 360 or less).
float BigStepsUntilATurnCounts(float r) {
    while (r > 360.0f && r - 360.0f == r) {
        float turns = 360.0f;
        while (turns * 2.0f <= r) turns = turns * 2.0f;
        r = r - turns;
    }
    return r;
}

// The whole loop as written: turns, and big steps where a turn changes nothing.
float LoopAsWritten(float r) {
    while (r > 360.0f) {
        float turned = r - 360.0f;
        if (turned == r) {
            if (!(r <= FLT_MAX)) break;
            float turns = 360.0f;
            while (turns * 2.0f <= r) turns = turns * 2.0f;
            turned = r - turns;
        }
        r = turned;
    }
    return r;
}

// ---- The loop in integer arithmetic: the test's own reference, fast, sharing nothing with the wrap ----
//
// Every float from 360 to 2^33 is a whole number of 2^-15 (the last place of the binade from 256
// up), so a value is held as that number of units in 64 bits, and a turn is the exact difference
// rounded to the last place of its own binade, a tie to the even multiple: the float subtraction.
// Where the last place divides a turn (up to 8, below 2^27) every turn left is exact, and the loop
// ends at the remainder (a turn for 0). Above, inside a binade, a turn takes off the same number
// of units each time once a first one has made the significand even (a tie goes to even), so
// after two turns the ones that stay in the binade are taken at once.

const uint64_t kUnitsPerDegree = 1u << 15;
const uint64_t kTurnUnits = 360 * kUnitsPerDegree;

int BitLength(uint64_t n) { return n == 0 ? 0 : 64 - __builtin_clzll(n); }

// The last place of a float of n units, n > 0 (a significand holds 24 bits).
uint64_t LastPlace(uint64_t n) { return BitLength(n) > 24 ? uint64_t(1) << (BitLength(n) - 24) : 1; }

uint64_t RoundToFloat(uint64_t n) {
    const uint64_t place = LastPlace(n);
    uint64_t q = n / place;
    const uint64_t r = n % place;
    if (r * 2 > place || (r * 2 == place && (q & 1) != 0)) ++q;
    return q * place;
}

uint64_t TurnUnits(uint64_t n) { return RoundToFloat(n - kTurnUnits); }

uint64_t LoopEndUnits(uint64_t n) {
    while (n > kTurnUnits) {
        const uint64_t place = LastPlace(n);
        if (kTurnUnits % place == 0) return (n - 1) % kTurnUnits + 1;
        const uint64_t once = TurnUnits(n);
        if (once <= kTurnUnits || LastPlace(once) != place) {
            n = once;
            continue;
        }
        const uint64_t twice = TurnUnits(once);
        if (LastPlace(twice) != place) {
            n = twice;
            continue;
        }
        // A turn takes `step` while its exact difference stays in the binade (at least `bottom`).
        const uint64_t step = once - twice, bottom = uint64_t(1) << (BitLength(twice) - 1);
        const uint64_t more = twice >= bottom + kTurnUnits ? (twice - bottom - kTurnUnits) / step + 1 : 0;
        n = twice - more * step;
    }
    return n;
}

// The loop's end for a value from 360 to 2^33.
float IntegerLoop(float r) {
    return (float)((double)LoopEndUnits((uint64_t)((double)r * (double)kUnitsPerDegree)) / (double)kUnitsPerDegree);
}

// A fixed sequence of pseudo-random numbers, so every run checks the same samples.
uint32_t Next(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state;
}

const uint32_t k360 = 0x43B40000u;     // 360.0f
const uint32_t k2Pow33 = 0x50000000u;  // 8589934592.0f

#define EXPECT_SAME_BITS(expected, actual, input)                                                                 \
    EXPECT_EQ(Bits(expected), Bits(actual)) << "for " << (input) << " (0x" << std::hex << Bits(input) << std::dec \
                                            << "): expected " << (expected) << ", the wrap gives " << (actual)

// ---- Every float from 360 to 2^33 ----

// The results of the floats just below the walk, indexed by the low 24 bits of a float's bits.
// One turn goes back fewer than 2^24 floats (at most 360 / 2^-15 around 360), so the value one
// turn lower is always still held.
class Window {
public:
    Window() : results_(kSize) {}
    void Put(uint32_t bits, float result) { results_[bits & (kSize - 1)] = result; }
    float Get(uint32_t bits) const { return results_[bits & (kSize - 1)]; }
    static constexpr uint32_t kSize = 1u << 24;

private:
    std::vector<float> results_;
};

class EveryFloat : public ::testing::TestWithParam<int> {};

// Binade e: the floats from 2^e (from just above 360 in binade 8) to just below 2^(e+1); binade
// 33 is 2^33 alone, the last value that a turn still changes.
TEST_P(EveryFloat, OfTheBinadeWrapsAsTheLoopEnds) {
    const int e = GetParam();
    const uint32_t first = e == 8 ? k360 + 1 : Bits(ldexpf(1.0f, e));
    const uint32_t end = e == 33 ? k2Pow33 + 1 : Bits(ldexpf(1.0f, e + 1));

    Window window;
    // The loop's results for the floats below the binade that one turn can reach (a turn takes
    // off at most 360 + 512 on the way down to 2^33), from the loop itself; at 360 and below the
    // loop leaves a value alone.
    const float firstValue = FromBits(first);
    const uint32_t seed = Bits(fmaxf(firstValue - 1024.0f, 360.0f));
    for (uint32_t b = seed; b < first; ++b) window.Put(b, TurnByTurn(FromBits(b)));

    uint64_t mismatches = 0, referenceMismatches = 0;
    for (uint32_t b = first; b < end; ++b) {
        float x = FromBits(b);
        float turned = x - 360.0f;
        float expected = turned;
        if (turned > 360.0f) {
            uint32_t back = Bits(turned);
            ASSERT_LT(b - back, Window::kSize) << "one turn goes back too far from " << x;
            ASSERT_GE(back, seed) << "one turn from " << x << " lands below the kept results";
            expected = window.Get(back);
        }
        window.Put(b, expected);
        float actual = WrappedRotation(x);
        if (Bits(actual) != Bits(expected) && ++mismatches <= 10) {
            EXPECT_SAME_BITS(expected, actual, x);
        }
        const float reference = IntegerLoop(x);
        if (Bits(reference) != Bits(expected) && ++referenceMismatches <= 10) {
            EXPECT_EQ(Bits(expected), Bits(reference)) << "the integer loop for " << x << " gives " << reference;
        }
    }
    EXPECT_EQ(0u, mismatches) << "values of binade " << e << " that wrap otherwise than the loop ends";
    EXPECT_EQ(0u, referenceMismatches) << "values of binade " << e << " where the integer loop ends elsewhere";
}

#if CELESTROVA_WRAP_EXHAUSTIVE
INSTANTIATE_TEST_SUITE_P(Wrap, EveryFloat, ::testing::Range(8, 34), [](const ::testing::TestParamInfo<int>& info) {
    return "Binade" + std::to_string(info.param);
});
#else
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EveryFloat);
#endif

// ---- Samples of every binade from 360 to 2^33, against the plain loop ----

TEST(Wrap, SamplesOfEveryBinadeUpTo2Pow33WrapAsTheLoopEnds) {
    uint32_t state = 12;
    int checked = 0;
    for (int e = 8; e <= 33; ++e) {
        uint32_t first = e == 8 ? k360 + 1 : Bits(ldexpf(1.0f, e));
        uint32_t last = e == 33 ? k2Pow33 : Bits(ldexpf(1.0f, e + 1)) - 1;
        // The loop costs 2^e / 360 turns a value: fewer samples where that is millions.
        uint32_t edge = e < 28 ? 4 : 2, between = e < 28 ? 8 : 2;
        std::vector<uint32_t> samples;
        for (uint32_t i = 0; i < edge; ++i) {
            if (first + i <= last) samples.push_back(first + i);
            if (last - i >= first) samples.push_back(last - i);
        }
        for (uint32_t i = 0; i < between && last > first; ++i)
            samples.push_back(first + Next(state) % (last - first + 1));
        for (uint32_t b : samples) {
            float x = FromBits(b);
            EXPECT_SAME_BITS(TurnByTurn(x), WrappedRotation(x), x);
            ++checked;
        }
    }
    EXPECT_GT(checked, 200);
}

// Every float of a stretch at the bottom and at the top of each binade, against the integer loop
// (which the walk of every float on host32 holds to the loop itself), and the integer loop against
// the plain one where that is quick.
TEST(Wrap, StretchesOfEveryBinadeUpTo2Pow33WrapAsTheIntegerLoopEnds) {
    const uint32_t n = 1u << 12;
    uint64_t mismatches = 0, checked = 0;
    for (int e = 8; e <= 33; ++e) {
        const uint32_t first = e == 8 ? k360 + 1 : Bits(ldexpf(1.0f, e));
        const uint32_t last = e == 33 ? k2Pow33 : Bits(ldexpf(1.0f, e + 1)) - 1;
        for (uint32_t b = first; b <= last; ++b) {
            if (b == first + n && last - n > b) b = last - n + 1;
            const float x = FromBits(b), expected = IntegerLoop(x), actual = WrappedRotation(x);
            ++checked;
            if (Bits(actual) != Bits(expected) && ++mismatches <= 10) {
                EXPECT_SAME_BITS(expected, actual, x);
            }
        }
    }
    EXPECT_EQ(0u, mismatches);
    EXPECT_GT(checked, 25u * 2 * n);
    for (float x : {360.5f, 1000.25f, 65536.0f, 1e6f + 0.5f, 16777216.0f, 134217744.0f, 134217760.0f, 2e8f})
        EXPECT_SAME_BITS(TurnByTurn(x), IntegerLoop(x), x);
}

// Values where the rounding of a turn changes: the tie at 2^27 (odd and even significands),
// the crossings into each binade below 2^33, and exact multiples of 360.
TEST(Wrap, BinadeCrossingsAndWholeTurnsWrapAsTheLoopEnds) {
    std::vector<float> values;
    for (int e = 9; e <= 33; ++e) {
        uint32_t bottom = Bits(ldexpf(1.0f, e));
        // The loop costs 2^e / 360 turns a value: fewer of the high ones under an emulator.
#if CELESTROVA_WRAP_EXHAUSTIVE
        const uint32_t near = 40;
#else
        const uint32_t near = e < 28 ? 12 : 3;
#endif
        for (uint32_t d = 0; d < near; ++d) {
            values.push_back(FromBits(bottom + d));
            if (e <= 32) values.push_back(FromBits(bottom - 1 - d));
        }
    }
    for (float turns : {1.0f, 2.0f, 3.0f, 1000.0f, 46603.0f, 372827.0f, 1e6f, 1.2e7f, 2.3e7f})
        values.push_back(turns * 360.0f);
    for (float x : values) {
        if (!(x > 360.0f) || x > 8589934592.0f) continue;
        EXPECT_SAME_BITS(TurnByTurn(x), WrappedRotation(x), x);
    }
}

// ---- Above 2^33 ----

// Against the big steps as written and then the integer loop.
float ReferenceAboveTheStall(float x) {
    float r = BigStepsUntilATurnCounts(x);
    return r > 360.0f ? IntegerLoop(r) : r;
}

TEST(Wrap, StretchesAbove2Pow33WrapAsTheBigStepsAndTheLoopEnd) {
    struct Stretch {
        uint32_t first, count;
    };
    const uint32_t kFltMax = Bits(FLT_MAX);
#if CELESTROVA_WRAP_EXHAUSTIVE
    const uint32_t n = 1u << 20, top = 1u << 16;
#else
    const uint32_t n = 1u << 12, top = 1u << 8;
#endif
    const Stretch stretches[] = {
        {k2Pow33 + 1, n},                                // a turn no longer counts
        {Bits(360.0f * 33554432.0f) - n / 2, n},         // 360 * 2^25, where the end changes
        {Bits(360.0f * 16777216.0f * 2.0f) - n / 2, n},  // the same from below
        {Bits(8589934592.0f * 1.40625f) - n / 2, n},     // 360 * 2^24 * 2: one big step lands at 2^33
        {kFltMax - top + 1, top},                        // the largest finite floats
    };
    uint64_t mismatches = 0;
    for (const Stretch& s : stretches) {
        for (uint32_t b = s.first; b < s.first + s.count; ++b) {
            float x = FromBits(b);
            if (!(x > 8589934592.0f)) continue;
            float expected = ReferenceAboveTheStall(x), actual = WrappedRotation(x);
            if (Bits(actual) != Bits(expected) && ++mismatches <= 10) {
                EXPECT_SAME_BITS(expected, actual, x);
            }
        }
    }
    EXPECT_EQ(0u, mismatches);
}

TEST(Wrap, SamplesOfEveryBinadeAbove2Pow33WrapAsTheBigStepsAndTheLoopEnd) {
    uint32_t state = 33;
    for (int e = 33; e <= 127; ++e) {
        uint32_t first = e == 33 ? k2Pow33 + 1 : Bits(ldexpf(1.0f, e));
        uint32_t last = e == 127 ? Bits(FLT_MAX) : Bits(ldexpf(1.0f, e + 1)) - 1;
        std::vector<uint32_t> samples = {first, first + 1, last, last - 1};
        for (int i = 0; i < 64; ++i) samples.push_back(first + Next(state) % (last - first + 1));
        for (uint32_t b : samples) {
            float x = FromBits(b);
            EXPECT_SAME_BITS(ReferenceAboveTheStall(x), WrappedRotation(x), x);
        }
    }
}

// The whole loop as written, turn by turn after the big steps: up to 24 million turns a value.
TEST(Wrap, ValuesAbove2Pow33WrapAsTheWholeLoopEnds) {
    uint32_t state = 7;
#if CELESTROVA_WRAP_EXHAUSTIVE
    const int kSamples = 48;
#else
    const int kSamples = 4;
#endif
    std::vector<float> values = {8589935616.0f, 1e10f, 1.2079596e10f, 1e38f, FLT_MAX};
    for (int i = 0; i < kSamples; ++i)
        values.push_back(FromBits(k2Pow33 + 1 + Next(state) % (Bits(FLT_MAX) - k2Pow33)));
    for (float x : values) EXPECT_SAME_BITS(LoopAsWritten(x), WrappedRotation(x), x);
}

// ---- Left alone ----

TEST(Wrap, NanInfinitiesAndValuesUpTo360AreLeftAlone) {
    const float kept[] = {360.0f,    359.99997f, 0.0f,    -0.0f,  -30.0f,  -1e30f,
                          -INFINITY, INFINITY,   FLT_MIN, 1e-45f, -FLT_MAX};
    for (float x : kept) EXPECT_SAME_BITS(x, WrappedRotation(x), x);
    // A slot's NaN keeps its bits, a signalling one too.
    for (uint32_t nan : {0x7FC00000u, 0xFFC00000u, 0x7F800001u, 0x7FFFFFFFu}) {
        // Bits copied in and out: on x86-32 a float returned from a call would be quieted.
        SkyboxSlot slot = {true, nullptr, 0.0f};
        memcpy(&slot.rotation, &nan, sizeof nan);
        WrapRotation(&slot);
        uint32_t after;
        memcpy(&after, &slot.rotation, sizeof after);
        EXPECT_EQ(nan, after);
        EXPECT_TRUE(isnan(WrappedRotation(slot.rotation)));
    }
}

}  // namespace
