#pragma once

// The engine's ANC strategy interface, called by the ANC export consumer
// (AncExpConsumer): GetEditRate, GetSamplesToRead (with the frames of the
// range) and GetAttrEssenceDataFormat once before the play; then per frame
// ShouldContinueBufferingANCData (the frame waits while it answers false) and
// ProcessANCData with the frame's 436M element. A frame's ANC reaches the
// strategy before the frame's video reaches the video strategies of the play.

#include <cstdint>

#include "engine/Attributes.h"
#include "engine/ExactEditRate.h"

class ANCExportStrategy {
public:
    virtual ~ANCExportStrategy() = default;
    virtual EditRate_t GetEditRate() = 0;
    // The two values are the strategy's buffering wishes (frames ahead, frames
    // kept); the stand-in records them.
    virtual bool ShouldContinueBufferingANCData(uint32_t& ahead, uint32_t& kept) = 0;
    virtual void ProcessANCData(unsigned char* data, uint32_t size, uint32_t frame) = 0;
    virtual int32_t GetSamplesToRead(int32_t n) = 0;
    virtual QEL::AttrEssenceDataFormat GetAttrEssenceDataFormat(bool flag) = 0;
};
