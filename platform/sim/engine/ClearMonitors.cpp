// The host's clear-monitors callback of the engine stand-in.

#include "engine/ClearMonitors.h"

#include <atomic>

#include "qelsim/Sim.h"

namespace {

std::atomic<ClearMonitorsCallback> g_clearMonitors{nullptr};

qelsim::ResetRegistrar g_reset([] { g_clearMonitors = nullptr; });

}  // namespace

ClearMonitorsCallback GetClearMonitorsCallback() { return g_clearMonitors.load(); }
void SetClearMonitorsCallback(ClearMonitorsCallback callback) { g_clearMonitors = callback; }
