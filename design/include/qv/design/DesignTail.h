#pragma once
// How long a room keeps sounding after its input stops: the longest reach of the late taps or
// the bridge plus 1.6 times the longest octave-band decay time.

#include "qv/design/DesignRecords.h"
#include "qv/design/cp/CaseDef.h"

namespace qv::rvb::room {

// The tail of a full design record, in seconds.
double tailSeconds(const RoomDesignRT& r) noexcept;

// The tail the full design of `c` at rate fs will report, found without designing: from the
// solved scene (where the late taps and the bridge sit) and the network's delays, in well under
// a millisecond instead of a design's fraction of a second. Lets the plug-in report its tail
// before its first design. Allocates; any thread but the audio thread.
double predictTailSeconds(const design::cp::CaseDef& c, double fs);

} // namespace qv::rvb::room
