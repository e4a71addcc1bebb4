#pragma once

// Control interface of the stand-in layer, shared by every stand-in library:
// how tests return the stand-ins to their initial state and how a stand-in
// reports a fault it noticed on its own (an unscripted dialog, an assertion
// under the "throw" policy, ...). Not part of any host interface.

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qelsim {

// A stand-in registers, at load, how it returns to its initial state.
struct ResetRegistrar {
  explicit ResetRegistrar(std::function<void()> reset);
};

// Runs every registered reset, in registration order. Test hosts call it
// before each test.
void ResetAll();

// True while a test host runs a test (set by the test host's main); outside
// tests the stand-ins take the host's default behaviour.
bool InTest();
void SetInTest(bool inTest);

// Faults the stand-ins noticed; the test host fails the running test with
// each of them.
void ReportFault(const std::string& text);
std::vector<std::string> TakeFaults();

// How many objects of one kind the stand-ins hold alive now: memory blocks,
// handles, each kind of stand-in object (component objects, codec-toolkit
// nodes, file managers, ...) and the engine objects by kind ("engine objects
// (ASequence)"); an engine kind with no object alive is left out. The test
// host compares them, by what they count, at a test's start and end.
struct LiveCount {
  const char* what;
  int64_t count;
};
std::vector<LiveCount> LiveCounts();

}  // namespace qelsim
