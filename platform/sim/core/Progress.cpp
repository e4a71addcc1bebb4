#include "core/Progress.h"

#include "qelsim/Progress.h"

#include "sim/Recorder.h"

namespace {

struct ThermScript {
    int cancelAtCall = 0;
    int calls = 0;
    qelsim::ThermObserver observer;
};

qelsim::detail::Scripted<ThermScript> g_script{ThermScript{}};
qelsim::detail::Recorder<qelsim::ThermRecord> g_therms;
qelsim::detail::Recorder<qelsim::WaitRecord> g_waits;

}  // namespace

bool DisplayTherm(const char* text, int32_t current, int32_t total, bool flag) {
    qelsim::ThermObserver observer;
    bool cancelled = g_script.With([&](ThermScript& s) {
        ++s.calls;
        observer = s.observer;
        return s.cancelAtCall > 0 && s.calls >= s.cancelAtCall;
    });
    // Outside the script's lock: the observer may print or take its time.
    if (observer && observer(text ? text : "", current, total)) cancelled = true;
    g_therms.Add({text ? text : "", current, total, flag, cancelled});
    return cancelled;
}

void DisplayWait(bool show, int32_t delay, bool flag) { g_waits.Add({show, delay, flag}); }

namespace qelsim {

void CancelThermAtCall(int n) {
    g_script.With([&](ThermScript& s) { s.cancelAtCall = n; });
}

void SetThermObserver(ThermObserver observer) {
    g_script.With([&](ThermScript& s) { s.observer = std::move(observer); });
}

std::vector<ThermRecord> Therms() { return g_therms.Snapshot(); }
std::vector<WaitRecord> Waits() { return g_waits.Snapshot(); }

}  // namespace qelsim
