// The material textures. Texel coordinates, the noise fields, the hash-to-unit conversions and
// each generator's colour arithmetic run in single precision, and channels are rounded with
// lroundf: the tiles are pinned by digest, so the arithmetic must not drift between builds.

#include "qv/room_view/render/RoomTextures.h"

#include "qv/room_view/render/Hashes.h"
#include "qv/room_view/render/RowPool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>

namespace qv::room::ui::tex {

using render::argb;
using render::forRows;
using render::kLatticeAdd;
using render::kLatticeX;
using render::kLatticeY;
using render::RowPool;
using render::texUnit;
using render::Texels;
using u32 = std::uint32_t;

// Tiles halve texelsPerMetre per level, so this returns the last, coarsest level still at least as
// dense as the screen; with 320, 160, 80, 40 and 100 pixels per metre that is level 1, and when no
// level is dense enough it stays 0.
int Tile::levelFor(double pixelsPerMetre) const
{
    int level = 0;
    for (std::size_t k = 0; k < texelsPerMetre.size(); ++k)
        if (texelsPerMetre[k] >= pixelsPerMetre)
            level = static_cast<int>(k);
    return level;
}

namespace {

// Threads that build one texture at once; any count gives the same texels.
int textureThreads() { return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4); }

constexpr float kTwoPi = 6.28318530717958647692f;

struct Rgb {
    float r = 0.0f, g = 0.0f, b = 0.0f;
};
Rgb operator*(Rgb c, float k) { return { c.r * k, c.g * k, c.b * k }; }

// Joint positions in metres for redarkening mip levels: across holds the x of each inner vertical
// joint, along[i] the y of joints inside column i (between across[i - 1] and across[i]), strong
// the indices of across joints drawn 1.6 times darker, and spacing the joint pitch that decides
// how much darkening a level gets.
struct Joints {
    std::vector<float> across;
    std::vector<std::vector<float>> along;
    float acrossDark = 0.0f, alongDark = 0.0f;
    std::vector<int> strong;
    float spacing = 0.0f;
};

int floorDiv(float v) { return static_cast<int>(std::floor(v)); }
// A modulo that is never negative: wrapIndex(-1, 5) is 4.
int wrapIndex(int i, int n) { return ((i % n) + n) % n; }
float smooth(float f) { return f * f * (3.0f - 2.0f * f); }

// A field with a whole number of cells over the tile, so it repeats exactly once per tile.
Field field(double cellsX, double cellsY, double tileW, double tileH, unsigned seed, int octaves)
{
    // Rounds each cell count so the period matches the tile: 2.4 / 0.7 = 3.43 cells over 2.4 m
    // becomes 3, a frequency of 1.25 per metre; at least one cell is kept.
    const int nx = std::max(1, static_cast<int>(std::lround(cellsX)));
    const int ny = std::max(1, static_cast<int>(std::lround(cellsY)));
    return { static_cast<float>(nx / tileW), static_cast<float>(ny / tileH), nx, ny, seed, octaves };
}
Field field(double cells, double tile, unsigned seed, int octaves) { return field(cells, cells, tile, tile, seed, octaves); }

// A field with its cache, for one generator's walk over its texels.
struct Noise {
    // Keeps the cache beside its field so neighbouring texels in one cell reuse the corner hashes;
    // each copy carries its own cache.
    explicit Noise(Field f) : field(f) {}
    Field field;
    FieldCache cache;
    float operator()(float x, float y) { return field(x, y, cache); }
};

// Per-texel white noise of a generator.
float texelNoise(int i, int j, u32 salt)
{
    return texUnit(static_cast<u32>(i) * kLatticeX ^ ((static_cast<u32>(j) * kLatticeY + kLatticeAdd) ^ salt));
}

// Rounds a colour in [0, 1] to a byte and clamps overshoot: 1.2 gives 306 and so 255, and negative
// values give 0.
u32 channel(float v) { return static_cast<u32>(std::clamp<long>(std::lroundf(v * 255.0f), 0, 255)); }

// Appends half-size levels while both sides are even and the width is above 24 texels, then
// redraws the joints that the averaging blurred.
void addMips(Tile& tile, const Joints* joints)
{
    while (tile.mips.back().width % 2 == 0 && tile.mips.back().height % 2 == 0 && tile.mips.back().width > 24) {
        const Texels& src = tile.mips.back();
        Texels dst(src.width / 2, src.height / 2);
        for (int y = 0; y < dst.height; ++y) {
            const u32* a = src.row(2 * y);
            const u32* b = src.row(2 * y + 1);
            u32* out = dst.row(y);
            for (int x = 0; x < dst.width; ++x) {
                const u32 p[4] = { a[2 * x], a[2 * x + 1], b[2 * x], b[2 * x + 1] };
                auto mean = [&](int shift) {
                    u32 s = 2;
                    // Mean of four bytes, rounded half up by the +2: 10, 11, 11, 11 gives (43 + 2)
                    // >> 2 = 11.
                    for (u32 q : p) s += (q >> shift) & 0xffu;
                    return s >> 2;
                };
                out[x] = argb(255, mean(16), mean(8), mean(0));
            }
        }
        const double tpm = tile.texelsPerMetre.back() * 0.5;
        tile.texelsPerMetre.push_back(tpm);
        if (joints != nullptr) {
            const float ftpm = static_cast<float>(tpm);
            // Joints at least 6 texels apart at this level get full darkening and those 2 or fewer
            // apart get none; wood floor joints 0.1 m apart at 160 texels per metre give (16 - 2)
            // * 0.25, clamped to 1.
            const float c = std::clamp((joints->spacing * ftpm - 2.0f) * 0.25f, 0.0f, 1.0f);
            if (c > 0.0f) {
                auto darken = [](u32& px, float factor) {
                    auto ch = [&](int shift) { return static_cast<u32>(static_cast<float>((px >> shift) & 0xffu) * factor); };
                    px = argb(255, ch(16), ch(8), ch(0));
                };
                for (std::size_t k = 0; k < joints->across.size(); ++k) {
                    const bool strong = std::find(joints->strong.begin(), joints->strong.end(), static_cast<int>(k)) != joints->strong.end();
                    const float factor = 1.0f - joints->acrossDark * c * (strong ? 1.6f : 1.0f);
                    // Each across joint darkens the whole texel column it falls in, wrapped into
                    // the level.
                    const int col = wrapIndex(floorDiv(joints->across[k] * ftpm), dst.width);
                    for (int y = 0; y < dst.height; ++y)
                        darken(dst.row(y)[col], factor);
                }
                const float alongFactor = 1.0f - joints->alongDark * c;
                for (std::size_t i = 0; i < joints->along.size(); ++i) {
                    // Along joints run only across their own board, from the joint on its left to
                    // the one on its right, or to the tile edge for the outer boards.
                    const float left = i == 0 ? 0.0f : joints->across[i - 1];
                    const float right = i < joints->across.size() ? joints->across[i] : static_cast<float>(tile.width);
                    for (float v : joints->along[i]) {
                        const int row = wrapIndex(floorDiv(v * ftpm), dst.height);
                        // Columns run from the first whole texel inside the board up to, but not
                        // including, the texel holding its right edge.
                        const int c0 = static_cast<int>(std::ceil(left * ftpm));
                        const int c1 = floorDiv(right * ftpm);
                        for (int x = c0; x < c1; ++x)
                            darken(dst.row(row)[wrapIndex(x, dst.width)], alongFactor);
                    }
                }
            }
        }
        tile.mips.push_back(std::move(dst));
        // An odd width cannot be halved again, so the chain ends here.
        if (tile.mips.back().width % 2 != 0)
            break;
    }
}

// The frame every generator shares: level 0 from a texel function, then the mip chain.
template <typename TexelFn>
Tile build(double width, double height, double tpm, const TexelFn& texel, const Joints* joints = nullptr)
{
    Tile tile;
    tile.width = width;
    tile.height = height;
    // Level 0 is the tile size times the density, rounded to whole texels: 2.4 m at 320 per metre
    // gives 768.
    Texels img(static_cast<int>(std::lround(width * tpm)), static_cast<int>(std::lround(height * tpm)));
    const float ftpm = static_cast<float>(tpm);
    // Texels are independent: bands of rows are computed at once, each with its own copy of the
    // generator (its noise caches), giving the same texels as one pass.
    const int bands = textureThreads();
    // Each band copies the generator, so its noise caches are its own; band b covers rows height *
    // b / bands up to height * (b + 1) / bands, e.g. 192 rows each for 768 rows in 4 bands.
    auto band = [&](int b) {
        auto fn = texel;
        for (int j = img.height * b / bands; j < img.height * (b + 1) / bands; ++j) {
            u32* out = img.row(j);
            // Texel centres in metres, so texel 0 samples 0.5 / tpm.
            const float v = (static_cast<float>(j) + 0.5f) / ftpm;
            for (int i = 0; i < img.width; ++i) {
                const float u = (static_cast<float>(i) + 0.5f) / ftpm;
                const Rgb c = fn(i, j, u, v);
                out[i] = argb(255, channel(c.r), channel(c.g), channel(c.b));
            }
        }
    };
    RowPool pool(bands);
    pool.run(bands, band);
    tile.mips.push_back(std::move(img));
    tile.texelsPerMetre.push_back(tpm);
    addMips(tile, joints);
    return tile;
}

// One-dimensional fractal value noise along a board; an unbounded period masks the cell index
// to 20 + k bits, which is the same as a period of 2^20 * 2^k cells.
constexpr int kUnbounded = 1 << 20;
// Sums octaves of smoothed lattice noise with halving amplitude and doubling frequency, each
// remapped by 2n - 1, then divides by the total amplitude (1.5 for two octaves).
float boardNoise(float t, u32 key, u32 offset, int octaves, int period)
{
    float sum = 0.0f, weight = 0.0f, amp = 1.0f, scale = 1.0f;
    for (int k = 0; k < octaves; ++k) {
        const float x = t * scale;
        const float fm = std::floor(x);
        const float f = x - fm;
        // Each octave has its own salt, so octaves do not repeat one another.
        const u32 salt = (key + offset + static_cast<u32>(k) * kLatticeY) ^ 0x36bdfcddu;
        // The period is a power of two times `period`; unbounded ones mask the index.
        const long long p = static_cast<long long>(period) << k;
        const long long m = static_cast<long long>(fm);
        // Wraps the cell index into [0, p): with period 6 at octave 1, p is 12 and cell -1 wraps
        // to 11, whose right neighbour wraps to 0; for kUnbounded, p is a power of two, so the
        // mask does the same without division.
        const long long w0 = period == kUnbounded ? (m & (p - 1)) : ((m % p) + p) % p;
        const long long w1 = w0 + 1 == p ? 0 : w0 + 1;
        auto at = [&](long long w) { return texUnit((static_cast<u32>(w) * kLatticeX) ^ salt); };
        const float a = at(w0), b = at(w1);
        const float n = a + (b - a) * smooth(f);
        sum += amp * (2.0f * n - 1.0f);
        weight += amp;
        amp *= 0.5f;
        scale *= 2.0f;
    }
    return sum / weight;
}

// Paint: a large field over cells in 0.7 to 1 proportion and a fine streaky one, scaled by the
// large and fine strengths, with per-texel noise mixed into the fine part.
Tile paint(Rgb colour, int seed, float large, float fine)
{
    const unsigned s = static_cast<unsigned>(seed);
    Noise a { field(2.4 / 0.7, 2.4, s, 4) };
    Noise b { field(200, 2.4, s + 1, 2) };
    const u32 salt = static_cast<u32>(seed + 2) * 83492791u;
    return build(2.4, 2.4, 320, [=](int i, int j, float u, float v) mutable {
        const float k = (b(u, v) + 0.6f * (texelNoise(i, j, salt) - 0.5f)) * fine + (1.0f + large * a(u, v));
        return colour * k;
    });
}

// Scales the drawn widths up to fill total exactly.
std::vector<float> fitWidths(std::vector<float> widths, float total)
{
    float sum = 0.0f;
    for (float w : widths) sum += w;
    std::vector<float> edges { 0.0f };
    float run = 0.0f;
    for (float w : widths) {
        run += w * total / sum;
        edges.push_back(run);
    }
    edges.back() = total;
    return edges;
}

// Floor boards on a 1.2 x 3.6 m tile at 320 texels per metre (384 x 1152). Each board is cut into
// pieces by two or three end joints that wrap around the tile length, and each piece gets its own
// tone, brightness and grain.
Tile makeWoodFloor()
{
    constexpr float kLen = 3.6f;
    constexpr double kTpm = 320;
    const Rgb tones[5] = { { 0.66f, 0.41f, 0.21f }, { 0.69f, 0.43f, 0.22f }, { 0.63f, 0.39f, 0.20f }, { 0.71f, 0.45f, 0.23f }, { 0.67f, 0.42f, 0.22f } };
    const std::vector<float> edges = boardEdges(1.2f, 0.1f, 0.14f, 41);
    const int boards = static_cast<int>(edges.size()) - 1;
    std::vector<std::vector<float>> ends(static_cast<std::size_t>(boards));
    for (int a = 0; a < boards; ++a) {
        const u32 b = static_cast<u32>(a) * kLatticeX;
        const float offset = texUnit(b ^ 0xa7717eb1u) * kLen;
        const int count = texUnit(b ^ 0xa64a3e12u) < 0.5f ? 2 : 3;
        auto& e = ends[static_cast<std::size_t>(a)];
        // End l falls near l * 3.6 / count plus the board's offset, jittered by 0.3 * (unit - 0.5)
        // of that step and wrapped into [0, 3.6).
        for (int l = 0; l < count; ++l)
            e.push_back(std::fmod(((texUnit((0xa898bf50u + static_cast<u32>(l) * kLatticeY) ^ b) - 0.5f) * 0.3f + static_cast<float>(l)) * kLen / static_cast<float>(count) + offset, kLen));
        // Sorted so the search below can take the last end at or before v.
        std::sort(e.begin(), e.end());
    }
    Texels img(static_cast<int>(std::lround(1.2 * kTpm)), static_cast<int>(std::lround(3.6 * kTpm)));
    const float ftpm = static_cast<float>(kTpm);
    // Boards fill disjoint columns from their own values: several are made at once.
    RowPool pool(textureThreads());
    forRows(pool, boards, [&](int a) {
        const int c0 = static_cast<int>(std::lround(edges[static_cast<std::size_t>(a)] * ftpm));
        const int c1 = static_cast<int>(std::lround(edges[static_cast<std::size_t>(a) + 1] * ftpm));
        const float left = edges[static_cast<std::size_t>(a)];
        const float bw = edges[static_cast<std::size_t>(a) + 1] - left;
        const auto& e = ends[static_cast<std::size_t>(a)];
        const int n = static_cast<int>(e.size());
        for (int j = 0; j < img.height; ++j) {
            const float v = (static_cast<float>(j) + 0.5f) / ftpm;
            // o is the last end at or before v; when v lies before the first end, the piece is the
            // one started by the last end, which runs over the tile's top edge, so py wraps by
            // 3.6: ends 0.5 and 2.3 with v 0.2 give o = 1 and py 1.5.
            int o = n - 1;
            for (int l = 0; l < n; ++l)
                if (e[static_cast<std::size_t>(l)] <= v) o = l;
            float py = v - e[static_cast<std::size_t>(o)];
            if (py < 0.0f) py += kLen;
            // The piece key comes from the end index and the board; each piece seeds its tone,
            // brightness, grain strength, wander and ring spacing from it.
            const u32 pn = static_cast<u32>(o + 16 * a);
            const u32 key = pn * 135447641u;
            const u32 ph = pn * kLatticeX;
            const Rgb tone = tones[static_cast<int>(std::floor(texUnit(ph ^ 0x9f5eba58u) * 4.999f))];
            const float bright = 0.93f + 0.14f * texUnit(ph ^ 0xa3fbbcd4u);
            const float gs = 0.07f + 0.05f * texUnit(ph ^ 0xa2d47c35u);
            const float wa = 0.003f + 0.007f * texUnit(ph ^ 0xa1ad3b96u);
            const float sp = 0.0022f + 0.0022f * texUnit(ph ^ 0xa085faf7u);
            const float c = py / 0.3f;
            // L brightens slowly along the piece; W shifts the grain sideways as it runs, so the
            // rings wave instead of staying straight.
            const float L = 1.0f + 0.05f * boardNoise(c / 2.0f, key, 1321940582u, 2, 6);
            const float W = wa * (boardNoise(c, key, static_cast<u32>(-980669315), 3, 12) + 2.5f * boardNoise(c / 4.0f, key, static_cast<u32>(-303431110), 2, 3));
            // The next end wraps to the first one a tile length on; es darkens the
            // millimetre-scale strip on either side of an end joint.
            float next = o + 1 < n ? e[static_cast<std::size_t>(o) + 1] : e[0];
            if (next <= e[static_cast<std::size_t>(o)]) next += kLen;
            const float es = 1.0f - 0.5f * std::exp(-std::min(next - v, py) / 0.0011f);
            u32* out = img.row(j);
            for (int i = c0; i < c1; ++i) {
                const float u = (static_cast<float>(i) + 0.5f) / ftpm;
                const float x = u - left;
                const float t = W + x;
                const float fa = boardNoise(t / 0.05f, key, 1051045300u, 2, kUnbounded);
                const float fb = boardNoise(t / 0.012f, key, 780150018u, 3, kUnbounded);
                const float fc = boardNoise(t / (7.0f * sp), key, 238359454u, 3, kUnbounded);
                // Rings: a sine across the board with pitch sp, its phase bent by fc; raised to
                // the fourth power below, so only narrow crests darken, by up to gs.
                const float s = 0.5f * std::sin(kTwoPi * (2.2f * fc + t / sp)) + 0.5f;
                const float k = L * (1.0f + 0.05f * fa + 0.05f * fb - s * s * s * s * gs * (0.6f + 0.4f * fa));
                const float eL = std::exp(-x / 0.0013f), eR = std::exp(-(bw - x) / 0.0013f);
                // Bevels: up to 50% darker at both board edges within about a millimetre, with a
                // faint lighter line just inside the left edge.
                const float edge = (1.0f + 0.1f * std::exp(-x / 0.00078f) * (1.0f - eL)) * (1.0f - 0.5f * std::max(eL * eL, eR * eR));
                // The row index j / 3 makes the fine noise run in three-texel vertical streaks.
                const float noise = texUnit(static_cast<u32>(i) * kLatticeX ^ ((static_cast<u32>(j / 3) * kLatticeY + kLatticeAdd) ^ 0x7f31ea0bu));
                const Rgb col = tone * (bright * k * edge * es * (1.0f + 0.035f * (noise - 0.5f)));
                out[i] = argb(255, channel(col.r), channel(col.g), channel(col.b));
            }
        }
    }, 1);
    Tile tile;
    tile.width = 1.2;
    tile.height = 3.6;
    tile.mips.push_back(std::move(img));
    tile.texelsPerMetre.push_back(kTpm);
    Joints joints;
    // Inner board edges are the across joints; the piece ends are each board's along joints.
    joints.across.assign(edges.begin() + 1, edges.end() - 1);
    joints.along = ends;
    joints.acrossDark = 0.3f;
    joints.alongDark = 0.2f;
    joints.spacing = 0.1f;
    addMips(tile, &joints);
    return tile;
}

// Narrow slats on a 1.2 x 2.4 m tile at 400 texels per metre, using the floor's grain model
// without end joints; slats are grouped, and the right edge of each group's last slat is darkened.
Tile makeWoodWall()
{
    constexpr double kTpm = 400;
    const Rgb tones[4] = { { 0.64f, 0.37f, 0.17f }, { 0.67f, 0.39f, 0.18f }, { 0.61f, 0.35f, 0.16f }, { 0.69f, 0.41f, 0.20f } };
    const std::vector<float> edges = boardEdges(1.2f, 0.03f, 0.05f, 53);
    const int slats = static_cast<int>(edges.size()) - 1;
    std::vector<bool> groupEnd(static_cast<std::size_t>(slats), false);
    Joints joints;
    joints.across.assign(edges.begin() + 1, edges.end() - 1);
    joints.along.resize(static_cast<std::size_t>(slats));
    joints.acrossDark = 0.16f;
    joints.spacing = 0.03f;
    // The first group ends at slat 2, and each later group is 4 plus floor(unit * 3.99) slats
    // long. The last slat closes a group but adds no strong joint, since its right edge is the
    // tile edge.
    int countdown = 3;
    for (int l = 0; l < slats; ++l) {
        --countdown;
        const bool last = l == slats - 1;
        if (countdown == 0 || last) {
            groupEnd[static_cast<std::size_t>(l)] = true;
            countdown = static_cast<int>(std::floor(texUnit(static_cast<u32>(l) * kLatticeX ^ 0xe491df9cu) * 3.99f)) + 4;
            if (!last) joints.strong.push_back(l);
        }
    }
    Texels img(static_cast<int>(std::lround(1.2 * kTpm)), static_cast<int>(std::lround(2.4 * kTpm)));
    const float ftpm = static_cast<float>(kTpm);
    RowPool pool(textureThreads());
    forRows(pool, slats, [&](int l) {
        const int c0 = static_cast<int>(std::lround(edges[static_cast<std::size_t>(l)] * ftpm));
        const int c1 = static_cast<int>(std::lround(edges[static_cast<std::size_t>(l) + 1] * ftpm));
        const float left = edges[static_cast<std::size_t>(l)];
        const float bw = edges[static_cast<std::size_t>(l) + 1] - left;
        // Colour values use the slat index plus 500, keeping them apart from the grain key.
        const u32 sh = static_cast<u32>(l + 500) * kLatticeX;
        const Rgb tone = tones[static_cast<int>(std::floor(texUnit(sh ^ 0x9f5eba58u) * 3.999f))];
        const float sp = 0.0025f + 0.0015f * texUnit(sh ^ 0xa085faf7u);
        const float wa = 0.003f + 0.006f * texUnit(sh ^ 0xa1ad3b96u);
        const float gs = 0.06f + 0.04f * texUnit(sh ^ 0xa2d47c35u);
        const float bright = 0.95f + 0.1f * texUnit(sh ^ 0xa3fbbcd4u);
        const u32 key = static_cast<u32>(l) * 135447641u;
        const u32 key500 = static_cast<u32>(l + 500) * 135447641u;
        const bool ends = groupEnd[static_cast<std::size_t>(l)];
        for (int j = 0; j < img.height; ++j) {
            const float v = (static_cast<float>(j) + 0.5f) / ftpm;
            const float c = v / 0.3f;
            const float L = 1.0f + 0.05f * boardNoise(c / 2.0f, key, static_cast<u32>(-333577866), 2, 4);
            const float g3 = boardNoise(c, key500, 0x9e3779b9u, 3, 8);
            const float W = wa * (g3 + 2.5f * boardNoise(c / 4.0f, key, static_cast<u32>(-1958949558), 2, 2));
            u32* out = img.row(j);
            for (int i = c0; i < c1; ++i) {
                const float u = (static_cast<float>(i) + 0.5f) / ftpm;
                const float x = u - left;
                const float t = W + x;
                const float fa = boardNoise(t / 0.05f, key, static_cast<u32>(-604473148), 2, kUnbounded);
                const float fb = boardNoise(t / 0.012f, key, static_cast<u32>(-875368430), 3, kUnbounded);
                const float fc = boardNoise(t / (7.0f * sp), key, static_cast<u32>(-1417158994), 3, kUnbounded);
                const float s = 0.5f * std::sin(kTwoPi * (2.2f * fc + t / sp)) + 0.5f;
                const float k = L * (1.0f + 0.05f * fa + 0.05f * fb - s * s * s * s * gs * (0.6f + 0.4f * fa));
                const float eL = std::exp(-x / 0.001f), eR = std::exp(-(bw - x) / 0.001f);
                float edge = (1.0f + 0.1f * std::exp(-x / 0.0006f) * (1.0f - eL)) * (1.0f - 0.42f * std::max(eL * eL, eR * eR));
                // Group ends get a shadow of up to 45% within a few millimetres of the right edge.
                if (ends) edge *= 1.0f - 0.45f * std::exp(-(bw - x) / 0.002f);
                const float noise = texelNoise(i, j, 0x8925e979u);
                const Rgb col = tone * (bright * k * edge * (1.0f + 0.03f * (noise - 0.5f)));
                out[i] = argb(255, channel(col.r), channel(col.g), channel(col.b));
            }
        }
    }, 1);
    Tile tile;
    tile.width = 1.2;
    tile.height = 2.4;
    tile.mips.push_back(std::move(img));
    tile.texelsPerMetre.push_back(kTpm);
    addMips(tile, &joints);
    return tile;
}

// Concrete on a 3.2 m tile at 240 texels per metre: three fields, per-texel noise and sparse
// speckles, with one cross of joints at 1.6 m.
Tile makeConcrete()
{
    Noise a { field(4, 3.2, 201, 4) }, b { field(3.2 / 0.18, 3.2, 202, 3) }, c { field(64, 3.2, 203, 2) };
    Joints joints;
    joints.across = { 1.6f };
    // One along joint at 1.6 m in each of the two columns on either side of the across joint.
    joints.along = { { 1.6f }, { 1.6f } };
    joints.acrossDark = joints.alongDark = 0.3f;
    joints.spacing = 3.2f;
    return build(3.2, 3.2, 240, [=](int i, int j, float u, float v) mutable {
        const float na = a(u, v);
        float t = 1.0f + 0.1f * na + 0.045f * b(u, v) + 0.02f * c(0.15f * u, v) + 0.05f * (texelNoise(i, j, 0xf737c5d4u) - 0.5f);
        const float q2 = texelNoise(i, j, 0xfc31c58bu);
        // Texels whose hash exceeds 0.988 darken to 0.8, and those between 0.978 and 0.988 lighten
        // to 1.1.
        if (q2 > 0.988f) t *= 0.8f;
        else if (q2 > 0.978f) t *= 1.1f;
        // Joint grooves: up to 45% darker within a few millimetres of u = 1.6 or v = 1.6.
        t *= 1.0f - 0.45f * std::exp(-std::min(std::fabs(u - 1.6f), std::fabs(v - 1.6f)) / 0.0016f);
        // The field a also shifts the tint, more red and less blue where it is high.
        return Rgb { (0.52f + 0.012f * na) * t, 0.505f * t, (0.48f - 0.012f * na) * t };
    }, &joints);
}

// Bricks on a 1.8 x 1.2 m tile at 400 texels per metre: courses 0.075 m tall, bricks 0.225 m long,
// every other course shifted half a brick, which gives 8 bricks by 16 courses per tile.
Tile makeBrick()
{
    Noise A { field(60, 40, 1.8, 1.2, 221, 3) }, B { field(300, 200, 1.8, 1.2, 222, 2) };
    Noise C { field(90, 60, 1.8, 1.2, 223, 2) }, D { field(180, 120, 1.8, 1.2, 224, 2) };
    const Rgb tones[6] = { { 0.6f, 0.32f, 0.2f }, { 0.58f, 0.305f, 0.19f }, { 0.62f, 0.335f, 0.21f }, { 0.585f, 0.31f, 0.195f }, { 0.61f, 0.33f, 0.205f }, { 0.595f, 0.325f, 0.21f } };
    return build(1.8, 1.2, 400, [=](int i, int j, float u, float v) mutable {
        // w is the course and q the height inside it; p is the position along the course after the
        // shift, b the brick and r the position inside it. E.g. v = 0.1 gives w = 1, q = 0.025 and
        // a 0.1125 shift.
        const int w = floorDiv(v / 0.075f);
        const float q = v - 0.075f * static_cast<float>(w);
        const float shift = (w & 1) != 0 ? 0.1125f : 0.0f;
        float p = std::fmod(u + shift, 1.8f);
        if (p < 0.0f) p += 1.8f;
        const int b = floorDiv(p / 0.225f);
        const float r = p - 0.225f * static_cast<float>(b);
        const float jw = 0.0009f * C(u, v);
        // Signed distances into the brick face, which spans q in [0.005, 0.07] and r in [0.005,
        // 0.22]; 0.0009 * C wobbles those bounds, and any negative value means mortar.
        const float dTop = q - 0.005f + jw, dBottom = 0.07f - q + jw, dStart = r - 0.005f - jw, dEnd = 0.22f - r - jw;
        if (dTop < 0.0f || dBottom < 0.0f || dStart < 0.0f || dEnd < 0.0f) {
            float m = 0.86f;
            // Mortar within 6.5 mm of a course line is shaded by its distance from the brick edge
            // above or below.
            if (std::min(q, 0.075f - q) < 0.0065f)
                m = q < 0.0375f ? 1.0f - 0.42f * std::exp(-std::max(0.0f, q + 0.005f) / 0.0035f)
                                : 1.0f - 0.42f * std::exp(-std::max(0.0f, q - 0.07f) / 0.0035f);
            const float k = (0.7f + 0.08f * D(u, v) + 0.06f * (texelNoise(i, j, 0x5fb9bfd7u) - 0.5f)) * m;
            return Rgb { 0.56f * k, 0.52f * k, 0.46f * k };
        }
        // Per-brick key: b is 0 to 7 and w stays below 16 on the tile, so b + 13 * w differs for
        // each brick of the tile.
        const u32 id = static_cast<u32>(b + 13 * w) * 516992651u + 221568279u;
        const float s = texUnit(id ^ 0xc51e8418u);
        float bright = 0.94f + 0.1f * texUnit(id ^ 0xc4364579u);
        // Bricks with a high s darken toward one end, and s also chooses which end.
        if (s > 0.7f) {
            const float d = s > 0.81f ? r : 0.225f - r;
            const float e = std::clamp(1.0f - 2.0f * d / 0.225f, 0.0f, 1.0f);
            bright *= 1.0f - 0.12f * smooth(e);
        }
        const Rgb tone = tones[static_cast<int>(std::floor(texUnit(id ^ 0xfbed05d6u) * 5.999f))];
        float k = (1.0f + 0.1f * A(u, v) + 0.06f * B(u, v) + 0.08f * (texelNoise(i, j, 0x69adbf45u) - 0.5f)) * bright;
        // Chips: 2 x 2 texel blocks whose hash passes 0.993 darken to 0.62.
        if (texUnit(static_cast<u32>(i / 2) * kLatticeX ^ ((static_cast<u32>(j / 2) * kLatticeY + kLatticeAdd) ^ 0x6ea7befcu)) > 0.993f)
            k *= 0.62f;
        // A lit top edge, a shadowed bottom and shaded ends on each brick face.
        k *= (1.0f + 0.16f * std::exp(-dTop / 0.0022f)) - 0.3f * std::exp(-dBottom / 0.0024f) - 0.12f * std::exp(-std::min(dStart, dEnd) / 0.002f);
        return tone * k;
    });
}

// Stone slabs 0.6 x 0.3 m in running bond on a 2.4 m tile at 320 texels per metre, 4 by 8 per
// tile, with 3 mm of grout on each slab side.
Tile makeStone()
{
    Noise A { field(20, 2.4, 231, 3) }, B { field(240, 2.4, 232, 2) }, C { field(9.6, 2.4, 233, 4) };
    const Rgb tones[5] = { { 0.5f, 0.41f, 0.32f }, { 0.49f, 0.4f, 0.315f }, { 0.51f, 0.42f, 0.33f }, { 0.495f, 0.405f, 0.32f }, { 0.505f, 0.415f, 0.325f } };
    return build(2.4, 2.4, 320, [=](int i, int j, float u, float v) mutable {
        const int K = floorDiv(v / 0.3f);
        const float q = v - 0.3f * static_cast<float>(K);
        const float shift = (K & 1) != 0 ? 0.3f : 0.0f;
        float p = std::fmod(u + shift, 2.4f);
        if (p < 0.0f) p += 2.4f;
        const int X = floorDiv(p / 0.6f);
        const float r = p - 0.6f * static_cast<float>(X);
        const float e = std::min(std::min(0.297f - q, q - 0.003f), std::min(0.597f - r, r - 0.003f));
        if (e < 0.0f) {
            const float k = 0.82f + 0.08f * (texelNoise(i, j, 0x8c83bd46u) - 0.5f);
            return Rgb { 0.36f * k, 0.33f * k, 0.29f * k };
        }
        // Per-slab key: X is 0 to 3 and K is 0 to 7, and fs also offsets the A field so each
        // slab's pattern differs.
        const u32 s = 5u * static_cast<u32>(X + 11 * K) + 1u;
        const u32 h = s * kLatticeX;
        const Rgb tone = tones[static_cast<int>(std::floor(texUnit(h ^ 0x0e2306a5u) * 4.999f))];
        const float g = texUnit(h ^ 0x31f8460au);
        const float fs = static_cast<float>(s);
        float k = (0.96f + 0.07f * g) * (1.0f + 0.09f * A(u + fs, v) + 0.04f * B(u, v) + 0.05f * (texelNoise(i, j, 0x9677bcb4u) - 0.5f));
        // Veins: a dark line where C is near zero, with its strength set per slab.
        k *= 1.0f - 0.1f * std::exp(-std::fabs(C(0.37f * fs + u, v)) / 0.03f) * texUnit(h ^ 0x30d0876bu);
        // Edges darken within a couple of millimetres of the grout.
        k *= 1.0f - 0.22f * std::exp(-e / 0.0018f);
        return tone * k;
    });
}

// Carpet on a 2 m tile at 320 texels per metre: 0.5 m squares in a checkerboard, with 4.2 mm
// ridges running one way in one colour of square and the other way in the other.
Tile makeCarpet()
{
    Noise A { field(100, 2.0, 241, 2) }, B { field(4, 2.0, 242, 3) };
    return build(2.0, 2.0, 320, [=](int i, int j, float u, float v) mutable {
        const int cu = floorDiv(2.0f * u), cv = floorDiv(2.0f * v);
        const bool across = ((cu + cv) & 1) == 0;
        const float w = across ? v : u;
        const u32 index = static_cast<u32>(across ? i : j);
        const float tone = across ? 1.018f : 0.982f;
        // Hashes the texel line together with the ridge it lies in, giving each ridge a streaky
        // brightness.
        const float ridge = texUnit(index * kLatticeX ^ (static_cast<u32>(floorDiv(w / 0.0042f)) * kLatticeY + kLatticeAdd) ^ 0xb94dbab5u);
        const float P = 0.05f * std::sin(kTwoPi * w / 0.0042f) + tone + 0.1f * (ridge - 0.5f) + 0.06f * A(u, v) + 0.04f * B(u, v);
        // Distance to the nearest square seam, a multiple of 0.5 m in either axis; seams darken by
        // up to 18%.
        const float d = std::min(std::fabs(u - std::round(2.0f * u) / 2.0f), std::fabs(v - std::round(2.0f * v) / 2.0f));
        const float k = (1.0f - 0.18f * std::exp(-d / 0.0015f)) * (P + 0.08f * (texelNoise(i, j, 0xbe47ba6cu) - 0.5f));
        return Rgb { 0.33f * k, 0.3f * k, 0.27f * k };
    });
}

// Fabric on a 1 m tile at 400 texels per metre: a 6 mm weave from crossed sines, a field stretched
// ten to one, a coarse field and strong per-texel noise.
Tile makeFabric()
{
    Noise A { field(25, 1.0, 261, 2) }, B { field(4, 1.0, 262, 3) };
    return build(1.0, 1.0, 400, [=](int i, int j, float u, float v) mutable {
        const float wv = 0.5f * std::sin(kTwoPi * v / 0.006f) + 0.5f;
        const float wu = 0.5f * std::sin(kTwoPi * u / 0.006f) + 0.5f;
        const float k = 1.0f + 0.12f * (wu * wv - 0.25f) + 0.09f * A(0.3f * u, 3.0f * v) + 0.05f * B(u, v) + 0.18f * (texelNoise(i, j, 0x1cd5b501u) - 0.5f);
        return Rgb { 0.27f * k, 0.24f * k, 0.21f * k };
    });
}

} // namespace

// Uses a fresh cache on each call, so every call hashes all corners; Noise keeps its cache across
// calls instead.
float Field::operator()(float x, float y) const
{
    FieldCache cache;
    return (*this)(x, y, cache);
}

// Fractal value noise that tiles: each octave doubles frequency and period together, so the
// pattern still repeats once per tile, and the result is the amplitude-weighted average of 2n - 1
// over the octaves. Zero or negative octaves give NaN.
float Field::operator()(float x, float y, FieldCache& cache) const
{
    if (octaves <= 0)
        return std::numeric_limits<float>::quiet_NaN();
    float px = x * freqX, py = y * freqY;
    int perX = periodX, perY = periodY;
    u32 salt = 0x22d5fe01u - seed * 0x2c7f057du;
    float amp = 1.0f, sum = 0.0f, weight = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        const float fxm = std::floor(px), fym = std::floor(py);
        // Cell indices wrapped once; the neighbour wraps by comparison (one division per axis).
        const int ax = wrapIndex(static_cast<int>(fxm), perX), by = wrapIndex(static_cast<int>(fym), perY);
        const int ax1 = ax + 1 == perX ? 0 : ax + 1, by1 = by + 1 == perY ? 0 : by + 1;
        const float sx = smooth(px - fxm), sy = smooth(py - fym);
        const u32 c0 = (static_cast<u32>(ax) * kLatticeX) ^ salt, c1 = (static_cast<u32>(ax1) * kLatticeX) ^ salt;
        const u32 r0 = static_cast<u32>(by) * kLatticeY + kLatticeAdd, r1 = static_cast<u32>(by1) * kLatticeY + kLatticeAdd;
        // Octaves past the cache depth share its last slot and are always recomputed.
        float* v = cache.value[o < FieldCache::kOctaves ? o : FieldCache::kOctaves - 1];
        // Corner hashes are reused while the point stays in the same cell as the previous call for
        // this octave.
        if (o >= FieldCache::kOctaves || cache.cellX[o] != ax || cache.cellY[o] != by) {
            v[0] = texUnit(c0 ^ r0);
            v[1] = texUnit(c1 ^ r0);
            v[2] = texUnit(c0 ^ r1);
            v[3] = texUnit(c1 ^ r1);
            if (o < FieldCache::kOctaves) {
                cache.cellX[o] = ax;
                cache.cellY[o] = by;
            }
        }
        const float v00 = v[0], v10 = v[1], v01 = v[2], v11 = v[3];
        const float top = v00 + (v10 - v00) * sx, bottom = v01 + (v11 - v01) * sx;
        const float n = top + (bottom - top) * sy;
        sum += (2.0f * n - 1.0f) * amp;
        weight += amp;
        px *= 2.0f;
        py *= 2.0f;
        perX *= 2;
        perY *= 2;
        amp *= 0.5f;
        // A new salt per octave keeps octaves from repeating each other's values.
        salt += 0x8beddaa5u;
    }
    return sum / weight;
}

// Draws board widths as minWidth plus a hashed share of the range until they cover total, drops
// the last if it overshoots by more than half its width, then scales them to fill total exactly.
// E.g. total 1.2 reached at 1.25 with a last board of 0.12: the 0.05 overshoot is under 0.06, so
// it stays and every width shrinks by 1.2 / 1.25.
std::vector<float> boardEdges(float total, float minWidth, float maxWidth, int seed)
{
    const u32 base = (static_cast<u32>(seed) * kLatticeY + kLatticeAdd) ^ 0x0eedff25u;
    std::vector<float> widths;
    float sum = 0.0f;
    for (u32 k = 0; sum < total; ++k) {
        const float w = minWidth + texUnit(base ^ (k * kLatticeX)) * (maxWidth - minWidth);
        widths.push_back(w);
        sum += w;
    }
    if (widths.size() > 1 && sum - total > 0.5f * widths.back())
        widths.pop_back();
    return fitWidths(std::move(widths), total);
}

// Each tile is generated on its first request and kept for the rest of the run.
const Tile& woodFloor() { static const Tile t = makeWoodFloor(); return t; }
const Tile& woodWall() { static const Tile t = makeWoodWall(); return t; }
const Tile& concreteFloor() { static const Tile t = makeConcrete(); return t; }
const Tile& paintedWall() { static const Tile t = paint({ 0.8f, 0.775f, 0.735f }, 211, 0.03f, 0.018f); return t; }
const Tile& brickWall() { static const Tile t = makeBrick(); return t; }
const Tile& stoneFloor() { static const Tile t = makeStone(); return t; }
const Tile& carpetFloor() { static const Tile t = makeCarpet(); return t; }
const Tile& darkWall() { static const Tile t = paint({ 0.33f, 0.305f, 0.28f }, 251, 0.035f, 0.02f); return t; }
const Tile& panelFabric() { static const Tile t = makeFabric(); return t; }

} // namespace qv::room::ui::tex
