// The test host's main: every test starts on freshly reset stand-ins and fails
// when a stand-in noticed a fault of its own (an unscripted dialog, ...).

#include <gtest/gtest.h>

#include "qelsim/Sim.h"

namespace {

class StandInListener : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    qelsim::SetInTest(true);
    qelsim::ResetAll();
  }
  void OnTestEnd(const testing::TestInfo&) override {
    for (const auto& fault : qelsim::TakeFaults()) {
      ADD_FAILURE() << "stand-in fault: " << fault;
    }
    qelsim::SetInTest(false);
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new StandInListener);
  return RUN_ALL_TESTS();
}
