#pragma once

// What tests of the long-GOP pass-through (the MPEG-2 and AVC strategies and
// their output handlers) compare against: a sequence of one clip of generated
// media, and the pictures the engine's encoder makes of its frames.
//
//   auto clip = qeltest::ClipOfGeneratedMedia(ER_25, 30, 14);
//   ... play clip.sequence into a strategy on `setting` ...
//   auto expected = qeltest::ReferencePictures(setting, clip.sourceId, 30, 14);

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ExactEditRate.h"
#include "engine/SplicerSetting.h"
#include "qelsim/MediaEncode.h"

#include "support/SequenceBuilder.h"

namespace qeltest {

struct ClipSequence {
    Sequence sequence;
    uint32_t sourceId = 0;  // of the media the clip takes
};

// V1 is frames [firstFrame, firstFrame + frames) of one generated video media.
ClipSequence ClipOfGeneratedMedia(ExactEditRate_t rate, int32_t firstFrame, int32_t frames);

// The coded pictures, in decode order, of those frames of the source for a
// splicer setting, made by an encoder of their own.
std::vector<qelsim::CodedPicture> ReferencePictures(const SplicerSetting& setting,
                                                    uint32_t sourceId, int64_t firstFrame,
                                                    int64_t frames);

// The bytes of pictures written one after the other into a new file.
void WriteConcatenated(const std::string& path, const std::vector<std::vector<uint8_t>>& pictures);

}  // namespace qeltest
