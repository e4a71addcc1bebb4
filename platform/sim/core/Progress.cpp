#include "core/Progress.h"

#include <string>

#include "core/ProgressUTF16.h"
#include "qelsim/Progress.h"
#include "threads/TimeAPI.h"

#include "sim/Kit.h"
#include "sim/Recorder.h"

namespace {

struct ThermScript {
    qelsim::ThermObserver observer;
};

qelsim::detail::Scripted<ThermScript> g_script{ThermScript{}};
qelsim::detail::Recorder<qelsim::ThermRecord> g_therms;
qelsim::detail::Recorder<qelsim::WaitRecord> g_waits;

}  // namespace

bool DisplayTherm(const char* text, int32_t current, int32_t total, bool flag) {
    bool cancelled = qelsim::detail::CountCall("core", "DisplayTherm").has_value();
    const qelsim::ThermObserver observer =
        g_script.With([](ThermScript& s) { return s.observer; });
    // Outside the script's lock: the observer may print or take its time.
    if (observer && observer(text ? text : "", current, total)) cancelled = true;
    g_therms.Add({text ? text : "", current, total, flag, cancelled});
    return cancelled;
}

bool DisplayThermUTF16(const char16_t* text, int32_t current, int32_t total, bool flag) {
    std::string narrow;
    for (const char16_t* c = text; c != nullptr && *c != 0; ++c) {
        narrow += *c < 0x80 ? static_cast<char>(*c) : '?';
    }
    return DisplayTherm(narrow.c_str(), current, total, flag);
}

uint32_t NvGetTicks() {
    return static_cast<uint32_t>(Threads::TimeAPI::NowMilliseconds() * 60 / 1000);
}

void DisplayWait(bool show, int32_t delay, bool flag) { g_waits.Add({show, delay, flag}); }

namespace qelsim {

void CancelThermAtCall(int n) {
    PlanFault("core", "DisplayTherm", n > 0 ? uint32_t(n) : 0, {}, FaultCounting::EverySinceReset);
}

void SetThermObserver(ThermObserver observer) {
    g_script.With([&](ThermScript& s) { s.observer = std::move(observer); });
}

std::vector<ThermRecord> Therms() { return g_therms.Snapshot(); }
std::vector<WaitRecord> Waits() { return g_waits.Snapshot(); }

}  // namespace qelsim
