// Designs whose sections run on pools of 1 to 4 threads, and with every section's jobs handed out
// in reverse order, give records bit-identical to plain loops on the calling thread.

#include "DesignCases.h"

#include "qv/design/DesignPool.h"
#include "qv/design/DesignRoom.h"
#include "qv/design/cp/S1Cache.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qv::rvb::room {
namespace {

using design::DesignPool;

struct Row {
    std::size_t caseIndex;   // into designCases(); past the end: the default case
    double fs;
};

std::unique_ptr<RoomDesignRT> designOn(DesignPool* pool, const design::cp::CaseDef& c, double fs, int fill) {
    auto r = std::make_unique<RoomDesignRT>();
    std::memset(static_cast<void*>(r.get()), fill, sizeof(RoomDesignRT));
    const DesignPool::Use use(pool);
    design::cp::S1Cache cache;
    EXPECT_TRUE(designRoom(c, fs, {}, *r, nullptr, &cache));
    return r;
}

class DesignPoolAgreement : public ::testing::TestWithParam<Row> {};

TEST_P(DesignPoolAgreement, EveryPoolGivesThePlainLoopsRecord) {
    const auto cases = design::testing::designCases();
    const Row row = GetParam();
    const design::cp::CaseDef c = row.caseIndex < cases.size() ? cases[row.caseIndex].c : design::cp::CaseDef{};
    const auto plain = designOn(nullptr, c, row.fs, 0x11);
    struct Shape {
        std::int32_t threads;
        DesignPool::Order order;
    };
    for (const Shape s : {Shape{1, DesignPool::Order::ascending}, Shape{2, DesignPool::Order::ascending},
                          Shape{3, DesignPool::Order::ascending}, Shape{4, DesignPool::Order::ascending},
                          Shape{1, DesignPool::Order::descending}}) {
        DesignPool pool(s.threads, s.order);
        const auto r = designOn(&pool, c, row.fs, 0x22);
        EXPECT_EQ(std::memcmp(r.get(), plain.get(), sizeof(RoomDesignRT)), 0)
            << s.threads << " threads" << (s.order == DesignPool::Order::descending ? ", reversed" : "");
    }
}

// The full-design agreement table's rows: every case at 48 kHz, the default room, Chamber and the
// 8 s extreme at 44.1 and 96 kHz, Vocal Booth and Small Hall at 96 kHz, and the float phase table.
std::vector<Row> rows() {
    std::vector<Row> r;
    const std::size_t n = design::testing::designCases().size();
    for (std::size_t i = 0; i <= n; ++i) r.push_back({i, 48000.0});
    for (double fs : {44100.0, 96000.0}) {
        r.push_back({n, fs});
        r.push_back({4, fs});
        r.push_back({6, fs});
    }
    for (std::size_t i : {1, 5}) r.push_back({i, 96000.0});
    r.push_back({n, 47999.0});
    return r;
}

std::string rowName(const ::testing::TestParamInfo<Row>& p) {
    const auto cases = design::testing::designCases();
    std::string name = p.param.caseIndex < cases.size() ? cases[p.param.caseIndex].name : std::string("default");
    name += "_" + std::to_string(static_cast<int>(p.param.fs));
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, DesignPoolAgreement, ::testing::ValuesIn(rows()), rowName);

} // namespace
} // namespace qv::rvb::room
