#pragma once

#include "qv/BandState.h"
#include "qv/room/Controls.h"
#include "qv/room/WetTap.h"

#include <array>
#include <cstring>

namespace qv::room
{
// Stands in for the engine host with its calls and their threads until the reverb is
// wired in: it renders the input unchanged and remembers what it was handed, so that the
// processor's side of each call can be checked. Nothing here allocates, locks or throws.
class PassThroughHost
{
public:
    using Bands = std::array<BandState, 8>;
    using RoomTone = std::array<BandState, 3>;

    void setWetTap (WetTap* tap) noexcept { wetTap = tap; }
    void setRoomTone (const RoomTone& bands) noexcept { roomTone = bands; }

    void prepare (double rate, const Controls& controls, const Bands& bands, bool offlineNow) noexcept
    {
        preparedRate = rate;
        lastControls = controls;
        lastBands = bands;
        offline = offlineNow;
        ++prepares;
    }

    // In place or not; inR and outR may be the same as inL and outL only pairwise.
    void process (const float* inL, const float* inR, float* outL, float* outR, int n, const Controls& controls,
                  const Bands& bands) noexcept
    {
        if (outL != inL)
            std::memmove (outL, inL, sizeof (float) * static_cast<size_t> (n));
        if (outR != inR)
            std::memmove (outR, inR, sizeof (float) * static_cast<size_t> (n));
        lastControls = controls;
        lastBands = bands;
        largestChunk = n > largestChunk ? n : largestChunk;
        ++chunks;
    }

    void release() noexcept { ++releases; }
    void setOffline (bool flag) noexcept
    {
        offline = flag;
        ++offlineChanges;
    }
    double tailSeconds() const noexcept { return 0.0; }

    // What the processor handed over last.
    WetTap* wetTap = nullptr;
    RoomTone roomTone {};
    double preparedRate = 0.0;
    Controls lastControls {};
    Bands lastBands {};
    bool offline = false;
    int prepares = 0, releases = 0, offlineChanges = 0, chunks = 0, largestChunk = 0;
};
} // namespace qv::room
