#include <algorithm>

#include "engine/AncExpConsumer.h"

#include "EngineState.h"
#include "Log.h"
#include "MediaRender.h"
#include "PlaySession.h"

using qelsim::engine::Log;

AncExpConsumer::AncExpConsumer(ANCExportStrategy* strategy, bool flag)
    : mp_strategy(strategy), m_flag(flag) {
    Log("AncExpConsumer(%d)", flag ? 1 : 0);
}

void AncExpConsumer::BeginPlay(APlaySession& play) {
    m_next = 0;
    m_done = false;
    m_frames = 0;
    if (mp_strategy == nullptr) {
        m_done = true;
        return;
    }
    const EditRate_t rate = mp_strategy->GetEditRate();
    m_frames = std::clamp(mp_strategy->GetSamplesToRead(play.Length()), 0, play.Length());
    m_format = mp_strategy->GetAttrEssenceDataFormat(m_flag);
    Log("anc.Begin(rate=%g,frames=%d,format=%d)", rate, m_frames, m_format);
    play.SetANCDelivered(this, 0);
}

bool AncExpConsumer::StepPlay(APlaySession& play) {
    if (m_next >= m_frames) {
        m_done = true;
        play.SetANCDelivered(this, play.Length());
        return true;
    }
    uint32_t ahead = 0;
    uint32_t kept = 0;
    if (!mp_strategy->ShouldContinueBufferingANCData(ahead, kept)) return false;
    if (m_next == qelsim::engine::State().skippedANCFrame) {
        Log("anc.Skipped(%d)", m_next);
    } else {
        std::vector<uint8_t> element =
            qelsim::engine::TrackANCElement(*play.Group(), play.Start() + m_next,
                                            play.Context().GetPlayerParams().chooser);
        Log("anc.ProcessANCData(%d,%zu)", m_next, element.size());
        mp_strategy->ProcessANCData(element.data(), static_cast<uint32_t>(element.size()),
                                    static_cast<uint32_t>(m_next));
    }
    ++m_next;
    play.SetANCDelivered(this, m_next);
    return true;
}
