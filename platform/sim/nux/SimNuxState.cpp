#include <algorithm>
#include <cstring>
#include <map>

#include "nux/SimNux.h"
#include "nux/SimObject.h"
#include "qelsim/Ixa.h"
#include "qelsim/Sim.h"
#include "sim/Kit.h"

namespace qelsim::nuxsim {
namespace {

const char* NameOf(NuxCall call) {
    switch (call) {
        case NuxCall::HostEntry: return "HostEntry";
        case NuxCall::CreateComponent: return "CreateComponent";
        case NuxCall::GetComponentDefinition: return "GetComponentDefinition";
        case NuxCall::GetClassFactory: return "GetClassFactory";
        case NuxCall::CreateValue: return "CreateValue";
        case NuxCall::TraceSinkQuery: return "TraceSinkQuery";
        case NuxCall::StringCreate: return "StringCreate";
        case NuxCall::StringSetText: return "StringSetText";
        case NuxCall::Register: return "Register";
        case NuxCall::CodecOpen: return "CodecOpen";
        case NuxCall::CodecEncode: return "CodecEncode";
    }
    return "?";
}

// Never destroyed: objects that outlive the tests (held process-wide by the
// module) still reach it when they are released at exit.
struct State {
    std::mutex mutex;
    std::vector<NuxStringText> strings;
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
        state().strings.clear();
    }
    if (host) host->Release();
}

ResetRegistrar g_reset(Reset);

}  // namespace

NUXPtr<INUXComponentFactory> NewHost();

detail::LiveCounter& LiveObjects() {
    // Never destroyed, as the state above.
    static auto* count = new detail::LiveCounter("component objects");
    return *count;
}

bool UIDLess::operator()(const _nuxUID& a, const _nuxUID& b) const {
    if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
    if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
    if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
    return std::memcmp(a.Data4, b.Data4, sizeof a.Data4) < 0;
}

std::optional<int32_t> TakeScripted(NuxCall call) {
    return detail::CountCall("nux", NameOf(call));
}

void RecordTrace(uint32_t level, std::string text) {
    detail::LogCall({"nux", "Trace", {std::to_string(level), std::move(text)}, {}, 0});
}

void RecordStringText(uint32_t encoding, uint32_t length, std::u16string text) {
    std::lock_guard lock(state().mutex);
    state().strings.push_back({encoding, length, std::move(text)});
}

void RecordAAFFileEvent(const char* call, std::string file) {
    detail::LogCall({"aaf", call, {std::move(file)}, {}, 0});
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
    PlanFault("nux", NameOf(call), nth, FaultAction::Answer(result), FaultCounting::FromNow);
}

uint32_t NuxCallCount(NuxCall call) { return uint32_t(CallCount("nux", NameOf(call))); }

int32_t NuxLiveObjects() { return int32_t(LiveObjects().Count()); }

uint32_t NuxHostReferences() {
    NUXPtr<INUXComponentFactory> host = CurrentHost();
    // Less the stand-in's own reference and the one just taken.
    uint32_t total = host->AddRef();
    host->Release();
    return total - 3;
}

std::vector<NuxTrace> NuxTraces() {
    std::vector<NuxTrace> out;
    for (const LoggedCall& c : CallLogOf("nux")) {
        if (c.call == "Trace") out.push_back({uint32_t(std::stoul(c.arguments[0])), c.arguments[1]});
    }
    return out;
}

std::vector<NuxStringText> NuxStringTexts() {
    std::lock_guard lock(state().mutex);
    return state().strings;
}

std::vector<std::string> AAFFileEvents() {
    std::vector<std::string> out;
    for (const LoggedCall& c : CallLogOf("aaf")) out.push_back(c.call + " " + c.arguments[0]);
    return out;
}

}  // namespace qelsim
