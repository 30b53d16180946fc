#include "qv/room/RoomProcessor.h"

// The framework's wrappers create the plug-in through this function and own the result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new qv::room::RoomProcessor();
}
