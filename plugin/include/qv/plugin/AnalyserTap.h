#pragma once

#include "qv/plugin/AnalysisEngine.h"
#include "qv/engine/WetTap.h"

// Hands the post equaliser's wet blocks to the analyser: before the user equaliser as
// stream 0, after it as stream 1. Audio thread; only queues, never locks or allocates.
namespace qv::room
{
class AnalyserTap final : public WetTap
{
public:
    explicit AnalyserTap (analysis::AnalysisEngine& e) noexcept : engine (e) {}

    bool capturing() const noexcept override { return engine.isCapturing(); }

    void push (bool post, const float* left, const float* right, int n) noexcept override
    {
        const float* const channels[] = { left, right };
        engine.pushBlock (post ? analysis::Source::postEq : analysis::Source::preEq, channels, 2, n);
    }

private:
    analysis::AnalysisEngine& engine;
};
} // namespace qv::room
