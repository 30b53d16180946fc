/*
 * Moves blocks of multichannel audio into a fixed-size queue and lets a reader take stereo back
 * out. The fifo object only hands out index ranges; the samples live in one buffer per channel,
 * each sized like the fifo so every range fits every buffer. push copies either a whole block or
 * none of it, and counts each block it drops. read copies at most what is ready.
 */
#include "qv/plugin/AnalysisEngine.h"

#include <algorithm>

namespace qv::analysis
{
CaptureFifo::CaptureFifo (int numChannels, int capacity)
    : fifo (capacity + 1),
      buffers (static_cast<size_t> (numChannels), std::vector<float> (static_cast<size_t> (capacity + 1), 0.0f)),
      capacitySamples (capacity)
{
}

void CaptureFifo::reset()
{
    fifo.reset();
    for (auto& b : buffers)
        std::fill (b.begin(), b.end(), 0.0f);
    // Only a counter is stored here, so relaxed ordering is enough and no other data is ordered by
    // it.
    droppedBlocks.store (0, std::memory_order_relaxed);
}

bool CaptureFifo::push (const float* const* channels, int numChannels, int n) noexcept
{
    if (n <= 0 || numChannels <= 0)
        return true;
    // A block larger than the free space is dropped whole and counted, never split.
    if (fifo.getFreeSpace() < n)
    {
        droppedBlocks.fetch_add (1, std::memory_order_relaxed);
        return false;
    }
    const auto scope = fifo.write (n);
    for (size_t ch = 0; ch < buffers.size(); ++ch)
    {
        // A mono block fills every channel of the queue.
        const float* src = channels[std::min (static_cast<int> (ch), numChannels - 1)];
        auto* dst = buffers[ch].data();
        // The range may wrap past the buffer end, so the first part goes to startIndex1 and the
        // rest to startIndex2.
        std::copy (src, src + scope.blockSize1, dst + scope.startIndex1);
        std::copy (src + scope.blockSize1, src + scope.blockSize1 + scope.blockSize2, dst + scope.startIndex2);
    }
    return true;
}

int CaptureFifo::read (float* left, float* right, int maxSamples) noexcept
{
    // Returns how many samples were copied. left and right need room for maxSamples, and with a
    // single channel buffer right is not written.
    const auto scope = fifo.read (std::min (maxSamples, fifo.getNumReady()));
    float* const out[] = { left, right };
    for (size_t ch = 0; ch < 2 && ch < buffers.size(); ++ch)
    {
        const auto* src = buffers[ch].data();
        std::copy (src + scope.startIndex1, src + scope.startIndex1 + scope.blockSize1, out[ch]);
        std::copy (src + scope.startIndex2, src + scope.startIndex2 + scope.blockSize2, out[ch] + scope.blockSize1);
    }
    return scope.blockSize1 + scope.blockSize2;
}
} // namespace qv::analysis
