// Audio clocks, audio preferences, the buffer-locator cache and the monitor
// callback of the engine stand-in.

#include "engine/ExportEnvironment.h"

#include <atomic>

#include "engine/AudioClock.h"
#include "engine/AudioPrefs.h"
#include "qelsim/Sim.h"

#include "Log.h"

namespace {

std::atomic<MonitorSettingCallback> g_monitorCallback{nullptr};
qelsim::ResetRegistrar g_reset([] { g_monitorCallback = nullptr; });

}  // namespace

double AudioClockToClockRate(audioClock_t clock) { return static_cast<double>(clock); }
int32_t AudioClockToIntRate(audioClock_t clock) { return static_cast<int32_t>(clock); }

AAudioEQPrefs* AAudioEQPrefs::GetDefault() {
    static AAudioEQPrefs prefs;
    return &prefs;
}

AAudioMixPrefs* AAudioMixPrefs::New(const AObject* source) {
    auto* prefs = new AAudioMixPrefs;
    if (const auto* from = dynamic_cast<const AAudioMixPrefs*>(source)) {
        prefs->m_directOut = from->m_directOut;
    }
    return prefs;
}

void ALocateBufferMgr::ClearCache() { qelsim::engine::Log("ALocateBufferMgr::ClearCache()"); }

MonitorSettingCallback GetMonitorSettingCallback() { return g_monitorCallback.load(); }
void SetMonitorSettingCallback(MonitorSettingCallback callback) { g_monitorCallback = callback; }
