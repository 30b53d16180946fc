// The surface renderer. Ray slopes, depths and texture coordinates are double precision; the
// light interpolation and the composite are single precision. The panel layer's factor products
// are double precision. Because the camera never tilts, a floor or ceiling row and a side-wall
// column each lie at one depth, so mip level and texture row or column are found once per row
// or column and the texture column of a row advances by a constant step.

#include "qv/room_view/render/SurfaceRenderer.h"

#include "qv/room_view/model/Picking.h"
#include "qv/room_view/render/LitSpan.h"
#include "qv/room_view/render/RowPool.h"

#include <algorithm>
#include <cmath>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv::room::ui::render {
namespace {

constexpr double kFar = 1e30;

// Non-negative modulo by a fixed size without a division per call (Lemire's multiply-shift
// remainder, exact for 32-bit operands); coordinates are offset by a multiple of the size so
// negative ones (wall rows run downwards from the ceiling) wrap the same way.
// floor() of a texel coordinate as an integer, without a library call per pixel; the same
// value as std::floor for every coordinate a texture is sampled at (|v| < 2^62).
inline long long floorIndex(double v)
{
    const long long i = static_cast<long long>(v);
    return static_cast<double>(i) > v ? i - 1 : i;
}

__extension__ typedef unsigned __int128 Wide;

struct Wrap {
    std::uint32_t n = 1;
    std::uint64_t m = 0;
    long long offset = 0;
    explicit Wrap(int size = 1)
        : n(static_cast<std::uint32_t>(size)), m(~std::uint64_t { 0 } / n + 1),
          offset(static_cast<long long>(n) * ((1ll << 30) / n)) {}
    int operator()(long long v) const
    {
        // Most coordinates lie within one size of the tile, below or inside it.
        if (v >= 0 && v < n)
            return static_cast<int>(v);
        if (v < 0 && v >= -static_cast<long long>(n))
            return static_cast<int>(v + n);
        const long long a = v + offset;
        if (a < 0 || a >= (1ll << 32)) {   // far outside: the plain way
            const long long r = v % static_cast<long long>(n);
            return static_cast<int>(r < 0 ? r + n : r);
        }
        const std::uint64_t low = m * static_cast<std::uint64_t>(a);
        return static_cast<int>((static_cast<Wide>(low) * n) >> 64);
    }
};

struct Mip {
    const std::uint32_t* data = nullptr;
    int w = 1, h = 1;
    double tpm = 1.0;
    Wrap wrapW, wrapH;
    std::uint32_t at(long long col, long long row) const { return data[static_cast<std::ptrdiff_t>(wrapH(row)) * w + wrapW(col)]; }
};
Mip mipOf(const tex::Tile& tile, int level)
{
    const auto& t = tile.mips[static_cast<std::size_t>(level)];
    return { t.argb.data(), t.width, t.height, tile.texelsPerMetre[static_cast<std::size_t>(level)], Wrap(t.width), Wrap(t.height) };
}

// Levels k >= 1, counted from 1 until the first failure, still denser than q.
int levelAbove(const tex::Tile& tile, double q)
{
    int k = 0;
    while (k + 1 < static_cast<int>(tile.texelsPerMetre.size()) && tile.texelsPerMetre[static_cast<std::size_t>(k) + 1] > q)
        ++k;
    return k;
}

#if defined(__SSE2__)
// The vector forms below do per channel the IEEE operations of the plain forms, in their order,
// two channels per register (blue and green, red and alpha): the same bits.

// A pixel's channels as 32-bit lanes: blue, green, red, alpha.
inline __m128i lanesOf(std::uint32_t p)
{
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p)), zero), zero);
}
// The upper two lanes moved down, for the second pair of doubles.
inline __m128i upperOf(__m128i v) { return _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 2, 3, 2)); }
// Two pairs of channel values in [0, 255] back into an opaque pixel.
inline std::uint32_t pixelOf(__m128i low, __m128i high)
{
    const __m128i v = _mm_unpacklo_epi64(low, high);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v, v), v);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes)) | 0xff000000u;
}
#endif

[[gnu::always_inline]] inline std::uint32_t scaled(std::uint32_t t, double fr, double fg, double fb)
{
#if defined(__SSE2__)
    // min(c * f + 0.5, 255), truncated: as the plain form.
    const __m128i c = lanesOf(t);
    const __m128d half = _mm_set1_pd(0.5), top = _mm_set1_pd(255.0);
    const __m128d bg = _mm_min_pd(_mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(c), _mm_set_pd(fg, fb)), half), top);
    const __m128d ra = _mm_min_pd(_mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(upperOf(c)), _mm_set_pd(0.0, fr)), half), top);
    return pixelOf(_mm_cvttpd_epi32(bg), _mm_cvttpd_epi32(ra));
#else
    // Values are non-negative: a signed conversion truncates alike and is cheaper.
    auto ch = [](int c, double f) { return static_cast<std::uint32_t>(static_cast<int>(std::min(c * f + 0.5, 255.0))); };
    return argb(255, ch(redOf(t), fr), ch(greenOf(t), fg), ch(blueOf(t), fb));
#endif
}

// lround of a non-negative value (halves away from zero) without the library call.
inline std::uint32_t roundHalfUp(double x)
{
    const int i = static_cast<int>(x);
    return static_cast<std::uint32_t>(x - i >= 0.5 ? i + 1 : i);
}

std::uint32_t blend(std::uint32_t oldT, std::uint32_t newT, double f)
{
#if defined(__SSE2__)
    // o + (n - o) * f, rounded half up as roundHalfUp does: truncated, plus one where the
    // remainder is at least a half.
    const __m128i o = lanesOf(oldT), d = _mm_sub_epi32(lanesOf(newT), o);
    const __m128d F = _mm_set1_pd(f), half = _mm_set1_pd(0.5);
    auto pair = [&](__m128i o2, __m128i d2) {
        const __m128d x = _mm_add_pd(_mm_cvtepi32_pd(o2), _mm_mul_pd(_mm_cvtepi32_pd(d2), F));
        const __m128i i = _mm_cvttpd_epi32(x);
        const __m128d up = _mm_cmpge_pd(_mm_sub_pd(x, _mm_cvtepi32_pd(i)), half);
        return _mm_sub_epi32(i, _mm_shuffle_epi32(_mm_castpd_si128(up), _MM_SHUFFLE(3, 3, 2, 0)));
    };
    return pixelOf(pair(o, d), pair(upperOf(o), upperOf(d)));
#else
    auto ch = [f](int o, int n) { return roundHalfUp(o + (n - o) * f); };
    return argb(255, ch(redOf(oldT), redOf(newT)), ch(greenOf(oldT), greenOf(newT)), ch(blueOf(oldT), blueOf(newT)));
#endif
}

// What one screen column meets on the panel layer of one wall group.
struct PanelCol {
    double origin = 0, slope = 0;
    double frontDepth = 0, wallDepth = 0;
    double frontAlong = 0, wallAlong = 0;
    int fabricLevel = 0, wallLevel = 0;
    int span = -1, edge = -1;
    bool back = false;
    double edgeDepth = 0, edgeU = 0, edgeShade = 1.0;
    double shadowDist = 1e9, contactDist = 1e9;
    int wallColumn = 0;      // the wall texel column, wrapped (derived, not part of the layer)
    bool shaded = false;     // a panel's shadow or contact reaches this column
    bool bare = false;       // no panel front, side, top or underside anywhere in this column
    // Front face terms that depend on the column alone (meaningful where span >= 0).
    int fabricColumn = 0;    // fabric texel column, wrapped
    bool nearEdge = false;   // within reach of the vertical edges' glow
    double edgeGlow = 0.0;   // and that glow
};

// Margin, in metres, by which a ray must clear a panel's height band (or a column a panel's
// extent) before the panel's faces are skipped: far above the rounding of the depths involved,
// far below anything a pixel can show, so the skip never changes a texel.
constexpr double kClear = 1e-6;

// Index of the first panel beginning after `along` (count when none).
int firstAfter(const PanelRow& row, double along)
{
    const auto it = std::upper_bound(row.spans.begin(), row.spans.end(), along,
                                     [](double a, const std::pair<double, double>& s) { return a < s.first; });
    return static_cast<int>(it - row.spans.begin());
}
// The panel holding `along`, or -1.
int panelAt(const PanelRow& row, double along)
{
    const int q = firstAfter(row, along);
    return q > 0 && along <= row.spans[static_cast<std::size_t>(q) - 1].second ? q - 1 : -1;
}

struct Frame {
    int pw, ph, x0, x1, y0, y1;
    double scale, cx, cy, f, camY, dist, W, D, H, hw, tb;
};

std::vector<PanelCol> panelCols(const Frame& fr, const PanelRow& row, bool back, const tex::Tile& wallTile)
{
    const tex::Tile& fabric = tex::panelFabric();
    std::vector<PanelCol> cols(static_cast<std::size_t>(std::max(0, fr.x1 - fr.x0)));
    for (int px = fr.x0; px < fr.x1; ++px) {
        PanelCol& c = cols[static_cast<std::size_t>(px - fr.x0)];
        c.back = back;
        const double dx = ((px + 0.5) / fr.scale - fr.cx) / fr.f;
        double b;
        if (back) {
            c.origin = fr.hw;
            c.slope = dx;
            c.wallDepth = fr.D + fr.dist;
            c.frontDepth = fr.D - kPanelThickness + fr.dist;
            b = 0.035;
        } else {
            if (std::fabs(dx) < 1e-9)
                continue;
            c.origin = -fr.dist;
            c.slope = 1.0;
            c.wallDepth = fr.hw / std::fabs(dx);
            c.frontDepth = (fr.hw - kPanelThickness) / std::fabs(dx);
            b = 0.03;
        }
        c.frontAlong = c.slope * c.frontDepth + c.origin;
        c.wallAlong = c.slope * c.wallDepth + c.origin;
        c.fabricLevel = fabric.levelFor(0.85 * fr.f * fr.scale / c.frontDepth);
        c.wallLevel = levelAbove(wallTile, 0.85 * fr.f * fr.scale / c.wallDepth);
        c.span = panelAt(row, c.frontAlong);
        if (c.span >= 0) {
            const auto& s = row.spans[static_cast<std::size_t>(c.span)];
            const double a = c.frontAlong - s.first;
            const double e = std::min(a, s.second - s.first - a);
            c.nearEdge = e < 0.06;
            if (c.nearEdge)
                c.edgeGlow = 0.4 * std::exp(-e / 0.014);
            const auto& fm = fabric.mips[static_cast<std::size_t>(c.fabricLevel)];
            c.fabricColumn = Wrap(fm.width)(floorIndex(a * fabric.texelsPerMetre[static_cast<std::size_t>(c.fabricLevel)]));
        }

        const int q = firstAfter(row, c.frontAlong);
        double edgeAt = 0.0;
        if (c.slope > 0 && q < row.count && c.wallAlong >= row.spans[static_cast<std::size_t>(q)].first) {
            c.edge = q;
            edgeAt = row.spans[static_cast<std::size_t>(q)].first;
            c.edgeShade = back ? 0.94 : (dx > 0 ? 0.86 : 0.74);
        } else if (c.slope < 0 && q > 0) {
            const double end1 = row.spans[static_cast<std::size_t>(q) - 1].second;
            if (c.frontAlong > end1 && c.wallAlong <= end1) {
                c.edge = q - 1;
                edgeAt = end1;
            } else if (c.frontAlong <= end1 && q != 1 && c.wallAlong <= row.spans[static_cast<std::size_t>(q) - 2].second) {
                c.edge = q - 2;
                edgeAt = row.spans[static_cast<std::size_t>(q) - 2].second;
            }
            if (c.edge >= 0)
                c.edgeShade = 0.68;
        }
        if (c.edge >= 0) {
            c.edgeDepth = (edgeAt - c.origin) / c.slope;
            c.edgeU = (c.edgeDepth - c.frontDepth) / (c.wallDepth - c.frontDepth) * kPanelThickness;
        }

        {
            const tex::Tile& t = wallTile;
            const auto& mip = t.mips[static_cast<std::size_t>(c.wallLevel)];
            const double along = back ? c.wallAlong - fr.hw : c.wallAlong;
            c.wallColumn = Wrap(mip.width)(floorIndex(along * t.texelsPerMetre[static_cast<std::size_t>(c.wallLevel)]));
        }
        if (row.count > 0) {
            int k = firstAfter(row, c.wallAlong) - 1;
            k = std::clamp(k, 0, row.count - 1);
            for (int p = std::max(k, 1) - 1; p <= std::min(k + 1, row.count - 1); ++p) {
                const auto& s = row.spans[static_cast<std::size_t>(p)];
                auto dist = [&](double lo, double hi) { return c.wallAlong < lo ? lo - c.wallAlong : (c.wallAlong > hi ? c.wallAlong - hi : 0.0); };
                c.shadowDist = std::min(c.shadowDist, dist(s.first + b, s.second + b));
                c.contactDist = std::min(c.contactDist, dist(s.first, s.second));
            }
            c.shaded = c.shadowDist < 0.09 || c.contactDist < 0.1;
        }
        // Between frontDepth and wallDepth the ray runs from frontAlong to wallAlong; when no
        // panel reaches that stretch, the top and underside tests cannot hit either.
        const double lo = std::min(c.frontAlong, c.wallAlong) - kClear, hi = std::max(c.frontAlong, c.wallAlong) + kClear;
        const bool reached = std::any_of(row.spans.begin(), row.spans.end(),
                                         [&](const std::pair<double, double>& s) { return s.first <= hi && s.second >= lo; });
        c.bare = c.span < 0 && c.edge < 0 && ! reached;
    }
    return cols;
}

struct Context {
    Frame fr;
    const SurfaceInputs* in;
    const tex::Tile* floorTile;
    const tex::Tile* wallTile;
    int backLevel;
    std::vector<int> lightCol;    // per column: grid column i0
    std::vector<float> lightFx;   // and its weight
    std::vector<double> sideT;    // per column: depth of the side wall
    std::vector<Mip> sideMip;
    std::vector<int> sideCol;     // texture column, wrapped once per column
    // Panel layer, when drawn: current and fading columns of the back and side rows.
    bool panels = false;
    PanelHeight ph;
    std::vector<PanelCol> cols[2], prevCols[2];
    const PanelRow* rows[2] = { nullptr, nullptr };
    std::vector<Mip> fabricMips, wallMips; // every level, opened once per render
};

// Whether height y is too far above or below the panels for any shadow or contact darkening
// (the vertical distances panelShadow tests), however close the panel is along the wall.
inline bool beyondShadows(const PanelHeight& ph, double y)
{
    auto outside = [y](double lo, double hi) { return y < lo ? lo - y : (y > hi ? y - hi : 0.0); };
    return outside(ph.bottom - 0.06, ph.top - 0.025) >= 0.09 && outside(ph.bottom, ph.top) >= 0.1;
}

// The wall behind the panels (or the skirting) at height y, with the panels' shadow. wallRow,
// when given, is the wall's texel row at y (the back wall's columns share it).
[[gnu::always_inline]] inline std::uint32_t wallTexel(const Context& cx, const PanelCol& c, double y,
                                                      const std::uint32_t* wallRow = nullptr)
{
    const Look& look = *cx.in->look;
    std::uint32_t texel;
    const double sh = look.skirtingHeight;
    if (y < sh) {
        const double k = y > sh - 0.008 ? 1.35 : 1.0 - 0.25 * (sh - y) / sh;
        texel = scaled(look.skirtingColour, k, k, k);
    } else if (wallRow != nullptr) {
        texel = wallRow[c.wallColumn];
    } else {
        const Mip& m = cx.wallMips[static_cast<std::size_t>(c.wallLevel)];
        texel = m.data[static_cast<std::ptrdiff_t>(m.wrapH(floorIndex(-y * m.tpm))) * m.w + c.wallColumn];
    }
    if (!c.shaded || beyondShadows(cx.ph, y))
        return texel;
    const double s = panelShadow(c.shadowDist, c.contactDist, y, cx.ph);
    return s == 1.0 ? texel : scaled(texel, s, s, s);
}

// Whether the ray, from the panel-front plane to the wall, stays clear above or below the
// panels' height band: then it meets no front, side, top or underside.
inline bool clearOfPanels(const PanelHeight& ph, double yF, double yW)
{
    return std::min(yF, yW) > ph.top + kClear || std::max(yF, yW) < ph.bottom - kClear;
}

// The front face's light at depth u below the panels' top, for column c: a glow along the top
// and the vertical edges, a slight fall towards the bottom and a dark line along it.
struct FaceLight { double r, g, b; };
inline FaceLight faceLight(double u, double hgt, const PanelCol& c)
{
    double I = 0.0;
    if (u < 0.1) I += 0.85 * std::exp(-u / 0.022);
    if (c.nearEdge) I += c.edgeGlow;
    double J = 1.0 - 0.1 * u / hgt;
    if (hgt - u < 0.03) J *= 1.0 - 0.25 * std::exp(-(hgt - u) / 0.01);
    return { (1 + I) * J, (1 + 0.8 * I) * J, (1 + 0.55 * I) * J };
}

// The fabric texel of the front face at depth u below the panels' top, for column c; fabricRow,
// when given, is the fabric's texel row at u.
inline std::uint32_t faceTexel(const Context& cx, const PanelCol& c, double u, const std::uint32_t* fabricRow = nullptr)
{
    if (fabricRow != nullptr)
        return fabricRow[c.fabricColumn];
    const Mip& fab = cx.fabricMips[static_cast<std::size_t>(c.fabricLevel)];
    return fab.data[static_cast<std::ptrdiff_t>(fab.wrapH(floorIndex(u * fab.tpm))) * fab.w + c.fabricColumn];
}

// Out of line: the rare cases stay out of the callers' loops.
[[gnu::noinline]] std::uint32_t samplePanel(const Context& cx, const PanelRow& row, const PanelCol& c, double dy, double tTop,
                                            double tBot, const std::uint32_t* wallRow, const std::uint32_t* fabricRow)
{
    const Frame& fr = cx.fr;
    const PanelHeight& ph = cx.ph;
    const double yF = fr.camY + dy * c.frontDepth;
    const double yW = fr.camY + dy * c.wallDepth;
    if (c.bare || clearOfPanels(ph, yF, yW))
        return wallTexel(cx, c, yW, wallRow);
    const Mip& fab = cx.fabricMips[static_cast<std::size_t>(c.fabricLevel)];
    auto fabric = [&](double a, double v) {
        return fab.at(floorIndex(a * fab.tpm), floorIndex(v * fab.tpm));
    };
    if (c.span >= 0 && yF >= ph.bottom && yF <= ph.top) {
        const double u = ph.top - yF;
        const FaceLight l = faceLight(u, ph.top - ph.bottom, c);
        return scaled(faceTexel(cx, c, u, fabricRow), l.r, l.g, l.b);
    }
    if (c.edge >= 0) {
        const double yE = fr.camY + dy * c.edgeDepth;
        if (yE >= ph.bottom && yE <= ph.top)
            return scaled(fabric(c.edgeU, ph.top - yE), c.edgeShade, c.edgeShade, c.edgeShade);
    }
    if (dy < 0 && yF > ph.top && tTop <= c.wallDepth) {
        const double along = c.slope * tTop + c.origin;
        if (panelAt(row, along) >= 0)
            return scaled(fabric(along, (tTop - c.frontDepth) / (c.wallDepth - c.frontDepth) * kPanelThickness), 1.75, 1.55, 1.3);
    }
    if (dy > 0 && yF < ph.bottom && tBot <= c.wallDepth) {
        const double along = c.slope * tBot + c.origin;
        if (panelAt(row, along) >= 0)
            return scaled(fabric(along, (tBot - c.frontDepth) / (c.wallDepth - c.frontDepth) * kPanelThickness), 0.42, 0.42, 0.42);
    }
    return wallTexel(cx, c, yW, wallRow);
}

void lightRow(const LightMap& lm, int face, int j0, int j1, float fy, int ia, int ib, Light4* out)
{
    const auto& v = lm.faceLight[static_cast<std::size_t>(face)];
    const std::uint32_t* r0 = v.data() + static_cast<std::size_t>(j0) * static_cast<std::size_t>(lm.gw);
    const std::uint32_t* r1 = v.data() + static_cast<std::size_t>(j1) * static_cast<std::size_t>(lm.gw);
    for (int i = ia; i <= ib; ++i) {
        const std::uint32_t p = r0[i], q = r1[i];
        auto mix = [fy](int a, int b) { return static_cast<float>(a) + static_cast<float>(b - a) * fy; };
        out[i] = { mix(alphaOf(p), alphaOf(q)), mix(redOf(p), redOf(q)), mix(greenOf(p), greenOf(q)), mix(blueOf(p), blueOf(q)) };
    }
}

void renderRow(const Context& cx, int py, std::vector<Light4>& scratch, std::vector<std::uint32_t>& texels,
               const PixelView& out)
{
    const Frame& fr = cx.fr;
    const SurfaceInputs& in = *cx.in;
    const LightMap& lm = *in.light;
    const double yp = (py + 0.5) / fr.scale;
    const double dy = -(yp - fr.cy) / fr.f;
    const double tf = dy < -1e-12 ? -fr.camY / dy : (dy > 1e-12 ? (fr.H - fr.camY) / dy : kFar);
    const int middle = fr.tb > tf ? (dy < 0 ? kLightFloor : kLightCeiling) : kLightBack;
    const double tn = std::min(fr.tb, tf);
    const int leftEnd = std::clamp(static_cast<int>(std::ceil((fr.cx - fr.hw / tn * fr.f) * fr.scale - 0.5)), fr.x0, fr.x1);
    const int rightStart = std::clamp(static_cast<int>(std::floor((fr.cx + fr.hw / tn * fr.f) * fr.scale - 0.5)) + 1, fr.x0, fr.x1);

    const float v = static_cast<float>(yp) / 5.0f - 0.5f;
    const int j0 = std::clamp(static_cast<int>(std::floor(v)), 0, lm.gh - 1);
    const int j1 = std::min(j0 + 1, lm.gh - 1);
    const float fy = std::clamp(v - std::floor(v), 0.0f, 1.0f);
    const std::size_t gw = static_cast<std::size_t>(lm.gw);
    Light4* rowL = scratch.data();
    Light4* rowM = rowL + gw;
    Light4* rowR = rowM + gw;
    auto prepare = [&](int face, int a, int b, Light4* dst) {
        if (a < b)
            lightRow(lm, face, j0, j1, fy, cx.lightCol[static_cast<std::size_t>(a - fr.x0)],
                     cx.lightCol[static_cast<std::size_t>(b - 1 - fr.x0)] + 1, dst);
    };
    prepare(kLightLeft, fr.x0, leftEnd, rowL);
    prepare(middle, leftEnd, std::max(leftEnd, rightStart), rowM);
    prepare(kLightRight, std::max(rightStart, leftEnd), fr.x1, rowR);

    // Texels of the row first, then each section lit under its own light row.
    std::uint32_t* tex = texels.data() - fr.x0; // indexed by px
    const double tTop = dy < 0 ? (cx.ph.top - fr.camY) / dy : kFar;
    const double tBot = dy > 0 ? (cx.ph.bottom - fr.camY) / dy : kFar;
    // Panel layer: most pixels see the bare wall above the skirting, out of the panels' shadows;
    // those are fetched here as wallTexel would, the rest go through the full sampling.
    auto panelSpan = [&](int group, int a, int b) {
        const PanelRow& row = *cx.rows[group];
        const PanelCol* cols = cx.cols[group].data() - fr.x0;
        const bool fading = !cx.prevCols[group].empty();
        const PanelCol* oldCols = fading ? cx.prevCols[group].data() - fr.x0 : nullptr;
        const double sh = in.look->skirtingHeight;
        const double hgt = cx.ph.top - cx.ph.bottom;
        // The face's light away from the vertical edges depends on u alone: on the back wall a
        // whole row shares one u, so the last one is kept.
        double litU = -1.0;
        FaceLight lit {};
        // The back wall's columns all lie at one depth (the previous layout's too): the wall's and
        // the fabric's mip levels and texel rows are the row's own, found once here.
        const std::uint32_t* wallRow = nullptr;
        const std::uint32_t* fabricRow = nullptr;
        if (group == 0 && a < b) {
            const PanelCol& c = cols[a];
            const double yF = fr.camY + dy * c.frontDepth, yW = fr.camY + dy * c.wallDepth;
            const Mip& m = cx.wallMips[static_cast<std::size_t>(c.wallLevel)];
            wallRow = m.data + static_cast<std::ptrdiff_t>(m.wrapH(floorIndex(-yW * m.tpm))) * m.w;
            if (yF >= cx.ph.bottom && yF <= cx.ph.top) {
                const Mip& fab = cx.fabricMips[static_cast<std::size_t>(c.fabricLevel)];
                fabricRow = fab.data + static_cast<std::ptrdiff_t>(fab.wrapH(floorIndex((cx.ph.top - yF) * fab.tpm))) * fab.w;
            }
            // Clear of the panels and their shadows, above the skirting: the bare wall throughout.
            if (yW >= sh && clearOfPanels(cx.ph, yF, yW) && beyondShadows(cx.ph, yW)) {
                for (int px = a; px < b; ++px)
                    tex[px] = wallRow[cols[px].wallColumn];
                return;
            }
        }
        // samplePanel, with its two commonest cases (front face, bare wall) drawn here.
        auto sample = [&](const PanelRow& r, const PanelCol& c) __attribute__((always_inline)) {
            const double yF = fr.camY + dy * c.frontDepth;
            if (c.span >= 0 && yF >= cx.ph.bottom && yF <= cx.ph.top) {
                const double u = cx.ph.top - yF;
                FaceLight l;
                if (c.nearEdge) {
                    l = faceLight(u, hgt, c);
                } else {
                    if (u != litU) {
                        lit = faceLight(u, hgt, c);
                        litU = u;
                    }
                    l = lit;
                }
                return scaled(faceTexel(cx, c, u, fabricRow), l.r, l.g, l.b);
            }
            const double yW = fr.camY + dy * c.wallDepth;
            if (yW >= sh && (c.bare || clearOfPanels(cx.ph, yF, yW)) && (!c.shaded || beyondShadows(cx.ph, yW))) {
                if (wallRow != nullptr)
                    return wallRow[c.wallColumn];
                const Mip& m = cx.wallMips[static_cast<std::size_t>(c.wallLevel)];
                return m.data[static_cast<std::ptrdiff_t>(m.wrapH(floorIndex(-yW * m.tpm))) * m.w + c.wallColumn];
            }
            return samplePanel(cx, r, c, dy, tTop, tBot, wallRow, fabricRow);
        };
        for (int px = a; px < b; ++px) {
            const PanelCol& c = cols[px];
            if (!fading) {
                tex[px] = sample(row, c);
                continue;
            }
            // Current layout blended with the fading one; where neither has a panel face and
            // neither shades the wall, both see the same wall.
            const PanelCol& o = oldCols[px];
            const double yW = fr.camY + dy * c.wallDepth;
            if (((c.bare && o.bare) || clearOfPanels(cx.ph, fr.camY + dy * c.frontDepth, yW))
                && ((!c.shaded && !o.shaded) || beyondShadows(cx.ph, yW))) {
                tex[px] = wallTexel(cx, c, yW, wallRow);
                continue;
            }
            const std::uint32_t now = sample(row, c);
            const std::uint32_t old = sample(*row.previous, o);
            tex[px] = old == now ? now : blend(old, now, in.fades[static_cast<std::size_t>(group)]);
        }
    };
    auto side = [&](int a, int b) {
        if (cx.panels) {
            panelSpan(1, a, b);
            return;
        }
        for (int px = a; px < b; ++px) {
            const std::size_t c = static_cast<std::size_t>(px - fr.x0);
            const Mip& m = cx.sideMip[c];
            tex[px] = m.data[static_cast<std::ptrdiff_t>(m.wrapH(floorIndex(-(fr.camY + dy * cx.sideT[c]) * m.tpm))) * m.w + cx.sideCol[c]];
        }
    };
    side(fr.x0, leftEnd);

    const int midEnd = std::max(leftEnd, rightStart);
    if (middle == kLightCeiling) {
        std::fill(tex + leftEnd, tex + midEnd, in.look->ceiling);
    } else if (middle == kLightBack && cx.panels) {
        panelSpan(0, leftEnd, midEnd);
    } else if (leftEnd < midEnd) {
        const bool floor = middle == kLightFloor;
        const tex::Tile& tile = floor ? *cx.floorTile : *cx.wallTile;
        const Mip m = mipOf(tile, floor ? tile.levelFor(0.85 * fr.f * fr.scale / tf) : cx.backLevel);
        const double tv = floor ? tf - fr.dist : -(fr.camY + dy * fr.tb);
        const long long trow = static_cast<long long>(std::floor(tv * m.tpm));
        const std::uint32_t* texRow = m.data + static_cast<std::ptrdiff_t>(m.wrapH(trow)) * m.w;
        double u = ((leftEnd + 0.5) / fr.scale - fr.cx) / fr.f * tn * m.tpm;
        u -= std::floor(u / m.w) * m.w;
        const double step = tn * m.tpm / (fr.f * fr.scale);
        const double width = m.w;
        for (int px = leftEnd; px < midEnd; ++px) {
            tex[px] = texRow[std::min(static_cast<int>(u), m.w - 1)];
            u += step;
            while (u >= width)
                u -= width;
        }
    }
    side(midEnd, fr.x1);

    std::uint32_t* dst = out.row(py);
    auto light = [&](int a, int b, const Light4* lrow) {
        if (a < b) {
            const std::size_t c = static_cast<std::size_t>(a - fr.x0);
            compositeSpan(dst + a, tex + a, cx.lightCol.data() + c, cx.lightFx.data() + c, b - a, lrow);
        }
    };
    light(fr.x0, leftEnd, rowL);
    light(leftEnd, midEnd, rowM);
    light(midEnd, fr.x1, rowR);
}

} // namespace

int surfaceWidth(float w, double scale) { return std::max(1, static_cast<int>(std::ceil(w * scale))); }
int surfaceHeight(float h, double scale) { return std::max(1, static_cast<int>(std::ceil(h * scale))); }

void renderSurfaces(const PixelView& out, const SurfaceInputs& in, int threads)
{
    RowPool pool(threads);
    renderSurfaces(out, in, pool);
}

void renderSurfaces(const PixelView& out, const SurfaceInputs& in, RowPool& pool)
{
    Context cx;
    cx.in = &in;
    Frame& fr = cx.fr;
    const auto& d = in.dims;
    fr.pw = out.width;
    fr.ph = out.height;
    fr.scale = in.scale;
    fr.cx = in.camera.cx;
    fr.cy = in.camera.cy;
    fr.f = in.camera.focal;
    fr.camY = in.camera.y;
    fr.dist = -in.camera.z;
    fr.W = d.width;
    fr.D = d.depth;
    fr.H = d.height;
    fr.hw = d.width / 2;
    fr.tb = d.depth + fr.dist;

    const auto front = model::facesFor(in.camera, d)[model::kOpenFront];
    double left = front[0].x, right = left, top = front[0].y, bottom = top;
    for (const auto& p : front) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    auto clampTo = [](double v, int hi) { return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(hi))); };
    fr.x0 = clampTo(std::floor(left * fr.scale), fr.pw);
    fr.x1 = clampTo(std::ceil(right * fr.scale), fr.pw);
    fr.y0 = clampTo(std::floor(top * fr.scale), fr.ph);
    fr.y1 = clampTo(std::ceil(bottom * fr.scale), fr.ph);

    // The frame of 4 pixels around the region is cleared; the region itself is rewritten.
    const int fx0 = std::max(0, fr.x0 - 4), fx1 = std::min(fr.pw, fr.x1 + 4);
    for (int y = std::max(0, fr.y0 - 4); y < std::min(fr.ph, fr.y1 + 4); ++y) {
        std::uint32_t* row = out.row(y);
        if (y < fr.y0 || y >= fr.y1) {
            std::fill(row + fx0, row + fx1, 0u);
        } else {
            std::fill(row + fx0, row + std::max(fx0, fr.x0), 0u);
            std::fill(row + std::min(fx1, std::max(fr.x1, fx0)), row + fx1, 0u);
        }
    }
    if (fr.x1 <= fr.x0 || fr.y1 <= fr.y0 || in.light == nullptr || in.light->gw < 2 || in.light->gh < 1)
        return;

    cx.floorTile = &in.look->floorTile();
    cx.wallTile = &in.look->wallTile();
    cx.backLevel = cx.wallTile->levelFor(0.85 * fr.f * fr.scale / fr.tb);
    const int gw = in.light->gw;
    const std::size_t n = static_cast<std::size_t>(fr.x1 - fr.x0);
    cx.lightCol.resize(n);
    cx.lightFx.resize(n);
    cx.sideT.resize(n);
    cx.sideMip.resize(n);
    cx.sideCol.resize(n);
    for (int px = fr.x0; px < fr.x1; ++px) {
        const std::size_t c = static_cast<std::size_t>(px - fr.x0);
        const float u = static_cast<float>((px + 0.5) / fr.scale) / 5.0f - 0.5f;
        const int i0 = std::clamp(static_cast<int>(std::floor(u)), 0, gw - 2);
        cx.lightCol[c] = i0;
        cx.lightFx[c] = std::clamp(u - static_cast<float>(i0), 0.0f, 1.0f);
        const double dx = ((px + 0.5) / fr.scale - fr.cx) / fr.f;
        const double t = dx != 0.0 ? fr.hw / std::fabs(dx) : kFar;
        cx.sideT[c] = t;
        cx.sideMip[c] = mipOf(*cx.wallTile, levelAbove(*cx.wallTile, 0.85 * fr.f * fr.scale / t));
        cx.sideCol[c] = cx.sideMip[c].wrapW(static_cast<long long>(std::floor((std::min(t, 1e12) - fr.dist) * cx.sideMip[c].tpm)));
    }

    cx.panels = in.look->panels && in.panels != nullptr;
    if (cx.panels) {
        cx.ph = panelHeight(fr.H);
        for (std::size_t k = 0; k < tex::panelFabric().mips.size(); ++k)
            cx.fabricMips.push_back(mipOf(tex::panelFabric(), static_cast<int>(k)));
        for (std::size_t k = 0; k < cx.wallTile->mips.size(); ++k)
            cx.wallMips.push_back(mipOf(*cx.wallTile, static_cast<int>(k)));
        for (int g = 0; g < 2; ++g) {
            const PanelRow& row = (*in.panels)[static_cast<std::size_t>(g)];
            cx.rows[g] = &row;
            cx.cols[g] = panelCols(fr, row, g == 0, *cx.wallTile);
            if (row.previous != nullptr && in.fades[static_cast<std::size_t>(g)] < 1.0)
                cx.prevCols[g] = panelCols(fr, *row.previous, g == 0, *cx.wallTile);
        }
    }

    // One scratch row of light and of texels per thread band, made lazily inside the band.
    const int rows = fr.y1 - fr.y0;
    forRows(pool, rows, [&](int r) {
        thread_local std::vector<Light4> scratch;
        thread_local std::vector<std::uint32_t> texels;
        scratch.resize(static_cast<std::size_t>(gw) * 3);
        texels.resize(n);
        renderRow(cx, fr.y0 + r, scratch, texels, out);
        if (in.rowDone)
            in.rowDone(fr.y0 + r, out.row(fr.y0 + r));
    });
}

} // namespace qv::room::ui::render
