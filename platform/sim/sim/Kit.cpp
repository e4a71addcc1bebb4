/*
 * Counts calls per component and call name, decides from a plan which of them fail, and keeps the
 * call log and the list of live counters. PlanFault files entries against a call's count, and
 * CountCall advances that count and looks for a matching entry under the same mutex. A reset
 * empties counts, plans and log together. The live counters have their own struct and mutex and
 * stay registered across a reset.
 */
#include "sim/Kit.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

namespace qelsim {
namespace {

struct Planned {
    uint64_t at;  // the call's count at which it fails
    bool fromThereOn;
    FaultAction action;
};

// Made on first use by either PlanFault or CountCall, so a fault can be planned before the call
// has ever been counted.
struct CallState {
    uint64_t count = 0;
    std::vector<Planned> planned;
};

struct Kit {
    std::mutex mutex;
    // By "component" '\0' "call".
    std::map<std::string, CallState, std::less<>> calls;
    std::vector<LoggedCall> log;
};

// Never destroyed: objects that outlive the tests still log and count their
// calls when they are released at exit.
Kit& kit() {
    static auto* k = new Kit;
    return *k;
}

// The '\0' keeps pairs apart that would otherwise join to the same text: "ab" with "c" and "a"
// with "bc" give different keys.
std::string KeyOf(std::string_view component, std::string_view call) {
    std::string key;
    key.reserve(component.size() + 1 + call.size());
    key.append(component).push_back('\0');
    key.append(call);
    return key;
}

const ResetRegistrar g_reset([] {
    std::lock_guard lock(kit().mutex);
    kit().calls.clear();
    kit().log.clear();
});

struct Counters {
    std::mutex mutex;
    std::vector<const detail::LiveCounter*> counters;
};

Counters& counters() {
    static auto* c = new Counters;  // lives as long as the counters
    return *c;
}

}  // namespace

void PlanFault(std::string_view component, std::string_view call, uint32_t k, FaultAction action,
               FaultCounting counting) {
    std::lock_guard lock(kit().mutex);
    CallState& state = kit().calls[KeyOf(component, call)];
    // FromNow adds to the entries already planned; the other modes replace them. With k == 0 those
    // modes therefore just cancel the plan.
    if (counting != FaultCounting::FromNow) state.planned.clear();
    if (k == 0) return;
    switch (counting) {
        case FaultCounting::FromNow:
        case FaultCounting::OnlyFromNow:
            // With 5 calls counted and k == 2 the entry is for count 7, the second call from now.
            state.planned.push_back({state.count + k, false, action});
            break;
        case FaultCounting::SinceReset:
            // A one-time entry matches only its exact count, so one at or below the present count
            // could not fire: after 3 calls, k == 3 adds nothing and k == 4 fails the next call.
            if (k > state.count) state.planned.push_back({k, false, action});
            break;
        case FaultCounting::EverySinceReset:
            // Kept even when k has already been passed, because it matches every count from k on.
            state.planned.push_back({k, true, action});
            break;
    }
}

uint64_t CallCount(std::string_view component, std::string_view call) {
    std::lock_guard lock(kit().mutex);
    // Uses find, not operator[], so that asking about a call adds no entry for it.
    const auto it = kit().calls.find(KeyOf(component, call));
    return it != kit().calls.end() ? it->second.count : 0;
}

std::string LoggedCall::Text() const {
    std::string text = call;
    text += '(';
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) text += ", ";
        text += arguments[i];
    }
    text += ')';
    return text;
}

std::vector<LoggedCall> CallLog() {
    std::lock_guard lock(kit().mutex);
    return kit().log;
}

std::vector<LoggedCall> CallLogOf(std::string_view component) {
    std::lock_guard lock(kit().mutex);
    std::vector<LoggedCall> out;
    for (const auto& entry : kit().log) {
        if (entry.component == component) out.push_back(entry);
    }
    return out;
}

namespace detail {

std::optional<int32_t> CountCall(std::string_view component, std::string_view call) {
    std::optional<FaultAction> hit;
    {
        std::lock_guard lock(kit().mutex);
        CallState& state = kit().calls[KeyOf(component, call)];
        // Incremented before matching, so the first call is number 1, in line with k counting from
        // 1.
        const uint64_t n = ++state.count;
        auto& planned = state.planned;
        const auto it = std::find_if(planned.begin(), planned.end(), [&](const Planned& p) {
            return p.fromThereOn ? n >= p.at : n == p.at;
        });
        // The first matching entry in planning order decides. A one-time entry is used up here,
        // while one that holds from its count on stays until it is replaced or reset.
        if (it != planned.end()) {
            hit = it->action;
            if (!it->fromThereOn) planned.erase(it);
        }
    }
    // Answered or thrown from the copy, once the lock is released.
    if (!hit) return std::nullopt;
    if (hit->kind == FaultAction::Kind::Throw) throw hit->result;
    return hit->result;
}

void LogCall(LoggedCall call) {
    std::lock_guard lock(kit().mutex);
    kit().log.push_back(std::move(call));
}

void ClearCallLog(std::string_view component) {
    std::lock_guard lock(kit().mutex);
    std::erase_if(kit().log, [&](const LoggedCall& c) { return c.component == component; });
}

LiveCounter::LiveCounter(const char* what) : m_what(what) {
    std::lock_guard lock(counters().mutex);
    counters().counters.push_back(this);
}

std::vector<LiveCount> RegisteredLiveCounts() {
    std::lock_guard lock(counters().mutex);
    std::vector<LiveCount> out;
    // The mutex guards the list, not the counts, which may move while the list is read.
    for (const LiveCounter* c : counters().counters) out.push_back({c->What(), c->Count()});
    return out;
}

}  // namespace detail
}  // namespace qelsim
