#include "Mpeg2Trace.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "ImportExport/MpegExport/Mpeg2PictureInfo.h"
#include "support/Process.h"

namespace {

// The number after `key` on the line ("Packet: 6663 bytes", "... = 3" after
// the field name), or -1.
long NumberAfter(const std::string& line, const std::string& key) {
    size_t at = line.find(key);
    if (at == std::string::npos) return -1;
    at += key.size();
    if (key.back() != ' ') {  // a field: its bits, then " = value"
        at = line.find(" = ", at);
        if (at == std::string::npos) return -1;
        at += 3;
    }
    return std::strtol(line.c_str() + at, nullptr, 10);
}

}  // namespace

std::string RunPeer(const std::vector<std::string>& argv) {
    qeltest::ProcessResult r = qeltest::RunProcess(argv);
    if (r.exitCode != 0) ADD_FAILURE() << argv[0] << " failed (" << r.exitCode << "): " << r.err;
    return r.err;
}

std::vector<TracedPicture> TracePictures(const std::string& file) {
    std::istringstream log(
        RunPeer({"ffmpeg", "-nostdin", "-nostats", "-hide_banner", "-f", "mpegvideo", "-i", file,
                 "-c", "copy", "-bsf:v", "trace_headers", "-f", "null", "-"}));
    std::vector<TracedPicture> pictures;
    std::string line;
    while (std::getline(log, line)) {
        if (long bytes = NumberAfter(line, "Packet: "); bytes >= 0) {
            pictures.push_back({size_t(bytes), 0, 0});
        } else if (pictures.empty()) {
            continue;
        } else if (long tr = NumberAfter(line, "temporal_reference"); tr >= 0) {
            pictures.back().temporalReference = uint32_t(tr);
        } else if (long type = NumberAfter(line, "picture_coding_type"); type >= 0) {
            pictures.back().type = uint32_t(type);
        }
    }
    return pictures;
}

std::vector<std::vector<uint8_t>> SplitAsTraced(const std::vector<uint8_t>& stream,
                                                const std::vector<TracedPicture>& traced) {
    std::vector<std::vector<uint8_t>> pictures;
    size_t offset = 0;
    for (const TracedPicture& t : traced) {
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
