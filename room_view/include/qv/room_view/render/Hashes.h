#pragma once
// The room view's procedural hashes: integer lattice keys turned into repeatable values in 0..1,
// so every run and every instance draws the same textures and light. Unsigned 32-bit arithmetic,
// wrapping; the unit conversions are single precision on purpose (the pictures are pinned to it).

#include <cstdint>

namespace qv::room::ui::render {

inline constexpr std::uint32_t kLatticeX = 73856093u;  // column, x or u
inline constexpr std::uint32_t kLatticeY = 19349663u;  // row, y, z or v
inline constexpr std::uint32_t kLatticeAdd = 0x9e3779b9u;

constexpr std::uint32_t xorshift(std::uint32_t h)
{
    h ^= h << 13;
    h ^= h >> 17;
    h ^= h << 5;
    return h;
}

// The light map's and the grain's value in 0..1.
inline float unit(std::uint32_t h)
{
    return static_cast<float>(xorshift(h) % 10007u) / 10007.0f;
}

// The textures mix further: a multiply and one more shift-xor.
constexpr std::uint32_t texHash(std::uint32_t h)
{
    h = xorshift(h);
    h *= 739982445u;
    h ^= h >> 12;
    return h;
}

inline float texUnit(std::uint32_t h)
{
    return static_cast<float>(texHash(h) % 100003u) / 100003.0f;
}

// Lattice key of cell (a, b) with a salt on the row term.
constexpr std::uint32_t latticeKey(std::uint32_t a, std::uint32_t b, std::uint32_t rowSalt = 0u)
{
    return (a * kLatticeX) ^ ((b * kLatticeY + kLatticeAdd) ^ rowSalt);
}

} // namespace qv::room::ui::render
