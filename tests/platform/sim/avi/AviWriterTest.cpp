// The engine's AVI writer stand-in: the files it closes are AVI files that
// the independent readers take, and a chunk beyond the RIFF limit is refused
// without spoiling what was written.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "avi/AVIFile.h"
#include "core/Memory.h"
#include "core/XError.h"
#include "qelsim/Avi.h"

#include "support/AviReader.h"
#include "support/Probe.h"
#include "support/Process.h"
#include "support/RaisedCode.h"
#include "support/TempDir.h"

namespace {

std::u16string Utf16(const std::string& s) { return {s.begin(), s.end()}; }

struct Writer {
    TempDir dir;
    std::string path = dir / "w.avi";
    AVIFileRec* file = AVI_OpenFile(Utf16(path).c_str(), 11);
    AVIBitmapInfo* format = AVI_GetOutputFormat(FourCCLE("DIB "), 4, 8, 32, nullptr, 0);
    AVIStreamRec* video = nullptr;
    AVIStreamRec* audio = nullptr;
    int32_t frameIndex = 0;

    Writer() {
        video = AVI_OpenExportStream(file, format, FourCCLE("DIB "), 0, 1000000, 40000);
        tWAVEFORMATEX wave;
        wave.nChannels = 2;
        wave.nSamplesPerSec = 48000;
        wave.nAvgBytesPerSec = 192000;
        wave.nBlockAlign = 4;
        wave.wBitsPerSample = 16;
        audio = AVI_OpenExportStream(file, wave, 48000, 1, 2);
    }
    ~Writer() { Close(); }
    void Close() {
        if (file == nullptr) return;
        AVI_CloseStream(video);
        AVI_CloseStream(audio);
        AVI_CloseFile(file);
        file = nullptr;
        NvDisposePtr(format);
        format = nullptr;
    }
    uint32_t Frame(uint8_t value) {
        const std::vector<uint8_t> pixels(8 * 4 * 4, value);
        uint32_t written = 0;
        AVI_WriteVideoStream(video, &frameIndex, 1, pixels.data(), uint32_t(pixels.size()),
                             &written);
        return written;
    }
    uint32_t Samples(int32_t frames) {
        const std::vector<uint8_t> pcm(size_t(frames) * 4, 0x11);
        uint32_t written = 0;
        AVI_WriteAudioStream(audio, nullptr, pcm.data(), 0, frames, 2, &written);
        return written;
    }
};

TEST(AviWriter, ClosedFileIsReadByTheReaders) {
    Writer w;
    ASSERT_NE(w.video, nullptr);
    ASSERT_NE(w.audio, nullptr);
    for (uint8_t f = 0; f < 5; ++f) {
        EXPECT_EQ(w.Frame(f), 8u + 128);
        EXPECT_EQ(w.Samples(1920), 8u + 1920 * 4);
    }
    EXPECT_EQ(w.frameIndex, 5);
    w.Close();
    const auto avi = qeltest::ReadAvi(w.path);
    ASSERT_TRUE(avi.ok) << avi.error;
    EXPECT_EQ(avi.totalFrames, 5u);
    EXPECT_EQ(avi.microSecPerFrame, 40000u);
    ASSERT_EQ(avi.streams.size(), 2u);
    EXPECT_EQ(avi.streams[0].handler, "DIB ");
    EXPECT_EQ(avi.streams[0].height, 4);  // positive: bottom-up rows
    EXPECT_EQ(avi.streams[1].length, 5u * 1920);
    EXPECT_EQ(avi.index.size(), 10u);
    const auto probe = qeltest::ProbeMedia(w.path, {.frames = true});
    ASSERT_TRUE(probe.ok) << probe.error;
    ASSERT_NE(probe.Stream("video"), nullptr);
    EXPECT_EQ(probe.Stream("video")->frameRate, "25/1");
    EXPECT_EQ(probe.Stream("video")->frameCount, 5);
    ASSERT_NE(probe.Stream("audio"), nullptr);
    EXPECT_EQ(probe.Stream("audio")->SampleCount(), 5 * 1920);
    const auto info = qeltest::RunMediaInfo(w.path);
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.Get("Video", "FrameCount"), "5");
}

// The chunk that would pass the RIFF limit is refused whole; the file closes
// with everything before it and plays.
TEST(AviWriter, ChunkBeyondTheRiffLimitIsRefused) {
    Writer w;
    // Headers, three chunks of 136 bytes and their index fit; a fourth does not.
    qelsim::SetAviRiffLimit(4600);
    w.Frame(1);
    w.Frame(2);
    w.Frame(3);
    EXPECT_EQ(qeltest::RaisedCode([&] { w.Frame(4); }), "AVI_FILE_TOO_LARGE");
    EXPECT_EQ(w.frameIndex, 3);
    w.Close();
    const auto avi = qeltest::ReadAvi(w.path);
    ASSERT_TRUE(avi.ok) << avi.error;
    EXPECT_EQ(avi.Chunks("00db").size(), 3u);
    const auto r =
        qeltest::RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-i", w.path, "-f", "null", "-"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
}

TEST(AviWriter, MotionJpegFramesDecode) {
    TempDir dir;
    const std::string path = dir / "m.avi";
    AVIFileRec* file = AVI_OpenFile(Utf16(path).c_str(), 11);
    AVIBitmapInfo* format = AVI_GetOutputFormat(FourCCLE("MJPG"), 16, 32, 32, nullptr, 0);
    AVIStreamRec* video = AVI_OpenExportStream(file, format, FourCCLE("MJPG"), 0, 1000000, 40000);
    AVIDIB* dib = AVI_CreateDIB(16, 32, 32);
    AVICompressor* compressor =
        AVI_OpenCompressor(FourCCLE("MJPG"), 0, 0, 9000, format, nullptr, 0, nullptr);
    ASSERT_NE(compressor, nullptr);
    ASSERT_TRUE(AVI_CompressFrameStart(compressor, dib));
    int32_t index = 0;
    for (int f = 0; f < 3; ++f) {
        uint8_t* pixels = AVI_LockDIB(dib);
        for (int i = 0; i < 16 * 32 * 4; ++i) pixels[i] = uint8_t(i % 4 == 3 ? 255 : 40 * f);
        const uint8_t* out = nullptr;
        const int32_t n = AVI_CompressFrame(dib, compressor, &out);
        AVI_UnlockDIB(dib);
        uint32_t written = 0;
        AVI_WriteVideoStream(video, &index, 1, out, uint32_t(n), &written);
    }
    AVI_CompressFrameEnd(compressor, dib);
    AVI_CloseCompressor(compressor);
    AVI_DisposeDIB(dib);
    AVI_CloseStream(video);
    AVI_CloseFile(file);
    NvDisposePtr(format);
    const auto probe = qeltest::ProbeMedia(path);
    ASSERT_TRUE(probe.ok) << probe.error;
    ASSERT_NE(probe.Stream("video"), nullptr);
    EXPECT_EQ(probe.Stream("video")->codecName, "mjpeg");
    EXPECT_EQ(probe.Stream("video")->frameCount, 3);
    const auto avi = qeltest::ReadAvi(path);
    ASSERT_TRUE(avi.ok) << avi.error;
    EXPECT_EQ(avi.Chunks("00dc").size(), 3u);
}

}  // namespace
