#include "MediaEssence.h"

namespace qelsim::engine {
namespace {

// Pictures that carry the source id and frame, a tone per channel, and the
// descriptor's own ANC elements (else its tag element).
class GeneratedEssence final : public MediaEssence {
public:
    void Picture(const AMediaDesc& media, int32_t frame, const PictureLayout& layout,
                 uint8_t* out) const override {
        RenderPicture(GetSourceId(&media), frame, layout, out);
    }
    void Sound(const AMediaDesc& media, int16_t channel, int64_t first, int32_t count,
               int32_t sampleRate, int32_t bytesPerSample, uint8_t* out) const override {
        RenderAudio(GetSourceId(&media), channel, first, count, sampleRate, bytesPerSample, out);
    }
    std::vector<uint8_t> ANCElement(const AMediaDesc& media, int32_t frame) const override {
        return GetANCElement(&media, frame);
    }
};

}  // namespace

const MediaEssence& EssenceOf(const AMediaDesc&) {
    static const GeneratedEssence generated;
    return generated;
}

}  // namespace qelsim::engine
