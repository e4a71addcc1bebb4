// The media-access stand-in's registry: installed writers, scripted failures,
// the call log and the writers' states.

#include <atomic>
#include <set>
#include <utility>

#include "engine/AMobContainer.h"
#include "ixa/SimIxa.h"
#include "qelsim/Sim.h"

#include "sim/Kit.h"

namespace qelsim {
namespace {

// Holds what is remembered between resets. The script maps contain what was installed, and the two
// volume writer maps cache what WriterFor made from them. The writers list only grows until a
// reset, and a state's number is its index plus one, which FindWriter relies on. Committed mobs
// are stored with the UID as text, which gives the pair an ordering without a comparator.
struct Registry {
    std::map<_nuxUID, IxaWriterScript, UIDOrder> installed;
    std::map<const AMobContainer*, IxaWriterScript> volumeScripts;
    std::map<const AMobContainer*, NUXPtr<IXA::IMediaVolumeWriter>> volumeWriters;
    std::map<const ABin*, IxaWriterScript> binScripts;
    std::map<const ABin*, NUXPtr<IXA::IMediaVolumeWriter>> binWriters;
    std::vector<std::shared_ptr<ixasim::WriterState>> writers;
    std::set<std::pair<const AComposition*, std::string>> committed;
};

Registry& registry() {
    static Registry r;
    return r;
}

void Reset() {
    Registry old;
    {
        std::lock_guard lock(ixasim::Mutex());
        // Swapping keeps the locked section short. The mutex is not recursive, so a destructor
        // that took it while old was released under the lock would deadlock. With the list empty
        // again, writer numbers restart at 1.
        std::swap(old, registry());
    }
    // old's writers are released here, outside the lock.
}

ResetRegistrar g_reset(Reset);

// Numbers are one-based: with three writers, 3 gives index 2, while 0 and 4 give null. The caller
// must hold Mutex() for as long as it uses the result, since a reset can release the state.
const ixasim::WriterState* FindWriter(int32_t number) {
    auto& writers = registry().writers;
    if (number < 1 || size_t(number) > writers.size()) return nullptr;
    return writers[size_t(number) - 1].get();
}

constexpr const char* kComponent = "ixa";

// Reverses IxaCallName by trying each kind in turn. The loop treats RemoveCHFromCache as the last
// enumerator; a kind added after it would not be found, and IxaCalls would drop its records.
std::optional<IxaCall> CallNamed(const std::string& name) {
    for (int i = 0; i <= int(IxaCall::RemoveCHFromCache); ++i) {
        if (name == IxaCallName(IxaCall(i))) return IxaCall(i);
    }
    return std::nullopt;
}

}  // namespace

namespace ixasim {

// Not recursive: code that holds it must not call functions that lock it themselves, such as
// NewWriterState, ForcedResult or InstalledScript.
std::mutex& Mutex() {
    static std::mutex m;
    return m;
}

detail::LiveCounter& LiveObjects() {
    // Never destroyed: writers the module keeps for the process go at exit.
    static auto* live = new detail::LiveCounter("media-access objects");
    return *live;
}

// The state gets its own copy of the script, so changes to its parameters do not reach the
// installed one. Appending and numbering happen under one lock, so concurrent callers cannot
// receive the same number.
std::shared_ptr<WriterState> NewWriterState(const IxaWriterScript& script) {
    auto state = std::make_shared<WriterState>();
    state->script = script;
    std::lock_guard lock(Mutex());
    registry().writers.push_back(state);
    state->number = int32_t(registry().writers.size());
    return state;
}

std::optional<int32_t> ForcedResult(const WriterState* writer, IxaCall call) {
    // Counting comes first and unconditionally, so a writer with a constant result still advances
    // the count that planned failures depend on. It also happens before the registry lock is
    // taken.
    if (auto planned = detail::CountCall(kComponent, IxaCallName(call))) return planned;
    std::lock_guard lock(Mutex());
    if (writer) {
        auto it = writer->script.results.find(call);
        if (it != writer->script.results.end()) return it->second;
    }
    return std::nullopt;
}

// The result is stored as decimal text, which IxaCalls parses back. An empty detail adds no
// argument, and IxaCalls turns the missing argument into an empty string again.
void Record(int32_t writer, IxaCall call, std::string detail, int32_t result) {
    LoggedCall logged{kComponent, IxaCallName(call), {}, std::to_string(result), writer};
    if (!detail.empty()) logged.arguments.push_back(std::move(detail));
    detail::LogCall(std::move(logged));
}

// Does not look up a forced result itself; the caller settles that first, as EngineCall does, and
// passes in the final value. A null writer is logged as number 0.
int32_t Answer(WriterState* writer, IxaCall call, std::string detail, int32_t result) {
    Record(writer ? writer->number : 0, call, std::move(detail), result);
    return result;
}

}  // namespace ixasim

// Compares the text forms, which gives the maps keyed by UID a consistent order. Two strings are
// built for each comparison.
bool UIDOrder::operator()(const _nuxUID& a, const _nuxUID& b) const {
    return NUXUIDToString(a) < NUXUIDToString(b);
}

// These names are the keys for counting, planning failures and logging, and CallNamed reads them
// back, so each kind needs a text of its own. Without a default label, compilers can warn about an
// enumerator that has no case.
const char* IxaCallName(IxaCall call) {
    switch (call) {
        case IxaCall::CreateWriter:
            return "CreateWriter";
        case IxaCall::QueryInterface:
            return "QueryInterface";
        case IxaCall::BeginWrite:
            return "BeginWrite";
        case IxaCall::GetParameter:
            return "GetParameter";
        case IxaCall::SetParameter:
            return "SetParameter";
        case IxaCall::GetSampleConsumer:
            return "GetSampleConsumer";
        case IxaCall::EndWrite:
            return "EndWrite";
        case IxaCall::AbortWrite:
            return "AbortWrite";
        case IxaCall::GetWriterCapabilities:
            return "GetWriterCapabilities";
        case IxaCall::SetContainerPath:
            return "SetContainerPath";
        case IxaCall::AddAAFClips:
            return "AddAAFClips";
        case IxaCall::GetVolumeCapabilities:
            return "GetVolumeCapabilities";
        case IxaCall::AddAAFSequences:
            return "AddAAFSequences";
        case IxaCall::AddFullAAFSequences:
            return "AddFullAAFSequences";
        case IxaCall::SetValues:
            return "SetValues";
        case IxaCall::GetImageFormat:
            return "GetImageFormat";
        case IxaCall::Setup:
            return "Setup";
        case IxaCall::Cleanup:
            return "Cleanup";
        case IxaCall::WriteSamples:
            return "WriteSamples";
        case IxaCall::PushVolumeParams:
            return "PushVolumeParams";
        case IxaCall::PopVolumeParams:
            return "PopVolumeParams";
        case IxaCall::SyncVolumeBin:
            return "SyncVolumeBin";
        case IxaCall::SetupEfficientWriteSize:
            return "SetupEfficientWriteSize";
        case IxaCall::RemoveCHFromCache:
            return "RemoveCHFromCache";
    }
    return "?";
}

// Installing again under the same UID replaces the script for later writers; those already made
// keep their own copy.
void InstallIxaWriter(const _nuxUID& writerUID, const IxaWriterScript& script) {
    std::lock_guard lock(ixasim::Mutex());
    registry().installed[writerUID] = script;
}

// The volume flag is set on the local copy, whatever the caller passed. Once a writer has been
// made for the container, a new script has no effect until a reset, because WriterFor looks in the
// cache first.
void InstallIxaVolumeWriter(const AMobContainer* container, IxaWriterScript script) {
    script.volume = true;
    std::lock_guard lock(ixasim::Mutex());
    registry().volumeScripts[container] = std::move(script);
}

// Serves the containers of this bin that have neither a script nor a cached writer of their own;
// VolumeWriterOf gets here through GetBin.
void InstallIxaVolumeWriter(const ABin* bin, IxaWriterScript script) {
    script.volume = true;
    std::lock_guard lock(ixasim::Mutex());
    registry().binScripts[bin] = std::move(script);
}

// Works straight from the given script, without looking up an installed one or asking for a forced
// CreateWriter result. The state still joins the registry, so its number works with the query
// functions below.
NUXPtr<IXA::IMediaWriter> MakeIxaWriter(const IxaWriterScript& script, int32_t* number) {
    auto state = ixasim::NewWriterState(script);
    if (number) *number = state->number;
    return ixasim::NewWriter(state);
}

void FailIxaCallAt(IxaCall call, uint32_t k, int32_t result) {
    // The name has to be the same text that ForcedResult counts under, which is why both take it
    // from IxaCallName.
    PlanFault(kComponent, IxaCallName(call), k, FaultAction::Answer(result),
              FaultCounting::FromNow);
}

void SetIxaMobCommitted(const AComposition* composition, const _nuxUID& volumeId) {
    std::lock_guard lock(ixasim::Mutex());
    registry().committed.insert({composition, NUXUIDToString(volumeId)});
}

// Rebuilds typed records from the component's text log, in log order, skipping names CallNamed
// does not know. The answer must be a number, as Record writes it, because std::stol throws on
// other text.
std::vector<IxaCallRecord> IxaCalls() {
    std::vector<IxaCallRecord> out;
    for (const LoggedCall& c : CallLogOf(kComponent)) {
        const std::optional<IxaCall> call = CallNamed(c.call);
        if (!call) continue;
        out.push_back({c.object, *call, c.arguments.empty() ? std::string() : c.arguments[0],
                       int32_t(std::stol(c.answer))});
    }
    return out;
}

std::vector<IxaCallRecord> IxaCallsOf(IxaCall call) {
    std::vector<IxaCallRecord> out;
    for (auto& r : IxaCalls()) {
        if (r.call == call) out.push_back(r);
    }
    return out;
}

// Number 0 selects the calls logged without a writer, such as a refused CreateWriter or the
// manager's volume parameter calls.
std::vector<IxaCallRecord> IxaCallsOfWriter(int32_t writer) {
    std::vector<IxaCallRecord> out;
    for (auto& r : IxaCalls()) {
        if (r.writer == writer) out.push_back(r);
    }
    return out;
}

// Counts the states made since the last reset, not the writers still in use: the registry keeps a
// reference to each state.
int32_t IxaWritersMade() {
    std::lock_guard lock(ixasim::Mutex());
    return int32_t(registry().writers.size());
}

int32_t IxaLiveObjects() { return int32_t(ixasim::LiveObjects().Count()); }

// Returns a copy made under the lock, so it stays valid after a reset and does not follow later
// parameter changes. An unknown number gives an empty map.
std::map<_nuxUID, IxaParameter, UIDOrder> IxaWriterParameters(int32_t writer) {
    std::lock_guard lock(ixasim::Mutex());
    const auto* state = FindWriter(writer);
    return state ? state->script.parameters : std::map<_nuxUID, IxaParameter, UIDOrder>{};
}

std::vector<std::string> IxaParametersXMLTexts(int32_t writer) {
    std::lock_guard lock(ixasim::Mutex());
    const auto* state = FindWriter(writer);
    return state ? state->xmlTexts : std::vector<std::string>{};
}

// An unknown writer and a group that has no entry both give an empty map, so the result alone does
// not tell them apart.
std::map<int32_t, IxaTrackRecord> IxaConsumerTracks(int32_t writer, uint32_t group) {
    std::lock_guard lock(ixasim::Mutex());
    const auto* state = FindWriter(writer);
    if (!state) return {};
    auto it = state->groups.find(group);
    return it == state->groups.end() ? std::map<int32_t, IxaTrackRecord>{} : it->second;
}

// Adds up samples, not writes: two writes of 2 and 3 samples give 5. Writes to the same position
// are each counted.
int64_t IxaTrackRecord::SampleCount() const {
    int64_t n = 0;
    for (const auto& w : writes) n += w.count;
    return n;
}

// The manager's side, used by platform/sim/ixa/IXAManager.cpp.
namespace ixasim {

std::optional<IxaWriterScript> InstalledScript(const _nuxUID& writerUID) {
    std::lock_guard lock(Mutex());
    auto it = registry().installed.find(writerUID);
    if (it == registry().installed.end()) return std::nullopt;
    return it->second;
}

namespace {

// The writer made for a key at its first request, from the key's script.
template <class Key>
NUXPtr<IXA::IMediaVolumeWriter> WriterFor(
    const Key* key, std::map<const Key*, IxaWriterScript>& scripts,
    std::map<const Key*, NUXPtr<IXA::IMediaVolumeWriter>>& writers) {
    std::optional<IxaWriterScript> script;
    {
        // The lookup has its own scope because NewWriterState below locks the same mutex. The
        // script is copied out so that it can be used once the lock is gone.
        std::lock_guard lock(Mutex());
        if (auto it = writers.find(key); it != writers.end()) return it->second;
        auto s = scripts.find(key);
        if (s == scripts.end()) return nullptr;
        script = s->second;
    }
    NUXPtr<IXA::IMediaVolumeWriter> volume = NewVolumeWriter(NewWriterState(*script));
    std::lock_guard lock(Mutex());
    writers[key] = volume;
    return volume;
}

}  // namespace

NUXPtr<IXA::IMediaVolumeWriter> VolumeWriterOf(const AMobContainer* container) {
    Registry& r = registry();
    bool ownScript = false;
    {
        // The lock is dropped before WriterFor, which takes it again. A cached writer counts as
        // well as a script, so the container keeps the writer it was given.
        std::lock_guard lock(Mutex());
        ownScript = r.volumeScripts.count(container) != 0 || r.volumeWriters.count(container) != 0;
    }
    // A container with a script of its own is not asked for its bin.
    if (ownScript) return WriterFor(container, r.volumeScripts, r.volumeWriters);
    // A null container leads to a null bin key. WriterFor then returns null unless a script was
    // installed for a null bin.
    const ABin* bin = container != nullptr ? container->GetBin() : nullptr;
    return WriterFor(bin, r.binScripts, r.binWriters);
}

bool IsCommitted(const AComposition* composition, const _nuxUID& volumeId) {
    std::lock_guard lock(Mutex());
    // Matches the composition by address, so a copy of a committed composition does not count as
    // committed.
    return registry().committed.count({composition, NUXUIDToString(volumeId)}) > 0;
}

}  // namespace ixasim
}  // namespace qelsim
