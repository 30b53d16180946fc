/*
 * Brings a stored parameter tree up to the current layout, working on a copy: upgrade runs
 * positionsToMetres for states of version 2 or older, then shiftPredelayNote and separateRoomTone
 * for version 4 or older, so a version 1 state passes through all three in that order. Each step
 * finds PARAM children by id with child, reads their values through valueOr with a fallback, and
 * edits properties in place. Parameters that are absent are never added.
 */
#include "StateMigration.h"

#include "qv/engine/Positions.h"
#include "qv/plugin/ProcessorTables.h"
#include "qv/plugin/RoomParameters.h"
#include "qv/plugin/StateChunk.h"

#include <cmath>

namespace qv::room::state_migration
{
namespace
{
    const juce::Identifier kParam { "PARAM" };
    const juce::Identifier kId { "id" };
    const juce::Identifier kValue { "value" };

    // A linear search in which the first PARAM with a matching id wins; an invalid tree is
    // returned when none matches.
    juce::ValueTree child (const juce::ValueTree& params, const juce::String& id)
    {
        for (const auto& c : params)
            if (c.hasType (kParam) && c.getProperty (kId).toString() == id)
                return c;
        return {};
    }

    // Not the framework's number reader: its exponent overflows.
    double valueOr (const juce::ValueTree& param, double fallback)
    {
        return state_chunk::numberOr (param.getProperty (kValue), fallback);
    }

    int roundedEven (double v)
    {
        // Clamping first keeps the int cast in range for huge values. nearbyint rounds in the
        // current mode, which by default sends halves to even, so 2.5 gives 2 and 3.5 gives 4.
        return static_cast<int> (std::nearbyint (std::clamp (v, -1.0e6, 1.0e6)));
    }

    void positionsToMetres (juce::ValueTree& params)
    {
        // Room sizes that are not stored fall back to 6 x 7 x 3 m as the conversion extents.
        const double w = valueOr (child (params, "room_width_m"), 6.0);
        const double d = valueOr (child (params, "room_depth_m"), 7.0);
        const double h = valueOr (child (params, "room_height_m"), 3.0);
        struct Row
        {
            const char* from;
            const char* to;
            double (*convert) (double, double) noexcept;
            double extent;
        };
        const Row rows[] = { { "source_x", "source_x_m", normToAcross, w },
                             { "source_y", "source_y_m", normToDepth, d },
                             { "source_z", "source_height_m", normToHeight, h },
                             { "listener_x", "listener_x_m", normToAcross, w },
                             { "listener_y", "listener_y_m", normToDepth, d },
                             { "listener_z", "listener_height_m", normToHeight, h } };
        for (const auto& row : rows)
            if (auto old = child (params, row.from); old.isValid())
            {
                // A missing normalised value converts as the middle, 0.5.
                const double n = valueOr (old, 0.5);
                // Renaming the id in place keeps the child's position in the tree and its other
                // properties.
                old.setProperty (kId, row.to, nullptr);
                old.setProperty (kValue, row.convert (n, row.extent), nullptr);
            }
    }

    // Old indices 0..5 had no "1/64" in front.
    void shiftPredelayNote (juce::ValueTree& params)
    {
        auto note = child (params, "predelay_note");
        if (! note.isValid())
            return;
        const int k = roundedEven (valueOr (note, 2.0)); // beyond the range: its end
        // Old index k becomes k + 1, so 0 becomes 1 and 5 becomes 6. Anything above 5 lands on 6,
        // and -1 or anything below it lands on 0.
        note.setProperty (kValue, k < -1 ? 0 : std::min (k, 5) + 1, nullptr);
    }

    // Whether band b still holds row b of the room tone; notes whether any field it looked
    // at was stored.
    bool holdsRoomTone (const juce::ValueTree& params, int band, bool& anyStored)
    {
        // Bands are numbered from 1, so band b reads table row b - 1.
        const auto& row = kRoomToneBands[static_cast<size_t> (band - 1)];
        const auto field = [&] (const char* name, double fallback)
        {
            const auto c = child (params, postEqBandId (band, name));
            anyStored = anyStored || c.isValid();
            return valueOr (c, fallback);
        };
        const double freq = row.freqHz, gain = row.gainDb, q = row.q;
        // A missing field falls back to the row's own value, so only stored fields can break the
        // match. Frequency and Q match within 0.01 % relative, and gain and slope within 0.001 dB.
        return field ("on", 1.0) >= 0.5 && roundedEven (field ("type", row.type)) == row.type
               && std::abs (field ("freq_hz", freq) - freq) <= freq * 0.0001
               && std::abs (field ("gain_db", gain) - gain) <= 0.001 && std::abs (field ("q", q) - q) <= q * 0.0001
               && std::abs (field ("slope_db", 12.0) - 12.0) <= 0.001 && field ("bypass", 0.0) < 0.5;
    }

    // Old sessions could carry the room tone in bands 1 to 3; it now sounds ahead of the
    // equaliser on its own, so untouched copies are made neutral and edited ones kept.
    void separateRoomTone (juce::ValueTree& params)
    {
        bool anyStored = false;
        bool all = true;
        for (int band = 1; band <= 3; ++band)
            all = holdsRoomTone (params, band, anyStored) && all;
        // No band field is stored at all, so there is nothing to reset.
        if (! anyStored)
            return;
        if (! all)
        {
            juce::Logger::writeToLog ("VE Dezi: an older session's EQ bands 1-3 were edited, so they load unchanged; "
                                      "the room's tone now also sounds ahead of the EQ (D84).");
            return;
        }
        const std::pair<const char*, double> neutral[] = { { "on", 0.0 },      { "type", 0.0 },
                                                           { "freq_hz", 1000.0 }, { "gain_db", 0.0 },
                                                           { "q", static_cast<double> (0.7071f) },
                                                           { "slope_db", 12.0 }, { "bypass", 0.0 } };
        // Only fields already present are set; missing ones stay missing.
        for (int band = 1; band <= 3; ++band)
            for (const auto& [name, value] : neutral)
                if (auto c = child (params, postEqBandId (band, name)); c.isValid())
                    c.setProperty (kValue, value, nullptr);
    }
} // namespace

juce::ValueTree upgrade (const juce::ValueTree& params, int version)
{
    // Works on a deep copy, so the caller's tree is left as it was.
    auto copy = params.createCopy();
    if (version <= 2)
        positionsToMetres (copy);
    if (version <= 4)
    {
        shiftPredelayNote (copy);
        separateRoomTone (copy);
    }
    return copy;
}
} // namespace qv::room::state_migration
