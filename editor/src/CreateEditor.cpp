// The processor's editor is defined beside the editor, so the plug-in core includes no
// editor header.
#include "qv/room/RoomEditor.h"
#include "qv/room/RoomProcessor.h"

namespace qv::room
{
juce::AudioProcessorEditor* RoomProcessor::createEditor()
{
    return new RoomEditor (*this);
}
} // namespace qv::room
