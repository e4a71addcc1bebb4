/*
 * Records each failed assertion and then returns or throws. Outside a test it prints the failure
 * and returns false; in a test the policy in g_state decides. Under Continue the call returns
 * false, otherwise it throws AssertionFailure, first reporting a fault unless the condition was
 * announced through ExpectAssertion.
 */
#include "core/Assert.h"

#include <cstdio>
#include <set>

#include "qelsim/Assert.h"

#include "sim/Recorder.h"

namespace {

struct AssertState {
    qelsim::AssertPolicy policy = qelsim::AssertPolicy::Throw;
    std::set<std::string> expected;
};

qelsim::detail::Scripted<AssertState> g_state{AssertState{}};
qelsim::detail::Recorder<qelsim::AssertionRecord> g_assertions;

std::string Describe(const qelsim::AssertionRecord& r) {
    return "Assertion failed: " + r.condition + " (" + r.file + ":" + std::to_string(r.line) + ")";
}

}  // namespace

bool __FtlAssertFailed(const char* condition, const char* file, int32_t line) {
    qelsim::AssertionRecord record{condition ? condition : "", file ? file : "", line};
    g_assertions.Add(record);
    if (!qelsim::InTest()) {
        std::fprintf(stderr, "%s\n", Describe(record).c_str());
        return false;
    }
    auto [policy, expected] = g_state.With([&](AssertState& s) {
        return std::make_pair(s.policy, s.expected.count(record.condition) > 0);
    });
    if (policy == qelsim::AssertPolicy::Continue) return false;
    // Expecting a condition only spares the fault report; the exception is thrown either way.
    if (!expected) qelsim::ReportFault(Describe(record));
    throw qelsim::AssertionFailure(record);
}

namespace qelsim {

AssertionFailure::AssertionFailure(const AssertionRecord& r)
    : std::logic_error(Describe(r)), record(r) {}

void SetAssertPolicy(AssertPolicy policy) {
    g_state.With([&](AssertState& s) { s.policy = policy; });
}

// Matched against the condition's exact text. An entry is not used up, so it covers repeated
// failures too.
void ExpectAssertion(const std::string& condition) {
    g_state.With([&](AssertState& s) { s.expected.insert(condition); });
}

std::vector<AssertionRecord> Assertions() { return g_assertions.Snapshot(); }

}  // namespace qelsim
