#pragma once
// The sample rate the engine tests run at unless a case says otherwise.

namespace qv::rvb::test {
inline constexpr double kFs = 48000.0;
} // namespace qv::rvb::test
