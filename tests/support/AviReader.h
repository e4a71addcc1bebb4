#pragma once

// A reader of RIFF AVI files for byte checks, written from the AVI layout
// (RIFF 'AVI ', LIST 'hdrl' with 'avih' and one LIST 'strl' per stream, LIST
// 'movi', 'idx1'):
//
//   const auto avi = qeltest::ReadAvi(path);
//   ASSERT_TRUE(avi.ok) << avi.error;
//   EXPECT_EQ(avi.streams[0].handler, "DIB ");
//   EXPECT_EQ(avi.Chunks("00db").size(), 25u);

#include <cstdint>
#include <string>
#include <vector>

namespace qeltest {

struct AviStream {
    std::string type;     // "vids", "auds"
    std::string handler;  // fccHandler as four characters
    uint32_t scale = 0, rate = 0, length = 0, sampleSize = 0;
    int32_t quality = 0;
    // strf of a video stream (BITMAPINFOHEADER)
    int32_t width = 0, height = 0;
    uint16_t bitCount = 0;
    std::string compression;  // biCompression as four characters; "\0\0\0\0" for BI_RGB
    // strf of an audio stream (WAVEFORMATEX)
    uint16_t formatTag = 0, channels = 0, blockAlign = 0, bitsPerSample = 0;
    uint32_t samplesPerSec = 0, avgBytesPerSec = 0;
};

struct AviChunk {
    std::string id;   // "00db", "00dc", "01wb", ...
    uint64_t offset;  // of the chunk's data in the file
    uint32_t size;
    std::vector<uint8_t> data;
};

struct AviIndexEntry {
    std::string id;
    uint32_t flags;
    uint32_t offset;  // from the 'movi' code
    uint32_t size;
};

struct AviFile {
    bool ok = false;
    std::string error;
    uint32_t riffSize = 0;
    uint64_t fileSize = 0;
    uint32_t microSecPerFrame = 0, flags = 0, totalFrames = 0, streamCount = 0;
    uint32_t width = 0, height = 0;
    std::vector<AviStream> streams;
    uint64_t moviOffset = 0;       // of the 'movi' code
    std::vector<AviChunk> chunks;  // in file order
    std::vector<AviIndexEntry> index;

    std::vector<const AviChunk*> Chunks(const std::string& id) const;
};

// Reads and checks the layout: every size within its parent, the RIFF size
// the file's, and each index entry pointing at a chunk of that id and size.
AviFile ReadAvi(const std::string& path);

}  // namespace qeltest
