#pragma once
// Lighting a run of texels: the inner loop of the surface renderer. Each pixel takes its light
// from a row of light entries, mixed between entries col[k] and col[k] + 1 by fx[k], and is
// composited exactly as `composite` does; runs of pixels sharing an entry pair are done four at
// a time with SSE2 where the processor has it, giving the same bits as the plain form.

#include <cstdint>

namespace qv::room::ui::render {

// Premultiplied light of one grid entry, as floats: alpha, red, green, blue.
struct Light4 {
    float a, r, g, b;
};

// dst and texels must not overlap.
void compositeSpan(std::uint32_t* dst, const std::uint32_t* texels, const int* col, const float* fx, int n,
                   const Light4* lightRow);

// The plain form, one pixel after the other (the reference the tests hold the fast one to).
void compositeSpanPlain(std::uint32_t* dst, const std::uint32_t* texels, const int* col, const float* fx, int n,
                        const Light4* lightRow);

} // namespace qv::room::ui::render
