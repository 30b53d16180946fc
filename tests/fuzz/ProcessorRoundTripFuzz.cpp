#include "FuzzSupport.h"

#include <cmath>

// The processor as a host drives it around a session load: set the state, save it, set the
// saved state, render. Every value stays valid and the output finite.
namespace
{
constexpr int kBlock = 256;

qv::room::RoomProcessor& processor()
{
    static auto* p = []
    {
        auto* created = new qv::room::RoomProcessor; // kept for the process
        created->setRateAndBufferSizeDetails (48000.0, kBlock);
        created->prepareToPlay (48000.0, kBlock);
        return created;
    }();
    return *p;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    qv::fuzz::initialiseJuce();
    processor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using qv::fuzz::check;
    auto& p = processor();
    const auto chunk = qv::fuzz::chunkFrom (data, size);
    p.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    qv::fuzz::checkValidState (p);
    const auto saved = qv::fuzz::saveState (p);
    p.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    qv::fuzz::checkValidState (p);

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kBlock; ++i)
            buffer.setSample (ch, i, i == 0 ? 1.0f : 0.25f * std::sin (0.031f * static_cast<float> (i + 7 * ch)));
    p.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kBlock; ++i)
            check (std::isfinite (buffer.getSample (ch, i)), "the output is not finite");
    return 0;
}
