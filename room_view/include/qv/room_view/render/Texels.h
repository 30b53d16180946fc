#pragma once
// A plain ARGB pixel buffer (0xAARRGGBB per pixel, rows top to bottom) and a view onto someone
// else's pixel memory with the same layout, so the renderer's pixel maths needs no JUCE: the
// room view hands it a JUCE image's bitmap data, tests and benchmarks hand it a buffer.

#include <cstdint>
#include <vector>

namespace qv::room::ui::render {

struct Texels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;

    Texels() = default;
    Texels(int w, int h) : width(w), height(h), argb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0u) {}
    std::uint32_t at(int x, int y) const { return argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
    std::uint32_t* row(int y) { return argb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); }
    const std::uint32_t* row(int y) const { return argb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); }
};

// Rows may be padded: lineStride counts pixels from one row's start to the next.
struct PixelView {
    std::uint32_t* data = nullptr;
    int width = 0;
    int height = 0;
    int lineStride = 0;

    std::uint32_t* row(int y) const { return data + static_cast<std::ptrdiff_t>(y) * lineStride; }
};

inline PixelView viewOf(Texels& t) { return { t.argb.data(), t.width, t.height, t.width }; }

constexpr std::uint32_t argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}
constexpr int alphaOf(std::uint32_t p) { return static_cast<int>(p >> 24); }
constexpr int redOf(std::uint32_t p) { return static_cast<int>((p >> 16) & 0xffu); }
constexpr int greenOf(std::uint32_t p) { return static_cast<int>((p >> 8) & 0xffu); }
constexpr int blueOf(std::uint32_t p) { return static_cast<int>(p & 0xffu); }

} // namespace qv::room::ui::render
