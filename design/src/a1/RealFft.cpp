#include "qv/design/a1/RealFft.h"

#include <fftw3.h>

#include <map>
#include <mutex>
#include <new>
#include <stdexcept>

namespace qv::rvb::room::design::a1 {

struct RealFft::Plans {
    fftw_plan forward = nullptr;
    fftw_plan inverse = nullptr;
};

namespace {

// The FFTW planner is not thread-safe: every planner call happens under this lock.
std::mutex& plannerMutex() {
    static std::mutex m;
    return m;
}

const RealFft::Plans* plansFor(std::size_t n, double* t, fftw_complex* f);

} // namespace

RealFft::RealFft(std::size_t n) : n_(n) {
    if (n < 2 || (n & (n - 1)) != 0) throw std::invalid_argument("RealFft: size must be a power of two >= 2");
    time_ = static_cast<double*>(fftw_malloc(sizeof(double) * n));
    bins_ = reinterpret_cast<std::complex<double>*>(fftw_malloc(sizeof(fftw_complex) * (n / 2 + 1)));
    if (!time_ || !bins_) {
        fftw_free(time_);
        fftw_free(bins_);
        throw std::bad_alloc();
    }
    plans_ = plansFor(n, time_, reinterpret_cast<fftw_complex*>(bins_));
}

RealFft::~RealFft() {
    fftw_free(time_);
    fftw_free(bins_);
}

void RealFft::forward() { fftw_execute_dft_r2c(plans_->forward, time_, reinterpret_cast<fftw_complex*>(bins_)); }

void RealFft::inverse() { fftw_execute_dft_c2r(plans_->inverse, reinterpret_cast<fftw_complex*>(bins_), time_); }

namespace {

// Measured plans for the common sizes, kept as wisdom in the source (FftWisdom.inc, made by
// scripts/make-fft-wisdom.sh): a plan taken from fixed wisdom is the same in every run, which a
// plan measured at run time would not be. Sizes or machines the wisdom does not cover get
// estimated plans, which are fixed too.
constexpr const char* kWisdom =
#include "FftWisdom.inc"
    ;

// Plans are made on the caller's fresh arrays (planning from wisdom or by estimate measures
// nothing) and kept for the process. The store is never destroyed: designs may still run while
// static objects are torn down at exit, and the plans stay reachable for leak checkers.
const RealFft::Plans* plansFor(std::size_t n, double* t, fftw_complex* f) {
    static auto& plans = *new std::map<std::size_t, RealFft::Plans>;
    std::lock_guard lock(plannerMutex());
    static const bool wisdom = fftw_import_wisdom_from_string(kWisdom) != 0;
    auto [it, fresh] = plans.try_emplace(n);
    if (fresh) {
        const int ni = static_cast<int>(n);
        const auto plan = [&](auto make) {
            fftw_plan p = wisdom ? make(FFTW_MEASURE | FFTW_WISDOM_ONLY) : nullptr;
            return p ? p : make(FFTW_ESTIMATE);
        };
        it->second.forward = plan([&](unsigned flags) { return fftw_plan_dft_r2c_1d(ni, t, f, flags); });
        it->second.inverse = plan([&](unsigned flags) { return fftw_plan_dft_c2r_1d(ni, f, t, flags); });
        if (!it->second.forward || !it->second.inverse) {
            plans.erase(it);
            throw std::runtime_error("RealFft: no FFTW plan");
        }
    }
    return &it->second;
}

} // namespace

} // namespace qv::rvb::room::design::a1
