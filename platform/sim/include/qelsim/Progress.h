#pragma once

// Test control of the progress bar and the busy indicator: every call is
// recorded; the progress bar can be scripted to report a cancel.

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qelsim {

struct ThermRecord {
    std::string text;
    int32_t current;
    int32_t total;
    bool flag;
    bool cancelled;  // what DisplayTherm answered
};
struct WaitRecord {
    bool show;
    int32_t delay;
    bool flag;
};

// From the n-th DisplayTherm call on (1-based, since the last reset), the user
// has cancelled. 0: never (the default). (The fault plan's "core"
// "DisplayTherm", every call since the reset from the n-th on.)
void CancelThermAtCall(int n);
// Told of every DisplayTherm call (a host draws its progress line with it);
// true from it is a cancel. Empty: none; a reset clears it.
using ThermObserver = std::function<bool(const char* text, int32_t current, int32_t total)>;
void SetThermObserver(ThermObserver observer);
std::vector<ThermRecord> Therms();
std::vector<WaitRecord> Waits();

}  // namespace qelsim
