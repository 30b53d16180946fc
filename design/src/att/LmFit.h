#pragma once
// The least-squares problem behind fullFit and its projected Levenberg-Marquardt solver.
// Internal to the library; the tests reach it directly.

#include "qv/design/att/LineFit.h"

#include <array>
#include <cstdint>

namespace qv::rvb::room::design::att::detail {

inline constexpr int kMaxSections = 4;   // the low cut and up to three high cuts
inline constexpr int kMaxParams = 2 * kMaxSections;
using ParamVec = std::array<double, kMaxParams>;   // (logFc, rootDb) per section, low cut first
using Residuals = std::array<double, kFitPoints>;

// Relative attenuation errors at the 24 fit points for a low cut plus highCount high cuts.
class FitProblem {
public:
    using Mags = std::array<double, kFitPoints>;      // one section's squared magnitude per point
    using SectionMags = std::array<Mags, kMaxSections>;

    // One evaluation at a point, kept whole so that the next Jacobian starts from the step the
    // solver just accepted instead of evaluating it again.
    struct Eval {
        ParamVec p{};
        std::array<SectionCoefs, kMaxSections> coefs{};
        SectionMags allPass{};   // the clamped all-pass term of each section
        SectionMags mags{};
        Mags logs{};   // log10 of the product over the sections
        Residuals r{};
        double cost = 0.0;
    };

    FitProblem(const FitTarget& target, int highCount);

    int sections() const { return sections_; }
    int params() const { return 2 * sections_; }
    double offsetDb() const { return offsetDb_; }
    double upperBound(int j) const { return j % 2 == 0 ? maxLogFc_ : kMaxRootDb; }

    // Clamps every corner into [ln 100, ln(0.45 fs)] and every root amount into [0, sqrt 160].
    void project(ParamVec& p) const;
    void residuals(const ParamVec& p, Residuals& r) const;
    double cost(const ParamVec& p) const;
    // Residuals and the forward-difference Jacobian (column j = parameter j). Only the perturbed
    // section is re-evaluated; the product keeps its order, so columns equal full evaluations.
    void jacobian(const ParamVec& p, Residuals& r, std::array<Residuals, kMaxParams>& J) const;
    // The same pieces from an evaluation: e at p; from `near` (an evaluation at another point) the
    // halves of the sections whose parameters are unchanged are taken over as they are.
    void evaluate(const ParamVec& p, Eval& e) const;
    void evaluateNear(const ParamVec& p, const Eval& near, Eval& e) const;
    void jacobianAt(const Eval& e, std::array<Residuals, kMaxParams>& J) const;
    // For sweeps that change one section only: mags of every section at p, then residuals with
    // section s re-evaluated at p (the others kept); both equal residuals(p) bit for bit.
    void allMags(const ParamVec& p, SectionMags& mags) const;
    void residualsRenewing(const ParamVec& p, int s, SectionMags& mags, Residuals& r) const;

    static constexpr double kMaxRootDb = 12.649110640673518;   // sqrt 160

private:
    void sectionMags(const ParamVec& p, int s, Mags& m) const;
    void magsOf(const SectionCoefs& c, Mags& m) const;
    void allPassOf(double rho, Mags& ac) const;
    void magsFrom(const SectionCoefs& c, const Mags& ac, Mags& m) const;
    void residualsFrom(const SectionMags& mags, Residuals& r) const;
    void residualsOf(const Mags& product, Mags& logs, Residuals& r) const;
    void finish(Eval& e) const;

    double fs_ = 0.0;
    int sections_ = 2;
    double offsetDb_ = 0.0;
    double minLogFc_ = 0.0;
    double maxLogFc_ = 0.0;
    std::array<double, kFitPoints> cosW_{};
    std::array<double, kFitPoints> want_{};   // target attenuation per pass, dB
};

struct LmResult {
    ParamVec p{};
    double cost = 0.0;
    std::int32_t iterations = 0;
};

// At most 400 iterations from `start` (projected first).
LmResult lm(const FitProblem& problem, ParamVec start);

} // namespace qv::rvb::room::design::att::detail
