#pragma once

// Test control of the core library's assertions.
//
// Every failed assertion is recorded. Under AssertPolicy::Throw (the default
// in tests) __FtlAssertFailed raises qelsim::AssertionFailure and reports a
// fault, unless the test declared the condition with ExpectAssertion. Under
// AssertPolicy::Continue it answers "do not abort", as the host's "ignore"
// does, and reports nothing. Outside tests failed assertions are printed on
// stderr and continue.

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qelsim {

enum class AssertPolicy { Throw, Continue };

struct AssertionRecord {
    std::string condition;
    std::string file;
    int32_t line;
};

// What __FtlAssertFailed raises under AssertPolicy::Throw. what():
// "Assertion failed: <condition> (<file>:<line>)".
class AssertionFailure : public std::logic_error {
public:
    explicit AssertionFailure(const AssertionRecord& record);
    AssertionRecord record;
};

void SetAssertPolicy(AssertPolicy policy);
// An assertion with exactly this condition text is part of the test: it is
// raised and recorded, but no fault is reported.
void ExpectAssertion(const std::string& condition);
std::vector<AssertionRecord> Assertions();

}  // namespace qelsim
