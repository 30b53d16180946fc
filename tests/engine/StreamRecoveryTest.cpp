// A stream whose state turns non-finite or runs away starts again from silence: a NaN or an
// infinity that gets into any of the three streams is gone within a span, and the stream plays on. (The
// engine sanitises its input; a state can still go bad through a faulty record, which the next
// test makes happen inside a whole engine.)

#include "TestRate.h"
#include "qv/engine/DirectStream.h"
#include "qv/design/EarlyDesign.h"
#include "qv/engine/EarlyStream.h"
#include "qv/engine/LateStream.h"
#include "qv/engine/RoomEngine.h"

#include "EarlyTestLoads.h"
#include "EngineTestRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace {

namespace room = qv::rvb::room;
namespace ts = qv::rvb::test;

using qv::rvb::test::kFs;

// Renders `in` through `span` in 64-sample blocks (flushing on multiples of 128), into zeroed
// output.
using Span = std::function<void(float const*, float const*, float*, float*, int, bool)>;
ts::Stereo render(Span const& span, ts::Stereo const& in) {
    ts::Stereo out(in.l.size());
    for (std::size_t t = 0; t < in.l.size(); t += 64) {
        int const n = static_cast<int>(std::min<std::size_t>(64, in.l.size() - t));
        span(in.l.data() + t, in.r.data() + t, out.l.data() + t, out.r.data() + t, n, (t + n) % 128 == 0);
    }
    return out;
}

// A span function over a shared stream; `extra` follows the common arguments (the direct
// stream's emit flag).
template <class Stream, class... Extra>
Span spanOf(std::shared_ptr<Stream> s, Extra... extra) {
    return [s, extra...](float const* a, float const* b, float* l, float* r, int n, bool f) {
        s->process(a, b, l, r, n, f, extra...);
    };
}

struct StreamCase {
    std::string name;
    std::function<Span()> make;   // a loaded stream, owned by the returned span
};

std::vector<StreamCase> streams() {
    return {
        {"late",
         [] {
             std::shared_ptr<room::LateStream> s = ts::preparedStream();
             EXPECT_TRUE(s->load(ts::withBridge(ts::typicalLate())));
             return spanOf(s);
         }},
        {"early",
         [] {
             auto s = std::make_shared<room::EarlyStream>();
             s->prepare(kFs, 0.6, 0.03);
             auto d = std::make_unique<room::EarlyDesignRT>();
             EXPECT_TRUE(room::designEarly(ts::defaultCase(), kFs, {}, *d, nullptr));
             EXPECT_TRUE(s->load(d->early));
             return spanOf(s);
         }},
        {"direct",
         [] {
             auto s = std::make_shared<room::DirectStream>();
             s->prepare(kFs, 0.25);
             room::DirectLoad d;
             d.taps[0] = ts::directTap(0, 0, 30.0, 0.7f);
             d.taps[0].b0 = 0.25f;
             d.taps[0].pole = 0.75f;
             d.taps[1] = ts::directTap(1, 1, 41.5, 0.7f);
             d.tapCount = 2;
             EXPECT_TRUE(s->load(d));
             return spanOf(s, true);
         }},
    };
}

TEST(StreamRecovery, ANonFiniteStateIsClearedAndTheStreamPlaysOn) {
    for (float const bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        for (StreamCase const& c : streams()) {
            SCOPED_TRACE(c.name + " " + std::to_string(bad));
            Span const span = c.make();
            render(span, ts::noise(4800, 1));
            ts::Stereo poison = ts::noise(64, 2);
            poison.l[10] = poison.r[20] = bad;
            ts::Stereo const hit = render(span, poison);
            ts::Stereo const after = render(span, ts::noise(24000, 3));
            for (std::size_t i = 0; i < hit.l.size(); ++i) {
                ASSERT_TRUE(std::isfinite(hit.l[i]) && std::isfinite(hit.r[i])) << i;
            }
            double energy = 0.0;
            for (std::size_t i = 0; i < after.l.size(); ++i) {
                ASSERT_TRUE(std::isfinite(after.l[i]) && std::isfinite(after.r[i])) << i;
                energy += after.l[i] * after.l[i] + after.r[i] * after.r[i];
            }
            EXPECT_GT(energy, 1.0);
        }
    }
}

// A late equaliser stage that runs away (the one a 22.05 kHz design once carried: every value
// finite, the stage unstable) would overflow the late field; the stream clears itself whenever
// it passes the runaway level, so nothing non-finite leaves the engine, and once a sound design
// replaces it (only the equaliser differs, so the stream is retargeted in place) the room plays
// cleanly again.
TEST(StreamRecovery, ARunawayDesignDoesNotOutliveItsSuccessor) {
    qv::rvb::SV const runaway{76.8341f,     -1.41421f,  100.0f,   127.279f, -99.0f,
                              0.000172538f, 0.0132568f, 1.01858f, 0.0f,     0.0f};
    room::LateLoad sound = ts::typicalLate();
    room::LateLoad faulty = sound;
    faulty.eqMid[static_cast<std::size_t>(faulty.eqMidCount++)] = runaway;
    auto const bad = ts::fullDesign(kFs, ts::defaultCase(), faulty, 1);
    auto const good = ts::fullDesign(kFs, ts::defaultCase(), sound, 2);
    auto e = ts::preparedEngine(kFs);
    ASSERT_TRUE(e->loadDesign(*bad));
    room::OutputParams wet;
    wet.mix = 1.0;
    wet.directDb = -HUGE_VAL;
    e->setOutput(wet, true);

    auto check = [&](ts::Stereo const& in, double& peak) {
        ts::Stereo out(in.l.size());
        for (std::size_t t = 0; t < in.l.size(); t += 256) {
            int const n = static_cast<int>(std::min<std::size_t>(256, in.l.size() - t));
            e->run(in.l.data() + t, in.r.data() + t, out.l.data() + t, out.r.data() + t, n);
        }
        peak = 0.0;
        for (std::size_t i = 0; i < out.l.size(); ++i) {
            if (!std::isfinite(out.l[i]) || !std::isfinite(out.r[i])) return false;
            peak = std::max({peak, double{std::fabs(out.l[i])}, double{std::fabs(out.r[i])}});
        }
        return true;
    };
    double peak = 0.0;
    EXPECT_TRUE(check(ts::noise(48000, 4), peak));
    EXPECT_GT(peak, 1e4);   // the design did run away

    // What rings on from before the hand-over is below the runaway level and dies away with the
    // successor's decay (0.5 s): after one second the room sounds as designed.
    e->offerFull(*good, 2);
    ASSERT_TRUE(check(ts::noise(48000, 5), peak));
    EXPECT_TRUE(check(ts::noise(48000, 6), peak));
    EXPECT_LT(peak, 10.0);
    EXPECT_GT(peak, 0.01);
}

} // namespace
