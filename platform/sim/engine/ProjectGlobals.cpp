/*
 * Gives the engine's global getters and the simulation's setters one shared engine state for
 * target format, source format and stereoscopic mode. Getters read it on each call, so they see
 * the last value set.
 */
#include "engine/ProjectGlobals.h"

#include <cmath>

#include "qelsim/Engine.h"

#include "EngineState.h"

std::atomic<bool> Qel_gDisplayResolutionChanged{false};

ExactEditRate_t QelTargetFormat::TargetRate::GetExactRateFromTrueRate(double trueRate) {
    return ExactEditRateFromFloat(trueRate);
}

// Returns a reference into the shared state: a later SetTargetFormat changes what the caller still
// holds.
const QelTargetFormat& Qel_gTargetFormat() { return qelsim::engine::State().targetFormat; }
videoFormat_t Qel_gVideoFormat() { return qelsim::engine::State().targetFormat.videoFormat; }
int32_t Qel_gSourceFormat() { return qelsim::engine::State().sourceFormat; }
int32_t Qel_gRasterWidth() { return qelsim::engine::State().targetFormat.rasterWidth; }
Stereoscopic::SSProjectFormat_e Qel_gStereoscopic() { return qelsim::engine::State().stereoscopic; }

namespace qelsim {

void SetTargetFormat(const QelTargetFormat& format) { engine::State().targetFormat = format; }
void SetSourceFormat(int32_t sourceFormat) { engine::State().sourceFormat = sourceFormat; }
void SetStereoscopic(Stereoscopic::SSProjectFormat_e format) {
    engine::State().stereoscopic = format;
}

}  // namespace qelsim
