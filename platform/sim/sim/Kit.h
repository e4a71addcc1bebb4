#pragma once

// Inside the stand-ins: counting a call against the fault plan, logging it,
// and counting the live objects of a kind (qelsim/Kit.h, qelsim::LiveCounts).

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "qelsim/Kit.h"
#include "qelsim/Sim.h"

namespace qelsim::detail {

// Counts one call of component's call. A fault planned for this call answers
// its result, or is raised (the result thrown as an int32_t); otherwise
// nullopt.
std::optional<int32_t> CountCall(std::string_view component, std::string_view call);

void LogCall(LoggedCall call);
// Empties the log of one component.
void ClearCallLog(std::string_view component);

// The live objects of one kind of stand-in object, listed by
// qelsim::LiveCounts under its name. A counter has static storage and is
// never unregistered (objects of the process may outlive it at exit).
class LiveCounter {
public:
    explicit LiveCounter(const char* what);
    LiveCounter(const LiveCounter&) = delete;
    LiveCounter& operator=(const LiveCounter&) = delete;

    void Up() { m_count.fetch_add(1, std::memory_order_relaxed); }
    void Down() { m_count.fetch_sub(1, std::memory_order_relaxed); }
    int64_t Count() const { return m_count.load(std::memory_order_relaxed); }
    const char* What() const { return m_what; }

private:
    const char* m_what;
    std::atomic<int64_t> m_count{0};
};

// Every counter alive, in the order they were made.
std::vector<LiveCount> RegisteredLiveCounts();

// The engine objects alive now, by kind (the dynamic type's name), in the
// order of the names.
std::vector<LiveCount> EngineObjectCounts();

}  // namespace qelsim::detail
