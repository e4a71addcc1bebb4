/*
 * Plays a clip of generated media into an export strategy and builds what the outcome is compared
 * with. The clip description is the shared input: PlayThrough uses its sequence and length, while
 * ReferencePictures encodes the same media frames with a separate encoder. DecodedFrames closes
 * the loop by having ffmpeg decode written pictures and reading the frame tags in them, so results
 * compare directly with the clip's media frame numbers.
 */
#include "support/LongGopPlay.h"

#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "core/XError.h"
#include "engine/GenVideoExpConsumer.h"
#include "engine/NVSVideoSample.h"
#include "engine/SequenceQueries.h"
#include "engine/TrackLabel.h"
#include "qelsim/Assert.h"
#include "qelsim/Engine.h"
#include "qelsim/Media.h"
#include "qelsim/MediaStream.h"
#include "qelsim/Progress.h"

#include "support/Decode.h"
#include "support/PlayProbes.h"
#include "support/TempDir.h"

namespace qeltest {

ClipSequence ClipOfGeneratedMedia(ExactEditRate_t rate, int32_t firstFrame, int32_t frames) {
    SequenceBuilder b(rate);
    // The media is just long enough for the clip: first frame 30 and 14 frames need 44, of which
    // the clip shows 30 to 43.
    AComposition* media = b.VideoMedia(firstFrame + frames);
    b.Video(1).Clip(media, firstFrame, frames);
    ClipSequence clip;
    clip.sourceId = qelsim::GetSourceId(SequenceBuilder::MediaOf(media));
    clip.firstFrame = firstFrame;
    clip.frames = frames;
    clip.sequence = b.Build();
    return clip;
}

std::vector<int64_t> ClipSequence::Frames() const {
    std::vector<int64_t> out;
    for (int32_t f = 0; f < frames; ++f) out.push_back(firstFrame + f);
    return out;
}

void PlayThrough(VideoExportStrategyIntf& strategy, const ClipSequence& clip, uint32_t vcid,
                 videoFormat_t videoFormat) {
    videoVitals_t vitals;
    fillVideoVitals(&vitals, vcid, videoFormat, 1);
    qelsim::Owned<AConsumer> video(
        GenVideoExpConsumer::New(NewTrackLabel(1, 1), vitals, &strategy, false, true, nullptr));
    // The range counts sequence frames from 0, not media frames from firstFrame.
    PlayRange(clip.sequence, {video.get()}, 0, clip.frames);
}

std::vector<qelsim::CodedPicture> ReferencePictures(const SplicerSetting& setting,
                                                    const ClipSequence& clip) {
    const auto settings = qelsim::EncoderSettingsForSplicer(setting);
    // Thrown rather than answered with an empty list, which a comparison could mistake for a clip
    // without pictures.
    if (!settings) throw std::invalid_argument("no encoder for this splicer setting");
    qelsim::VideoEncoder encoder(*settings);
    std::vector<qelsim::CodedPicture> pictures;
    auto keep = [&](std::vector<qelsim::CodedPicture> made) {
        for (auto& p : made) pictures.push_back(std::move(p));
    };
    for (int64_t frame : clip.Frames()) keep(encoder.EncodeGenerated(clip.sourceId, frame));
    // Flush comes after the last frame and its pictures are appended last, which keeps the
    // encoder's output order.
    keep(encoder.Flush());
    return pictures;
}

// An existing file is replaced. Nothing is put between the pictures, so a reader has to find their
// boundaries in the coded data.
void WriteConcatenated(const std::string& path, const std::vector<std::vector<uint8_t>>& pictures) {
    std::ofstream out(path, std::ios::binary);
    for (const auto& p : pictures) {
        out.write(reinterpret_cast<const char*>(p.data()), std::streamsize(p.size()));
    }
}

std::vector<int64_t> DecodedFrames(const std::vector<std::vector<uint8_t>>& pictures,
                                   const std::string& inputFormat) {
    TempDir dir;
    const std::string file = dir / "pictures.bin";
    WriteConcatenated(file, pictures);
    const auto tags = ReadPictureTags(file, 0, -1, {.inputFormat = inputFormat});
    // EXPECT is used because gtest's ASSERT macros cannot return from a function that yields a
    // value; after a failure the caller still gets a list.
    EXPECT_TRUE(tags.ok) << tags.error;
    return tags.Frames();
}

void ExpectProgressPerFrame(const std::string& text, int32_t frames) {
    const auto therms = qelsim::Therms();
    // Stops here on a wrong count, so the indexing below stays in range. Progress recorded before
    // the play counts too.
    ASSERT_EQ(therms.size(), size_t(frames));
    for (int32_t f = 0; f < frames; ++f) {
        EXPECT_EQ(therms[f].text, text);
        // current is the zero-based frame and never reaches the total: 14 frames give 0 to 13 of
        // 14.
        EXPECT_EQ(therms[f].current, f);
        EXPECT_EQ(therms[f].total, frames);
        EXPECT_TRUE(therms[f].flag);
    }
}

// Assertions are judged by how many were added since the start, so earlier ones do not matter. The
// refused sample must add none; the four queries after it must add one each.
void ExpectNoSettingOrHandlerIsUsed(VideoExportStrategyIntf& strategy, uint32_t vcid) {
    const size_t before = qelsim::Assertions().size();
    NVS::AVideoSample* sample = NVS::AVideoSample::New();
    NVS::CompressedFormat format;
    format.compressionId = vcid;
    format.size = 4;
    sample->SetCompressed(format, {0x00, 0x00, 0x01, 0x00});
    // Stays empty if nothing is thrown, which then fails the comparison with the expected code.
    std::string code;
    try {
        strategy.ProcessSample(nullptr, videoVitals_t{}, VideoInfo_t{}, 0, 1, sample);
    } catch (const XError& e) {
        code = e.GetCode();
    }
    sample->Release();
    EXPECT_EQ(code, "CORE_UNABLE_TO_DO");
    EXPECT_EQ(qelsim::Assertions().size(), before);

    // Starts as a non-null dummy, so the null check below proves that NeedSplicer itself cleared
    // it. It must not be dereferenced.
    SplicerSetting* splicer = reinterpret_cast<SplicerSetting*>(&strategy);  // not null
    EXPECT_FALSE(strategy.NeedSplicer(&splicer));
    EXPECT_EQ(splicer, nullptr);
    EXPECT_EQ(strategy.FrameIsFieldOneTopped(), 0);
    EXPECT_EQ(strategy.GetDestWidth(), 0);
    EXPECT_EQ(strategy.GetDestHeight(), 0);
    const auto asserted = qelsim::Assertions();
    ASSERT_EQ(asserted.size(), before + 4);
    for (size_t i = before; i < asserted.size(); ++i) {
        EXPECT_EQ(asserted[i].condition, "m_pExportSetting != NULL");
    }
}

}  // namespace qeltest
