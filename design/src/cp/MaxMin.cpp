/*
 * Finds tap weights that maximise the smallest weighted row value, adding rows to the problem as
 * they are needed. The weights are non-negative and sum to one. maxMin seeds an active set with
 * the rows that are smallest at each corner and at the equal split. It solves a linear program
 * over those rows only, using a dense Tableau solved by Bland's rule. It then scores every row at
 * the resulting weights and adds up to eight rows that fall below the program's bound. This
 * repeats until no row falls below or the iteration cap is reached, with a fresh Tableau built
 * each round.
 */
#include "qv/design/cp/MaxMin.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace qv::rvb::room::design::cp {
namespace {

// When either cap is reached, the last weights and the true minimum found so far are what the
// caller gets.
constexpr int kMaxIterations = 500;
constexpr int kMaxPivots = 20000;
constexpr std::size_t kAddPerIteration = 8;

double dot(const Row4& r, const double* w, std::size_t n) {
    double s = 0.0;
    for (std::size_t k = 0; k < n; ++k) s += r[k] * w[k];
    return s;
}

// Index of the row with the smallest value at w; the first one on ties.
std::size_t argMinAt(const std::vector<Row4>& rows, const double* w, std::size_t n) {
    // rows must not be empty; maxMin checks that before any call.
    std::size_t best = 0;
    double bestV = dot(rows[0], w, n);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const double v = dot(rows[i], w, n);
        if (v < bestV) {
            bestV = v;
            best = i;
        }
    }
    return best;
}

// Dense tableau of: maximise t' subject to, per active row q, t' + sum_k (q[n-1] - q[k]) w_k <=
// q[n-1] + shift, and sum_k w_k <= 1 (k < n - 1; w_(n-1) = 1 - sum is implied). Columns: the
// n structural variables (w_0..w_(n-2), t'), one slack per constraint, then the right-hand side.
class Tableau {
public:
    Tableau(const std::vector<Row4>& rows, const std::vector<std::size_t>& active, std::size_t n, double shift)
        : m_(active.size() + 1), cols_(n + m_ + 1), a_((m_ + 1) * cols_, 0.0), basis_(m_) {
        for (std::size_t i = 0; i < active.size(); ++i) {
            const Row4& q = rows[active[i]];
            double* r = row(i);
            // dot(q, w) equals q[n-1] - sum_k (q[n-1] - q[k]) w_k once w_(n-1) is eliminated, so t
            // <= dot(q, w) becomes this row.
            for (std::size_t k = 0; k + 1 < n; ++k) r[k] = q[n - 1] - q[k];
            r[n - 1] = 1.0;
            // Every right-hand side is at least -A + 2A + 1 > 0, so the all-slack basis set up
            // below is a feasible start.
            r[rhs()] = q[n - 1] + shift;
        }
        double* sumRow = row(m_ - 1);
        for (std::size_t k = 0; k + 1 < n; ++k) sumRow[k] = 1.0;
        sumRow[rhs()] = 1.0;
        for (std::size_t i = 0; i < m_; ++i) {
            row(i)[n + i] = 1.0;
            basis_[i] = n + i;
        }
        // Maximising t' is held as minimising -t'; a negative entry marks a column that can still
        // raise t'.
        row(m_)[n - 1] = -1.0;   // objective row
    }

    // Bland's rule: the lowest improving column, the lowest-ratio row (ties to the smaller basis
    // column).
    void solve() {
        double* obj = row(m_);
        for (int pivots = 0; pivots < kMaxPivots; ++pivots) {
            std::size_t enter = rhs();
            for (std::size_t c = 0; c < rhs(); ++c) {
                if (obj[c] < -1e-12) {
                    enter = c;
                    break;
                }
            }
            if (enter == rhs()) return;
            std::size_t leave = m_;
            double best = 0.0;
            for (std::size_t i = 0; i < m_; ++i) {
                const double e = row(i)[enter];
                // Only strictly positive entries limit the step; if no row does, solving stops
                // with the current basis.
                if (!(e > 1e-12)) continue;
                const double ratio = row(i)[rhs()] / e;
                if (leave == m_ || ratio < best - 1e-14 || (std::abs(ratio - best) <= 1e-14 && basis_[i] < basis_[leave])) {
                    leave = i;
                    best = ratio;
                }
            }
            if (leave == m_) return;
            pivot(leave, enter);
        }
    }

    // Value of structural variable k (0 unless basic).
    double value(std::size_t k) const {
        for (std::size_t i = 0; i < m_; ++i)
            if (basis_[i] == k) return a_[i * cols_ + rhs()];
        return 0.0;
    }

private:
    std::size_t rhs() const { return cols_ - 1; }
    double* row(std::size_t i) { return a_.data() + i * cols_; }

    // Scales row r so the pivot becomes 1, then clears column c from every other row, the
    // objective row included.
    void pivot(std::size_t r, std::size_t c) {
        double* pr = row(r);
        const double p = pr[c];
        for (std::size_t j = 0; j < cols_; ++j) pr[j] /= p;
        for (std::size_t i = 0; i <= m_; ++i) {
            if (i == r) continue;
            double* ri = row(i);
            const double f = ri[c];
            if (f == 0.0) continue;
            for (std::size_t j = 0; j < cols_; ++j) ri[j] -= f * pr[j];
        }
        basis_[r] = c;
    }

    std::size_t m_;      // constraint rows; the objective row follows them
    std::size_t cols_;
    std::vector<double> a_;
    std::vector<std::size_t> basis_;
};

} // namespace

double maxMin(const std::vector<Row4>& rows, std::int32_t nTaps, std::array<double, 4>& weights, std::int32_t* iterations) {
    weights.fill(0.0);
    const auto n = static_cast<std::size_t>(std::clamp(nTaps, 1, 4));
    // With no rows, nothing bounds the minimum, so all weight goes to the last tap and the result
    // is infinity.
    if (rows.empty()) {
        weights[n - 1] = 1.0;
        return std::numeric_limits<double>::infinity();
    }
    if (n == 1) {
        weights[0] = 1.0;
        double m = rows[0][0];
        for (const Row4& r : rows) m = std::min(m, r[0]);
        return m;
    }

    // The shift keeps the program's objective variable t' = t + shift positive.
    double A = 0.0;
    for (const Row4& r : rows)
        for (std::size_t k = 0; k < n; ++k) A = std::max(A, std::abs(r[k]));
    // For example, a largest |entry| of 3 gives a shift of 7; since t >= -A at any weights, t'
    // stays at least A + 1.
    const double shift = 2.0 * A + 1.0;

    std::vector<std::size_t> active;
    std::vector<char> isActive(rows.size(), 0);
    const auto activate = [&](std::size_t i) {
        if (isActive[i]) return;
        isActive[i] = 1;
        active.push_back(i);
    };
    double w[4] = {};
    // For rows (1,3) and (3,1), the corners pick rows 0 and 1 and the tie at the equal split picks
    // row 0 again, which activate drops. The program then gives w = (0.5, 0.5) and t = 2, no row
    // falls below 2, and maxMin returns 2.
    for (std::size_t i = 0; i < n; ++i) {
        std::fill(w, w + 4, 0.0);
        w[i] = 1.0;
        activate(argMinAt(rows, w, n));
    }
    std::fill(w, w + n, 1.0 / static_cast<double>(n));
    activate(argMinAt(rows, w, n));

    std::vector<double> v(rows.size());
    std::vector<std::size_t> cand;
    double m = 0.0;
    for (int it = 1; it <= kMaxIterations; ++it) {
        if (iterations) *iterations = it;
        Tableau tab(rows, active, n, shift);
        tab.solve();
        double s = 0.0;
        // Rounding can leave slightly negative values or a sum above one; clipping and rescaling
        // keep w on the simplex before the last weight is implied.
        for (std::size_t k = 0; k + 1 < n; ++k) {
            w[k] = std::max(0.0, tab.value(k));
            s += w[k];
        }
        if (s > 1.0) {
            for (std::size_t k = 0; k + 1 < n; ++k) w[k] /= s;
            s = 1.0;
        }
        w[n - 1] = 1.0 - s;
        const double t = tab.value(n - 1) - shift;

        // The relative tolerance keeps rows that equal t up to rounding from being added again.
        const double threshold = t - 1e-12 * (std::abs(t) + 1.0);
        cand.clear();
        for (std::size_t r = 0; r < rows.size(); ++r) {
            v[r] = dot(rows[r], w, n);
            // m is the true minimum over all rows at w, and it is returned in place of the
            // program's t.
            m = r == 0 ? v[r] : std::min(m, v[r]);
            if (!isActive[r] && v[r] < threshold) cand.push_back(r);
        }
        for (std::size_t k = 0; k < n; ++k) weights[k] = w[k];
        if (cand.empty()) return m;
        // Only the most violated few join; order them by (value, index) without sorting the rest.
        const std::size_t take = std::min(kAddPerIteration, cand.size());
        std::partial_sort(cand.begin(), cand.begin() + static_cast<std::ptrdiff_t>(take), cand.end(),
                          [&](std::size_t a, std::size_t b) { return v[a] < v[b] || (v[a] == v[b] && a < b); });
        for (std::size_t i = 0; i < take; ++i) activate(cand[i]);
    }
    // Reached only when the iteration cap runs out; weights hold the last round's w.
    return m;
}

} // namespace qv::rvb::room::design::cp
