/*
 * Pins down the room textures: the hash helpers' exact values, how a tile picks its mip level,
 * each procedural tile's size, mip chain, opacity and per-level digests, and whether tiles wrap
 * without seams. It also checks that board edges fill their span, that the concrete, carpet, brick
 * and wood patterns have their stated features, and that the noise field stays in range and
 * repeats. Each tile comes from a function that returns the same reference on every call. Most
 * checks read level 0, and the wood floor check also reads the smaller levels.
 */
#include "qv/room_view/render/Hashes.h"
#include "qv/room_view/render/RoomTextures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace qv::room::ui::tex {
namespace {

using render::Texels;

// Reduces a whole mip level to one 64-bit value, so the table below can pin each level with a
// single number.
std::uint64_t digest(const Texels& t)
{
    std::uint64_t h = 1469598103934665603ull;   // FNV-1a over the pixels' bytes
    for (std::uint32_t p : t.argb)
        for (int b = 0; b < 4; ++b) {
            h ^= (p >> (8 * b)) & 0xffu;
            h *= 1099511628211ull;
        }
    return h;
}

TEST(RoomTextureHashes, PinnedValues) {
    // xorshift(1) by hand: 1 ^ 1<<13 = 0x2001; >>17 adds nothing; ^ 0x2001<<5 = 0x42021.
    EXPECT_EQ(render::xorshift(1u), 0x42021u);
    // Zero is a fixed point of xor and shift, so a zero state stays zero.
    EXPECT_EQ(render::xorshift(0u), 0u);
    EXPECT_EQ(render::xorshift(12345u), 3336926330u);
    EXPECT_EQ(render::texHash(1u), 147121739u);
    EXPECT_EQ(render::texHash(12345u), 3084276256u);
    // These two checks show that texUnit is texHash taken modulo 100003 and unit is xorshift taken
    // modulo 10007. For example, 147121739 mod 100003 = 17326.
    EXPECT_FLOAT_EQ(render::texUnit(1u), static_cast<float>(147121739u % 100003u) / 100003.0f);
    EXPECT_FLOAT_EQ(render::unit(12345u), static_cast<float>(3336926330u % 10007u) / 10007.0f);
    EXPECT_EQ(render::texUnit(1u), 17326.0f / 100003.0f);
    EXPECT_EQ(render::unit(12345u), 2117.0f / 10007.0f);
    // The largest remainders stay below 1.
    for (std::uint32_t h = 0; h < 200000u; h += 7u) {
        EXPECT_LT(render::texUnit(h), 1.0f);
        EXPECT_LT(render::unit(h), 1.0f);
    }
}

// The rule is: the coarsest level whose texels per metre still reach the requested points per
// metre. For 100, level 1 (160) qualifies but level 2 (80) does not. Anything above 320 gives
// level 0, and anything at or below 20, including 0, gives level 4.
TEST(RoomTextureTile, LevelForPicksCoarsestLevelDenseEnough) {
    Tile tile;
    tile.texelsPerMetre = { 320, 160, 80, 40, 20 };
    const struct { double ppm; int level; } cases[] = {
        { 100, 1 }, { 160, 1 }, { 161, 0 }, { 10, 4 }, { 20, 4 }, { 21, 3 }, { 1000, 0 }, { 0, 4 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(tile.levelFor(c.ppm), c.level) << c.ppm;
    // A tile with no levels answers 0.
    EXPECT_EQ(Tile {}.levelFor(50), 0);
}

// There are six digest slots because the deepest chain has six levels; shorter chains leave the
// trailing slots unused, and only as many as the tile has levels are read.
struct TileCase {
    const char* name;
    const Tile& (*make)();
    double width, height, tpm;
    int levels, lastW, lastH;
    std::uint64_t digests[6];
};

// Pinned on this platform (g++ 12 / clang 14, x86-64): the same build draws the same texels.
const TileCase kTiles[] = {
    { "woodFloor", woodFloor, 1.2, 3.6, 320, 5, 24, 72,
      { 0xe2405f724e396e2cull, 0xa8e60102526d9a91ull, 0xf2e3d308edcd7017ull, 0xf8204a578a17f605ull, 0xecfd71004be62630ull } },
    { "woodWall", woodWall, 1.2, 2.4, 400, 6, 15, 30,
      { 0xeebf49bc252218b5ull, 0x33a55f4ec216a1eeull, 0x320620492f55b0dfull, 0x67c8725a6dd2a2c3ull, 0x4cb6e41355d8e090ull, 0x8db8abbb4bf1f56dull } },
    { "concreteFloor", concreteFloor, 3.2, 3.2, 240, 6, 24, 24,
      { 0x5c001fd0f5d42f8full, 0x4e5047c99b23dd6eull, 0x1103958c004b0518ull, 0x0986a32c0982ab7eull, 0x7763cf6b573fb41bull, 0x3f653948613d396aull } },
    { "paintedWall", paintedWall, 2.4, 2.4, 320, 6, 24, 24,
      { 0xe83f8009391cb853ull, 0xa26ee7f03d65902cull, 0x62cea9296c6540e7ull, 0x05a33eb5e31cae55ull, 0xfc3f37b354772365ull, 0xdd9bb5da45854dacull } },
    { "brickWall", brickWall, 1.8, 1.2, 400, 5, 45, 30,
      { 0x80a5c3d92ec61935ull, 0x07589516276d8ebaull, 0x73b9ca684dcb01d9ull, 0x11b62053f37124e0ull, 0x7e45f25824555259ull } },
    { "stoneFloor", stoneFloor, 2.4, 2.4, 320, 6, 24, 24,
      { 0x96d2416f4961b0d2ull, 0xbeb7b5e4d5b63a03ull, 0x29d36536f995ce1aull, 0x47bba70699347ffbull, 0xf4971bf4ad460a85ull, 0x80ac7aa53cda95b2ull } },
    { "carpetFloor", carpetFloor, 2.0, 2.0, 320, 6, 20, 20,
      { 0x4545e16288fdd69full, 0x8a03b11c24b3124dull, 0xd912b1fa8d3ac8edull, 0x18d7ab750dbeb0b6ull, 0xe1f6f0c1608947f0ull, 0xb26c8ac637cabcf7ull } },
    { "darkWall", darkWall, 2.4, 2.4, 320, 6, 24, 24,
      { 0xe527cc383912a4cfull, 0x7b8abdc9698ae463ull, 0x462078de422050d3ull, 0x6a4ea249c77e0c1eull, 0xd582dd765f20d1bcull, 0xee79510ffcf78c8full } },
    { "panelFabric", panelFabric, 1.0, 1.0, 400, 5, 25, 25,
      { 0xb4207b3a820f7211ull, 0xba3c05c91a0789abull, 0xb4b4d86a92752116ull, 0x6fd077d3b730009eull, 0x55c79e10daaca7d7ull } },
};

TEST(RoomTextureTiles, SizesLevelsAndDigests) {
    for (const auto& c : kTiles) {
        SCOPED_TRACE(c.name);
        const Tile& t = c.make();
        // The same address on a second call shows the tile is built once and then reused.
        EXPECT_EQ(&t, &c.make()) << "built once";
        EXPECT_EQ(t.width, c.width);
        EXPECT_EQ(t.height, c.height);
        ASSERT_EQ(static_cast<int>(t.mips.size()), c.levels);
        ASSERT_EQ(t.texelsPerMetre.size(), t.mips.size());
        // Level 0 is the tile's size times its density. For the wood floor that is 1.2 × 320 = 384
        // by 3.6 × 320 = 1152, and four halvings then give the 24 by 72 of its last level.
        EXPECT_EQ(t.mips[0].width, std::lround(c.width * c.tpm));
        EXPECT_EQ(t.mips[0].height, std::lround(c.height * c.tpm));
        EXPECT_EQ(t.mips.back().width, c.lastW);
        EXPECT_EQ(t.mips.back().height, c.lastH);
        for (std::size_t k = 0; k < t.mips.size(); ++k) {
            // Dividing by a power of two is exact in double, so equality is tested rather than
            // nearness.
            EXPECT_EQ(t.texelsPerMetre[k], c.tpm / static_cast<double>(1 << k));
            if (k > 0) {
                // Exact halving at every step means level 0's sides must divide by 2 raised to the
                // number of levels minus one.
                EXPECT_EQ(t.mips[k].width * 2, t.mips[k - 1].width);
                EXPECT_EQ(t.mips[k].height * 2, t.mips[k - 1].height);
            }
            bool opaque = true;
            // The top byte of each texel is its alpha, and every texel at every level must be 255.
            for (auto p : t.mips[k].argb) opaque = opaque && (p >> 24) == 255u;
            EXPECT_TRUE(opaque) << "level " << k;
            // On a mismatch the digest found is printed in hex, in the same form the table uses.
            EXPECT_EQ(digest(t.mips[k]), c.digests[k]) << "level " << k << std::hex << " 0x" << digest(t.mips[k]);
        }
    }
}

// Mean absolute channel difference between two columns (or rows) of an image.
double lineDiff(const Texels& t, bool columns, int a, int b)
{
    // The sum runs over red, green and blue only (shifts 0, 8 and 16), never alpha, and is then
    // averaged over the line's length.
    const int n = columns ? t.height : t.width;
    double s = 0;
    for (int k = 0; k < n; ++k) {
        const auto p = columns ? t.at(a, k) : t.at(k, a);
        const auto q = columns ? t.at(b, k) : t.at(k, b);
        for (int sh = 0; sh < 24; sh += 8)
            s += std::abs(static_cast<int>((p >> sh) & 255u) - static_cast<int>((q >> sh) & 255u));
    }
    return s / n;
}

TEST(RoomTextureTiles, WrapWithoutSeams) {
    // The step from the last column to the first (and last row to first) is no larger than the
    // largest step between neighbours inside the tile: patterns and fields repeat with the tile.
    for (const auto& c : kTiles) {
        SCOPED_TRACE(c.name);
        const Texels& m = c.make().mips[0];
        for (bool columns : { true, false }) {
            const int n = columns ? m.width : m.height;
            double worst = 0;
            // The largest step between neighbouring lines inside the tile sets the bound for the
            // step across the wrap.
            for (int k = 0; k + 1 < n; ++k) worst = std::max(worst, lineDiff(m, columns, k, k + 1));
            EXPECT_LE(lineDiff(m, columns, n - 1, 0), worst) << (columns ? "columns" : "rows");
        }
    }
}

TEST(RoomTextureBoards, EdgesFillTheTileWithBoardsInRange) {
    // The two cases cover wide boards (0.10 to 0.14 m) and narrow strips (0.03 to 0.05 m) over the
    // same 1.2 m span, with different seeds.
    const struct { float total, lo, hi; int seed; } cases[] = { { 1.2f, 0.1f, 0.14f, 41 }, { 1.2f, 0.03f, 0.05f, 53 } };
    for (const auto& c : cases) {
        const auto e = boardEdges(c.total, c.lo, c.hi, c.seed);
        ASSERT_GE(e.size(), 2u);
        EXPECT_EQ(e.front(), 0.0f);
        EXPECT_EQ(e.back(), c.total);
        float sumScale = 0;   // widths were scaled by total / s, s close to total
        for (std::size_t k = 1; k < e.size(); ++k) {
            const float w = e[k] - e[k - 1];
            // The 10% margin allows for the rescaling, which can push a width slightly past its
            // nominal range.
            EXPECT_GT(w, c.lo * 0.9f);
            EXPECT_LT(w, c.hi * 1.1f);
            sumScale += w;
        }
        EXPECT_NEAR(sumScale, c.total, 1e-5f);
    }
}

// Mean of one channel over a texel rectangle.
double meanOf(const Texels& t, int x0, int x1, int y0, int y1, int shift)
{
    // The ranges are half-open: x1 and y1 themselves are not sampled.
    double s = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) s += (t.at(x, y) >> shift) & 255u;
    return s / ((x1 - x0) * (y1 - y0));
}

TEST(RoomTextureStructure, PatternFacts) {
    // Concrete: the slab joint at u = 1.6 m (columns 383 and 384) darkens by about 0.88; 1 cm
    // further (column 381 or 386) practically nothing.
    {
        const Texels& m = concreteFloor().mips[0];
        // Shift 8 selects green. At 240 texels per metre, u = 1.6 m is column 384, and the
        // reference strip, columns 350 to 359, lies clear of the joint.
        const double ref = meanOf(m, 350, 360, 0, 300, 8);
        EXPECT_NEAR(meanOf(m, 383, 385, 0, 300, 8) / ref, 0.88, 0.02);
        EXPECT_NEAR(meanOf(m, 386, 387, 0, 300, 8) / ref, 1.0, 0.02);
    }
    // Carpet: tiles with ridges across (even cells) are brighter than those with ridges down, by
    // about 1.018 / 0.982.
    {
        const Texels& m = carpetFloor().mips[0];
        // Shift 16 selects red. The two squares are compared by their mean brightness.
        EXPECT_NEAR(meanOf(m, 10, 150, 10, 150, 16) / meanOf(m, 170, 310, 10, 150, 16), 1.018 / 0.982, 0.02);
    }
    // Brick: head joints (mortar: grey, red close to blue) every 0.225 m, odd courses shifted by
    // 0.1125 m: eight bricks per course.
    {
        const Texels& m = brickWall().mips[0];
        auto isMortar = [&](double u, double v) {
            // Metres become texel indices at the brick tile's 400 texels per metre. A red value
            // under twice the blue value marks the grey mortar rather than red brick.
            const auto p = m.at(static_cast<int>(u * 400), static_cast<int>(v * 400));
            return ((p >> 16) & 255u) < 2 * (p & 255u);
        };
        for (int course = 0; course < 4; ++course) {
            // Courses are 0.075 m tall, and each row is sampled 0.04 m into its course, clear of
            // the bed joints.
            const double v = course * 0.075 + 0.04;
            const double shift = course % 2 == 1 ? 0.1125 : 0.0;
            for (int b = 0; b < 8; ++b) {
                // Adding 1.8 before fmod keeps shifted joints inside the tile. For course 1 and b
                // = 0, -0.1125 wraps to 1.6875.
                const double joint = std::fmod(b * 0.225 - shift + 1.8, 1.8);
                EXPECT_TRUE(isMortar(joint + 0.002, v)) << course << " " << b;
                EXPECT_FALSE(isMortar(joint + 0.1, v)) << course << " " << b;
            }
        }
    }
    // Wooden floor: the board joints are darkened again on the smaller levels (full strength at 160
    // and 80 texels per metre, half at 40, none at 20), so they stay visible in the distance.
    {
        const Tile& t = woodFloor();
        const auto edges = boardEdges(1.2f, 0.1f, 0.14f, 41);
        // For each inner board edge, the red value in the edge's column is compared with the red
        // value at the middle of the board to its right. The first and last edges, which fall on
        // the tile's border, are skipped.
        auto jointRatio = [&](int level) {
            const Texels& m = t.mips[static_cast<std::size_t>(level)];
            const double tpm = t.texelsPerMetre[static_cast<std::size_t>(level)];
            double joint = 0, beside = 0;
            for (std::size_t k = 1; k + 1 < edges.size(); ++k) {
                const int col = static_cast<int>(std::floor(edges[k] * tpm));
                const int mid = static_cast<int>(std::floor((edges[k] + edges[k + 1]) * 0.5 * tpm));
                joint += meanOf(m, col, col + 1, 0, m.height, 16);
                beside += meanOf(m, mid, mid + 1, 0, m.height, 16);
            }
            return joint / beside;
        };
        EXPECT_LT(jointRatio(1), 0.8);
        EXPECT_LT(jointRatio(2), 0.8);
        // Level 3 keeps half the extra darkening and level 4 none, so the joints stand out more at
        // level 3.
        EXPECT_LT(jointRatio(3), jointRatio(4));
    }
}

TEST(RoomTextureField, RangeRepeatAndNoOctaves) {
    // Samples cover a 6 m square at uneven steps, so they do not line up with the 2 m repeat.
    Field f { 4.0f / 2.0f, 4.0f / 2.0f, 4, 4, 7u, 3 };
    for (float x = -3.0f; x < 3.0f; x += 0.173f)
        for (float y = -3.0f; y < 3.0f; y += 0.211f) {
            const float v = f(x, y);
            EXPECT_GE(v, -1.0f);
            EXPECT_LE(v, 1.0f);
            EXPECT_NEAR(f(x + 2.0f, y), v, 1e-4f);   // one repeat per 2 m
            EXPECT_NEAR(f(x, y - 2.0f), v, 1e-4f);
        }
    // With no octaves the field's value is not a number, which the check below confirms.
    f.octaves = 0;
    EXPECT_TRUE(std::isnan(f(0.3f, 0.4f)));
}

} // namespace
} // namespace qv::room::ui::tex
