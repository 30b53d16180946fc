#pragma once
// Runs a per-row function over rows 0..rows-1, in up to `threads` contiguous bands at once. Each
// row is computed by exactly one call, so the result does not depend on the number of threads.

#include <algorithm>
#include <thread>
#include <vector>

namespace qv::room::ui::render {

template <typename RowFn>
void forRows(int rows, int threads, RowFn&& row, int minRowsPerBand = 8)
{
    const int bands = std::clamp(threads, 1, std::max(1, rows / minRowsPerBand));
    auto band = [&](int b) {
        for (int r = rows * b / bands; r < rows * (b + 1) / bands; ++r)
            row(r);
    };
    if (bands == 1) {
        band(0);
        return;
    }
    std::vector<std::thread> pool;
    for (int b = 1; b < bands; ++b)
        pool.emplace_back(band, b);
    band(0);
    for (auto& t : pool)
        t.join();
}

} // namespace qv::room::ui::render
