/*
 * Computes the zeroth-order modified Bessel function I0 by summing its power series until terms
 * become negligible.
 */
#include "Kaiser.h"

namespace qv::rvb::room::design::cp {

double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int j = 2; j <= 118; j += 2) {
        const double q = x / j;
        term = q * q * term;
        sum += term;
        if (term < 1e-17 * sum) break;
    }
    return sum;
}

} // namespace qv::rvb::room::design::cp
