/*
 * Hands the host a new room editor; the caller owns the returned pointer.
 */
#include "qv/editor_shell/RoomEditor.h"

namespace qv::room
{
juce::AudioProcessorEditor* createRoomEditor (RoomProcessor& processor)
{
    return new RoomEditor (processor);
}
} // namespace qv::room
