// The light map. The shading runs in double precision; the value noises (wall mottling, ceiling
// noise) and the hash-to-unit conversions are single precision, and so is the warm encoding.

#include "qv/room_view/render/LightMap.h"

#include "qv/room_view/render/Hashes.h"
#include "qv/room_view/render/RowPool.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::room::ui::render {
namespace {

// lampRow drops any lamp whose downward cosine from the point is at or below this, and fades the
// rest in from this edge to straight below.
constexpr double kConeCut = 0.08715574274765814; // cos 85 degrees: lamps light a cone below them
// Screen pixels per light-map sample: rays go through (j + 0.5) * 5 and (i + 0.5) * 5, and
// lightGridWidth and lightGridHeight divide by the same 5.
constexpr double kSample = 5.0;                  // points per grid step
// encodeLight scales each of these by the overlay strength m, so the warm tint changes only in
// brightness, not in hue.
constexpr std::uint32_t kWarmR = 255, kWarmG = 219, kWarmB = 163; // (1, 0.86, 0.64)

struct KeyLight {
    double x, y, z;
};
// Built once on first use; the raw vector has length sqrt(1.0125), about 1.006, so the stored
// direction is roughly (-0.497, 0.795, -0.348), and an up-facing floor gets 0.795 * 0.58, about
// 0.46, of key light in shade.
const KeyLight& keyLight()
{
    static const KeyLight k = [] {
        const double x = -0.5, y = 0.8, z = -0.35;
        const double n = std::sqrt(x * x + y * y + z * z);
        return KeyLight { x / n, y / n, z / n };
    }();
    return k;
}

// along is the lamp's coordinate on its row: x for the back row, z for the side rows.
struct Lamp {
    double along, intensity;
};

// Room layout in metres derived from the camera and dims: hw is half the width, r the inset of
// every lamp row from its wall, ly the lamp height 3 cm under the ceiling, nA/sA and nL/sL the
// lamp counts and spacings across the width and along the depth, camY the eye height, and dist the
// offset that turns ray depth into room z.
struct Room {
    double W, D, H, hw, r, ly, sA, sL, camY, dist;
    int nA, nL;
    std::vector<Lamp> lamps[3];   // rows 1 to 3, positions along the row and intensities
};

// Example: width 5.2 and depth 4 give nA = lround(2.0) = 2 with sA = 2.6, nL = lround(1.54) = 2
// with sL = 2, and r = min(0.88, 0.45) = 0.45; lamp i sits at (i + 0.5) * spacing from the row
// start, shifted by 0.45 * spacing * (unit - 0.5).
Room roomOf(const model::Camera& camera, const qv::rvb::room::design::a1::Dims& d)
{
    Room rm {};
    rm.W = d.width;
    rm.D = d.depth;
    rm.H = d.height;
    rm.hw = d.width / 2;
    rm.r = std::min(std::min(d.depth, d.width) * 0.22, 0.45);
    rm.ly = d.height - 0.03;
    // The max(1, ...) keeps at least one lamp per row even in a narrow room (width 1 rounds 0.38
    // to 0), so the spacing is finite and lampRow's clamp to count - 1 has a valid range.
    rm.nA = std::max(1, static_cast<int>(std::lround(d.width / 2.6)));
    rm.sA = d.width / rm.nA;
    rm.nL = std::max(1, static_cast<int>(std::lround(d.depth / 2.6)));
    rm.sL = d.depth / rm.nL;
    rm.camY = camera.y;
    rm.dist = -camera.z;
    // Lamp rows are numbered 1 (back, along x), 2 (left, along z) and 3 (right, along z), as
    // they are labelled; the number enters each lamp's key, so it decides every lamp's jitter.
    for (int row = 1; row <= 3; ++row) {
        const bool back = row == 1;
        const double start = back ? -rm.hw : 0.0, sp = back ? rm.sA : rm.sL;
        const int count = back ? rm.nA : rm.nL;
        for (int i = 0; i < count; ++i) {
            // The key depends only on the index and the row number, so the same dims always give
            // the same lamp jitter and intensities.
            const std::uint32_t key = static_cast<std::uint32_t>(i + 31 * row) * kLatticeX;
            rm.lamps[row - 1].push_back({ (i + 0.5) * sp + start + (unit(key ^ 0xa3fbbcd4u) - 0.5) * 0.45 * sp,
                                          unit(key ^ 0xa522fd73u) * 0.5 + 0.72 });
        }
    }
    return rm;
}

// Smoothstep 3q^2 - 2q^3: 0 maps to 0, 0.5 to 0.5 and 1 to 1, with zero slope at both ends so the
// noise has no creases at cell borders.
float smoothF(float q) { return q * q * (3.0f - 2.0f * q); }

// Bilinear value noise over cells of cu x cv metres, corner values keyed with salt s.
float valueNoise(double a, double b, double cu, double cv, std::uint32_t s)
{
    // Coordinates are scaled to cell units and floored in float; the cell indices are truncated to
    // 32 bits when hashed, so negative cells hash through their wrapped values.
    const float u = static_cast<float>(a / cu), v = static_cast<float>(b / cv);
    const float fu = std::floor(u), fv = std::floor(v);
    const auto ia = static_cast<long long>(fu), ib = static_cast<long long>(fv);
    auto corner = [&](long long ca, long long cb) {
        return unit(((static_cast<std::uint32_t>(ca) + s) * kLatticeX) ^ (static_cast<std::uint32_t>(cb) * kLatticeY + kLatticeAdd));
    };
    const float wx = smoothF(u - fu), wy = smoothF(v - fv);
    // Blend the four corner values with the smoothed fractions, first along a, then along b.
    const float top = corner(ia, ib) + (corner(ia + 1, ib) - corner(ia, ib)) * wx;
    const float bottom = corner(ia, ib + 1) + (corner(ia + 1, ib + 1) - corner(ia, ib + 1)) * wx;
    return top + (bottom - top) * wy;
}

// Inward unit normals of the five faces, indexed by face: up, down, +x, -x and -z.
const double kNormals[5][3] = { { 0, 1, 0 }, { 0, -1, 0 }, { 1, 0, 0 }, { -1, 0, 0 }, { 0, 0, -1 } };

// The lamps of one row near the point (the one whose cell holds it and its neighbours).
double lampRow(const Room& rm, int row, double px, double py, double pz, const double* n)
{
    const bool back = row == 1;
    const double start = back ? -rm.hw : 0.0;
    const double sp = back ? rm.sA : rm.sL;
    const int count = back ? rm.nA : rm.nL;
    const double q = back ? px : pz;
    // Index of the lamp cell holding the point, clamped so points beyond either end use the end
    // lamp; e.g. back row with hw 2.6 and sA 2.6, px 1.0 gives floor(3.6 / 2.6) = 1, and the loop
    // visits lamps 0 and 1 only.
    const int l = std::clamp(static_cast<int>(std::floor((q - start) / sp)), 0, count - 1);
    double sum = 0.0;
    for (int i = std::max(0, l - 1); i <= std::min(count - 1, l + 1); ++i) {
        const double along = rm.lamps[row - 1][static_cast<std::size_t>(i)].along;
        const double intensity = rm.lamps[row - 1][static_cast<std::size_t>(i)].intensity;
        // Back-row lamps sit at z = D - r, row 2 at x = r - hw and row 3 at x = hw - r, all at
        // height ly.
        const double lx = back ? along : (row == 2 ? rm.r - rm.hw : rm.hw - rm.r);
        const double lz = back ? rm.D - rm.r : along;
        const double vx = lx - px, vy = rm.ly - py, vz = lz - pz;
        const double d2 = vx * vx + vy * vy + vz * vz;
        const double d = std::sqrt(d2);
        // A point exactly at the lamp would divide by zero below, so it is skipped.
        if (d < 1e-6)
            continue;
        const double cosDown = vy / d;
        const double nl = (vx * n[0] + vy * n[1] + vz * n[2]) / d;
        // Lamps light only below them within the cone, and only faces turned toward the lamp.
        if (cosDown <= kConeCut || nl <= 0.0)
            continue;
        const double s = std::clamp((cosDown - kConeCut) / (1.0 - kConeCut), 0.0, 1.0);
        // Smoothstep cone falloff times the Lambert term over distance squared plus 0.35, which
        // keeps the peak finite near the lamp; a floor point 2 m straight below a lamp gets
        // intensity * 1 * 1 / 4.35.
        sum += intensity * s * s * (3.0 - 2.0 * s) * nl / (d2 + 0.35);
    }
    return sum;
}

// Rebuilds the hit point from the ray (dx, dy, 1) scaled by depth t, then combines lamp light with
// occlusion, ambient, glow, pool and band terms chosen by face; a result of 1 encodes to a
// zero-alpha overlay, leaving the surface as it is.
double shade(const Room& rm, const Look& look, int face, double dx, double dy, double t)
{
    const double x = dx * t, y = rm.camY + dy * t, z = t - rm.dist;
    const double* n = kNormals[face];
    // Distances to the back wall, left wall, right wall, nearer side wall and ceiling; the
    // occlusion factors below darken toward each.
    const double dB = rm.D - z, dL = x + rm.hw, dR = rm.hw - x, dS = std::min(dL, dR), dC = rm.H - y;

    double direct = lampRow(rm, 1, x, y, z, n) + lampRow(rm, 2, x, y, z, n) + lampRow(rm, 3, x, y, z, n);
    // Only faces numbered from kLightLeft upward get this mottling: the back wall varies with x,
    // the side walls with z, and direct light is scaled by 0.82 + 0.36 * noise.
    if (face >= kLightLeft) {
        const double along = face == kLightBack ? x : z;
        direct *= 0.82 + 0.36 * valueNoise(along, y, 1.4, 3.0, 101u * static_cast<std::uint32_t>(face));
    }

    // O is a product of factors 1 - a * exp(-distance / scale): a floor point 0.12 m from the back
    // wall gets 1 - 0.32 * exp(-1), about 0.88, from that factor; A is ambient, P the floor pool,
    // B the ceiling band and G a broad glow.
    double O = 1.0, A = 0.0, P = 0.0, B = 0.0, G = 0.0, keyWeight = 1.0;
    auto sq = [](double v) { return v * v; };
    switch (face) {
    case kLightLeft:
    case kLightRight:
        A = 0.31;
        O = (1 - 0.3 * std::exp(-2 * y)) * (1 - 0.3 * std::exp(-dC / 0.55)) * (1 - 0.3 * std::exp(-dB / 0.6))
            * (1 - 0.32 * std::exp(-y / 0.1)) * (1 - 0.3 * std::exp(-dB / 0.1));
        // The left wall gets a fixed -0.06 glow; the right wall gets a Gaussian centred at z =
        // 0.32 D, y = 0.74 H.
        G = face == kLightLeft ? -0.06
                               : 0.34 * std::exp(-sq((z - 0.32 * rm.D) / (0.34 * rm.D)) - sq((y - 0.74 * rm.H) / (0.34 * rm.H)));
        break;
    case kLightFloor: {
        A = 0.14;
        O = (1 - 0.3 * std::exp(-dL / 0.9)) * (1 - 0.3 * std::exp(-dR / 0.9)) * (1 - 0.28 * std::exp(-dB / 0.8))
            * (1 - 0.32 * std::exp(-dS / 0.12)) * (1 - 0.32 * std::exp(-dB / 0.12));
        keyWeight = 0.7;
        const double nx = (x - 0.08 * rm.W) / (0.5 * rm.W), nz = (z - 0.55 * rm.D) / (0.5 * rm.D);
        // A bright pool centred at x = 0.08 W, z = 0.55 D, minus a darkening that fades over the
        // first metres of z.
        P = 0.62 * std::exp(-2.6 * (nx * nx + nz * nz)) - 0.16 * std::exp(-z / 1.4);
        break;
    }
    case kLightCeiling: {
        O = (1 - 0.35 * std::exp(-dL / 0.6)) * (1 - 0.35 * std::exp(-dR / 0.6)) * (1 - 0.3 * std::exp(-2 * dB))
            * (1 - 0.3 * std::exp(-dS / 0.1)) * (1 - 0.3 * std::exp(-dB / 0.1));
        const double na = valueNoise(x, z, 2.5, 2.5, 1111u), nb = valueNoise(x, z, 1.6, 1.6, 909u);
        A = 0.05 * (na - 0.5) + (0.7 + 0.6 * nb) * 0.2 * std::exp(-std::min(dB, dS) / 0.9) + 0.26 * std::exp(-dB / 1.6) + 0.27;
        // Peaks where the nearer wall distance equals r, that is along the ceiling above the lamp
        // rows.
        B = 0.06 * std::exp(-sq(std::min(dS, dB) - rm.r) / 0.35);
        G = 0.1 * std::exp(-sq((x - 0.25 * rm.W) / (0.35 * rm.W)) - sq((z - 0.8 * rm.D) / (0.35 * rm.D)));
        break;
    }
    default: // back wall
        A = 0.3;
        O = (1 - 0.36 * std::exp(-dL / 0.7)) * (1 - 0.36 * std::exp(-dR / 0.7)) * (1 - 0.4 * std::exp(-y / 0.6))
            * (1 - 0.3 * std::exp(-dC / 0.55)) * (1 - 0.34 * std::exp(-dS / 0.12)) * (1 - 0.38 * std::exp(-y / 0.12));
        G = 0.3 * std::exp(-sq((x - 0.2 * rm.W) / (0.3 * rm.W)) - sq((y - 0.78 * rm.H) / (0.32 * rm.H)));
        break;
    }
    const auto& k = keyLight();
    // Key light reaches only faces turned toward it; the floor scales it further by keyWeight 0.7.
    const double K = std::max(0.0, n[0] * k.x + n[1] * k.y + n[2] * k.z) * 0.58;
    double light = keyWeight * K + G * look.glowGain + P * look.poolGain + B + A * look.ambientGain
                 + look.lampGain * 0.55 * direct;
    if (face == kLightLeft)
        light += look.leftWallLift;
    // Occlusion scales every term, including lamp light and the left-wall lift.
    return O * light;
}

} // namespace

// Values up to 1 become a black overlay with alpha (1 - f) * 0.96 * 255, e.g. f = 0.5 gives alpha
// 122 and f = 1 gives none; negative f clamps at 255. Values above 1 become a warm tint.
std::uint32_t encodeLight(double f)
{
    if (f <= 1.0)
        return argb(static_cast<std::uint32_t>(std::clamp<long>(std::lround((1.0 - f) * 0.96 * 255.0), 0, 255)), 0, 0, 0);
    // Overlay strength grows half as fast as f and caps at 0.28, reached at f = 1.56; e.g. f = 1.4
    // gives m = 0.2 and the channels 51, 51, 44, 33.
    const float m = std::min(static_cast<float>((f - 1.0) * 0.5), 0.28f);
    auto ch = [m](std::uint32_t c) { return static_cast<std::uint32_t>(std::lroundf(static_cast<float>(c) / 255.0f * m * 255.0f)); };
    return argb(static_cast<std::uint32_t>(std::lroundf(m * 255.0f)), ch(kWarmR), ch(kWarmG), ch(kWarmB));
}

double faceLightValue(const model::Camera& camera, const qv::rvb::room::design::a1::Dims& dims, const Look& look,
                      int face, double dx, double dy, double t)
{
    // Rebuilds the Room on every call, so one point's value matches the unencoded value
    // buildLightMap computes for the same ray and face.
    return shade(roomOf(camera, dims), look, face, dx, dy, t);
}

// One more sample than cells: w = 1280 gives 256 + 1 = 257 columns, so a pixel in the last cell
// still has a sample on its right.
int lightGridWidth(float w) { return static_cast<int>(std::ceil(w / 5.0f)) + 1; }
int lightGridHeight(float h) { return static_cast<int>(std::ceil(h / 5.0f)) + 1; }

void buildLightMap(LightMap& out, const model::Camera& camera, const qv::rvb::room::design::a1::Dims& dims,
                   float w, float h, const Look& look, int threads)
{
    // Creates a pool for this call only; callers building many maps can pass their own pool to the
    // overload below.
    RowPool pool(threads);
    buildLightMap(out, camera, dims, w, h, look, pool);
}

void buildLightMap(LightMap& out, const model::Camera& camera, const qv::rvb::room::design::a1::Dims& dims,
                   float w, float h, const Look& look, RowPool& pool)
{
    const int gw = lightGridWidth(w), gh = lightGridHeight(h);
    // Reallocates only when the grid size changes; otherwise every texel is overwritten below.
    if (out.map.width != gw || out.map.height != gh)
        out.map = Texels(gw, gh);
    out.gw = gw;
    out.gh = gh;
    const std::size_t n = static_cast<std::size_t>(gw) * static_cast<std::size_t>(gh);
    // Each faceLight layer gets one entry per sample, and the first pass sets every entry.
    out.face.assign(n, kLightBack);
    for (auto& v : out.faceLight)
        v.resize(n);

    const Room rm = roomOf(camera, dims);
    const double f = camera.focal;
    // Pinhole ray through the centre of sample (j, i), with z = 1; dy is negated so it is positive
    // above the principal point.
    auto ray = [&](int j, int i, double& dx, double& dy) {
        dx = ((j + 0.5) * kSample - camera.cx) / f;
        dy = -((i + 0.5) * kSample - camera.cy) / f;
    };
    // The depth of face `face`'s plane along the ray, or <= 0 when the ray does not reach it.
    auto planeDepth = [&](int face, double dx, double dy) {
        switch (face) {
        // The floor is y = 0, so the ray reaches it only when heading down: camY 1.6 and dy -0.4
        // give t = 4. The other cases work the same way against y = H, x = -hw and x = hw.
        case kLightFloor: return dy < 0 ? -rm.camY / dy : -1.0;
        case kLightCeiling: return dy > 0 ? (rm.H - rm.camY) / dy : -1.0;
        case kLightLeft: return dx < 0 ? -rm.hw / dx : -1.0;
        case kLightRight: return dx > 0 ? rm.hw / dx : -1.0;
        // The back wall's depth does not depend on the ray direction.
        default: return rm.D + rm.dist;
        }
    };

    // Picks the nearest face the ray reaches, starting from the back wall; a candidate replaces it
    // only when strictly nearer, so ties keep the earlier face. The shaded value goes to the map
    // and, as a default, to every faceLight layer.
    auto firstPass = [&](int i) {
        for (int j = 0; j < gw; ++j) {
            double dx, dy;
            ray(j, i, dx, dy);
            int face = kLightBack;
            double t = rm.D + rm.dist;
            for (int cand : { int(kLightFloor), int(kLightCeiling), int(kLightLeft), int(kLightRight) }) {
                const double tc = planeDepth(cand, dx, dy);
                if (tc > 0 && t > tc) {
                    t = tc;
                    face = cand;
                }
            }
            const std::uint32_t px = encodeLight(shade(rm, look, face, dx, dy, t));
            const std::size_t at = static_cast<std::size_t>(i) * static_cast<std::size_t>(gw) + static_cast<std::size_t>(j);
            out.map.argb[at] = px;
            for (auto& v : out.faceLight)
                v[at] = px;
            out.face[at] = static_cast<std::uint8_t>(face);
        }
    };
    // For each sample, shades every other face seen in its 3 x 3 neighbourhood by extending the
    // same ray to that face's plane, so each layer holds values for its face on both sides of an
    // edge; faces the ray never reaches keep the first-pass value.
    auto secondPass = [&](int i) {
        for (int j = 0; j < gw; ++j) {
            const std::size_t at = static_cast<std::size_t>(i) * static_cast<std::size_t>(gw) + static_cast<std::size_t>(j);
            bool present[5] = {};
            for (int ii = std::max(0, i - 1); ii <= std::min(gh - 1, i + 1); ++ii)
                for (int jj = std::max(0, j - 1); jj <= std::min(gw - 1, j + 1); ++jj)
                    present[out.face[static_cast<std::size_t>(ii) * static_cast<std::size_t>(gw) + static_cast<std::size_t>(jj)]] = true;
            // The sample's own face already holds its value from the first pass.
            present[out.face[at]] = false;
            double dx, dy;
            ray(j, i, dx, dy);
            for (int face = 0; face < 5; ++face) {
                if (!present[face])
                    continue;
                const double t = planeDepth(face, dx, dy);
                if (t > 0)
                    out.faceLight[static_cast<std::size_t>(face)][at] = encodeLight(shade(rm, look, face, dx, dy, t));
            }
        }
    };
    // The second pass reads the faces of neighbouring rows, so it starts after the first ends.
    forRows(pool, gh, firstPass);
    forRows(pool, gh, secondPass);
}

} // namespace qv::room::ui::render
