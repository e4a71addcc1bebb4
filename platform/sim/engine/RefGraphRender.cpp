// The engine's rendering of effects: a range of an effect becomes a real DV
// movie file in the volume group's folder (pictures generated from the new
// media's source id, as the player shows them), and a file mob of the
// effect's precompute.

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "core/FileLocator.h"
#include "engine/DIDDescriptor.h"
#include "engine/MediaCreationSetting.h"
#include "engine/PreCompute.h"
#include "qelsim/Engine.h"
#include "qelsim/Media.h"
#include "qelsim/MediaEncode.h"
#include "qelsim/Sim.h"
#include "sim/Kit.h"

#include "Log.h"

using qelsim::engine::Log;

namespace {

// Numbers the file names so that renders of the same effect and offset differ. A reset starts
// again at 1, which makes names repeatable from test to test.
std::atomic<uint32_t> g_nextRender{1};
const qelsim::ResetRegistrar g_reset([] { g_nextRender = 1; });

// The vitals start with the field height, then the width: 288 and 720 for PAL, which makes a frame
// of 576 lines.
struct RenderFormat {
    videoVitals_t vitals;
    bool pal;
};

// The rendered media's format: DV 25 of the media creation setting's standard.
bool RenderFormatFromSetting(RenderFormat* format) {
    Qel_MediaCreationSettingInterface* settings =
        QELCallbackGlobals::gMediaCreationSettingInterfaceP;
    uint32_t compressionId = 0;
    videoFormat_t videoFormat = kVideoFormat_None;
    // With no settings installed, or no render resolution given, there is no format, and the
    // caller gives up before it has created anything.
    if (settings == nullptr ||
        !settings->GetResolution(kMediaCreationRender, &compressionId, &videoFormat)) {
        return false;
    }
    if (compressionId == 141) {
        *format = {{288, 720, 141, kVideoFormat_PAL, 2}, true};
    } else if (compressionId == 140) {
        *format = {{240, 720, 140, kVideoFormat_NTSC, 2}, false};
    } else {
        return false;  // the stand-in renders DV only
    }
    return true;
}

using FormatContext = std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)>;

// Writes the coded pictures as a QuickTime movie of one DV track.
bool WriteDvMovie(const std::string& path, const RenderFormat& format, Rational rate,
                  const std::vector<qelsim::CodedPicture>& pictures) {
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "mov", path.c_str()) < 0 || raw == nullptr) {
        return false;
    }
    // Runs on every return from here on. The file is closed first because the context holds the
    // pointer to it; that pointer is still null if opening failed.
    FormatContext out(raw, [](AVFormatContext* c) {
        if (c->pb != nullptr) avio_closep(&c->pb);
        avformat_free_context(c);
    });
    AVStream* stream = avformat_new_stream(out.get(), nullptr);
    if (stream == nullptr) return false;
    // No encoder is attached to this stream, so its parameters are filled in by hand and must
    // agree with the coded pictures: DV 25 is 4:2:0 in PAL and 4:1:1 in NTSC.
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->codec_id = AV_CODEC_ID_DVVIDEO;
    stream->codecpar->format = format.pal ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV411P;
    stream->codecpar->width = format.vitals.width;
    stream->codecpar->height = format.vitals.fieldHeight * 2;
    stream->codecpar->field_order = AV_FIELD_BB;
    const AVRational frameRate{rate.num, rate.den};
    // Only a request: avformat_write_header may choose another time base, which is why the packets
    // below are rescaled to the stream's.
    stream->time_base = av_inv_q(frameRate);
    stream->avg_frame_rate = frameRate;
    if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(out.get(), nullptr) < 0) {
        return false;
    }
    int64_t frame = 0;
    for (const qelsim::CodedPicture& picture : pictures) {
        AVPacket* packet = av_packet_alloc();
        if (packet == nullptr || av_new_packet(packet, static_cast<int>(picture.bytes.size())) < 0) {
            av_packet_free(&packet);
            return false;
        }
        std::copy(picture.bytes.begin(), picture.bytes.end(), packet->data);
        packet->stream_index = stream->index;
        // Counts in frames and converts. At 25 frames per second and a time base of 1/12800, frame
        // 3 lands at 3 * 512 = 1536. DV has no reordered pictures, so both stamps are equal.
        packet->pts = packet->dts = av_rescale_q(frame++, av_inv_q(frameRate), stream->time_base);
        packet->duration = av_rescale_q(1, av_inv_q(frameRate), stream->time_base);
        packet->flags |= AV_PKT_FLAG_KEY;
        // The muxer takes over the packet's data, on failure too; the call after it frees the
        // emptied packet itself.
        const int result = av_interleaved_write_frame(out.get(), packet);
        av_packet_free(&packet);
        if (result < 0) return false;
    }
    // The trailer holds the movie's index, without which the file cannot be read, so a failure
    // here fails the whole write.
    return av_write_trailer(out.get()) >= 0;
}

// The first render after a reset, at offset 0 of an effect that is no effect group, is named
// Render_Transition_1_0.mov.
std::string RenderName(const AComponent& effect, int32_t offset) {
    const auto* group = dynamic_cast<const AEffectGroup*>(&effect);
    const std::string kind = group != nullptr ? group->GetEffectID() : "Transition";
    return "Render_" + kind + "_" + std::to_string(g_nextRender.fetch_add(1)) + "_" +
           std::to_string(offset) + ".mov";
}

}  // namespace

// Works in stages: check the range, encode all pictures in memory, write the movie, then attach it
// to the effect. A failure in encoding or writing therefore leaves the effect's precompute as it
// was. False covers refusal, failure and cancelling alike; only `cancelled` tells the last apart.
bool PreComputeEffectRange(SequenceMonitorInterface* /*monitor*/, AComponent* effect,
                           int32_t offset, int32_t length, VolumeGroup* volumeGroup, bool /*flag*/,
                           int32_t effectIndex, int32_t effectCount, bool, bool, bool* cancelled,
                           int32_t, bool, void*, const PrecomputeChooser* chooser, bool*,
                           std::set<std::string>* stopIfs) {
    Log("PreComputeEffectRange(%d,%d,%d/%d%s)", offset, length, effectIndex, effectCount,
        stopIfs != nullptr ? ",stopIfs" : "");
    if (cancelled != nullptr) *cancelled = false;
    if (qelsim::detail::CountCall("engine", "PreComputeEffectRange")) {
        if (cancelled != nullptr) *cancelled = true;
        return false;
    }
    if (effect == nullptr || volumeGroup == nullptr || offset < 0) return false;
    // The range is cut to the end of the effect: in an effect of 100, offset 80 with length 50
    // renders 20 frames, and offset 100 leaves none and is refused.
    const int64_t left = int64_t{effect->GetLength()} - offset;
    if (length > left) length = static_cast<int32_t>(left);
    if (length <= 0) return false;
    auto* precompute = dynamic_cast<APrecompute*>(effect->GetPrecompute(chooser));
    // Rendered media may only be added behind what is there: a precompute of length 40 refuses
    // offset 39 and accepts 40.
    if (precompute != nullptr && offset < precompute->GetLength()) return false;
    RenderFormat format;
    if (!RenderFormatFromSetting(&format)) return false;

    const ExactEditRate_t rate = effect->GetExactEditRate();
    const Rational trueRate = TrueRationalFromExactEditRate(rate);
    // Made before encoding because the pictures are generated from its source id. The owner drops
    // it on the failing returns; release() at the end hands it to the precompute.
    qelsim::Owned<DCDCIDescriptor> media(DCDCIDescriptor::New(rate, length));
    media->SetVideoVitals(format.vitals);
    const std::string name = RenderName(*effect, offset);
    const std::string path = volumeGroup->MakeMediaLocation(name);
    std::vector<qelsim::CodedPicture> pictures;
    try {
        qelsim::EncoderSettings settings = qelsim::DvSettings(25, format.pal);
        // The encoder gets the same true rate as the movie's stream, so pictures and time stamps
        // agree.
        settings.rateNum = trueRate.num;
        settings.rateDen = trueRate.den;
        qelsim::VideoEncoder encoder(settings);
        const uint32_t sourceId = qelsim::GetSourceId(media.get());
        for (int32_t f = 0; f < length; ++f) {
            for (auto& picture : encoder.EncodeGenerated(sourceId, f)) pictures.push_back(picture);
        }
        // The encoder may hold pictures back, so it is flushed after the last frame; otherwise the
        // end of the movie could be missing.
        for (auto& picture : encoder.Flush()) pictures.push_back(picture);
    } catch (...) {
        Log("PreComputeEffectRange.EncodeFailed(%s)", name.c_str());
        return false;
    }
    if (!WriteDvMovie(path, format, trueRate, pictures)) {
        // Removes whatever part of the movie was already written, so that no broken file stays in
        // the media folder.
        std::remove(path.c_str());
        Log("PreComputeEffectRange.WriteFailed(%s)", name.c_str());
        return false;
    }
    media->SetFileName(name);
    AFileLocator* locator = AFileLocator::New();
    locator->SetPath(path.c_str());
    media->SetLocator(locator);

    // A new precompute is created only once the movie exists, so a failed render does not leave an
    // empty one on the effect. Without a chooser it is stored under policy 0.
    if (precompute == nullptr) {
        precompute = APrecompute::New(rate);
        effect->SetPrecompute(chooser != nullptr ? chooser->GetPolicy() : 0, precompute);
    }
    return precompute->AddRendered(offset, length, media.release());
}
