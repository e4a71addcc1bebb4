/*
 * Turns a sequence position into a picture, an ANC element or audio samples. Each renderer has
 * ResolveTrack find the media under the position, checks that its kind fits the request, and has
 * EssenceOf produce the content. Picture and audio also need online media and otherwise write
 * black or silence, so the output buffer is filled either way. Audio goes run by run, with
 * SamplesBefore and its inverse FrameOfSample converting between frames and samples.
 */
#include "MediaRender.h"

#include <algorithm>
#include <cmath>

#include "engine/SequenceQueries.h"
#include "qelsim/Anc.h"
#include "qelsim/Media.h"

#include "MediaEssence.h"
#include "Resolve.h"

namespace qelsim::engine {

void RenderTrackPicture(const ATrackGroup& group, _TrackLabel_t label, int32_t position,
                        const PrecomputeChooser* chooser, const PictureLayout& layout,
                        uint8_t* out) {
    const ATrack* track = group.FindTrackByLabel(label);
    if (track != nullptr) {
        const ResolvedMedia resolved = ResolveTrack(*track, position, chooser);
        if (resolved.media != nullptr && resolved.media->GetKind() == kTrackKindVideo &&
            IsOnline(resolved.media)) {
            EssenceOf(*resolved.media).Picture(*resolved.media, resolved.frame, layout, out);
            return;
        }
    }
    RenderBlack(layout, out);
}

std::vector<uint8_t> TrackANCElement(const ATrackGroup& group, int32_t position,
                                     const PrecomputeChooser* chooser) {
    for (int32_t i = 0; i < group.GetNumTracks(); ++i) {
        const ATrack* track = group.GetTrack(i);
        if (track->GetLabel().kind != kTrackKindData) continue;
        const ResolvedMedia resolved = ResolveTrack(*track, position, chooser);
        if (resolved.media != nullptr && resolved.media->GetKind() == kTrackKindData) {
            return EssenceOf(*resolved.media).ANCElement(*resolved.media, resolved.frame);
        }
        // The search ends at the first data track even when it resolves to no data media; later
        // data tracks are not tried.
        break;
    }
    return MakeANCElement({});
}

int64_t SamplesBefore(int64_t frame, ExactEditRate_t rate, int32_t sampleRate) {
    // The product is rounded from frame zero, not per frame, so errors do not add up. At
    // 30000/1001 fps and 48000 Hz, frames 1, 2 and 5 start at samples 1602, 3203 and 8008.
    const double fps = TrueNTSCEditRate(EditRateFromExactEditRate(rate));
    return static_cast<int64_t>(std::floor(static_cast<double>(frame) * sampleRate / fps + 0.5));
}

namespace {

// The frame whose samples hold sample `sample`.
int64_t FrameOfSample(int64_t sample, ExactEditRate_t rate, int32_t sampleRate) {
    const double fps = TrueNTSCEditRate(EditRateFromExactEditRate(rate));
    // The division gives only an estimate, because frame starts are rounded; the loops below
    // settle it. At 30000/1001 fps and 48000 Hz, sample 3203 gives 1.9999, so frame 1, but frame 2
    // starts at 3203 and the second loop moves on to it.
    auto frame = static_cast<int64_t>(std::floor(static_cast<double>(sample) * fps / sampleRate));
    while (frame > 0 && SamplesBefore(frame, rate, sampleRate) > sample) --frame;
    while (SamplesBefore(frame + 1, rate, sampleRate) <= sample) ++frame;
    return frame;
}

int32_t ReadLE(const uint8_t* p, int32_t bytes) {
    uint32_t value = 0;
    for (int32_t i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
    // Moves the sample's sign bit up to bit 31 so that the shift back extends it: three bytes FF
    // FF FF become 0xFFFFFF00, then -1. `bytes` must be 1 to 4.
    const int shift = 32 - 8 * bytes;
    return static_cast<int32_t>(value << shift) >> shift;
}

}  // namespace

void RenderTrackAudio(const ATrack& track, const PrecomputeChooser* chooser, ExactEditRate_t rate,
                      int64_t first, int32_t count, int32_t sampleRate, int32_t bytesPerSample,
                      int32_t* out) {
    std::vector<uint8_t> bytes;
    int64_t sample = first;
    const int64_t end = first + count;
    while (sample < end) {
        const int64_t frame = FrameOfSample(sample, rate, sampleRate);
        const ResolvedMedia resolved = ResolveTrack(track, static_cast<int32_t>(frame), chooser);
        const int64_t runStart = frame - resolved.back;
        const int64_t runEnd = SamplesBefore(frame + resolved.run, rate, sampleRate);
        // A run is cut at the requested end. Taking at least one sample keeps the loop advancing
        // even when the run ends at or before `sample`.
        const auto n = static_cast<int32_t>(std::min(end, std::max(runEnd, sample + 1)) - sample);
        int32_t* dst = out + (sample - first);
        if (resolved.media != nullptr && resolved.media->GetKind() == kTrackKindAudio &&
            IsOnline(resolved.media)) {
            const int64_t mediaStart = resolved.frame - resolved.back;
            // Measured from the start of the run, not from the current frame, so calls that split
            // a clip at different samples still read contiguous source samples. With the run at
            // sample 16016 and its media start at 1602, sample 16116 reads source 1702.
            const int64_t source = SamplesBefore(mediaStart, rate, sampleRate) +
                                   (sample - SamplesBefore(runStart, rate, sampleRate));
            bytes.resize(static_cast<size_t>(n) * bytesPerSample);
            EssenceOf(*resolved.media)
                .Sound(*resolved.media, resolved.channel, source, n, sampleRate, bytesPerSample,
                       bytes.data());
            for (int32_t k = 0; k < n; ++k)
                dst[k] = ReadLE(&bytes[k * bytesPerSample], bytesPerSample);
        } else {
            std::fill(dst, dst + n, 0);
        }
        sample += n;
    }
}

}  // namespace qelsim::engine
