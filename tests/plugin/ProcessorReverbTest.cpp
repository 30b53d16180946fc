#include "ProcessorFixture.h"

#include <cmath>
#include <iostream>
#include <random>
#include <string>
#include <vector>

// The whole plug-in as a reverb: an impulse through the default room at 48 kHz leaves a tail
// whose decay time is the room's (0.8 s by default).
namespace
{
using ProcessorReverb = ProcessorFixture;

// Decay time from Schroeder's backward integral of the energy, fitted between -5 and -25 dB
// and extended to 60 dB.
double decayTimeOf (const std::vector<double>& energy, double rate)
{
    std::vector<double> remaining (energy.size() + 1, 0.0);
    for (size_t i = energy.size(); i-- > 0;)
        remaining[i] = remaining[i + 1] + energy[i];
    const auto levelAt = [&] (size_t i) { return 10.0 * std::log10 (remaining[i] / remaining[0]); };
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int count = 0;
    for (size_t i = 0; i < energy.size(); ++i)
    {
        const double db = levelAt (i);
        if (db > -5.0 || db < -25.0)
            continue;
        const double t = static_cast<double> (i) / rate;
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
        ++count;
    }
    if (count < 2)
        return 0.0;
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    return -60.0 / slope;
}

TEST_F (ProcessorReverb, DefaultRoomDecaysInItsDecayTime)
{
    constexpr double rate = 48000.0;
    constexpr int block = 480;
    prepare (2, 2, rate, block);
    std::vector<double> energy;
    for (int k = 0; k < 200; ++k) // 2 s
    {
        juce::AudioBuffer<float> b (2, block);
        b.clear();
        if (k == 0)
            b.setSample (0, 0, 1.0f), b.setSample (1, 0, 1.0f);
        processor.processBlock (b, midi);
        for (int i = 0; i < block; ++i)
        {
            const double l = b.getSample (0, i), r = b.getSample (1, i);
            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r));
            energy.push_back (l * l + r * r);
        }
    }
    energy[0] = 0.0; // the dry impulse, not the room
    const double rt60 = decayTimeOf (energy, rate);
    std::cout << "default room, estimated RT60: " << rt60 << " s\n";
    EXPECT_GT (rt60, 0.6);
    EXPECT_LT (rt60, 1.05);
    EXPECT_GT (processor.getTailLengthSeconds(), rt60);
}
} // namespace

namespace
{
// Hosts prepare again at other rates and block sizes, with or without releasing in between:
// every prepare leaves a working reverb sized for the new rate.
TEST_F (ProcessorReverb, PreparesAgainAtOtherRatesAndBlockSizes)
{
    struct Step
    {
        double rate;
        int block;
        bool releaseFirst;
    };
    const Step steps[] = { { 48000.0, 512, false }, { 96000.0, 64, true }, { 44100.0, 4096, false }, { 48000.0, 7, true } };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.rate);
        if (s.releaseFirst)
            processor.releaseResources();
        prepare (2, 2, s.rate, s.block);
        // Impulse, then 0.3 s: the room answers between 20 and 300 ms.
        const int total = static_cast<int> (s.rate * 0.3);
        double late = 0.0;
        for (int done = 0; done < total;)
        {
            const int n = std::min (s.block, total - done);
            juce::AudioBuffer<float> b (2, n);
            b.clear();
            if (done == 0)
                b.setSample (0, 0, 1.0f), b.setSample (1, 0, 1.0f);
            processor.processBlock (b, midi);
            for (int i = 0; i < n; ++i)
            {
                ASSERT_TRUE (std::isfinite (b.getSample (0, i)) && std::isfinite (b.getSample (1, i)));
                if (done + i > static_cast<int> (s.rate * 0.02))
                    late += b.getSample (0, i) * b.getSample (0, i);
            }
            done += n;
        }
        EXPECT_GT (late, 1e-4);
        EXPECT_GT (processor.getTailLengthSeconds(), 0.5);
    }
}
} // namespace

namespace
{
// A host may ask for the tail before it prepares: it is the current room's, the very tail its
// design reports once prepared at 48 kHz.
TEST_F (ProcessorReverb, TailIsKnownBeforeTheFirstPrepare)
{
    const double fresh = processor.getTailLengthSeconds();
    EXPECT_GT (fresh, 1.0); // 1.6 times the default room's 0.8 s and more
    set ("decay_s", 2.5f);
    const double longer = processor.getTailLengthSeconds();
    EXPECT_GT (longer, fresh + 2.0);
    prepare (2, 2, 48000.0, 512);
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), longer);

    qv::room::RoomProcessor other;
    other.setRateAndBufferSizeDetails (48000.0, 512);
    other.prepareToPlay (48000.0, 512);
    EXPECT_DOUBLE_EQ (other.getTailLengthSeconds(), fresh);
}

// Every host rate renders: around 22.05 kHz, where the top model band (from 11.3 kHz) lies past
// Nyquist, and at the common rates. The design's range starts at 22050 Hz; below it the input
// passes through. Each rate designs once (about half a second): a slow-labelled table.
class EveryRate : public ProcessorFixture, public testing::WithParamInterface<double>
{
};

std::vector<double> hostRates()
{
    std::vector<double> rates;
    for (int r = 21950; r <= 22500; r += 10)
        rates.push_back (r);
    for (double r : { 24000.0, 32000.0, 44100.0, 47999.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        rates.push_back (r);
    return rates;
}

TEST_P (EveryRate, OneSecondOfNoiseComesOutFinite)
{
    const double rate = GetParam();
    constexpr int block = 512;
    prepare (2, 2, rate, block);
    if (rate >= 22050.0)
        EXPECT_GT (processor.getTailLengthSeconds(), 0.5); // a design is playing
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> u (-0.5f, 0.5f);
    const int total = static_cast<int> (std::ceil (rate));
    double energy = 0.0;
    for (int done = 0; done < total; done += block)
    {
        juce::AudioBuffer<float> b (2, block);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                b.setSample (c, i, u (rng));
        processor.processBlock (b, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
            {
                const float v = b.getSample (c, i);
                ASSERT_TRUE (std::isfinite (v)) << "sample " << done + i << " of channel " << c;
                energy += v * v;
            }
    }
    EXPECT_GT (energy, 1.0);
}

std::string rateName (const testing::TestParamInfo<double>& p)
{
    return std::to_string (static_cast<int> (p.param)) + "Hz";
}

INSTANTIATE_TEST_SUITE_P (HostRates, EveryRate, testing::ValuesIn (hostRates()), rateName);
} // namespace
