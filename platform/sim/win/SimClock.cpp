/*
 * Keeps a clock whose reading is the real time elapsed plus the time that pauses skipped. Pause
 * sleeps for the scaled part of a request and adds the rest to g_skipped, so at a scale of 1 or
 * less NowMicros still moves on by about the whole request. Recording is separate: Pause logs
 * nothing, and RecordSleep and RecordSemaPause fill the records that the qelsim functions read
 * back. The skipped time and the scale are atomics, and each record has its own mutex.
 */
#include "win/SimClock.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "qelsim/Clock.h"
#include "qelsim/Sim.h"

namespace winsim {
namespace {

// A function's static, so that callers during other libraries' static
// initialisation already find it set.
std::chrono::steady_clock::time_point start() {
    static const auto t = std::chrono::steady_clock::now();
    return t;
}

std::atomic<uint64_t> g_skipped{0};
std::atomic<double> g_scale{1.0};

// The first kMaxRecordedPauses requests in order, and how many there were.
template <class T>
class PauseRecord {
public:
    void Add(T value) {
        std::lock_guard lock(m_mutex);
        // Past the limit the value is dropped but still counted, so Count can exceed the size of
        // Values.
        if (m_values.size() < qelsim::kMaxRecordedPauses) m_values.push_back(value);
        ++m_count;
    }
    std::vector<T> Values() {
        std::lock_guard lock(m_mutex);
        return m_values;
    }
    uint64_t Count() {
        std::lock_guard lock(m_mutex);
        return m_count;
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_values.clear();
        m_count = 0;
    }

private:
    std::mutex m_mutex;
    std::vector<T> m_values;
    uint64_t m_count = 0;
};

PauseRecord<uint32_t>& sleeps() {
    static PauseRecord<uint32_t> record;
    return record;
}

PauseRecord<int64_t>& semaPauses() {
    static PauseRecord<int64_t> record;
    return record;
}

// The clock itself is never reset: times taken before a reset stay valid.
qelsim::ResetRegistrar g_reset([] {
    g_scale.store(0.0);
    sleeps().Clear();
    semaPauses().Clear();
});

}  // namespace

uint64_t NowMicros() {
    const auto real = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start());
    return static_cast<uint64_t>(real.count()) + g_skipped.load();
}

double Scale() { return g_scale.load(); }
void Skip(uint64_t micros) { g_skipped.fetch_add(micros); }

void RecordSleep(uint32_t milliseconds) { sleeps().Add(milliseconds); }
void RecordSemaPause(int64_t micros) { semaPauses().Add(micros); }

void Pause(uint64_t micros) {
    const double scale = Scale();
    if (scale <= 0 || micros == 0) {
        std::this_thread::yield();
        Skip(micros);
        return;
    }
    // With a scale of 0.25, a pause of 1000000 sleeps 250000 and skips 750000. With a scale above
    // 1 the sleep is longer than the request and nothing is skipped.
    const auto real = static_cast<uint64_t>(static_cast<double>(micros) * scale);
    std::this_thread::sleep_for(std::chrono::microseconds(real));
    if (real < micros) Skip(micros - real);
}

}  // namespace winsim

namespace qelsim {

// A negative scale is stored as 0, which makes Pause yield and skip the whole request.
void SetSleepScale(double scale) { winsim::g_scale.store(scale < 0 ? 0.0 : scale); }
double SleepScale() { return winsim::g_scale.load(); }
void AdvanceClock(uint64_t milliseconds) { winsim::Skip(milliseconds * 1000); }

std::vector<uint32_t> RecordedSleeps() { return winsim::sleeps().Values(); }
uint64_t SleepCount() { return winsim::sleeps().Count(); }
std::vector<int64_t> RecordedSemaPauses() { return winsim::semaPauses().Values(); }
uint64_t SemaPauseCount() { return winsim::semaPauses().Count(); }

}  // namespace qelsim
