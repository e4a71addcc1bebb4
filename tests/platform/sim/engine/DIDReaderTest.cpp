// The engine's file mapper over ffmpeg-made media files: each frame's place
// and size, checked against ffprobe's packets and against the frame's own
// bytes (a DV DIF header, a JPEG picture, a ProRes frame header).

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "core/FileLocator.h"
#include "engine/DIDReader.h"
#include "engine/TrackLabel.h"

#include "support/PacketPlaces.h"
#include "support/Process.h"
#include "support/RaisedCode.h"
#include "support/TempDir.h"
#include "support/WholeFile.h"

namespace {

// Reads four bytes, high byte first: 00 00 01 02 gives 258. The uint8_t casts come before the
// widening because a negative char would otherwise spread its sign over the upper bits. The caller
// makes sure that at + 3 is inside the string.
uint32_t Be32(const std::string& b, size_t at) {
    return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
           (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}

// Whether the bytes are one whole frame of the coding.
using FrameCheck = std::function<bool(const std::string& frame)>;
// 144000 is 12 DIF sequences of 150 blocks of 80 bytes. The size is tested first, so an empty or
// short string never reaches the indexing.
const FrameCheck kDvFrame = [](const std::string& f) {
    // A DIF sequence's header block (section type 0, sequence 0) and the
    // 625/50 frame size.
    return f.size() == 144000 && (uint8_t(f[0]) >> 5) == 0 && uint8_t(f[1]) >> 4 == 0;
};
// A JPEG picture starts with the marker FF D8 and ends with FF D9; a frame cut too early, or taken
// with bytes of its neighbour, fails at one of the ends.
const FrameCheck kJpegFrame = [](const std::string& f) {
    return f.size() > 4 && uint8_t(f[0]) == 0xFF && uint8_t(f[1]) == 0xD8 &&
           uint8_t(f[f.size() - 2]) == 0xFF && uint8_t(f[f.size() - 1]) == 0xD9;
};
// A ProRes frame opens with its own size, big-endian and counting these four bytes, followed by
// "icpf". A wrong offset or a wrong size therefore fails.
const FrameCheck kProResFrame = [](const std::string& f) {
    return f.size() > 8 && Be32(f, 0) == f.size() && f.compare(4, 4, "icpf") == 0;
};

// The caller owns the stream returned. The locator is destroyed on return, so the stream has to
// work without it.
AStream* Open(const std::string& path) {
    const std::unique_ptr<AFileLocator> locator(AFileLocator::New());
    locator->SetPath(path.c_str());
    return OpenFileStream(locator.get(), 0, NewTrackLabel(kTrackKindVideo, 1), nullptr,
                          NewTrackLabel(kTrackKindVideo, 1), 1, nullptr, false);
}

// A reader is given back through Dispose, not through delete, hence the custom deleter.
struct ReaderCloser {
    void operator()(DIDReader* reader) const { reader->Dispose(); }
};
using Reader = std::unique_ptr<DIDReader, ReaderCloser>;

// The reader works on a stream that the caller still owns. Declare the stream before the reader,
// so that the reader is disposed of first.
Reader NewReader(AStream* stream, int16_t videoTrack = 1) {
    return Reader(DIDReader::New(nullptr, stream, NewTrackLabel(kTrackKindVideo, videoTrack),
                                 nullptr, ER_25, nullptr, false));
}

TEST(DIDReader, MapsEveryFrameOfAFileWhereItLies) {
    TempDir dir;
    const struct {
        const char* name;
        std::vector<std::string> coding;
        FrameCheck check;
    } cases[] = {
        {"dv.mov",
         {"-s", "720x576", "-r", "25", "-c:v", "dvvideo", "-pix_fmt", "yuv420p"},
         kDvFrame},
        {"dv.dv",
         {"-s", "720x576", "-r", "25", "-c:v", "dvvideo", "-pix_fmt", "yuv420p"},
         kDvFrame},
        {"mjpeg.mov", {"-s", "64x48", "-c:v", "mjpeg"}, kJpegFrame},
        {"prores.mov", {"-s", "128x96", "-c:v", "prores_ks", "-profile:v", "2"}, kProResFrame},
        // Sound before the pictures: the frames do not start the file.
        {"mixed.mov", {"-s", "64x48", "-c:v", "mjpeg", "-c:a", "pcm_s16le"}, kJpegFrame},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        // Input 0 is the test picture and input 1 the sine tone. Just the pictures are mapped
        // here, so the tone stays out of the file unless the branch below adds it.
        std::vector<std::string> args = {"-f",        "lavfi", "-i",   "testsrc=rate=25",
                                         "-f",        "lavfi", "-i",   "sine",
                                         "-frames:v", "5",     "-map", "0:v"};
        // The sine source has no end of its own; -shortest stops it with the five pictures.
        if (std::string(c.name) == "mixed.mov") {
            args.insert(args.end(), {"-map", "1:a", "-shortest"});
        }
        // ffmpeg applies options to the next file named, so the coding options have to follow the
        // inputs and precede the output path.
        args.insert(args.end(), c.coding.begin(), c.coding.end());
        args.push_back(path);
        ASSERT_EQ(qeltest::RunFfmpeg(args), "");
        const auto packets = qeltest::VideoPacketPlaces(path);
        ASSERT_EQ(packets.size(), 5u);
        const std::string bytes = qeltest::ReadWholeFile<std::string>(path);

        const std::unique_ptr<AStream> stream(Open(path));
        ASSERT_EQ(stream->GetLength(), int64_t(bytes.size()));
        const Reader reader = NewReader(stream.get());
        const AFileMapper* mapper = reader->GetFileMapper();
        ASSERT_NE(mapper, nullptr);
        // No frame index exists for these files, so the reorder and display offsets checked below
        // are all zero.
        EXPECT_FALSE(mapper->HasFrameIndex());
        EXPECT_EQ(mapper->GetFrameIndex(), nullptr);
        EXPECT_EQ(reader->GetAttribute(kReaderCompressionAttribute), 0u);
        int64_t total = 0;
        for (int64_t i = 0; i < 5; ++i) {
            // The offset is asked of the reader and of its mapper, and both have to agree with
            // ffprobe.
            const int64_t offset = reader->GetPhysicalFileSampleOffset(i);
            const int64_t size = mapper->GetSampleSize(i, 1);
            EXPECT_EQ(offset, packets[size_t(i)].pos) << i;
            EXPECT_EQ(mapper->GetOffset(i), offset);
            EXPECT_EQ(size, packets[size_t(i)].size) << i;
            EXPECT_EQ(mapper->GetDiskToDisplayOffset(i), 0);
            EXPECT_EQ(mapper->GetReorder(i), 0);
            // Must come before the cut: substr silently shortens a range that runs past the end,
            // which would hide the real error.
            ASSERT_LE(offset + size, int64_t(bytes.size()));
            EXPECT_TRUE(c.check(bytes.substr(size_t(offset), size_t(size)))) << i;
            total += size;
        }
        // The size of a run of samples is the sum of their single sizes.
        EXPECT_EQ(mapper->GetSampleSize(0, 5), total);
        // Valid indices are 0 to 4, so 5 is the first one past the end; -1 covers the other side.
        EXPECT_EQ(qeltest::RaisedCode([&] { mapper->GetOffset(5); }), "CORE_INDEX_OUT_OF_RANGE");
        EXPECT_EQ(qeltest::RaisedCode([&] { reader->GetPhysicalFileSampleOffset(-1); }),
                  "CORE_INDEX_OUT_OF_RANGE");
    }
}

TEST(DIDReader, AFileRewrittenIsMappedAnew) {
    TempDir dir;
    const std::string path = dir / "clip.mov";
    // The same path holds three frames, then six. If the map of the first round were reused,
    // asking for frame 5 in the second round would be refused.
    for (int frames : {3, 6}) {
        ASSERT_EQ(qeltest::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25",
                                      "-frames:v", std::to_string(frames), "-c:v", "mjpeg", path}),
                  "");
        const std::unique_ptr<AStream> stream(Open(path));
        const Reader reader = NewReader(stream.get());
        EXPECT_NO_THROW(reader->GetPhysicalFileSampleOffset(frames - 1));
        EXPECT_EQ(qeltest::RaisedCode([&] { reader->GetPhysicalFileSampleOffset(frames); }),
                  "CORE_INDEX_OUT_OF_RANGE");
    }
}

TEST(DIDReader, FilesThatCannotBeMappedAreRefused) {
    TempDir dir;
    const std::string text = dir / "notes.mov";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the file is opened.
    std::ofstream(text) << "no media here";
    const std::string sound = dir / "tone.wav";
    ASSERT_EQ(qeltest::RunFfmpeg({"-f", "lavfi", "-i", "sine=duration=0.2", sound}), "");
    const std::string clip = dir / "clip.mov";
    ASSERT_EQ(qeltest::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v",
                                  "2", "-c:v", "mjpeg", clip}),
              "");

    // A missing file already fails in Open. The delete runs just when Open returns, so a stream
    // opened against expectation does not leak.
    EXPECT_EQ(qeltest::RaisedCode([&] { delete Open(dir / "none.mov"); }), "FILE_NOT_FOUND");
    // Both files open as plain byte streams; the refusal comes when a reader asks for a video
    // track in them.
    for (const std::string& path : {text, sound}) {
        const std::unique_ptr<AStream> stream(Open(path));
        EXPECT_EQ(qeltest::RaisedCode([&] { NewReader(stream.get()); }), "CORE_UNABLE_TO_DO")
            << path;
    }
    // A second video track the file does not have.
    const std::unique_ptr<AStream> stream(Open(clip));
    EXPECT_EQ(qeltest::RaisedCode([&] { NewReader(stream.get(), 2); }), "CORE_UNABLE_TO_DO");
    // A null stream has to raise the same code as an unmappable file.
    EXPECT_EQ(qeltest::RaisedCode([&] { NewReader(nullptr); }), "CORE_UNABLE_TO_DO");
}

}  // namespace
