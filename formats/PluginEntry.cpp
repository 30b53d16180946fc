#include "qv/editor_shell/RoomEditor.h"
#include "qv/plugin/RoomProcessor.h"

// The framework's wrappers create the plug-in through this function and own the result: the
// processor with the room editor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new qv::room::RoomProcessor (qv::room::createRoomEditor);
}
