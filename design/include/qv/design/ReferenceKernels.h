#pragma once
// While a ReferenceKernels guard lives, designs on this thread use the plain kernels the fast
// ones are checked against: the complex radix-2 transform in the band split and the library
// cosine in the coherence targets. For tests that compare whole designs; nothing else sets it.

namespace qv::rvb::room::design {

class ReferenceKernels {
public:
    ReferenceKernels();
    ~ReferenceKernels();
    ReferenceKernels(const ReferenceKernels&) = delete;
    ReferenceKernels& operator=(const ReferenceKernels&) = delete;

    // True while a guard lives on the calling thread.
    static bool active();

private:
    bool before_;
};

} // namespace qv::rvb::room::design
