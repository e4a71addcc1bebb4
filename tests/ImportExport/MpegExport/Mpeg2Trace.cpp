/*
 * Turns FFmpeg's header trace of an MPEG-2 stream into expected values for GetMpeg2PictureInfo.
 * Tracing gives one entry per packet, the packet sizes then cut the stream, and the comparison
 * pairs pictures and entries by index, so their order and number must stay the same from step to
 * step.
 */
#include "Mpeg2Trace.h"

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "ImportExport/MpegExport/Mpeg2PictureInfo.h"
#include "support/HeaderTrace.h"

std::vector<TracedPicture> TracePictures(const std::string& file) {
    const qeltest::HeaderTrace trace = qeltest::TraceHeaders(file, {"-f", "mpegvideo"});
    if (!trace.error.empty()) ADD_FAILURE() << "ffmpeg failed: " << trace.error;
    std::vector<TracedPicture> pictures;
    for (const qeltest::TracePacket& packet : trace.packets) {
        // A packet without a picture header keeps 0 and 0, the values GetMpeg2PictureInfo gives
        // for such bytes, and still takes its place in the list so that the indexes match.
        TracedPicture picture{packet.bytes, 0, 0};
        if (const qeltest::TraceHeader* header = packet.Find("Picture Header")) {
            picture.temporalReference = uint32_t(header->Get("temporal_reference"));
            picture.type = uint32_t(header->Get("picture_coding_type"));
        }
        pictures.push_back(picture);
    }
    return pictures;
}

std::vector<std::vector<uint8_t>> SplitAsTraced(const std::vector<uint8_t>& stream,
                                                const std::vector<TracedPicture>& traced) {
    std::vector<std::vector<uint8_t>> pictures;
    size_t offset = 0;
    for (const TracedPicture& t : traced) {
        // Stops before a packet that would pass the end. With a stream of 100 bytes and packets of
        // 60 and 50, the offset stays at 60 and the check after the loop fails.
        if (offset + t.bytes > stream.size()) break;
        pictures.emplace_back(stream.begin() + offset, stream.begin() + offset + t.bytes);
        offset += t.bytes;
    }
    EXPECT_EQ(offset, stream.size());
    return pictures;
}

std::vector<uint32_t> ExpectPictureInfoAsTraced(const std::vector<std::vector<uint8_t>>& pictures,
                                                const std::vector<TracedPicture>& traced) {
    EXPECT_EQ(pictures.size(), traced.size());
    std::vector<uint32_t> types;
    // A difference in count is already reported above, so the loop covers only the indexes both
    // lists have.
    for (size_t i = 0; i < pictures.size() && i < traced.size(); ++i) {
        const size_t size = pictures[i].size();
        std::unique_ptr<uint8_t[]> exact(new uint8_t[size]);
        std::copy(pictures[i].begin(), pictures[i].end(), exact.get());
        const Mpeg2PictureInfo info = GetMpeg2PictureInfo(exact.get(), int32_t(size));
        EXPECT_EQ(info.pictureCodingType, traced[i].type) << "picture " << i;
        EXPECT_EQ(info.temporalReference, traced[i].temporalReference) << "picture " << i;
        types.push_back(info.pictureCodingType);
    }
    return types;
}
