// The test host's main: every test starts on freshly reset stand-ins and fails
// when a stand-in noticed a fault of its own (an unscripted dialog, ...) or
// when it leaves stand-in objects alive that were not alive at its start (the
// stand-ins hold their objects in registries, so LeakSanitizer would not see
// them). A fault recorded outside a test (a suite's set-up or teardown, after
// the last test) fails the run.

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qelsim/Sim.h"

namespace {

void ReportFaults(const char* when) {
  for (const auto& fault : qelsim::TakeFaults()) {
    ADD_FAILURE() << "stand-in fault" << when << ": " << fault;
  }
}

// The counts at the start and at the end of a test by what they count (a kind
// missing from one side has none alive there).
std::map<std::string, std::pair<int64_t, int64_t>> CountsByKind(
    const std::vector<qelsim::LiveCount>& atStart, const std::vector<qelsim::LiveCount>& atEnd) {
  std::map<std::string, std::pair<int64_t, int64_t>> out;
  for (const auto& c : atStart) out[c.what].first = c.count;
  for (const auto& c : atEnd) out[c.what].second = c.count;
  return out;
}

class StandInListener : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    ReportFaults(" before the test (in a suite's set-up or a previous teardown)");
    qelsim::SetInTest(true);
    qelsim::ResetAll();
    m_atStart = qelsim::LiveCounts();
  }
  void OnTestEnd(const testing::TestInfo&) override {
    ReportFaults("");
    // What the stand-ins hold themselves (the plug-in host, ...) goes at the
    // reset; what is still alive after it, the test left behind.
    qelsim::ResetAll();
    ReportFaults(" at the reset after the test");
    for (const auto& [what, counts] : CountsByKind(m_atStart, qelsim::LiveCounts())) {
      if (counts.first != counts.second) {
        ADD_FAILURE() << "stand-in " << what << " alive: " << counts.second
                      << " at the end of the test, " << counts.first << " at its start";
      }
    }
    qelsim::SetInTest(false);
  }
  // Outside any test: a failure here fails the whole run.
  void OnTestSuiteEnd(const testing::TestSuite&) override {
    ReportFaults(" in a test suite's teardown");
  }
  void OnEnvironmentsTearDownEnd(const testing::UnitTest&) override {
    ReportFaults(" after the last test");
  }

  std::vector<qelsim::LiveCount> m_atStart;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new StandInListener);
  int result = RUN_ALL_TESTS();
  // Faults after the listeners' last call (the test program's own end).
  for (const auto& fault : qelsim::TakeFaults()) {
    std::fprintf(stderr, "stand-in fault at the end of the run: %s\n", fault.c_str());
    result = 1;
  }
  return result;
}
