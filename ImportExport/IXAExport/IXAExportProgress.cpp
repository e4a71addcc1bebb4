/*
 * Shows track-group export progress on the engine's progress bar, with the 64-bit counts narrowed
 * to 32 bits.
 */
#include "ImportExport/IXAExport/IXAExportProgress.h"

#include <algorithm>
#include <limits>

#include "core/Progress.h"

namespace {

// Without the clamp, 3,000,000,000 would wrap negative; it becomes 2,147,483,647.
int32_t Clamped(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

void IXAExportProgress::SetProgress(int64_t done, int64_t total) {
    DisplayTherm("Exporting Files...", Clamped(done), Clamped(total), true);
}
