#include <algorithm>
#include <cstring>
#include <map>

#include "nux/SimNux.h"
#include "nux/SimObject.h"
#include "qelsim/Ixa.h"
#include "qelsim/Sim.h"

namespace qelsim::nuxsim {
namespace {

struct Script {
    NuxCall call;
    uint32_t at;
    int32_t result;
};

// Never destroyed: objects that outlive the tests (held process-wide by the
// module) still reach it when they are released at exit.
struct State {
    std::mutex mutex;
    std::map<NuxCall, uint32_t> counts;
    std::vector<Script> scripts;
    std::vector<NuxTrace> traces;
    std::vector<NuxStringText> strings;
    std::vector<std::string> aafEvents;
    INUXComponentFactory* host = nullptr;  // the stand-in's own reference
};

State& state() {
    static State* s = new State;
    return *s;
}

void Reset() {
    INUXComponentFactory* host = nullptr;
    {
        std::lock_guard lock(state().mutex);
        host = std::exchange(state().host, nullptr);
        state().counts.clear();
        state().scripts.clear();
        state().traces.clear();
        state().strings.clear();
        state().aafEvents.clear();
    }
    if (host) host->Release();
}

ResetRegistrar g_reset(Reset);

}  // namespace

NUXPtr<INUXComponentFactory> NewHost();

std::atomic<int32_t>& LiveObjects() {
    static std::atomic<int32_t>* count = new std::atomic<int32_t>(0);
    return *count;
}

bool UIDLess::operator()(const _nuxUID& a, const _nuxUID& b) const {
    if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
    if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
    if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
    return std::memcmp(a.Data4, b.Data4, sizeof a.Data4) < 0;
}

std::optional<int32_t> TakeScripted(NuxCall call) {
    std::lock_guard lock(state().mutex);
    uint32_t n = ++state().counts[call];
    auto& scripts = state().scripts;
    auto it = std::find_if(scripts.begin(), scripts.end(),
                           [&](const Script& s) { return s.call == call && s.at == n; });
    if (it == scripts.end()) return std::nullopt;
    int32_t result = it->result;
    scripts.erase(it);
    return result;
}

void RecordTrace(uint32_t level, std::string text) {
    std::lock_guard lock(state().mutex);
    state().traces.push_back({level, std::move(text)});
}

void RecordStringText(uint32_t encoding, uint32_t length, std::u16string text) {
    std::lock_guard lock(state().mutex);
    state().strings.push_back({encoding, length, std::move(text)});
}

void RecordAAFFileEvent(std::string event) {
    std::lock_guard lock(state().mutex);
    state().aafEvents.push_back(std::move(event));
}

NUXPtr<INUXComponentFactory> CurrentHost() {
    std::lock_guard lock(state().mutex);
    if (!state().host) state().host = NewHost().Detach();
    return NUXPtr<INUXComponentFactory>(state().host);
}

}  // namespace qelsim::nuxsim

namespace qelsim {

using namespace nuxsim;

void ScriptNuxCall(NuxCall call, uint32_t nth, int32_t result) {
    std::lock_guard lock(state().mutex);
    state().scripts.push_back({call, state().counts[call] + nth, result});
}

uint32_t NuxCallCount(NuxCall call) {
    std::lock_guard lock(state().mutex);
    return state().counts[call];
}

int32_t NuxLiveObjects() { return LiveObjects().load(); }

uint32_t NuxHostReferences() {
    NUXPtr<INUXComponentFactory> host = CurrentHost();
    // Less the stand-in's own reference and the one just taken.
    uint32_t total = host->AddRef();
    host->Release();
    return total - 3;
}

std::vector<NuxTrace> NuxTraces() {
    std::lock_guard lock(state().mutex);
    return state().traces;
}

std::vector<NuxStringText> NuxStringTexts() {
    std::lock_guard lock(state().mutex);
    return state().strings;
}

std::vector<std::string> AAFFileEvents() {
    std::lock_guard lock(state().mutex);
    return state().aafEvents;
}

}  // namespace qelsim
