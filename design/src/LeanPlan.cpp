/*
 * Computes a plan cheaply from a residual table. keyRow codes the case's four class factors as a
 * nine-entry row: an intercept plus two columns per factor, with the third level written as −1,
 * −1. leanPlan takes the dot product of that row with each of seven table rows to get residual dB
 * offsets, then passes them with the cache and tap weights to designPlan. Table 0 serves exactly
 * 48 kHz and table 1 every other rate.
 */
#include "qv/design/LeanPlan.h"

namespace qv::rvb::room::design {

// Built once, on first use, as a function-local static.
const ResidTable& residTable() {
    static const ResidTable table = {{
        {{
            {0.031807, 0.002363, 0.118263, 0.141107, 0.148914, 0.275539, -0.329161, -0.177868, -0.007166},
            {-0.077919, 0.147601, -0.063888, 0.240241, -0.147478, 0.000515, -0.043247, 0.101299, -0.105387},
            {-0.078698, -0.099921, 0.051511, 0.078973, -0.091079, 0.006461, 0.059303, -0.015183, 0.088189},
            {-0.032506, -0.020606, -0.036845, -0.013219, -0.064482, -0.03372, 0.011271, 0.006615, -0.002061},
            {-0.024648, -0.004604, 0.038131, 0.07837, -0.040637, -0.004847, 0.022208, 0.041636, -0.095716},
            {-0.058712, -0.060283, 0.055161, 0.063755, -0.037904, 0.002429, 0.00422, -0.039968, -0.039649},
            {-0.168494, -0.092028, 0.042857, 0.007781, -0.032625, -0.015787, -0.001167, 0.000226, -0.001429},
        }},
        {{
            {-0.136714, 0.275319, -0.297043, -0.115239, 0.25052, 0.009644, -0.094866, -0.437774, 0.217115},
            {-0.148802, 0.034939, -0.073752, 0.150277, -0.081755, 0.029013, -0.088161, -0.006684, 0.025884},
            {0.022138, -0.123435, 0.035024, 0.171909, -0.091007, 0.029482, -0.064162, -0.031858, 0.083565},
            {-0.008243, 0.009058, -0.080211, 0.0582, -0.080208, -0.043447, 0.022083, -0.033435, 0.07212},
            {-0.039972, -0.081471, 0.082586, -0.01489, 0.00655, -0.053263, 0.025166, -0.04007, -0.013155},
            {-0.022465, 0.013805, -0.012758, 0.006663, -0.012495, 0.011478, -0.023431, -0.069235, 0.045972},
            {0.010447, 0.015483, 0.008198, 0.017012, 0.017382, 0.004889, -0.037877, -0.00825, 0.007808},
        }},
    }};
    return table;
}

std::array<double, 9> keyRow(const cp::CaseDef& c) {
    std::array<double, 9> k{};
    k[0] = 1.0;
    const auto level = [&](std::size_t col, int which) {
        // Level 0 → (1, 0), level 1 → (0, 1), level 2 → (−1, −1).
        k[col] = which == 0 ? 1.0 : which == 1 ? 0.0 : -1.0;
        k[col + 1] = which == 0 ? 0.0 : which == 1 ? 1.0 : -1.0;
    };
    // Any class string other than the first two names falls to level 2.
    level(1, c.decayClass == "short" ? 0 : c.decayClass == "mid" ? 1 : 2);
    level(3, c.sizeClass == "small" ? 0 : c.sizeClass == "medium" ? 1 : 2);
    const double x = c.lowDecay;
    // 0.75 falls in the middle level and 1.5 in the last; NaN fails both tests and lands at level
    // 2.
    level(5, x < 0.75 ? 0 : (x >= 0.75 && x < 1.5) ? 1 : 2);
    const double m = c.materialOffset;
    // Exactly ±0.05 and NaN both land in the middle level.
    level(7, m > 0.05 ? 0 : m < -0.05 ? 2 : 1);
    return k;
}

cp::S1Plan leanPlan(const sb::SceneModel& model, const cp::CaseDef& c, double fs, const ResidTable& table,
                    cp::S1Cache* cache, const std::array<double, 4>* tapWeights48) {
    const std::array<double, 9> row = keyRow(c);
    // Any rate that is not exactly 48000, such as 44100 or 96000, uses table 1.
    const std::size_t r = fs != 48000.0 ? 1 : 0;
    cp::S1Opts opts;
    opts.fs = fs;
    for (std::size_t o = 0; o < 7; ++o) {
        double s = 0.0;
        for (std::size_t k = 0; k < 9; ++k) s += table[r][o][k] * row[k];
        opts.residDb[o] = s;
    }
    opts.cache = cache;
    opts.tapWeights48 = tapWeights48;
    return cp::designPlan(model, c, opts);
}

bool leanFiller(const cp::S1Plan& plan) { return plan.leanFiller; }

} // namespace qv::rvb::room::design
