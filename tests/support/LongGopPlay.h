#pragma once

// What tests of the long-GOP pass-through (the MPEG-2 and AVC strategies and
// their output handlers) compare against: a sequence of one clip of generated
// media, and the pictures the engine's encoder makes of its frames.
//
//   auto clip = qeltest::ClipOfGeneratedMedia(ER_25, 30, 14);
//   qeltest::PlayThrough(strategy, clip, vcid, kVideoFormat_1080i);
//   auto expected = qeltest::ReferencePictures(setting, clip);
//   EXPECT_EQ(qeltest::DecodedFrames(handler.pictures, "mpegvideo"), clip.Frames());

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ExactEditRate.h"
#include "engine/ProjectType.h"
#include "engine/SplicerSetting.h"
#include "engine/VideoExportStrategyIntf.h"
#include "qelsim/MediaEncode.h"

#include "support/SequenceBuilder.h"

namespace qeltest {

struct ClipSequence {
    Sequence sequence;
    uint32_t sourceId = 0;  // of the media the clip takes
    int32_t firstFrame = 0;
    int32_t frames = 0;
    // The media's frames the clip shows, in order.
    std::vector<int64_t> Frames() const;
};

// V1 is frames [firstFrame, firstFrame + frames) of one generated video media.
ClipSequence ClipOfGeneratedMedia(ExactEditRate_t rate, int32_t firstFrame, int32_t frames);

// Plays the whole clip into the strategy through a video consumer of V1 with
// the vitals of the compression.
void PlayThrough(VideoExportStrategyIntf& strategy, const ClipSequence& clip, uint32_t vcid,
                 videoFormat_t videoFormat);

// The coded pictures, in decode order, of the clip's frames for a splicer
// setting, made by an encoder of their own.
std::vector<qelsim::CodedPicture> ReferencePictures(const SplicerSetting& setting,
                                                    const ClipSequence& clip);

// The bytes of pictures written one after the other into a new file.
void WriteConcatenated(const std::string& path, const std::vector<std::vector<uint8_t>>& pictures);

// The media frames that ffmpeg decodes from the pictures written one after
// the other (inputFormat: ffmpeg's -f); fails the test when it cannot.
std::vector<int64_t> DecodedFrames(const std::vector<std::vector<uint8_t>>& pictures,
                                   const std::string& inputFormat);

// A strategy made without a setting and without a handler (their assertions
// continued): a coded sample is refused with "CORE_UNABLE_TO_DO", there is no
// splicer, and the setting's slots assert "m_pExportSetting != NULL" and
// answer 0.
void ExpectNoSettingOrHandlerIsUsed(VideoExportStrategyIntf& strategy, uint32_t vcid);

// Expects one progress bar per frame of the clip with this text, in order.
void ExpectProgressPerFrame(const std::string& text, int32_t frames);

}  // namespace qeltest
