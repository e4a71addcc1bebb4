// The play context and its sessions.

#include <chrono>

#include "core/XError.h"
#include "engine/APlayContext.h"

#include "../core/DeferredTaskExecutor.h"
#include "EngineState.h"
#include "Log.h"
#include "PlaySession.h"

using qelsim::engine::Log;

APlaySession::APlaySession(APlayContext& context, std::vector<AConsumer*> consumers)
    : m_context(context), m_consumers(std::move(consumers)) {}

void APlaySession::Begin() {
    for (AConsumer* consumer : m_consumers) consumer->BeginPlay(*this);
}

// Runs two passes over the same list, so an ANC consumer's progress in this step is already
// visible to the others.
bool APlaySession::StepAll() {
    bool moved = false;
    for (const bool ancPass : {true, false}) {
        for (AConsumer* consumer : m_consumers) {
            if (consumer->DeliversANC() != ancPass || consumer->PlayDone()) continue;
            // StepPlay stands left of the `||` so that it is called even when an earlier consumer
            // has moved; swapped, the short circuit would skip the rest.
            moved = consumer->StepPlay(*this) || moved;
        }
    }
    return moved;
}

// True for an empty consumer list, so a play without consumers ends at its first step.
bool APlaySession::AllDone() const {
    for (const AConsumer* consumer : m_consumers) {
        if (!consumer->PlayDone()) return false;
    }
    return true;
}

void APlaySession::End() {
    if (m_ended) return;
    // Set before the calls, so a nested or repeated End, from Step, Stop or the destructor, does
    // not reach the consumers twice.
    m_ended = true;
    for (AConsumer* consumer : m_consumers) consumer->EndPlay(*this);
}

void APlaySession::Recue(int32_t frame) {
    // Rearms End, so that the consumers get EndPlay again after the re-cued stretch.
    m_ended = false;
    for (AConsumer* consumer : m_consumers) consumer->RecuePlay(*this, frame);
}

bool APlaySession::ANCDeliveredFor(int32_t frame) const {
    for (const auto& [consumer, frames] : m_anc) {
        // `frames` is a count and `frame` an index from zero: frame 4 needs at least 5 delivered.
        // Only consumers that have reported are in the map, and an empty map holds nothing back.
        if (frames <= frame) return false;
    }
    return true;
}

namespace qelsim::engine {
namespace {

// How long a play may wait on asynchronous strategies before it counts as stalled.
constexpr auto kAsyncWaitLimit = std::chrono::seconds(30);

}  // namespace

// The task session's callback captures this context, so tasks must be finished before the context
// goes away. `consumers` is an array ended by a null pointer; a null array means no consumers.
PlayContext::PlayContext(AConsumer** consumers)
    : mp_taskSession(std::make_unique<QELDeferredTaskSession>([this] { Wakeup(); })) {
    for (AConsumer** c = consumers; c != nullptr && *c != nullptr; ++c) m_consumers.push_back(*c);
}

PlayContext::~PlayContext() {
    // Tasks end first, while the consumers, the mutex and the condition variable that they may use
    // still exist.
    EndDeferredTasks();
    if (mp_session) mp_session->End();
    if (mp_attributes != nullptr) mp_attributes->Dispose();
}

void PlayContext::SetAttributeList(AAttrList* list) {
    Log("APlayContext::SetAttributeList(%s)", list != nullptr ? "list" : "null");
    // The new list is referenced before the old one is released. If both are the same list, the
    // other order could drop its last reference.
    if (list != nullptr) list->AddRef();
    if (mp_attributes != nullptr) mp_attributes->Dispose();
    mp_attributes = list;
}

void PlayContext::SetTrackGroup(ATrackGroup* trackGroup) {
    Log("APlayContext::SetTrackGroup(%s)", trackGroup != nullptr ? "group" : "null");
    mp_trackGroup = trackGroup;
}

void PlayContext::SetPlayRange(int32_t start, int32_t length, uint32_t flags, int32_t speed) {
    Log("APlayContext::SetPlayRange(%d,%d,0x%X,%d)", start, length, flags, speed);
    m_start = start;
    m_length = length;
    // A negative limit means none. A limit of 25 cuts a length of 100 to 25 and leaves a length of
    // 10 as it is.
    const int32_t limit = qelsim::engine::State().playFrameLimit;
    if (limit >= 0 && limit < length) {
        Log("APlayContext::SetPlayRange(ends after %d frames)", limit);
        m_length = limit;
    }
    m_flags = flags;
    m_rangeSet = true;
}

// Returns the index of the step just made, counting from 0, or kPlayEnded. The end is tested
// before stepping, so it is reported by the call after the one in which the last consumer
// finished.
int64_t PlayContext::Step() {
    if (m_ended) return kPlayEnded;
    try {
        if (!mp_session) BeginSession();
        if (mp_session->AllDone()) {
            mp_session->End();
            m_ended = true;
            Log("APlayContext::Step(ended after %lld steps)", static_cast<long long>(m_steps));
            return kPlayEnded;
        }
        StepOrStall();
    } catch (...) {
        // A failed play ends: later steps answer the end, Stop and Dispose still work.
        m_ended = true;
        throw;
    }
    return m_steps++;
}

void PlayContext::Start() {
    Log("APlayContext::Start()");
    // Begins the session ahead of the first Step, which then finds it and does not begin another.
    // A play that has ended is not restarted; only Recue clears m_ended.
    if (m_ended || mp_session) return;
    try {
        BeginSession();
    } catch (...) {
        m_ended = true;
        throw;
    }
}

QELDeferredTaskExecutor* PlayContext::GetDeferredTaskExecutor() const {
    if (!detail::DeferredTaskExecutorAvailable()) return nullptr;
    return &detail::DeferredTaskExecutor::Instance();
}

void PlayContext::Wakeup() {
    {
        // The count changes under the mutex that the waiter holds while testing it, so a wakeup
        // cannot slip in between its test and its sleep.
        std::lock_guard lock(m_wakeMutex);
        ++m_wakeups;
    }
    m_woken.notify_all();
}

bool PlayContext::WaitForWakeup(uint64_t seen) {
    std::unique_lock lock(m_wakeMutex);
    // Comparing counts instead of waiting for a bare signal handles spurious wakeups and returns
    // at once if a wakeup came after `seen` was read.
    return m_woken.wait_for(lock, kAsyncWaitLimit, [&] { return m_wakeups != seen; });
}

void PlayContext::EndDeferredTasks() {
    detail::DeferredTaskExecutor& executor = detail::DeferredTaskExecutor::Instance();
    executor.Cancel(*mp_taskSession);
    executor.WaitUntilIdle(*mp_taskSession);
}

void PlayContext::BeginSession() {
    // A length of zero is accepted; a negative start or length is not.
    if (mp_trackGroup == nullptr || !m_rangeSet || m_start < 0 || m_length < 0) {
        +XError("CORE_UNABLE_TO_DO")
             .AddParam("str className", "APlayContext")
             .AddParam("str methodName", "Step")
             .AddParam("str preventedAction", "play without a track group and a range")
             .AddParam("int32 unableValue", m_length);
    }
    // The session is stored before Begin runs. If a consumer fails in BeginPlay, Stop and the
    // destructor can still reach the session and call EndPlay on every consumer, including those
    // not yet begun.
    mp_session = std::make_unique<APlaySession>(*this, m_consumers);
    mp_session->Begin();
}

void PlayContext::Recue(int32_t start, int32_t length) {
    Log("APlayContext::Recue(%d,%d)", start, length);
    if (!m_rangeSet || start < m_start || length < 0) {
        +XError("CORE_UNABLE_TO_DO")
             .AddParam("str className", "APlayContext")
             .AddParam("str methodName", "Recue")
             .AddParam("str preventedAction", "re-cue before the start position")
             .AddParam("int32 unableValue", start);
    }
    // Consumers count frames from m_start, which a re-cue leaves unchanged. With a start of 100,
    // Recue(130, 50) gives frame 30 and a total length of 80, so the play ends at position 180.
    const int32_t frame = start - m_start;
    m_length = frame + length;
    m_ended = false;
    m_idleSteps = 0;
    // Comes after m_length is updated, so a session begun here already sees the new length.
    if (!mp_session) BeginSession();
    mp_session->Recue(frame);
}

void PlayContext::StepOrStall() {
    uint64_t seen;
    {
        std::lock_guard lock(m_wakeMutex);
        // Read before the consumers step. A task that ends during StepAll then changes the count,
        // and the wait below returns immediately instead of sleeping through it.
        seen = m_wakeups;
    }
    const bool moved = mp_session->StepAll();
    // A consumer waiting on deferred tasks that run on the executor's threads
    // sleeps until one of them ends. Inline or pumped tasks cannot end while
    // the play waits: those steps count toward the stall guard.
    const detail::DeferredTaskExecutor& executor = detail::DeferredTaskExecutor::Instance();
    // The flag is taken first so that it is cleared at each step, whatever the other tests say.
    // With nothing in flight no task is left to wake the play, so the step falls through to the
    // idle count.
    if (mp_session->TakeWaitingOnAsyncWork() && executor.RunsOnThreads() &&
        executor.InFlight(*mp_taskSession) > 0) {
        if (WaitForWakeup(seen)) {
            m_idleSteps = 0;
            return;
        }
        Log("APlayContext::Step(no deferred task ended for %lld s)",
            static_cast<long long>(kAsyncWaitLimit.count()));
        +XError("CORE_UNABLE_TO_DO")
             .AddParam("str className", "APlayContext")
             .AddParam("str methodName", "Step")
             .AddParam("str preventedAction", "wait for deferred tasks that do not end")
             .AddParam("int32 unableValue", executor.InFlight(*mp_taskSession));
    }
    if (moved) {
        m_idleSteps = 0;
        return;
    }
    // Only consecutive idle steps count, since any movement resets them. With a limit of 3, two
    // idle steps return normally and the third reports the stall.
    if (++m_idleSteps < qelsim::GetStallLimit()) return;
    Log("APlayContext::Step(stalled after %d idle steps)", m_idleSteps);
    +XError("CORE_UNABLE_TO_DO")
         .AddParam("str className", "APlayContext")
         .AddParam("str methodName", "Step")
         .AddParam("str preventedAction", "play on: no consumer moved")
         .AddParam("int32 unableValue", m_idleSteps);
}

void PlayContext::Stop() {
    Log("APlayContext::Stop()");
    // Deferred tasks are finished before EndPlay, so none of them runs while the consumers close
    // down.
    EndDeferredTasks();
    if (mp_session) mp_session->End();
    m_ended = true;
}

void PlayContext::Dispose() {
    Log("APlayContext::Dispose()");
    // The context must come from `new`, and no pointer to it may be used afterwards.
    delete this;
}

namespace {

// A setting of the play context, recorded in the call log.
template <class T>
void SetLogged(const char* name, T& field, T value) {
    // The cast lets one format serve the bool, signed and unsigned settings.
    Log("APlayContext::%s(%lld)", name, static_cast<long long>(value));
    field = value;
}

}  // namespace

void PlayContext::SetProxyMode(int32_t mode) { SetLogged("SetProxyMode", m_proxyMode, mode); }
void PlayContext::SetProxyFormat(int32_t format) {
    SetLogged("SetProxyFormat", m_proxyFormat, format);
}
void PlayContext::SetModeValue(int32_t value) { SetLogged("SetModeValue", m_modeValue, value); }
void PlayContext::SetExporting(bool exporting) {
    SetLogged("SetExporting", m_exporting, exporting);
}
void PlayContext::SetANCField(int32_t field) { SetLogged("SetANCField", m_ancField, field); }
void PlayContext::SetOutVCID(uint32_t vcid) { SetLogged("SetOutVCID", m_outVCID, vcid); }

void PlayContext::SetInplaceRange(int32_t start, int32_t length) {
    Log("APlayContext::SetInplaceRange(%d,%d)", start, length);
    m_inplaceStart = start;
    m_inplaceLength = length;
}

}  // namespace qelsim::engine

APlayContext* APlayContext::New(AProducer** producers, AConsumer** consumers, double speed) {
    auto* context = new qelsim::engine::PlayContext(consumers);
    std::vector<AProducer*> producerList;
    for (AProducer** p = producers; p != nullptr && *p != nullptr; ++p) producerList.push_back(*p);
    // Logged before the move below, which gives the list away.
    Log("APlayContext::New(producers=%zu,consumers=%zu,speed=%g)", producerList.size(),
        context->ConsumerCount(), speed);
    context->SetProducers(std::move(producerList));
    return context;
}

void APlayContext::PurgeMapperCache() { Log("APlayContext::PurgeMapperCache()"); }

bool AutoDumpOnExport() { return qelsim::engine::State().autoDumpOnExport; }

void GraphPlayerPipe(APlayContext*, const char* name, bool flag) {
    Log("GraphPlayerPipe(%s,%d)", name != nullptr ? name : "", flag ? 1 : 0);
}
