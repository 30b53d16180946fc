#include "qv/engine/Positions.h"
#include "qv/plugin/ProcessorTables.h"
#include "qv/plugin/RoomParameters.h"
#include "qv/plugin/RoomProcessor.h"
#include "qv/plugin/UserBandState.h"

#include <cmath>

namespace qv::room
{
namespace
{
    // Choice values: nearest integer, ties to even; limited first so that no value
    // overflows the conversion.
    int32_t choiceIndex (double v, int32_t lo, int32_t hi)
    {
        if (! std::isfinite (v))
            return lo;
        return static_cast<int32_t> (std::clamp (std::nearbyint (std::clamp (v, -1.0e6, 1.0e6)), double (lo), double (hi)));
    }

    int32_t wholeValue (double v) { return choiceIndex (v, -1000000, 1000000); }

    bool isOn (float v) { return v >= 0.5f; }

    enum BandField
    {
        fieldOn, fieldType, fieldFreq, fieldGain, fieldQ, fieldSlope, fieldBypass
    };

} // namespace

double snappedCutSlope (double slopeDb) { return std::clamp (std::round (slopeDb / 6.0) * 6.0, 12.0, 48.0); }

BandState userBandState (bool on, bool bypass, double type, double freqHz, double gainDb, double q, double slopeDb)
{
    BandState b;
    b.on = on;
    b.bypass = bypass;
    b.placement = 0;
    b.type = choiceIndex (type, 0, 5);
    b.freqHz = freqHz;
    b.gainDb = gainDb;
    b.shape = 0.5;
    b.slopeDb = 12.0;
    if (b.type == 0)
        b.q = std::clamp (q * std::pow (10.0, (6.0 - std::abs (gainDb)) / 40.0), 0.025, 40.0);
    else
        b.q = q;
    if (b.type == 3 || b.type == 4)
        b.slopeDb = snappedCutSlope (slopeDb);
    return b;
}

Controls RoomProcessor::currentControls() const
{
    Controls c;
    auto& d = c.design;
    const double width = raw (roomWidth), depth = raw (roomDepth), height = raw (roomHeight);
    d.widthM = width;
    d.depthM = depth;
    d.heightM = height;
    d.decayS = raw (decay);
    d.lowDecayX = raw (lowDecay);
    d.surfaces = wholeValue (raw (surfaces));
    d.diffusionPct = raw (diffusion);
    d.predelayMs = predelayHeardMs();
    d.sourceAcross = acrossToNorm (raw (sourceX), width);
    d.sourceDepth = depthToNorm (raw (sourceY), depth);
    d.sourceHeight = heightToNorm (raw (sourceHeight), height);
    d.sourceWidthM = raw (sourceWidth);
    d.listenerAcross = acrossToNorm (raw (listenerX), width);
    d.listenerDepth = depthToNorm (raw (listenerY), depth);
    d.listenerHeight = heightToNorm (raw (listenerHeight), height);
    d.mic = wholeValue (raw (listenerMic));
    d.law = wholeValue (raw (distanceLaw));
    d.inputMono = inputMono.load (std::memory_order_relaxed);
    d.outputMono = outputMono.load (std::memory_order_relaxed);

    auto& o = c.output;
    o.earlyLateDb = raw (earlyLate);
    o.stereoPct = raw (stereo);
    o.directDb = raw (direct);
    o.mixPct = raw (mix);
    o.outputDb = raw (outputLevel);
    o.directOff = raw (direct) <= -59.95f;
    o.bypass = isOn (raw (bypass));
    o.postEqOn = isOn (raw (postEqOn));
    return snap (c);
}

double RoomProcessor::predelayHeardMs() const
{
    if (! isOn (raw (predelaySync))) // a NaN is off too
        return raw (predelayMs);
    const auto note = static_cast<size_t> (choiceIndex (raw (predelayNote), 0, 6));
    return std::clamp (kPredelayNoteQuarters[note] * 60000.0 / bpmInUse.load (std::memory_order_relaxed), 0.0, kPredelayMaxMs);
}

BandState RoomProcessor::postEqBandState (int band) const
{
    const int base = firstBand + (std::clamp (band, 1, 8) - 1) * kBandFields;
    return userBandState (isOn (raw (base + fieldOn)), isOn (raw (base + fieldBypass)), raw (base + fieldType),
                     raw (base + fieldFreq), raw (base + fieldGain), raw (base + fieldQ), raw (base + fieldSlope));
}

std::array<BandState, 8> RoomProcessor::postEqBands() const
{
    std::array<BandState, 8> out;
    for (int band = 1; band <= 8; ++band)
        out[static_cast<size_t> (band - 1)] = postEqBandState (band);
    return out;
}

BandState RoomProcessor::roomToneBandState (int band) const
{
    band = std::clamp (band, 1, 3);
    const auto& row = kRoomToneBands[static_cast<size_t> (band - 1)];
    // Each value as the matching parameter of user band `band` would hold it.
    const auto legal = [&] (const char* field, float v)
    {
        auto* p = parameters.getParameter (postEqBandId (band, field));
        return static_cast<double> (p->convertFrom0to1 (p->convertTo0to1 (v)));
    };
    return userBandState (legal ("on", row.on ? 1.0f : 0.0f) >= 0.5, false, legal ("type", static_cast<float> (row.type)),
                     legal ("freq_hz", row.freqHz), legal ("gain_db", row.gainDb), legal ("q", row.q),
                     legal ("slope_db", row.slopeDb));
}
} // namespace qv::room
