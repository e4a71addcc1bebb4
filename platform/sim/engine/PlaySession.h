#pragma once

// One play of a play context: the consumers, the range and the services the
// consumers use to make their samples.

#include <cstdint>
#include <map>
#include <vector>

#include "engine/AConsumer.h"
#include "engine/APlayContext.h"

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
