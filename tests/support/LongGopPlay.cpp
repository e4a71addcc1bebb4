#include "support/LongGopPlay.h"

#include <fstream>
#include <stdexcept>

#include "qelsim/MediaStream.h"

namespace qeltest {

ClipSequence ClipOfGeneratedMedia(ExactEditRate_t rate, int32_t firstFrame, int32_t frames) {
    SequenceBuilder b(rate);
    AComposition* media = b.VideoMedia(firstFrame + frames);
    b.Video(1).Clip(media, firstFrame, frames);
    ClipSequence clip;
    clip.sourceId = SequenceBuilder::MediaOf(media)->GetSourceId();
    clip.sequence = b.Build();
    return clip;
}

std::vector<qelsim::CodedPicture> ReferencePictures(const SplicerSetting& setting,
                                                    uint32_t sourceId, int64_t firstFrame,
                                                    int64_t frames) {
    const auto settings = qelsim::EncoderSettingsForSplicer(setting);
    if (!settings) throw std::invalid_argument("no encoder for this splicer setting");
    qelsim::VideoEncoder encoder(*settings);
    std::vector<qelsim::CodedPicture> pictures;
    auto keep = [&](std::vector<qelsim::CodedPicture> made) {
        for (auto& p : made) pictures.push_back(std::move(p));
    };
    for (int64_t f = 0; f < frames; ++f) keep(encoder.EncodeGenerated(sourceId, firstFrame + f));
    keep(encoder.Flush());
    return pictures;
}

void WriteConcatenated(const std::string& path, const std::vector<std::vector<uint8_t>>& pictures) {
    std::ofstream out(path, std::ios::binary);
    for (const auto& p : pictures) {
        out.write(reinterpret_cast<const char*>(p.data()), std::streamsize(p.size()));
    }
}

}  // namespace qeltest
