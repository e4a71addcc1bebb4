// Audio clocks, audio preferences, the buffer-locator cache, the monitor
// callback and the monitor-setting interface of the engine stand-in.

#include "engine/ExportEnvironment.h"

#include <atomic>
#include <cmath>

#include "engine/AudioClock.h"
#include "engine/AudioPrefs.h"
#include "engine/MonitorSettingInterface.h"
#include "qelsim/Engine.h"
#include "qelsim/Sim.h"

#include "Log.h"

namespace {

std::atomic<MonitorSettingCallback> g_monitorCallback{nullptr};

// The host's monitor settings: a 2D project; what exports tell goes to the
// engine call log.
class SimMonitorSettings final : public Qel_MonitorSettingInterface {
public:
    Stereoscopic::SSProjectFormat_e GetStereoscopicProjectFormat() override {
        return Qel_gStereoscopic();
    }
    void SetExportInProgress(bool exporting) override {
        qelsim::engine::Log("monitor.SetExportInProgress(%d)", exporting ? 1 : 0);
    }
};
SimMonitorSettings g_monitorSettings;

qelsim::ResetRegistrar g_reset([] {
    g_monitorCallback = nullptr;
    QELCallbackGlobals::gMonitorSettingInterfaceP = &g_monitorSettings;
});

}  // namespace

namespace {

struct AudioClockRate {
    audioClock_t clock;
    double rate;
    audioClock_t unpulled;
};

constexpr AudioClockRate kAudioClocks[] = {
    {kAudioClock_8000, 8000.0, kAudioClock_8000},
    {kAudioClock_11025, 11025.0, kAudioClock_11025},
    {kAudioClock_16000, 16000.0, kAudioClock_16000},
    {kAudioClock_22050, 22050.0, kAudioClock_22050},
    {kAudioClock_32000, 32000.0, kAudioClock_32000},
    {kAudioClock_44100, 44100.0, kAudioClock_44100},
    {kAudioClock_47952, 48000.0 * 1000.0 / 1001.0, kAudioClock_48000},
    {kAudioClock_48000, 48000.0, kAudioClock_48000},
    {kAudioClock_48048, 48048.0, kAudioClock_48000},
    {kAudioClock_88200, 88200.0, kAudioClock_88200},
    {kAudioClock_96000, 96000.0, kAudioClock_96000},
};

const AudioClockRate* FindClock(audioClock_t clock) {
    for (const AudioClockRate& entry : kAudioClocks) {
        if (entry.clock == clock) return &entry;
    }
    return nullptr;
}

}  // namespace

double AudioClockToClockRate(audioClock_t clock) {
    const AudioClockRate* entry = FindClock(clock);
    return entry != nullptr ? entry->rate : 0.0;
}

int32_t AudioClockToIntRate(audioClock_t clock) {
    return static_cast<int32_t>(AudioClockToClockRate(clock) + 0.5);
}

audioClock_t ClockRateToAudioClock(double rate) {
    for (const AudioClockRate& entry : kAudioClocks) {
        // Integer rates name the pulled clocks too (47952 Hz).
        if (std::abs(entry.rate - rate) < 0.5) return entry.clock;
    }
    return kAudioClock_None;
}

audioClock_t AudioClockToNonPulldownAudioClock(audioClock_t clock) {
    const AudioClockRate* entry = FindClock(clock);
    return entry != nullptr ? entry->unpulled : clock;
}

AAudioEQPrefs* AAudioEQPrefs::GetDefault() {
    static AAudioEQPrefs prefs;
    return &prefs;
}

namespace {

// The default preferences live for the process from the library's load, not
// from their first use: engine objects of the process are alive before any
// count of the live objects.
AAudioEQPrefs* const g_defaultEQPrefs = AAudioEQPrefs::GetDefault();

}  // namespace

AAudioMixPrefs* AAudioMixPrefs::New(const AObject* source) {
    auto* prefs = new AAudioMixPrefs;
    if (const auto* from = dynamic_cast<const AAudioMixPrefs*>(source)) {
        prefs->m_directOut = from->m_directOut;
    }
    return prefs;
}

void ALocateBufferMgr::ClearCache() { qelsim::engine::Log("ALocateBufferMgr::ClearCache()"); }

Qel_MonitorSettingInterface* QELCallbackGlobals::gMonitorSettingInterfaceP = &g_monitorSettings;

void qelsim::SetMonitorSettingInterfaceInstalled(bool installed) {
    QELCallbackGlobals::gMonitorSettingInterfaceP = installed ? &g_monitorSettings : nullptr;
}

MonitorSettingCallback GetMonitorSettingCallback() { return g_monitorCallback.load(); }
void SetMonitorSettingCallback(MonitorSettingCallback callback) { g_monitorCallback = callback; }
