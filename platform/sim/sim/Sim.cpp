/*
 * Keeps the process-wide reset callbacks, the reported faults and the in-test flag. ResetAll runs
 * the callbacks in the order they were registered, and TakeFaults hands over the reports and
 * leaves none behind.
 */
#include "qelsim/Sim.h"

#include <atomic>
#include <mutex>

namespace qelsim {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::function<void()>> resets;
  std::vector<std::string> faults;
};

// Built on first use, so registrars with static storage can register whatever order their files
// are initialized in.
Registry& registry() {
  static Registry r;
  return r;
}

std::atomic<bool> g_inTest{false};

}  // namespace

ResetRegistrar::ResetRegistrar(std::function<void()> reset) {
  std::lock_guard lock(registry().mutex);
  registry().resets.push_back(std::move(reset));
}

void ResetAll() {
  std::vector<std::function<void()>> resets;
  {
    std::lock_guard lock(registry().mutex);
    // Copied so that the callbacks run without the lock; one that reports a fault would otherwise
    // block on it.
    resets = registry().resets;
  }
  for (auto& reset : resets) reset();
}

bool InTest() { return g_inTest.load(); }
void SetInTest(bool inTest) { g_inTest.store(inTest); }

void ReportFault(const std::string& text) {
  std::lock_guard lock(registry().mutex);
  registry().faults.push_back(text);
}

std::vector<std::string> TakeFaults() {
  std::lock_guard lock(registry().mutex);
  std::vector<std::string> out;
  out.swap(registry().faults);
  return out;
}

}  // namespace qelsim
