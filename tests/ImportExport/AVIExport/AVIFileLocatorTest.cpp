// The AVI file's locators and streams: what they make of their formats,
// the size limit, the converter and the order in which everything closes.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qelsim/Avi.h"
#include "qelsim/Kit.h"

#include "AviStreamRig.h"
#include "support/RaisedCode.h"

namespace {

using namespace avitest;

// Filters the "avi" call log by exact call name and keeps the log's order. Nothing here clears the
// log, so a result covers whatever has been logged so far, not just the last action.
std::vector<std::string> AviCalls(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& c : qelsim::CallLogOf("avi")) {
        if (c.call == name) out.push_back(c.Text());
    }
    return out;
}

TEST(AVIFileLocator, WithoutFormatsStillCreatesTheFile) {
    StreamRig rig(8, 4);
    // A field count of 0 leaves the video stream out, and Open without audio vitals leaves out the
    // audio one. The tests below use the same setting to work with the bare file or with audio
    // alone.
    rig.video.fieldCount = 0;
    rig.Open();
    EXPECT_EQ(rig.locator->GetVideoLocator(), nullptr);
    EXPECT_EQ(rig.locator->GetAudioLocator(), nullptr);
    const auto avi = rig.Finish();
    ASSERT_TRUE(avi.ok) << avi.error;
    EXPECT_EQ(avi.streamCount, 0u);
    EXPECT_TRUE(avi.chunks.empty());
}

struct SizeCase {
    uint64_t written;
    uint64_t more;
    bool fits;
};

// The limit holds at exactly 1,999,000,000 bytes; the count does not wrap at 4 GiB.
TEST(AVIFileLocator, SizeCheckCountsIn64Bits) {
    const SizeCase cases[] = {
        {1999000000 - 10, 10, true},
        {1999000000 - 10, 11, false},
        {0, 1999000001, false},
        {4294967000, 1000, false},  // 32 bits would wrap to 704 and pass
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.written) + " + " + std::to_string(c.more));
        StreamRig rig(8, 4);
        rig.video.fieldCount = 0;
        rig.Open();
        // Raises the running total without writing data, so totals near 2 GB and 4 GiB need no
        // such file on disk.
        rig.locator->AddBytesWritten(c.written);
        if (c.fits) {
            EXPECT_TRUE(rig.locator->CheckSize(c.more));
        } else {
            // A refusal is raised, not returned as false, so the two outcomes need separate
            // branches. With 10 bytes left below the limit, 10 more pass and 11 raise.
            EXPECT_EQ(qeltest::RaisedCode([&] { rig.locator->CheckSize(c.more); }), kAVIErrMaxSize);
        }
    }
}

// Audio counts the bytes its samples take (frames times block alignment),
// against the same total as video.
TEST(AVIAudioStream, SizeLimitCountsBytesOfSamples) {
    // Room for exactly one chunk: 250 stereo frames of 4 bytes make 1000, plus 8 for the chunk
    // header. The limit is declared before the rig and so is destroyed after it.
    SizeLimit limit(1000 + 8);
    StreamRig rig(8, 4);
    rig.video.fieldCount = 0;
    const audioVitals_t stereo = Pcm(2, 2);
    rig.Open(&stereo);
    const std::vector<uint8_t> samples(4 * 300, 1);
    AAVIAudioLocator* audio = rig.locator->GetAudioLocator();
    ASSERT_NE(audio, nullptr);
    audio->WriteSamples(samples.data(), 250);  // 1000 bytes, 1008 with the chunk header
    EXPECT_EQ(rig.locator->GetBytesWritten(), 1008u);
    // The total already equals the limit of 1008, so even one more frame of 4 bytes must raise.
    // The refused samples must leave no chunk behind, which the chunk count below confirms.
    EXPECT_EQ(qeltest::RaisedCode([&] { audio->WriteSamples(samples.data(), 1); }), kAVIErrMaxSize);
    const auto avi = rig.Finish();
    ASSERT_TRUE(avi.ok) << avi.error;
    // Adding both chunk ids keeps the check independent of the number the audio stream gets when
    // there is no video stream.
    ASSERT_EQ(avi.Chunks("01wb").size() + avi.Chunks("00wb").size(), 1u);
    EXPECT_EQ(avi.chunks[0].size, 1000u);
}

TEST(AVIVideoStream, FrameDurationIsMicrosecondsOfTheRate) {
    // Rates are 16.16 fixed point, so 25 << 16 gives 1,000,000 / 25 = 40000. Fractions are cut
    // off, not rounded: 29.97 gives about 33366.7 and becomes 33366. A rate of 0 yields 0 instead
    // of a division by zero.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {25u << 16, 40000},
        {uint32_t(29.97 * 65536), 33366},
        {30u << 16, 33333},
        {0, 0},
    };
    for (const auto& [rate, duration] : cases) {
        EXPECT_EQ(AVIVideoStream::FrameDurationMicroseconds(rate), duration) << rate;
    }
}

// What the factories raise; each leaves no object behind (the test host
// counts the engine objects, files and streams alive).
TEST(AVIFileLocator, SetUpFailuresRaiseTheirTexts) {
    // The script runs on a built rig just before Open, so it can either change the video format or
    // plan a fault in the engine. The number in PlanFault picks the call that fails: video opens
    // first, so the second OpenExportStream is the audio stream's.
    struct Case {
        const char* name;
        std::function<void(StreamRig&)> script;
        bool audio;
        const char* text;
    };
    const Case cases[] = {
        {"no file", [](StreamRig&) { qelsim::PlanFault("avi", "OpenFile", 1); }, false,
         kAVIErrCreateFile},
        {"no video stream", [](StreamRig&) { qelsim::PlanFault("avi", "OpenExportStream", 1); },
         false, kAVIErrVideoStream},
        {"rate 0", [](StreamRig& r) { r.video.frameRate16 = 0; }, false, kAVIErrVideoStream},
        {"compressed codec without compressor",
         [](StreamRig& r) { r.video.codec = FourCCLE("MJPG"); }, false, kAVIErrNoCompressor},
        {"no audio stream", [](StreamRig&) { qelsim::PlanFault("avi", "OpenExportStream", 2); },
         true, kAVIErrAudioStream},
        {"no converter", [](StreamRig&) { qelsim::PlanFault("avi", "acmInit", 1); }, true,
         kAVIErrConverter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamRig rig(8, 4);
        c.script(rig);
        const audioVitals_t stereo = Pcm(2, 2);
        EXPECT_EQ(qeltest::RaisedCode([&] { rig.Open(c.audio ? &stereo : nullptr); }), c.text);
        // After a failed Open the rig must hold no locator, so there is nothing left to finish.
        EXPECT_EQ(rig.locator, nullptr);
    }
}

TEST(AVIFileLocator, DirectCallsRaise) {
    StreamRig rig(8, 4);
    rig.Open();
    EXPECT_EQ(qeltest::RaisedCode([&] { rig.locator->OpenStream(4, 0); }), kAVIErrDirectCall);
    EXPECT_EQ(qeltest::RaisedCode([&] { rig.Video()->Read(); }), kAVIErrNotImplemented);
    rig.Finish();
}

TEST(AVIVideoStream, ClosingTwiceClosesOnce) {
    StreamRig rig(8, 4);
    rig.Open();
    rig.Video()->Close();
    rig.Video()->Close();
    // Counted before and after Finish: the first check shows that the second Close did nothing,
    // the later one that Finish does not close the stream again. The exact counts need a log
    // without closes from earlier tests.
    EXPECT_EQ(AviCalls("CloseStream").size(), 1u);
    rig.Finish();
    EXPECT_EQ(AviCalls("CloseStream").size(), 1u);
    EXPECT_EQ(AviCalls("CloseFile").size(), 1u);
}

// Deleting the file locator while its streams are open closes each once,
// before the file, so the file's headers count every chunk.
TEST(AVIFileLocator, DestructorClosesOpenStreamsBeforeTheFile) {
    StreamRig rig(8, 4);
    const audioVitals_t stereo = Pcm(2, 2);
    rig.Open(&stereo);
    // Kept apart from the locator because the stream object outlives it: the locator's Dispose
    // closes the stream, but the object is disposed of separately further down.
    AVIVideoStream* video = rig.Video();
    std::vector<uint8_t> frame(8 * 4 * 4, 100);
    video->SetGeometry(1, 4, 8, 0, 0, {0x55444546, -1, false});
    video->WriteFrame(reinterpret_cast<char*>(frame.data()), uint32_t(frame.size()));
    std::vector<uint8_t> samples(4 * 100, 0);
    rig.locator->GetAudioLocator()->WriteSamples(samples.data(), 100);

    rig.locator->Dispose();
    // The locator is gone, so the rig must not keep pointing at it. The file is therefore read by
    // its path below instead of through Finish.
    rig.locator = nullptr;
    std::vector<std::string> order;
    for (const auto& c : qelsim::CallLogOf("avi")) {
        if (c.call == "CloseStream" || c.call == "CloseFile") order.push_back(c.Text());
    }
    // The numbers in the stream entries match what was written, one video frame and 100 audio
    // frames. Comparing the whole list fixes the order as well as the counts.
    EXPECT_EQ(order, (std::vector<std::string>{"CloseStream(video, 1)", "CloseStream(audio, 100)",
                                               "CloseFile(2)"}));
    video->Dispose();  // its owner's disposal, after the file: nothing more to close
    EXPECT_EQ(AviCalls("CloseStream").size(), 2u);
    const auto avi = qeltest::ReadAvi(rig.path);
    ASSERT_TRUE(avi.ok) << avi.error;
    ASSERT_EQ(avi.streams.size(), 2u);
    EXPECT_EQ(avi.streams[0].length, 1u);
    EXPECT_EQ(avi.streams[1].length, 100u);
}

// A source of another sample size gets a converter of its own; samples of
// 24 bits land in the 16-bit stream as their top 16 bits.
TEST(AVIAudioStream, ConverterFollowsTheSourceFormat) {
    StreamRig rig(8, 4);
    rig.video.fieldCount = 0;
    const audioVitals_t mono16 = Pcm(2, 1);
    rig.Open(&mono16);
    AAVIAudioLocator* audio = rig.locator->GetAudioLocator();
    const std::vector<uint8_t> sixteen = {0x34, 0x12, 0xCD, 0xAB};
    audio->WriteSamples(sixteen.data(), 2);
    audio->SetSourceFormat(Pcm(3, 1));
    // Little-endian samples 0x567800 and 0x8002FF. Their low bytes are dropped without rounding,
    // giving 0x5678 and 0x8002; rounding would have turned the second into 0x8003.
    const std::vector<uint8_t> twentyFour = {0x00, 0x78, 0x56, 0xFF, 0x02, 0x80};
    audio->WriteSamples(twentyFour.data(), 2);
    audio->SetSourceFormat(Pcm(3, 1));  // the same source: the converter stays
    // One converter for the 16-bit source and one for the 24-bit source. The repeated format must
    // not start a third.
    EXPECT_EQ(AviCalls("acmInit").size(), 2u);
    const auto avi = rig.Finish();
    ASSERT_TRUE(avi.ok) << avi.error;
    ASSERT_EQ(avi.chunks.size(), 2u);
    EXPECT_EQ(avi.chunks[0].data, sixteen);
    EXPECT_EQ(avi.chunks[1].data, (std::vector<uint8_t>{0x78, 0x56, 0x02, 0x80}));
}

TEST(AVIVideoStream, CompressionStartsOnlyForCompressedCodecs) {
    for (const uint32_t codec : {FourCCLE("DIB "), qelsim::kAviFailingCodec}) {
        SCOPED_TRACE(codec);
        // The log carries over from one pass of the loop to the next, so the starts are counted as
        // a difference.
        const size_t startsBefore = AviCalls("CompressFrameStart").size();
        StreamRig rig(8, 4, codec);
        rig.video.outputFormat = AVI_GetOutputFormat(codec, 4, 8, 32, nullptr, 0);
        AVICompressor* compressor =
            codec == FourCCLE("DIB ")
                ? nullptr
                : AVI_OpenCompressor(codec, 0, 0, 0, rig.video.outputFormat, nullptr, 0, nullptr);
        rig.video.compressor = compressor;
        if (codec != FourCCLE("DIB ")) {
            ASSERT_NE(compressor, nullptr);
        }
        rig.Open();
        std::vector<uint8_t> frame(8 * 4 * 4, 50);
        rig.Video()->SetGeometry(1, 4, 8, 0, 0, {0x55444546, -1, false});
        // A size of 0 is accepted with a full frame here, whereas the conversion tests show a
        // nonzero size that is too short being refused.
        rig.Video()->WriteFrame(reinterpret_cast<char*>(frame.data()), 0);
        EXPECT_EQ(AviCalls("CompressFrameStart").size() - startsBefore,
                  codec == FourCCLE("DIB ") ? 0u : 1u);
        const auto avi = rig.Finish();
        // The test opened the compressor and closes it itself, after Finish, when the stream no
        // longer needs it.
        AVI_CloseCompressor(compressor);
        ASSERT_TRUE(avi.ok) << avi.error;
        EXPECT_EQ(avi.Chunks("00db").size(), 1u);  // uncompressed either way
        EXPECT_EQ(avi.Chunks("00db")[0]->size, 8u * 4 * 4);
    }
}

}  // namespace
