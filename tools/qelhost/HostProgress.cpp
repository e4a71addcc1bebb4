#include "HostProgress.h"

#include <atomic>
#include <csignal>

namespace qelhost {
namespace {

std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);  // set from a signal handler

extern "C" void OnInterrupt(int) { g_interrupted.store(true); }

}  // namespace

HostProgress::HostProgress() {
    g_interrupted.store(false);
    std::signal(SIGINT, OnInterrupt);
}

HostProgress::~HostProgress() { std::signal(SIGINT, SIG_DFL); }

bool HostProgress::IsAborted() { return g_interrupted.load(); }

void HostProgress::SetProgress(int64_t current, int64_t) { m_current = current; }

}  // namespace qelhost
