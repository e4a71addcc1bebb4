#pragma once

// The essence the player renders a media descriptor's frames, samples and ANC
// elements from. Today every descriptor's essence is generated from its source
// id (qelsim/Media.h, qelsim/Anc.h); media read from files are another
// implementation of the same interface.

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <vector>

#include "engine/AMediaDesc.h"
#include "qelsim/Media.h"

namespace qelsim::engine {

class MediaEssence {
public:
    virtual ~MediaEssence() = default;

    // Frame `frame` of video media into `out` (PictureBytes(layout) bytes).
    virtual void Picture(const AMediaDesc& media, int32_t frame, const PictureLayout& layout,
                         uint8_t* out) const = 0;
    // `count` samples of one channel from sample `first` at sampleRate, as
    // signed little-endian PCM of bytesPerSample bytes.
    virtual void Sound(const AMediaDesc& media, int16_t channel, int64_t first, int32_t count,
                       int32_t sampleRate, int32_t bytesPerSample, uint8_t* out) const = 0;
    // The 436M element of data media at a frame.
    virtual std::vector<uint8_t> ANCElement(const AMediaDesc& media, int32_t frame) const = 0;
};

// The essence of a descriptor.
const MediaEssence& EssenceOf(const AMediaDesc& media);

}  // namespace qelsim::engine
