#pragma once

namespace qv::room {

// Where the post equaliser hands the wet signal to the spectrum analyser: once after the room
// tone and before the user equaliser (post false), once after it (post true). Called on the
// audio thread; implementations must be real-time safe. Not owned through this interface, so
// it has no virtual destructor.
class WetTap
{
public:
    // Whether the analyser wants blocks now.
    virtual bool capturing() const noexcept = 0;
    // Hands one wet block of n samples over; the pointers are valid only during the call.
    virtual void push(bool post, float const* left, float const* right, int n) noexcept = 0;

protected:
    ~WetTap() = default;
};

} // namespace qv::room
