#pragma once

// The stand-in's play context, and one play of it: the consumers, the range
// and the services the consumers use to make their samples.

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/AConsumer.h"
#include "engine/APlayContext.h"

class QELDeferredTaskSession;

class APlaySession {
public:
    APlaySession(APlayContext& context, std::vector<AConsumer*> consumers);

    // BeginPlay of every consumer.
    void Begin();
    // One step: ANC consumers first, then the others in list order. True when
    // any consumer moved.
    bool StepAll();
    bool AllDone() const;
    // EndPlay of every consumer, once.
    void End();
    // RecuePlay of every consumer; the session plays on.
    void Recue(int32_t frame);

    APlayContext& Context() const { return m_context; }
    ATrackGroup* Group() const { return m_context.GetTrackGroup(); }
    int32_t Start() const { return m_context.GetPlayStart(); }
    int32_t Length() const { return m_context.GetPlayLength(); }

    // ANC consumers report how many frames they delivered; video consumers
    // hold a frame back until every ANC consumer delivered it.
    void SetANCDelivered(const AConsumer* consumer, int32_t frames) { m_anc[consumer] = frames; }
    bool ANCDeliveredFor(int32_t frame) const;

    // True while a consumer waits on work that others do on their own threads
    // (asynchronous strategies): such steps do not count toward the stall guard.
    void SetWaitingOnAsyncWork() { m_asyncWait = true; }
    bool TakeWaitingOnAsyncWork() {
        const bool out = m_asyncWait;
        m_asyncWait = false;
        return out;
    }

private:
    APlayContext& m_context;
    std::vector<AConsumer*> m_consumers;
    std::map<const AConsumer*, int32_t> m_anc;
    bool m_asyncWait = false;
    bool m_ended = false;
};

namespace qelsim::engine {

// The play context that APlayContext::New makes: its settings, its session
// (made by the first step), its session of the deferred-task executor and the
// stall guard of its steps. Other players of the engine derive from it.
class PlayContext : public APlayContext {
public:
    explicit PlayContext(AConsumer** consumers);

    size_t ConsumerCount() const { return m_consumers.size(); }
    // The producers of a producer-fed play (ANC import), in list order.
    void SetProducers(std::vector<AProducer*> producers) { m_producers = std::move(producers); }
    const std::vector<AProducer*>& Producers() const { return m_producers; }

    void SetAttributeList(AAttrList* list) override;
    AAttrList* GetAttributeList() const override { return mp_attributes; }
    void SetTrackGroup(ATrackGroup* trackGroup) override;
    ATrackGroup* GetTrackGroup() const override { return mp_trackGroup; }
    void SetPlayerParams(const PlayerParams& params) override { m_params = params; }
    const PlayerParams& GetPlayerParams() const override { return m_params; }
    void SetPlayRange(int32_t start, int32_t length, uint32_t flags, int32_t speed) override;
    int32_t GetPlayStart() const override { return m_start; }
    int32_t GetPlayLength() const override { return m_length; }
    int32_t GetStartPosition() const override { return m_start; }
    void Recue(int32_t start, int32_t length) override;
    int64_t Step() override;
    void Start() override;
    void Stop() override;
    void Dispose() override;
    void SetProxyMode(int32_t mode) override;
    void SetProxyFormat(int32_t format) override;
    void SetModeValue(int32_t value) override;
    void SetExporting(bool exporting) override;
    int32_t GetModeValue() const override { return m_modeValue; }
    int32_t GetProxyMode() const override { return m_proxyMode; }
    void SetInplaceRange(int32_t start, int32_t length) override;
    int32_t GetInplaceStart() const override { return m_inplaceStart; }
    int32_t GetInplaceLength() const override { return m_inplaceLength; }
    uint32_t GetPlayFlags() const override { return m_flags; }
    bool IsExporting() const override { return m_exporting; }
    void SetANCField(int32_t field) override;
    void SetOutVCID(uint32_t vcid) override;
    int32_t GetAudioBlockLength() const override { return 1920; }
    bool GetAllowNonstandardAvcSplicing() const override { return m_params.nonstandardAvcSplicing; }
    QELDeferredTaskExecutor* GetDeferredTaskExecutor() const override;
    QELDeferredTaskSession* GetDeferredTaskSession() const override { return mp_taskSession.get(); }
    void Wakeup() override;

protected:
    ~PlayContext() override;

private:
    void StepOrStall();
    // Waits until a Wakeup after `seen`, at most the async wait limit; false
    // when none came.
    bool WaitForWakeup(uint64_t seen);
    // Ends the deferred tasks of the play: queued ones are completed without
    // running, running ones are waited for.
    void EndDeferredTasks();
    void BeginSession();

    std::unique_ptr<APlaySession> mp_session;
    std::unique_ptr<QELDeferredTaskSession> mp_taskSession;
    std::mutex m_wakeMutex;
    std::condition_variable m_woken;
    uint64_t m_wakeups = 0;
    std::vector<AConsumer*> m_consumers;
    std::vector<AProducer*> m_producers;
    AAttrList* mp_attributes = nullptr;
    ATrackGroup* mp_trackGroup = nullptr;
    PlayerParams m_params;
    int32_t m_start = 0;
    int32_t m_length = 0;
    bool m_rangeSet = false;
    bool m_ended = false;
    int64_t m_steps = 0;
    int32_t m_idleSteps = 0;
    int32_t m_proxyMode = 0;
    int32_t m_proxyFormat = 0;
    int32_t m_modeValue = 0;
    bool m_exporting = false;
    int32_t m_ancField = 0;
    uint32_t m_outVCID = 0;
    int32_t m_inplaceStart = -1;
    int32_t m_inplaceLength = 0;
    uint32_t m_flags = 0;
};

}  // namespace qelsim::engine
