#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace qv::room::state_migration
{
// The parameter tree ("PARAMETERS" of "PARAM" children with "id" and "value") of a state
// written by `version`, brought to the current layout: positions from normalised values
// to metres (up to 2), the predelay note with "1/64" in front and equaliser bands 1 to 3
// that still hold the room tone reset to neutral (up to 4). Newer versions load as they
// are. Always a new tree.
juce::ValueTree upgrade (const juce::ValueTree& params, int version);
} // namespace qv::room::state_migration
