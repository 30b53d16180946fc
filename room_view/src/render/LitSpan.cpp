// Single precision throughout, with the operations in the order of `composite`: a lane of the
// vector form performs the same IEEE operations as the plain form, so the bits agree (the build
// never contracts a multiply and an add into one).

#include "qv/room_view/render/LitSpan.h"

#include "qv/room_view/render/SurfaceRenderer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv::room::ui::render {
namespace {

inline std::uint32_t litPixel(std::uint32_t texel, const Light4& a, const Light4& b, float fx)
{
    return composite(texel, a.a + (b.a - a.a) * fx, a.r + (b.r - a.r) * fx, a.g + (b.g - a.g) * fx, a.b + (b.b - a.b) * fx);
}

#if defined(__SSE2__)
// Four pixels that share the entry pair (a, a + d).
inline void litQuad(std::uint32_t* dst, const std::uint32_t* texels, const float* fx, const Light4& a, const Light4& d)
{
    const __m128 f = _mm_loadu_ps(fx);
    const __m128 la = _mm_add_ps(_mm_set1_ps(a.a), _mm_mul_ps(_mm_set1_ps(d.a), f));
    const __m128 lr = _mm_add_ps(_mm_set1_ps(a.r), _mm_mul_ps(_mm_set1_ps(d.r), f));
    const __m128 lg = _mm_add_ps(_mm_set1_ps(a.g), _mm_mul_ps(_mm_set1_ps(d.g), f));
    const __m128 lb = _mm_add_ps(_mm_set1_ps(a.b), _mm_mul_ps(_mm_set1_ps(d.b), f));
    const __m128 k = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(255.0f), la), _mm_set1_ps(1.0f / 255.0f));
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels));
    const __m128i byte = _mm_set1_epi32(0xff);
    const __m128 half = _mm_set1_ps(0.5f), top = _mm_set1_ps(255.0f);
    auto channel = [&](__m128i bits, __m128 l) {
        const __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(bits, byte)), k), l), half);
        return _mm_cvttps_epi32(_mm_min_ps(v, top));
    };
    const __m128i r = channel(_mm_srli_epi32(t, 16), lr);
    const __m128i g = channel(_mm_srli_epi32(t, 8), lg);
    const __m128i b = channel(t, lb);
    const __m128i out = _mm_or_si128(_mm_or_si128(_mm_set1_epi32(static_cast<int>(0xff000000u)), _mm_slli_epi32(r, 16)),
                                     _mm_or_si128(_mm_slli_epi32(g, 8), b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), out);
}
#endif

} // namespace

void compositeSpanPlain(std::uint32_t* dst, const std::uint32_t* texels, const int* col, const float* fx, int n,
                        const Light4* lightRow)
{
    for (int k = 0; k < n; ++k)
        dst[k] = litPixel(texels[k], lightRow[col[k]], lightRow[col[k] + 1], fx[k]);
}

void compositeSpan(std::uint32_t* dst, const std::uint32_t* texels, const int* col, const float* fx, int n,
                   const Light4* lightRow)
{
#if defined(__SSE2__)
    int s = 0;
    while (s < n) {
        const int i = col[s];
        int e = s + 1;
        while (e < n && col[e] == i)
            ++e;
        const Light4& a = lightRow[i];
        const Light4& b = lightRow[i + 1];
        if (e - s >= 4) {
            const Light4 d { b.a - a.a, b.r - a.r, b.g - a.g, b.b - a.b };
            int k = s;
            for (; k + 4 <= e; k += 4)
                litQuad(dst + k, texels + k, fx + k, a, d);
            if (k < e) // the last four again, overlapping: the same pixels get the same values
                litQuad(dst + e - 4, texels + e - 4, fx + e - 4, a, d);
        } else {
            for (int k = s; k < e; ++k)
                dst[k] = litPixel(texels[k], a, b, fx[k]);
        }
        s = e;
    }
#else
    compositeSpanPlain(dst, texels, col, fx, n, lightRow);
#endif
}

} // namespace qv::room::ui::render
