/*
 * Keeps one frame source for the whole program: set by value, read by reference, and cleared by
 * the reset callback.
 */
#include "qelsim/FrameSource.h"

#include <mutex>

#include "qelsim/Sim.h"

namespace qelsim {
namespace {

FrameSource& Source() {
    static FrameSource source;
    return source;
}

const ResetRegistrar g_reset([] { Source() = nullptr; });

}  // namespace

void SetFrameSource(FrameSource source) { Source() = std::move(source); }
const FrameSource& GetFrameSource() { return Source(); }

}  // namespace qelsim
