/*
 * Turns the processor's stored parameter values into what the engine runs: room design and output
 * controls, eight user equaliser bands and three fixed room-tone bands. A snapshot of every value,
 * the tempo and both mono flags is read first, and non-finite entries are replaced by their
 * defaults. Static functions then map that snapshot to Controls and BandState. sameAs and
 * contextMoved compare bit patterns, so a NaN equals the same NaN and -0 differs from +0.
 */
#include "qv/engine/Positions.h"
#include "qv/plugin/ProcessorTables.h"
#include "qv/plugin/RoomParameters.h"
#include "qv/plugin/RoomProcessor.h"
#include "qv/plugin/UserBandState.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace qv::room
{
namespace
{
    // Choice values: nearest integer, ties to even; limited first so that no value
    // overflows the conversion.
    int32_t choiceIndex (double v, int32_t lo, int32_t hi)
    {
        // NaN and infinities give lo. The inner clamp keeps the rounded value within int32 range:
        // 2.5 gives 2, 3.5 gives 4, and 1e12 gives hi.
        if (! std::isfinite (v))
            return lo;
        return static_cast<int32_t> (std::clamp (std::nearbyint (std::clamp (v, -1.0e6, 1.0e6)), double (lo), double (hi)));
    }

    int32_t wholeValue (double v) { return choiceIndex (v, -1000000, 1000000); }

    // A NaN is not at least 0.5, so it reads as off.
    bool isOn (float v) { return v >= 0.5f; }

    enum BandField
    {
        // Offsets of a band's fields from its first parameter, as bandStateFrom adds them.
        fieldOn, fieldType, fieldFreq, fieldGain, fieldQ, fieldSlope, fieldBypass
    };

} // namespace

// Rounds to the nearest 6 with halves away from zero, then limits the result: 21 gives 24, 8 gives
// 12 and 60 gives 48.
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
    // User bands always use placement 0 and shape 0.5; the slope stays 12 unless the band is a
    // cut.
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

bool RoomProcessor::ControlValues::sameAs (const ControlValues& other) const noexcept
{
    // A change in any bit counts as a change, so a repeated NaN is not seen as new.
    return std::memcmp (values.data(), other.values.data(), sizeof (values)) == 0
           && std::bit_cast<uint64_t> (bpm) == std::bit_cast<uint64_t> (other.bpm) && inputMono == other.inputMono
           && outputMono == other.outputMono;
}

bool RoomProcessor::contextMoved() const noexcept
{
    // True when the tempo or a mono flag now differs from the values blockValues was built from.
    return std::bit_cast<uint64_t> (bpmInUse.load (std::memory_order_relaxed)) != std::bit_cast<uint64_t> (blockValues.bpm)
           || inputMono.load (std::memory_order_relaxed) != blockValues.inputMono
           || outputMono.load (std::memory_order_relaxed) != blockValues.outputMono;
}

RoomProcessor::ControlValues RoomProcessor::readStoredValues() const noexcept
{
    ControlValues v;
    // Each value is loaded on its own, so a snapshot taken during a change may mix old and new
    // values.
    for (size_t i = 0; i < v.values.size(); ++i)
        v.values[i] = values[i]->load (std::memory_order_relaxed);
    v.bpm = bpmInUse.load (std::memory_order_relaxed);
    v.inputMono = inputMono.load (std::memory_order_relaxed);
    v.outputMono = outputMono.load (std::memory_order_relaxed);
    return v;
}

void RoomProcessor::replaceNonFinite (ControlValues& v) const noexcept
{
    for (size_t i = 0; i < v.values.size(); ++i)
        if (! std::isfinite (v.values[i]))
            v.values[i] = defaults[i];
}

RoomProcessor::ControlValues RoomProcessor::readControlValues() const noexcept
{
    ControlValues v = readStoredValues();
    replaceNonFinite (v);
    return v;
}

Controls RoomProcessor::controlsFrom (const ControlValues& v)
{
    const auto value = [&v] (int i) { return v.values[static_cast<size_t> (i)]; };
    Controls c;
    auto& d = c.design;
    const double width = value (roomWidth), depth = value (roomDepth), height = value (roomHeight);
    d.widthM = width;
    d.depthM = depth;
    d.heightM = height;
    d.decayS = value (decay);
    d.lowDecayX = value (lowDecay);
    // Choice and integer parameters go through wholeValue, which rounds ties to even.
    d.surfaces = wholeValue (value (surfaces));
    d.diffusionPct = value (diffusion);
    d.predelayMs = predelayFrom (v);
    // Positions are normalised against the room size read from the same snapshot.
    d.sourceAcross = acrossToNorm (value (sourceX), width);
    d.sourceDepth = depthToNorm (value (sourceY), depth);
    d.sourceHeight = heightToNorm (value (sourceHeight), height);
    d.sourceWidthM = value (sourceWidth);
    d.listenerAcross = acrossToNorm (value (listenerX), width);
    d.listenerDepth = depthToNorm (value (listenerY), depth);
    d.listenerHeight = heightToNorm (value (listenerHeight), height);
    d.mic = wholeValue (value (listenerMic));
    d.law = wholeValue (value (distanceLaw));
    d.inputMono = v.inputMono;
    d.outputMono = v.outputMono;

    auto& o = c.output;
    o.earlyLateDb = value (earlyLate);
    o.stereoPct = value (stereo);
    o.directDb = value (direct);
    o.mixPct = value (mix);
    o.outputDb = value (outputLevel);
    // This is the threshold at which directText shows "Off".
    o.directOff = value (direct) <= -59.95f;
    o.bypass = isOn (value (bypass));
    o.postEqOn = isOn (value (postEqOn));
    return snap (c);
}

double RoomProcessor::predelayFrom (const ControlValues& v)
{
    const auto value = [&v] (int i) { return v.values[static_cast<size_t> (i)]; };
    if (! isOn (value (predelaySync))) // a NaN is off too
        return value (predelayMs);
    // Note choices are limited to 0..6. The delay is quarters × 60000 / bpm, so one quarter at 120
    // bpm gives 500 ms. A tempo of 0 gives an infinity, which the clamp limits to kPredelayMaxMs.
    const auto note = static_cast<size_t> (choiceIndex (value (predelayNote), 0, 6));
    return std::clamp (kPredelayNoteQuarters[note] * 60000.0 / v.bpm, 0.0, kPredelayMaxMs);
}

BandState RoomProcessor::bandStateFrom (const ControlValues& v, int band)
{
    const auto value = [&v] (int i) { return v.values[static_cast<size_t> (i)]; };
    // Band numbers outside 1..8 are clamped, so 0 reads band 1 and 9 reads band 8. Each band's
    // fields follow firstBand in blocks of kBandFields.
    const int base = firstBand + (std::clamp (band, 1, 8) - 1) * kBandFields;
    return userBandState (isOn (value (base + fieldOn)), isOn (value (base + fieldBypass)), value (base + fieldType),
                     value (base + fieldFreq), value (base + fieldGain), value (base + fieldQ), value (base + fieldSlope));
}

std::array<BandState, 8> RoomProcessor::bandsFrom (const ControlValues& v)
{
    std::array<BandState, 8> out;
    for (int band = 1; band <= 8; ++band)
        out[static_cast<size_t> (band - 1)] = bandStateFrom (v, band);
    return out;
}

Controls RoomProcessor::currentControls() const { return controlsFrom (readControlValues()); }

double RoomProcessor::predelayHeardMs() const { return predelayFrom (readControlValues()); }

BandState RoomProcessor::postEqBandState (int band) const { return bandStateFrom (readControlValues(), band); }

std::array<BandState, 8> RoomProcessor::postEqBands() const { return bandsFrom (readControlValues()); }

BandState RoomProcessor::roomToneBandState (int band) const
{
    // Rows outside 1..3 are clamped like the user bands. Room-tone bands are never bypassed.
    band = std::clamp (band, 1, 3);
    const auto& row = kRoomToneBands[static_cast<size_t> (band - 1)];
    // Each value as the matching parameter of user band `band` would hold it.
    const auto legal = [&] (const char* field, float v)
    {
        auto* p = parameters.getParameter (postEqBandId (band, field));
        // Mapping the value to 0..1 and back through the user band's own parameter applies that
        // range's limits and snapping. Table values and stored user values therefore reach
        // userBandState in the same form.
        return static_cast<double> (p->convertFrom0to1 (p->convertTo0to1 (v)));
    };
    return userBandState (legal ("on", row.on ? 1.0f : 0.0f) >= 0.5, false, legal ("type", static_cast<float> (row.type)),
                     legal ("freq_hz", row.freqHz), legal ("gain_db", row.gainDb), legal ("q", row.q),
                     legal ("slope_db", row.slopeDb));
}
} // namespace qv::room
