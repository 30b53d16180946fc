#include "ProcessorFixture.h"

#include <cmath>
#include <iostream>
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
