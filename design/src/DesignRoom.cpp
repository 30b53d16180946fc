/*
 * Runs the whole room design for one case. It checks the rate, quantises the predelay, and builds
 * the scene model. It then plans the late field and fills the record's early and late parts. At
 * rates other than 48 kHz, the fs plan reuses the tap weights of a 48 kHz plan.
 */
#include "qv/design/DesignRoom.h"

#include "EarlyFrom.h"
#include "LatePack.h"

#include "qv/design/EarlyDesign.h"
#include "qv/design/DesignJobs.h"
#include "qv/design/LeanPlan.h"
#include "qv/design/cp/PrefetchS1.h"
#include "qv/design/cp/SceneDecay.h"

#include <cmath>
#include <optional>
#include <stdexcept>

namespace qv::rvb::room {

bool designRoom(const design::cp::CaseDef& c, double fs, const std::vector<std::uint32_t>& keep, RoomDesignRT& out,
                std::string* err, design::cp::S1Cache* cache) {
    // Cleared first, so a refusal or throw below leaves no stale fields from an earlier design.
    detail::clearRecord(out);
    // Checked first: the rate reaches integer conversions and divisions everywhere below.
    if (!(std::isfinite(fs) && fs > 0.0)) throw std::runtime_error("design: the sample rate is not a finite positive number");
    if (fs < 22050.0 || fs > 192000.0) throw std::runtime_error("design: the sample rate is outside 22050..192000 Hz");

    // Works on a copy, so the caller's case keeps its unquantised predelay.
    design::cp::CaseDef q = c;
    q.params.predelayMs = quantizePredelayMs(q.params.predelayMs);
    const design::sb::SceneModel model = design::cp::buildSceneT(q);

    const design::ResidTable& table = design::residTable();
    std::optional<design::cp::S1Plan> plan;
    if (fs != 48000.0) {
        std::optional<design::cp::S1Plan> plan48;
        // Job 0 makes the 48 kHz plan while job 1, when there is a cache, prefetches the fs
        // stage's data into it. The fs plan below waits for both.
        design::runSection(2, [&](std::int32_t job) {
            if (job == 0) plan48 = design::leanPlan(model, q, 48000.0, table, cache, nullptr);
            else if (cache) design::cp::prefetchS1(model, q, fs, *cache);
        });
        plan = design::leanPlan(model, q, fs, table, cache, &plan48->tapWeight);
    } else {
        plan = design::leanPlan(model, q, 48000.0, table, cache, nullptr);
    }
    const bool lean = design::leanFiller(*plan);

    // The early part is made in a local record whose parts are copied over, so its padding is
    // zeroed too.
    EarlyDesignRT early;
    detail::clearRecord(early);
    if (!detail::earlyFrom(model.frame, q.params.predelayMs, fs, keep, early, err)) return false;
    out.early = early.early;
    out.direct = early.direct;
    out.earlyHash = early.hash;
    out.laneKeyCount = early.laneKeyCount;
    out.laneKeys = early.laneKeys;

    // A refusal here leaves the early fields copied but `valid` false.
    if (!detail::packLate(*plan, q, fs, lean, out.late, err)) return false;
    out.fs = fs;
    out.valid = true;
    return true;
}

bool designRoom(const design::cp::CaseDef& c, double fs, RoomDesignRT& out, std::string* err) {
    return designRoom(c, fs, {}, out, err, nullptr);
}

} // namespace qv::rvb::room
