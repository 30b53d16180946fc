#pragma once
// The rooms on which the late tail's figures are measured: the default room at seven decay
// times, the twelve factory presets and a large hall at the longest decay. Each is the control
// snapshot the plug-in builds for it (snapped), so that its design case comes from `caseFor`
// as in the plug-in. The presets are copied from the plug-in's factory table (which needs JUCE):
// positions in metres as the presets store them, normalised as the processor does.

#include "qv/engine/Controls.h"
#include "qv/engine/Positions.h"

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace qv::rvb::test {

struct TailCase {
    std::string name;
    qv::room::DesignInputs design;
};

struct FactoryRoom {
    char const* name;
    float width, depth, height, decay;
    int surfaces;
    float diffusion, predelay;
    float sourceX, sourceY, sourceHeight, sourceWidth;
    float listenerX, listenerY, listenerHeight;
};

// The factory rooms in preset order; the presets 7 to 12 are the first six again with another
// mix, which changes no design and only scales the wet signal.
inline constexpr FactoryRoom kFactoryRooms[] = {
    {"Wood Room", 6, 7, 3, 0.8f, 0, 40, 0, -0.324f, 5.676f, 1.5f, 1, 0.54f, 2.476f, 1.62f},
    {"Vocal Booth", 2.4f, 2.2f, 2.4f, 0.28f, 3, 60, 0, 0.0912f, 1.4344f, 1.11f, 0, 0.228f, 0.7014119f, 1.245f},
    {"Drum Room", 8, 7, 3.6f, 1.1f, 2, 35, 0, -0.444f, 5.676f, 1.8f, 1.6f, -1.036f, 1.58f, 1.95f},
    {"Live Room", 11, 9, 4.2f, 1.4f, 0, 50, 0, -0.624f, 7.356f, 2.1f, 1.4f, 1.04f, 2.82f, 2.28f},
    {"Chamber", 4.5f, 7.5f, 5, 2.2f, 1, 30, 12, 0, 6.165f, 2.5f, 1, 0, 1.335f, 2.72f},
    {"Small Hall", 14, 20, 8, 2, 1, 60, 15, 0, 17.372f, 4, 2.5f, 0, 6.12f, 4.37f},
};
inline constexpr char const* kFactoryVariants[] = {"Wood Room [Insert]", "Vocal Booth [Insert]", "Drum Room [Insert]",
                                                   "Live Room [Send]",   "Chamber [Send]",       "Small Hall [Send]"};

inline qv::room::DesignInputs snapped(qv::room::DesignInputs const& d) {
    qv::room::Controls c;
    c.design = d;
    return qv::room::snap(c).design;
}

inline qv::room::DesignInputs factoryInputs(FactoryRoom const& r) {
    using namespace qv::room;
    DesignInputs d;
    d.widthM = r.width;
    d.depthM = r.depth;
    d.heightM = r.height;
    d.decayS = r.decay;
    d.surfaces = r.surfaces;
    d.diffusionPct = r.diffusion;
    d.predelayMs = r.predelay;
    d.sourceAcross = acrossToNorm(r.sourceX, d.widthM);
    d.sourceDepth = depthToNorm(r.sourceY, d.depthM);
    d.sourceHeight = heightToNorm(r.sourceHeight, d.heightM);
    d.sourceWidthM = r.sourceWidth;
    d.listenerAcross = acrossToNorm(r.listenerX, d.widthM);
    d.listenerDepth = depthToNorm(r.listenerY, d.depthM);
    d.listenerHeight = heightToNorm(r.listenerHeight, d.heightM);
    return snapped(d);
}

inline std::vector<TailCase> tailCases() {
    std::vector<TailCase> out;
    for (double decay : {0.2, 0.4, 0.8, 1.6, 3.2, 6.0, 8.0}) {
        qv::room::DesignInputs d;
        d.decayS = decay;
        char name[48];
        std::snprintf(name, sizeof name, "Default room, %.1f s", decay);
        out.push_back({name, snapped(d)});
    }
    for (FactoryRoom const& r : kFactoryRooms) out.push_back({r.name, factoryInputs(r)});
    for (std::size_t i = 0; i < std::size(kFactoryRooms); ++i) out.push_back({kFactoryVariants[i], factoryInputs(kFactoryRooms[i])});
    qv::room::DesignInputs hall;
    hall.widthM = 20;
    hall.depthM = 25;
    hall.heightM = 10;
    hall.decayS = 8;
    out.push_back({"20 x 25 x 10 m, 8 s", snapped(hall)});
    return out;
}

} // namespace qv::rvb::test
