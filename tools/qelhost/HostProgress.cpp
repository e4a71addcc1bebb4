/*
 * Turns Ctrl-C into a cancel answer for a running export and draws the export's progress on
 * standard error. The signal handler only sets a flag, which IsAborted reads and Draw passes on,
 * so a cancel takes effect when the export next asks.
 */
#include "HostProgress.h"

#include <atomic>
#include <csignal>
#include <cstdio>

#include "qelsim/Progress.h"

namespace qelhost {
namespace {

std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);  // set from a signal handler

extern "C" void OnInterrupt(int) { g_interrupted.store(true); }

}  // namespace

HostProgress::HostProgress() {
    // Cleared before the handler goes in, so a press from an earlier run is forgotten and a new
    // one is not wiped.
    g_interrupted.store(false);
    std::signal(SIGINT, OnInterrupt);
}

HostProgress::~HostProgress() { std::signal(SIGINT, SIG_DFL); }

bool HostProgress::IsAborted() { return g_interrupted.load(); }

void HostProgress::SetProgress(int64_t current, int64_t) { m_current = current; }

ProgressLine::ProgressLine(HostProgress& interrupt) : m_interrupt(interrupt) {
    // The observer captures `this`, which is why the destructor must unset it and the class can't
    // be copied.
    qelsim::SetThermObserver([this](const char* text, int32_t current, int32_t total) {
        return Draw(text, current, total);
    });
}

ProgressLine::~ProgressLine() {
    qelsim::SetThermObserver(nullptr);
    if (m_drawn) std::fputs("\n", stderr);
}

bool ProgressLine::Draw(const char* text, int32_t current, int32_t total) {
    // Widened first because current * 100 passes the 32-bit limit above about 21 million. A total
    // of zero shows 0%.
    const int32_t percent = total > 0 ? int32_t(int64_t(current) * 100 / total) : 0;
    if (!m_drawn || text != m_text || percent != m_percent) {
        // A new stage text moves to a fresh line; the same text is overwritten through the
        // carriage return.
        if (m_drawn && text != m_text) std::fputs("\n", stderr);
        m_drawn = true;
        m_text = text;
        m_percent = percent;
        std::fprintf(stderr, "\r%-32s %3d%%", text, percent);
        std::fflush(stderr);
    }
    return m_interrupt.IsAborted();
}

}  // namespace qelhost
