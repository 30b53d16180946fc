#pragma once

namespace qv::rvb::room {

// Durations in seconds with which the engine sizes its streams at prepare.
struct RoomLimits {
    double earlyMaxDelayS = 0.6;     // longest early delay
    double earlyMaxScatterS = 0.03;  // longest all-pass section of the early scatter units
    double lateMaxPreS = 0.6;        // predelay rings of the late streams
    double lateMaxLoopS = 0.14;      // longest delay line of a late network
    double lateMaxBridgeS = 0.5;     // bridge band rings of the late streams
    double directMaxDelayS = 0.25;   // longest direct delay
};

} // namespace qv::rvb::room
