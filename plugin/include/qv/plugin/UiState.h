#pragma once

#include "qv/plugin/UserPreset.h"

#include <cstdint>
#include <memory>

namespace qv::room
{
// What the editor shows besides the parameters, saved with the host's chunk.
struct UiState
{
    bool mixLock = false; // presets leave "mix_pct" alone
    bool sourceLock = false; // the editor keeps the source in place
    int32_t presetIndex = 0; // 0..11 the factory preset last loaded; -1 a user preset or none
    float levelRangeDb = 12.0f; // range of the equaliser plot
    std::shared_ptr<const UserPreset> preset; // set only with index -1
};
} // namespace qv::room
