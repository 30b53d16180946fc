#pragma once

namespace qv::rvb::room {

// The engine's view of an attached post equaliser, called on every span of the wet signal
// after early and late parts are summed and before the direct sound and the dry/wet mix.
// Threads: audio thread. Implementations must not allocate, lock, wait or throw in process.
class PostEqHook
{
public:
    // Filters the wet block in place; n is at most 128.
    virtual void process(float* left, float* right, int n) noexcept = 0;
    // Whether process needs to run at all (false until prepared).
    virtual bool active() const noexcept = 0;
    virtual ~PostEqHook() = default;
};

} // namespace qv::rvb::room
