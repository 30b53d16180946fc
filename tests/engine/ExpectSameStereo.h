#pragma once
// Bit-for-bit comparison of two stereo renders in a test.

#include "LateTestRecords.h"

#include <gtest/gtest.h>

namespace qv::rvb::test {

// got's samples equal want's (as float ==); what names the case in a failure.
inline void expectSame(Stereo const& got, Stereo const& want, char const* what) {
    for (std::size_t i = 0; i < got.l.size(); ++i) {
        ASSERT_EQ(got.l[i], want.l[i]) << what << ": left at " << i;
        ASSERT_EQ(got.r[i], want.r[i]) << what << ": right at " << i;
    }
}

} // namespace qv::rvb::test
