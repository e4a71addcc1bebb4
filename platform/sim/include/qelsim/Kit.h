#pragma once

// The stand-ins' common controls: one fault plan that every stand-in counts
// its calls against, and one typed log of the calls they received. The
// scripting calls of each stand-in (FailWriteAt, FailIxaCallAt,
// FileMgrCallLog, EngineCalls, ...) are views of these two. Both return to
// their initial state at qelsim::ResetAll: no planned faults, call counts
// at 0, an empty log.
//
// Components and their calls are named as the stand-ins name them:
//   "core":    "NVWriteFile" (a write of bytes), "NVCloseFile", "NvNewPtr",
//              "DisplayTherm";
//   "win":     "SysAllocString" (every BSTR allocation);
//   "filemgr": "Create", "Open", ..., "BlockWrite" (a block written on a
//              writer thread);
//   "kov":     the names of qelsim::KovCall;
//   "ixa":     IxaCallName of qelsim::IxaCall;
//   "nux":     the names of qelsim::NuxCall.
// The log holds the calls of "engine" (qelsim::EngineCalls), "ixa"
// (qelsim::IxaCalls), "filemgr" (qelsim::FileMgrCallLog), "nux" ("Trace",
// qelsim::NuxTraces) and "aaf" (the AAF file objects' "Close" and "Destroy",
// qelsim::AAFFileEvents).

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qelsim {

// What a planned fault does to the call it hits.
struct FaultAction {
    enum class Kind {
        Result,  // the call answers the failure its stand-in gives for it (with result)
        Throw,   // the call raises result, thrown as an int32_t
    };
    Kind kind = Kind::Result;
    int32_t result = static_cast<int32_t>(0x80004005);

    static FaultAction Answer(int32_t result) { return {Kind::Result, result}; }
    static FaultAction Raise(int32_t result) { return {Kind::Throw, result}; }
};

// How k counts the calls the fault waits for.
enum class FaultCounting {
    // The k-th call from now (1: the next) fails; it adds to the faults
    // already planned for the call. 0: nothing planned.
    FromNow,
    // The same, but it replaces the faults planned for the call; 0 cancels them.
    OnlyFromNow,
    // The k-th call counted since the reset fails (none when that call has
    // already passed); it replaces the faults planned for the call; 0 cancels them.
    SinceReset,
    // Every call from the k-th counted since the reset on fails; it replaces
    // the faults planned for the call; 0 cancels them.
    EverySinceReset,
};

void PlanFault(std::string_view component, std::string_view call, uint32_t k,
               FaultAction action = {}, FaultCounting counting = FaultCounting::FromNow);
// Calls of component's call counted since the reset.
uint64_t CallCount(std::string_view component, std::string_view call);

// One call a stand-in received.
struct LoggedCall {
    std::string component;  // "engine", "ixa", "filemgr"
    std::string call;       // "strategy.ProcessSample", "BeginWrite", "Open"
    std::vector<std::string> arguments;
    std::string answer;  // what the call answered, as text ("" where not logged)
    int32_t object = 0;  // which of the component's objects took it (0: none)

    // "call(argument, argument)", without the answer.
    std::string Text() const;
    bool operator==(const LoggedCall&) const = default;
};

// Every logged call since the reset, in order; those of one component.
std::vector<LoggedCall> CallLog();
std::vector<LoggedCall> CallLogOf(std::string_view component);

}  // namespace qelsim
