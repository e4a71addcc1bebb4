#pragma once

// The engine's ANC export consumer: hands its strategy the 436M element of
// each frame of the play's range of the track group's first data track (an
// element without packets where the track has none), one frame per step,
// before that frame's video.

#include <cstdint>

#include "engine/AConsumer.h"
#include "engine/ANCExportStrategy.h"

class AncExpConsumer : public AConsumer {
public:
    // The strategy is not owned; the flag is the argument of its
    // GetAttrEssenceDataFormat.
    AncExpConsumer(ANCExportStrategy* strategy, bool flag);

    int32_t FramesDelivered() const { return m_next; }
    QEL::AttrEssenceDataFormat GetEssenceDataFormat() const { return m_format; }

private:
    ~AncExpConsumer() override = default;

    void BeginPlay(APlaySession& play) override;
    bool StepPlay(APlaySession& play) override;
    bool PlayDone() const override { return m_done; }
    bool DeliversANC() const override { return true; }

    ANCExportStrategy* mp_strategy;
    bool m_flag;
    QEL::AttrEssenceDataFormat m_format = 0;
    int32_t m_frames = 0;
    int32_t m_next = 0;
    bool m_done = false;
};
