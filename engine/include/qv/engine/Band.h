#pragma once

#include "qv/engine/BandCoeffs.h"
#include "qv/engine/BandState.h"

#include <array>
#include <cstdint>

namespace qv {

// Largest block a band processes at once; also the control period of EqGraph, in samples.
inline constexpr int kControlInterval = 32;

// One equaliser band on the audio thread: two coefficient banks, each a cascade of up to 32
// second-order sections per channel in transposed direct form II (double precision), and the
// fade that moves between them. EqGraph steers the banks, keys and fade fields directly.
//
// Threads: audio thread only. No allocation, lock or exception anywhere.
class Band
{
public:
    // What a bank was last designed for, so an unchanged setting is not designed again.
    struct DesignKey
    {
        bool valid = false;
        BandState state{};
        double fs = 0.0;
        double gainScale = 0.0;

        // Valid, same switches and type/placement, and every number bit-identical and not NaN.
        bool matches(BandState const& other, double sampleRate, double scale) const noexcept;
    };

    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double s1 = 0.0, s2 = 0.0;
    };

    struct BankState
    {
        std::array<std::array<Section, BandCoeffs::kMaxSections>, 2> channels{};
        std::int32_t count = 0; // 0: the bank passes audio unchanged
        std::int32_t placement = 0;
    };

    enum FadeMode : std::int32_t
    {
        kFadeNone = 0,
        kCrossfade = 1, // active bank -> pending bank
        kFadeIn = 2,    // dry -> active bank
        kFadeOut = 3,   // active bank -> dry
    };

    std::array<DesignKey, 2> keys{};
    std::array<BankState, 2> banks{};
    std::int32_t activeBank = 0;
    std::int32_t pendingBank = -1;
    std::int32_t fadeMode = kFadeNone;
    std::int32_t fadeRemaining = 0;
    std::int32_t fadeLength = 1;

    // Filters L (and R unless null) in place; n <= kControlInterval. Runs the active bank or
    // the fade that is in progress.
    void process(float* L, float* R, int n) noexcept;

    // Runs the active bank of each band in turn over the block, for bands that are not fading:
    // bit for bit the result of passing each sample through all the bands in order.
    static void processFused(Band* const* bands, int count, float* L, float* R, int n) noexcept;

    // Resets the band when any filter state in use is infinite or NaN; returns whether it did.
    bool recoverIfNonFinite() noexcept;

    // Clears every filter state, makes bank 0 active and stops any fade; coefficients and keys stay.
    void reset() noexcept;

    // Designs `state` into `bank`. Refuses (returns false, bank untouched, old filter keeps
    // running) when any section is non-finite or has a pole at radius 0.999999 or beyond.
    // An empty design makes the bank transparent. resetStates clears the filter states.
    static bool designInto(BankState& bank, BandState const& state, double fs, double gainScale,
                           bool resetStates) noexcept;

    // Runs one bank over the block (any length) by its placement: 0 stereo, 1 left, 2 right,
    // 3 mid, 4 side; with R null the placement counts as 0. Each sample passes all sections in
    // double and is rounded to float once at the end.
    static void runBank(BankState& bank, float* L, float* R, int n) noexcept;

private:
    // Linear fades over fadeLength samples; n <= kControlInterval.
    void processCrossfade(float* L, float* R, int n) noexcept;
    void processDryFade(float* L, float* R, int n, bool fadeIn) noexcept;
};

} // namespace qv
