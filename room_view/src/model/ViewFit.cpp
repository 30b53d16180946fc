#include "qv/room_view/model/ViewFit.h"

#include <cmath>

namespace qv::room::ui::model {
namespace {

namespace a1 = qv::rvb::room::design::a1;

constexpr double kFocalAtScale1 = 600.0;   // as cameraFor
constexpr double kNearest = 1.2;           // m, the closest the eye comes to the open front
constexpr double kStepFactor = 1.08;       // each step backs away by 8 %
constexpr int kSteps = 60;                 // up to 1.2 x 1.08^59, about 112.5 m
constexpr double kEyeShare = 0.7;          // eye height as a share of the room's height
constexpr double kAboveEye = 0.3;          // the rest of the height, above the eye
constexpr double kSideMargins = 60.0;      // points at scale 1, both sides together
constexpr double kEdgeMargin = 50.0;       // points at scale 1, top and bottom each

double distanceAt(int step) { return kNearest * std::pow(kStepFactor, step); }

// The open front frame on the screen, relative to the optical axis (y down).
struct FrontFrame {
    double width;
    double top;
    double bottom;
    double height() const { return bottom - top; }
};

FrontFrame frontFrame(const a1::Dims& dims, double distance, double scale) {
    const double f = kFocalAtScale1 * scale / distance;
    return {dims.width * f, -kAboveEye * dims.height * f, kEyeShare * dims.height * f};
}

} // namespace

View fitView(const a1::Dims& dims, double width, double height, double scale) {
    const double eye = kEyeShare * dims.height;
    const double roomForWidth = width - kSideMargins * scale;
    const double roomForHeight = height - 2.0 * kEdgeMargin * scale;
    for (int k = 0; k < kSteps; ++k) {
        const double distance = distanceAt(k);
        const FrontFrame f = frontFrame(dims, distance, scale);
        if (f.width <= roomForWidth && f.height() <= roomForHeight) {
            // Centred between the top and bottom margins.
            const double top = kEdgeMargin * scale + 0.5 * (roomForHeight - f.height());
            return {distance, eye, (top - f.top) / scale};
        }
    }
    const double distance = distanceAt(kSteps - 1);
    return {distance, eye, (kEdgeMargin * scale - frontFrame(dims, distance, scale).top) / scale};
}

View fitViewAnchored(const a1::Dims& dims, double width, double height, double scale) {
    const double roomForHeight = height - 2.0 * kEdgeMargin * scale;
    for (int k = 0; k < kSteps; ++k) {
        const double distance = distanceAt(k);
        const FrontFrame f = frontFrame(dims, distance, scale);
        if (f.height() <= roomForHeight)
            return {distance, kEyeShare * dims.height, (height - kEdgeMargin * scale - f.bottom) / scale};
    }
    return fitView(dims, width, height, scale);
}

} // namespace qv::room::ui::model
