/*
 * Drives the Ryd file manager wrapper against a simulated file manager and checks what was called,
 * what reached the finished file and which errors came out. The fixture owns a temporary path and
 * an unopened wrapper; a test opens it, feeds video, ancillary or audio data, then closes it and
 * reads the file back. Two kinds of evidence are compared: the simulator's text log of calls, and
 * the tracks parsed from the file, with video on track 0, ancillary data on 4 and audio pairs from
 * 8 up. Failures, held writes and clock steps are injected through global simulator functions, so
 * they must be set before the call they are meant to hit. Buffers return on other threads, which
 * is why conditions that depend on a return are polled rather than checked once.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/XError.h"
#include "qelsim/Assert.h"
#include "qelsim/Clock.h"
#include "qelsim/Console.h"
#include "qelsim/FileMgr.h"
#include "qelsim/MediaEncode.h"

#include "ImportExport/RydExport/RydFileMgrWrapper.h"
#include "base/ByteOrder.h"
#include "support/Eventually.h"
#include "support/Probe.h"
#include "support/RaisedCode.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qelsim::FileMgrCall;

// The fields are format, edit rate, bit rate, format code, GOP length and width. The GOP length of
// 12 and format code 2 make it MPEG-2 of type 2, and the width of 1440 gives sub-kind 1.
constexpr RydVideoParams kHdv1080i25{kVideoFormat_1080i, ER_25, 25000000, 2, 12, 1440};
constexpr RydAudioParams kNoAudio{};
// Enough for MPEG-2 pictures. An AVC open asserts on it, because its mapper information is not
// marked valid.
const VideoInfo_t kNoMapperInfo{};

// The file manager's calls but the buffers.
std::vector<std::string> SetupCalls() {
    // The log is copied and the copy filtered, so the simulator's own log stays whole for later
    // checks. Leaving out the buffers keeps the positions of the setup calls fixed, and tests
    // index into them.
    std::vector<std::string> calls = qelsim::FileMgrCallLog();
    std::erase_if(calls, [](const std::string& c) { return c.starts_with("AddBuffer("); });
    return calls;
}

std::vector<std::string> BufferCalls() {
    // The complement of SetupCalls. An entry reads track, flags and byte count, with "-> false"
    // added when the call was refused. In the flags 0x8 marks a track's first buffer and 0x10 its
    // last.
    std::vector<std::string> calls = qelsim::FileMgrCallLog();
    std::erase_if(calls, [](const std::string& c) { return !c.starts_with("AddBuffer("); });
    return calls;
}

class RydFileMgrWrapperTest : public testing::Test {
protected:
    void Open(const RydVideoParams& video = kHdv1080i25, const RydAudioParams& audio = kNoAudio,
              bool hasAnc = false) {
        m_wrapper->Open(m_hostPath.c_str(), video, audio, hasAnc);
    }
    // Returns the code of the error raised by Open, so a refusal can be compared as plain text.
    std::string OpenError(const RydVideoParams& video, const RydAudioParams& audio = kNoAudio,
                          bool hasAnc = false) {
        return qeltest::RaisedCode([&] { Open(video, audio, hasAnc); });
    }
    // Closes the file and reads it back.
    qelsim::RydFile Finish() {
        // The wrapper must be closed before it is destroyed: destroying an open one aborts the
        // export and removes the file. Afterwards m_wrapper is null, so a test may still read the
        // call log but not call the wrapper.
        m_wrapper->Close();
        m_wrapper.reset();
        // Every buffer must have come back and the file manager must be gone by now. These are
        // EXPECTs, so the file is still read when one of them fails.
        EXPECT_EQ(qelsim::FileMgrBuffersOutstanding(), 0);
        EXPECT_EQ(qelsim::LiveFileMgrs(), 0);
        return qelsim::ReadRydFile(m_path);
    }
    // Each frame is three bytes in a single part, with a null second part of length 0, and becomes
    // one buffer. Only the final frame of the call carries the last mark, and only when asked for.
    void AddFrames(int n, bool last = false) {
        const Bytes frame{1, 2, 3};
        for (int i = 0; i < n; ++i) {
            m_wrapper->AddVideoFrame(frame.data(), 3, nullptr, 0, last && i == n - 1,
                                     kNoMapperInfo);
        }
    }
    // Reads through the live wrapper, so it can't be used after Finish or a reset.
    int64_t InUse(int32_t pool) { return m_wrapper->GetBufferManager()->InUse(pool); }

    // The order of these members matters: each path is built from the one before it. The wrapper
    // comes last and is therefore destroyed first, while the directory object still exists.
    TempDir m_dir;
    std::string m_path = m_dir / "clip.ryd";
    // Each char becomes one UTF-16 unit, which is exact for ASCII paths.
    std::u16string m_hostPath{m_path.begin(), m_path.end()};
    std::unique_ptr<RydFileMgrWrapper> m_wrapper = std::make_unique<RydFileMgrWrapper>(false);
};

// --- Open -------------------------------------------------------------------

TEST_F(RydFileMgrWrapperTest, OpenDescribesTheVideoAncAndAudioTracksInOrder) {
    // Three channels make two pairs, the second one half filled. Hence open flags 0x311: 0x1 for
    // video, 0x10 for ancillary data, 0x100 and 0x200 for the two audio tracks.
    Open(kHdv1080i25, {2, 48000, 3}, true);
    // The numbers follow from the parameters. An ancillary packet is 16424 bytes, and at 25 frames
    // a second that is 410600 bytes. A stereo frame is 2 * 2 = 4 bytes, times 48000 gives 192000;
    // the half-filled pair gets the same figures, since its missing side is written too.
    const std::vector<std::string> expected = {
        "Create(1, 5)",
        "SetBackgroundWriting(1)",
        "Open(" + m_path + ", 1, 0x311)",
        "AttachRecordCallback()",
        "SetCompressionType(2, 0, 1, [03 01 03 03 02 0C 03 03 01], 9)",
        "SetExpectedBandwidth(25, 0)",
        "SetByteRate(410600, 4)",
        "SetSampleSize(16424, 4)",
        "SetCompressionType(32, 8, 1, none, 0)",
        "SetByteRate(192000, 8)",
        "SetSampleSize(4, 8)",
        "SetCompressionType(32, 9, 1, none, 0)",
        "SetByteRate(192000, 9)",
        "SetSampleSize(4, 9)",
    };
    EXPECT_EQ(qelsim::FileMgrCallLog(), expected);
    EXPECT_EQ(m_wrapper->GetEditRate(), 25.0);
    EXPECT_EQ(m_wrapper->GetMaxAudioChannels(), 16);

    const qelsim::RydFile file = Finish();
    ASSERT_TRUE(file.ok) << file.error;
    EXPECT_TRUE(file.complete);
    EXPECT_EQ(file.openFlags, 0x311u);
    // The same nine bytes as in the SetCompressionType entry, now read from the file; the sixth,
    // 12, is the GOP length.
    EXPECT_EQ(file.Track(0)->params, (Bytes{3, 1, 3, 3, 2, 12, 3, 3, 1}));
}

TEST_F(RydFileMgrWrapperTest, TwentyFourBitAudioIsPcmFormatTwoWithSixByteFrames) {
    // One channel still makes a stereo track: 3 bytes * 2 sides = 6 bytes a frame, and 6 * 48000 =
    // 288000 bytes a second.
    Open(kHdv1080i25, {3, 48000, 1}, false);
    const std::vector<std::string> calls = SetupCalls();
    // An audio track is described by three calls at the end of the setup, so with a single track
    // the last three entries are its own.
    const std::vector<std::string> audio(calls.end() - 3, calls.end());
    EXPECT_EQ(audio, (std::vector<std::string>{"SetCompressionType(32, 8, 2, none, 0)",
                                               "SetByteRate(288000, 8)", "SetSampleSize(6, 8)"}));
}

// One format and rate with the standard number that Create should receive.
struct StandardCase {
    videoFormat_t format;
    ExactEditRate_t rate;
    int32_t standard;  // 0: refused
};

class VideoStandardCases : public RydFileMgrWrapperTest,
                           public testing::WithParamInterface<StandardCase> {};

TEST_P(VideoStandardCases, FollowFromTheFormatAndTheRate) {
    RydVideoParams video = kHdv1080i25;
    video.videoFormat = GetParam().format;
    video.editRate = GetParam().rate;
    if (GetParam().standard == 0) {
        EXPECT_EQ(OpenError(video), "unrecognized video format");
        // The standard is worked out before the file manager is created, so a refusal leaves no
        // call behind, not even Create.
        EXPECT_TRUE(qelsim::FileMgrCallLog().empty());
        return;
    }
    Open(video);
    EXPECT_EQ(qelsim::FileMgrCallLog().front(),
              "Create(1, " + std::to_string(GetParam().standard) + ")");
}

// A rate alone does not decide: 29.97 gives standard 4 for 1080i but is refused for 720p, and 50
// gives 3 for 720p but is refused for 1080i. The pair {2997000, -5} must give the same standard as
// ER_29_97, so the match cannot depend on one spelling of the rate.
INSTANTIATE_TEST_SUITE_P(Standards, VideoStandardCases,
                         testing::Values(StandardCase{kVideoFormat_1080i, ER_29_97, 4},
                                         StandardCase{kVideoFormat_1080i, {2997000, -5}, 4},
                                         StandardCase{kVideoFormat_1080i, ER_25, 5},
                                         StandardCase{kVideoFormat_720p, ER_59_940, 2},
                                         StandardCase{kVideoFormat_720p, ER_50, 3},
                                         StandardCase{kVideoFormat_720p, ER_29_97, 0},
                                         StandardCase{kVideoFormat_1080i, ER_50, 0},
                                         StandardCase{kVideoFormat_1080p, ER_25, 0}));

// One set of video parameters with the expected head of the SetCompressionType entry and the
// expected bandwidth, both as they are printed in the log.
struct CompressionCase {
    int32_t bitRate;
    int32_t gopLength;
    int32_t formatCode;
    videoFormat_t format;
    int32_t width;
    const char* compression;  // the parameter block follows from the GOP length
    const char* bandwidth;
};

class CompressionCases : public RydFileMgrWrapperTest,
                         public testing::WithParamInterface<CompressionCase> {};

TEST_P(CompressionCases, FollowFromTheBitRateAndTheGopLength) {
    const CompressionCase& c = GetParam();
    // The rate has to form a known standard with the format, or Open would refuse before it looks
    // at the compression. 720p goes with 50 and 1080i with 25.
    const ExactEditRate_t rate = c.format == kVideoFormat_720p ? ER_50 : ER_25;
    Open({c.format, rate, c.bitRate, c.formatCode, c.gopLength, c.width});
    // Two hexadecimal digits and the terminating zero. The longest GOP in the table is 24, printed
    // as 18.
    char gop[3];
    std::snprintf(gop, sizeof gop, "%02X", c.gopLength);
    const std::vector<std::string> calls = SetupCalls();
    // Without audio or ancillary data the setup is six calls, the last two being the compression
    // at index 4 and the bandwidth at index 5.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[4], std::string("SetCompressionType(") + c.compression + ", [03 01 03 03 02 " +
                            gop + " 03 03 01], 9)");
    EXPECT_EQ(calls[5], std::string("SetExpectedBandwidth(") + c.bandwidth + ", 0)");
}

// The groups stand in the order in which a rate is tried. For type 13 the bandwidth is two thirds
// of the rate: 18000000 gives 12, 37500000 gives 25 and 75000000 gives 50. For MPEG-2 it is the
// rate cut to whole millions, so 19700000 gives 19. A GOP length of 24 falls outside the MPEG-2
// range, and 25000000 then becomes type 14.
INSTANTIATE_TEST_SUITE_P(
    Classes, CompressionCases,
    testing::Values(
        // Type 13 rates win over a GOP length.
        CompressionCase{17999872, 12, 0, kVideoFormat_1080i, 1440, "13, 0, 2", "12"},
        CompressionCase{18000000, 0, 0, kVideoFormat_1080i, 1440, "13, 0, 2", "12"},
        CompressionCase{37500000, 12, 0, kVideoFormat_1080i, 1440, "13, 0, 2", "25"},
        CompressionCase{37499904, 12, 0, kVideoFormat_1080i, 1440, "13, 0, 2", "25"},
        CompressionCase{74999808, 0, 0, kVideoFormat_1080i, 1920, "13, 0, 2", "50"},
        CompressionCase{75000000, 0, 0, kVideoFormat_1080i, 1920, "13, 0, 2", "50"},
        // The rounded type 14 rates too.
        CompressionCase{24999936, 12, 2, kVideoFormat_1080i, 1440, "14, 0, 2", "25"},
        CompressionCase{34996224, 12, 2, kVideoFormat_1080i, 1440, "14, 0, 2", "35"},
        CompressionCase{49999872, 12, 2, kVideoFormat_1080i, 1920, "14, 0, 2", "50"},
        // A GOP length of 1 to 23 is MPEG-2: the type from the format code,
        // the bandwidth in whole Mbit/s, sub-kind 1 for 1440-wide 1080 lines.
        CompressionCase{35000000, 12, 3, kVideoFormat_1080i, 1440, "1, 0, 1", "35"},
        CompressionCase{25000000, 1, 2, kVideoFormat_1080i, 1920, "2, 0, 0", "25"},
        CompressionCase{17500000, 23, 7, kVideoFormat_720p, 1280, "0, 0, 0", "17"},
        CompressionCase{19700000, 6, 2, kVideoFormat_720p, 1440, "2, 0, 0", "19"},
        // Otherwise the plain type 14 rates.
        CompressionCase{35000000, 0, 2, kVideoFormat_1080i, 1440, "14, 0, 2", "35"},
        CompressionCase{25000000, 24, 2, kVideoFormat_1080i, 1440, "14, 0, 2", "25"},
        CompressionCase{50000000, 0, 2, kVideoFormat_1080i, 1920, "14, 0, 2", "50"}));

TEST_F(RydFileMgrWrapperTest, AnUnknownBitRateWithoutAGopIsRefused) {
    // With a GOP length of 0 the MPEG-2 branch does not apply, so a rate has to match a known one
    // exactly; 12345678 matches none. No file manager may be left alive after the refusal.
    EXPECT_EQ(OpenError({kVideoFormat_1080i, ER_25, 12345678, 2, 0, 1440}),
              "unrecognized video bit rate");
    EXPECT_EQ(qelsim::LiveFileMgrs(), 0);
}

// A channel count and the ancillary switch with the flags that Open should pass on.
struct OpenFlagsCase {
    int32_t channels;
    bool anc;
    const char* flags;
};

class OpenFlagsCases : public RydFileMgrWrapperTest,
                       public testing::WithParamInterface<OpenFlagsCase> {};

TEST_P(OpenFlagsCases, OpenOneAudioTrackPerPair) {
    Open(kHdv1080i25, {2, 48000, GetParam().channels}, GetParam().anc);
    // Open is the third setup call, after Create and SetBackgroundWriting.
    EXPECT_EQ(SetupCalls()[2], "Open(" + m_path + ", 1, " + GetParam().flags + ")");
}

// Each started pair sets one bit from 0x100 upwards, so 3 channels set 0x100 and 0x200. Sixteen
// channels fill all eight bits, 0xFF00, and a seventeenth adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Pairs, OpenFlagsCases,
    testing::Values(OpenFlagsCase{0, false, "0x1"}, OpenFlagsCase{0, true, "0x11"},
                    OpenFlagsCase{1, false, "0x101"}, OpenFlagsCase{3, false, "0x301"},
                    OpenFlagsCase{3, true, "0x311"}, OpenFlagsCase{16, false, "0xFF01"},
                    OpenFlagsCase{17, false, "0xFF01"}));

TEST_F(RydFileMgrWrapperTest, SixteenChannelsUseTracksEightToFifteen) {
    Open(kHdv1080i25, {2, 48000, 16}, false);
    const std::vector<std::string> calls = SetupCalls();
    for (int pair = 1; pair <= 8; ++pair) {
        const std::string track = std::to_string(7 + pair);
        // The first six calls belong to the general setup and the video. Each pair then takes
        // three, so pair 1 starts at index 6 on track 8 and pair 8 at index 27 on track 15.
        EXPECT_EQ(calls[6 + 3 * (pair - 1)], "SetCompressionType(32, " + track + ", 1, none, 0)");
    }
    EXPECT_EQ(calls.size(), 6u + 24u);
}

TEST_F(RydFileMgrWrapperTest, AudioOfOtherSampleSizesIsRefused) {
    // Only 2 and 3 bytes per sample have a PCM format in these tests; 4 is turned down with its
    // own text.
    EXPECT_EQ(OpenError(kHdv1080i25, {4, 48000, 2}), "Invalid bytes per sample.");
}

TEST_F(RydFileMgrWrapperTest, AFailedOpenNamesThePath) {
    // The path itself is good, so the injected failure gets the general text. A path with a bad
    // name gets a different one, tested next.
    qelsim::FailFileMgrCallAt(FileMgrCall::Open, 1);
    try {
        Open();
        FAIL() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetCode(), "Ryd FileManger Open failed.");
        // An ASSERT, because the next line dereferences the pointer.
        ASSERT_NE(e.FindParam("str path"), nullptr);
        EXPECT_EQ(*e.FindParam("str path"), m_path);
    }
}

TEST_F(RydFileMgrWrapperTest, AnOpenThatFailsOnABadNameSaysSo) {
    // The folder does not exist, so the open fails without an injected error, and the question
    // mark makes the name itself a bad one.
    const std::string bad = m_dir / "no such folder/tape?1.ryd";
    const std::u16string hostBad(bad.begin(), bad.end());
    try {
        m_wrapper->Open(hostBad.c_str(), kHdv1080i25, kNoAudio, false);
        FAIL() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetCode(), "Ryd FileManager: Invalid tape ID or file name");
        EXPECT_EQ(*e.FindParam("str path"), bad);
    }
    m_wrapper.reset();
    EXPECT_EQ(qelsim::LiveFileMgrs(), 0);
}

// The k-th call of one kind is made to fail, and the error text expected for it.
struct SetupFailureCase {
    FileMgrCall call;
    int k;
    const char* error;
};

class SetupFailureCases : public RydFileMgrWrapperTest,
                          public testing::WithParamInterface<SetupFailureCase> {};

TEST_P(SetupFailureCases, RaiseTheirOwnTextAndLeaveNoFile) {
    qelsim::FailFileMgrCallAt(GetParam().call, GetParam().k);
    // Ancillary data and one audio pair are both switched on so that the second call of a kind
    // exists. The first SetByteRate is for the ancillary track, the second for audio; the first
    // SetCompressionType is for video, the second for audio.
    EXPECT_EQ(OpenError(kHdv1080i25, {2, 48000, 2}, true), GetParam().error);
    // The exporter sets the abort flag after a failure.
    m_wrapper->SetAbort(true);
    // Whether the file had already been opened depends on the case. Create and
    // SetBackgroundWriting fail before that point, the others after it, and in both the path must
    // be empty once the wrapper is gone.
    m_wrapper.reset();
    EXPECT_EQ(qelsim::LiveFileMgrs(), 0);
    EXPECT_FALSE(std::filesystem::exists(m_path));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, SetupFailureCases,
    testing::Values(
        SetupFailureCase{FileMgrCall::Create, 1, "Ryd FileManger CreateFileMgr failed."},
        SetupFailureCase{FileMgrCall::SetBackgroundWriting, 1,
                         "Ryd FileManger SetBackgroundWriting failed."},
        SetupFailureCase{FileMgrCall::AttachRecordCallback, 1,
                         "Ryd FileManger AttachRecordCallback failed."},
        SetupFailureCase{FileMgrCall::SetCompressionType, 1,
                         "Ryd FileManger SetCompressionType failed."},
        SetupFailureCase{FileMgrCall::SetExpectedBandwidth, 1,
                         "Ryd FileManger SetExpectedBandwidth failed."},
        SetupFailureCase{FileMgrCall::SetByteRate, 1, "Ryd FileManger SetByteRate failed."},
        SetupFailureCase{FileMgrCall::SetSampleSize, 1, "Ryd FileManger SetSampleSize failed."},
        SetupFailureCase{FileMgrCall::SetCompressionType, 2,
                         "Ryd FileManger SetCompressionType failed."},
        SetupFailureCase{FileMgrCall::SetByteRate, 2, "Ryd FileManger SetByteRate failed."},
        SetupFailureCase{FileMgrCall::SetSampleSize, 2, "Ryd FileManger SetSampleSize failed."}));

// --- Video ------------------------------------------------------------------

TEST_F(RydFileMgrWrapperTest, Mpeg2PicturesAreWrittenWithTheirTypeAndTemporalReference) {
    qelsim::VideoEncoder encoder(qelsim::Mpeg2LongGopSettings(
        352, 288, 25, 1, false, 4000000, false, qelsim::ChromaFormat::k420, 12));
    std::vector<qelsim::CodedPicture> pictures;
    // The encoder may hand out pictures later than their source frames, so a call can give none or
    // several. Flush delivers those still inside; without it the stream would end short of 14
    // frames.
    for (int64_t f = 0; f < 14; ++f) {
        for (auto& p : encoder.EncodeGenerated(7, f)) pictures.push_back(std::move(p));
    }
    for (auto& p : encoder.Flush()) pictures.push_back(std::move(p));

    Open();
    Bytes stream;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const Bytes& b = pictures[i].bytes;
        stream.insert(stream.end(), b.begin(), b.end());
        // One picture comes in two parts.
        const int32_t split = i == 2 ? int32_t(b.size() / 2) : int32_t(b.size());
        // Picture 2 is cut in half. For the others the first part is the whole picture and the
        // second has length 0, so its pointer, one past the end, is not to be read.
        m_wrapper->AddVideoFrame(b.data(), split, b.data() + split, int32_t(b.size()) - split,
                                 i + 1 == pictures.size(), kNoMapperInfo);
    }
    // The video time counts the pictures accepted, not bytes: 14 pictures at 25 a second are 0.56
    // seconds.
    EXPECT_DOUBLE_EQ(m_wrapper->GetVideoTime(), double(pictures.size()) / 25.0);

    const qelsim::RydFile file = Finish();
    ASSERT_TRUE(file.ok) << file.error;
    const auto blocks = file.Blocks(0);
    ASSERT_EQ(blocks.size(), pictures.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        uint32_t flags = 0x400;
        switch (pictures[i].type) {
            case qelsim::PictureType::I:
                flags |= 0x1;
                break;
            case qelsim::PictureType::P:
                flags |= 0x100;
                break;
            case qelsim::PictureType::B:
                flags |= 0x200;
                break;
        }
        if (i == 0) flags |= 0x8;
        if (i + 1 == blocks.size()) flags |= 0x10;
        EXPECT_EQ(blocks[i]->flags, flags) << i;
        // A block keeps a single byte here, hence the cast of the temporal reference.
        EXPECT_EQ(blocks[i]->pictureByte, uint8_t(pictures[i].temporalReference)) << i;
        EXPECT_EQ(blocks[i]->data, pictures[i].bytes) << i;
    }

    // The video track is the elementary stream, as ffprobe reads it.
    const std::string es = m_dir / "video.m2v";
    std::ofstream(es, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
    // The track must equal the joined pictures byte for byte, including the split one. That is
    // what lets the probe of the separate file stand for the track.
    ASSERT_EQ(file.TrackData(0), stream);
    const auto probe = qeltest::ProbeMedia(es, {.inputFormat = "mpegvideo", .frames = true});
    ASSERT_TRUE(probe.ok) << probe.error;
    const auto* video = probe.Stream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codecName, "mpeg2video");
    EXPECT_EQ(video->frameCount, 14);
    EXPECT_EQ(video->width, 352);
}

// A picture type byte from the encoder with the type bit expected in the block's flags.
struct MapperCase {
    uint8_t pictureType;
    uint32_t flags;
};

class AvcMapperCases : public RydFileMgrWrapperTest,
                       public testing::WithParamInterface<MapperCase> {};

TEST_P(AvcMapperCases, CarryTheEncodersMapperValues) {
    Open({kVideoFormat_1080i, ER_29_97, 37500000, 0, 0, 1440});
    VideoInfo_t info;
    info.m_mapperInfoValid = true;
    info.m_pictureType = GetParam().pictureType;
    // All the bytes of these values differ, so swapped fields or a wrong byte order would show in
    // the file.
    info.m_mapperValue1 = 0xA1B2C3D4;
    info.m_mapperValue2 = 0x01020304;
    info.m_mapperByte = 0x5E;
    const Bytes picture{0, 0, 0, 1, 0x65, 0x88};
    m_wrapper->AddVideoFrame(picture.data(), 4, picture.data() + 4, 2, true, info);
    const qelsim::RydFile file = Finish();
    ASSERT_EQ(file.blocks.size(), 1u);
    const qelsim::RydBlock& b = file.blocks[0];
    // A lone picture is both first and last. For type 0x00 the sum is 0x1 + 0x400 + 0x8 + 0x10 =
    // 0x419.
    EXPECT_EQ(b.flags, GetParam().flags | 0x400 | 0x8 | 0x10);
    EXPECT_EQ(b.mapperPictureType, GetParam().pictureType);
    EXPECT_EQ(b.mapperValue1, 0xA1B2C3D4u);
    EXPECT_EQ(b.mapperValue2, 0x01020304u);
    EXPECT_EQ(b.pictureByte, 0x5E);
    EXPECT_EQ(b.data, picture);
}

// The whole byte is stored in the block, yet 0x1E gets the same flag as 0x02 and 0xFC the same as
// 0x00. In each of these couples the two lowest bits agree, 10 and 00.
INSTANTIATE_TEST_SUITE_P(PictureTypes, AvcMapperCases,
                         testing::Values(MapperCase{0x00, 0x1}, MapperCase{0x02, 0x100},
                                         MapperCase{0x03, 0x200}, MapperCase{0x1E, 0x100},
                                         MapperCase{0xFC, 0x1}));

TEST_F(RydFileMgrWrapperTest, AvcWithoutMapperInformationFailsTheAssertionAndKeepsNoBuffer) {
    Open({kVideoFormat_1080i, ER_25, 49999872, 0, 0, 1920});
    // The expected assertion has to be announced before the call that trips it.
    qelsim::ExpectAssertion("videoInfo.m_mapperInfoValid");
    EXPECT_THROW(AddFrames(1), qelsim::AssertionFailure);
    // The buffer count must be back at 0 after the exception, otherwise each failed frame would
    // use up one place in the pool.
    EXPECT_EQ(InUse(kRydVideoPool), 0);

    VideoInfo_t info;
    info.m_mapperInfoValid = true;
    info.m_pictureType = 1;  // no such type
    qelsim::ExpectAssertion("FALSE");
    const Bytes picture{1};
    EXPECT_THROW(m_wrapper->AddVideoFrame(picture.data(), 1, nullptr, 0, false, info),
                 qelsim::AssertionFailure);
    EXPECT_EQ(InUse(kRydVideoPool), 0);
    // Both failures come before AddBuffer, so nothing was offered to the file manager.
    EXPECT_TRUE(BufferCalls().empty());
}

TEST_F(RydFileMgrWrapperTest, ARefusedVideoBufferGoesBackToItsPoolAndTheNextFrameIsStillFirst) {
    Open();
    qelsim::FailFileMgrCallAt(FileMgrCall::AddBuffer, 1);
    // A refused frame must leave no trace: its buffer is returned, the video time stays at 0 and
    // the first mark is not used up. The next frame therefore goes out as 0x409 again, and the one
    // after it as 0x411.
    EXPECT_EQ(qeltest::RaisedCode([&] { AddFrames(1); }), "Ryd FileManger AddBuffer failed.");
    EXPECT_EQ(InUse(kRydVideoPool), 0);
    EXPECT_EQ(m_wrapper->GetVideoTime(), 0.0);
    AddFrames(2, true);
    EXPECT_EQ(BufferCalls(),
              (std::vector<std::string>{"AddBuffer(0, 0x409, 3) -> false", "AddBuffer(0, 0x409, 3)",
                                        "AddBuffer(0, 0x411, 3)"}));
}

// --- ANC --------------------------------------------------------------------

TEST_F(RydFileMgrWrapperTest, AncPacketsGoTenToABufferAndTheLastFrameSendsTheRest) {
    Open(kHdv1080i25, kNoAudio, true);
    std::vector<Bytes> frames;
    for (int f = 0; f < 11; ++f) {
        // The sizes cover the edges: frame 0 fills a packet completely, frame 1 is empty, and the
        // rest run from 7 to 15 bytes. Each frame has its own fill byte.
        const size_t size = f == 0 ? kRydAncDataBytes : f == 1 ? 0 : size_t(5 + f);
        frames.emplace_back(size, uint8_t(0x50 + f));
    }
    for (int f = 0; f < 10; ++f) {
        EXPECT_TRUE(m_wrapper->CanBufferANCData());
        m_wrapper->AddANCData(frames[f].data(), uint32_t(frames[f].size()), f, false);
    }
    // Packets have a fixed size whatever they hold, so ten of them are 10 * 16424 = 164240 bytes,
    // sent as soon as the tenth is added.
    EXPECT_EQ(BufferCalls(), (std::vector<std::string>{"AddBuffer(4, 0x9, 164240)"}));
    // The next buffer reuses the returned one: its old bytes must not show.
    ASSERT_TRUE(qeltest::Eventually([] { return qelsim::FileMgrBuffersOutstanding() == 0; }));
    // Packet 10 lands at the start of the reused buffer, where frame 0 had left 16384 bytes of
    // 0x50. It brings only 15 bytes, so the rest must be cleared or the padding check below would
    // find the old ones.
    m_wrapper->AddANCData(frames[10].data(), uint32_t(frames[10].size()), 10, true);
    EXPECT_EQ(BufferCalls().back(), "AddBuffer(4, 0x11, 16424)");
    // A count of 1 proves that the second batch really went through the returned buffer.
    EXPECT_EQ(m_wrapper->GetBufferManager()->Created(kRydAncPool), 1);

    const qelsim::RydFile file = Finish();
    const Bytes anc = file.TrackData(4);
    ASSERT_EQ(anc.size(), 11u * kRydAncPacketBytes);
    for (size_t f = 0; f < 11; ++f) {
        const uint8_t* packet = anc.data() + f * kRydAncPacketBytes;
        // A packet is a 40-byte header and the data: two little-endian words, 28 zero bytes, the
        // data size at offset 36, then the data from offset 40 padded with zeros to the full
        // packet length.
        EXPECT_EQ(GetLE32(packet), 0x00034028u);
        EXPECT_EQ(GetLE32(packet + 4), 1u);
        EXPECT_TRUE(std::all_of(packet + 8, packet + 36, [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(GetLE32(packet + 36), frames[f].size());
        EXPECT_TRUE(std::equal(frames[f].begin(), frames[f].end(), packet + 40)) << f;
        EXPECT_TRUE(std::all_of(packet + 40 + frames[f].size(), packet + kRydAncPacketBytes,
                                [](uint8_t b) { return b == 0; }))
            << f;
    }
}

TEST_F(RydFileMgrWrapperTest, AncDataAboveSixteenKilobytesIsRefused) {
    Open(kHdv1080i25, kNoAudio, true);
    // One byte more than a packet can hold. The refusal comes without taking a buffer, even though
    // the call is marked as the last.
    const Bytes big(kRydAncDataBytes + 1, 1);
    EXPECT_EQ(qeltest::RaisedCode(
                  [&] { m_wrapper->AddANCData(big.data(), uint32_t(big.size()), 0, true); }),
              "RydExporter::Ancillary Data size is too big.");
    EXPECT_EQ(InUse(kRydAncPool), 0);
    EXPECT_TRUE(BufferCalls().empty());
}

TEST_F(RydFileMgrWrapperTest, ARefusedAncBufferKeepsItsEarlierPacketsForTheRetry) {
    Open(kHdv1080i25, kNoAudio, true);
    qelsim::FailFileMgrCallAt(FileMgrCall::AddBuffer, 1);
    const Bytes data{7, 7, 7};
    // Nine packets only fill the batch; the tenth triggers the send, and that is the call that
    // raises.
    for (int f = 0; f < 9; ++f) m_wrapper->AddANCData(data.data(), 3, f, false);
    EXPECT_EQ(qeltest::RaisedCode([&] { m_wrapper->AddANCData(data.data(), 3, 9, false); }),
              "Ryd FileManger AddBuffer failed.");
    // The caller repeats just the packet that failed. The final size of ten packets shows that the
    // first nine were kept and that the tenth was not stored twice.
    m_wrapper->AddANCData(data.data(), 3, 9, false);  // the tenth again
    EXPECT_EQ(BufferCalls(), (std::vector<std::string>{"AddBuffer(4, 0x9, 164240) -> false",
                                                       "AddBuffer(4, 0x9, 164240)"}));
    EXPECT_EQ(Finish().TrackData(4).size(), 10u * kRydAncPacketBytes);
}

// --- Audio ------------------------------------------------------------------

// Sample s of channel c, 16-bit little-endian.
Bytes Samples(int channel, int first, int count) {
    // The low byte is the sample number and the high byte names the channel, so sample 5 of
    // channel 1 is 05 20. For the channels compared here the high byte is not zero, which keeps a
    // sample distinct from silence.
    Bytes out;
    for (int s = first; s < first + count; ++s) {
        out.push_back(uint8_t(s));
        out.push_back(uint8_t(0x10 * (channel + 1)));
    }
    return out;
}

// Left and right interleaved; a missing right side is silence.
Bytes Interleaved(int left, int right, int first, int count) {
    // Builds the expected track content, one 4-byte stereo frame per sample. A negative right
    // channel stands for the missing one of a half-filled pair.
    const Bytes l = Samples(left, first, count);
    const Bytes r = right < 0 ? Bytes(l.size(), 0) : Samples(right, first, count);
    Bytes out;
    // Steps over two bytes at a time, one 16-bit sample of each side. Both sides must have the
    // same length.
    for (size_t i = 0; i < l.size(); i += 2) {
        out.insert(out.end(), {l[i], l[i + 1], r[i], r[i + 1]});
    }
    return out;
}

class RydAudioTest : public RydFileMgrWrapperTest {
protected:
    static constexpr int kBlock = 4;  // samples per engine block; a buffer holds 2 blocks a side

    void OpenAudio(int channels) {
        // The low sample rate keeps buffers tiny and times easy to read: one block of 4 samples
        // lasts 0.004 seconds. The block length has to be set before the first WriteAudio, which
        // refuses to work without it.
        Open(kHdv1080i25, {2, 1000, channels}, false);
        m_wrapper->SetAudioBlockLength(kBlock);
    }
    // Block b of every channel, channel by channel, as the engine delivers.
    void WriteBlock(int channels, int b) {
        // With an even channel count a pair's buffer becomes full only when its second channel
        // arrives, so a failure injected into AddBuffer is raised from that write.
        for (int c = 0; c < channels; ++c) {
            const Bytes s = Samples(c, b * kBlock, kBlock);
            m_wrapper->WriteAudio(c, s.data(), uint32_t(s.size()));
        }
    }
};

TEST_F(RydAudioTest, PairsAreInterleavedInBuffersOfTwoBlocksAndTheLastPairOfThreeIsMono) {
    OpenAudio(3);
    for (int b = 0; b < 5; ++b) WriteBlock(3, b);
    // Only sent buffers count. Of the five blocks four have gone out, two buffers of 8 samples for
    // a pair, which is 0.016 seconds; the fifth is still cached.
    EXPECT_DOUBLE_EQ(m_wrapper->GetAudioTime(), 2 * 2.0 * kBlock / 1000);
    m_wrapper->FlushAudio();
    // A buffer is 2 blocks * 4 samples * 4 bytes = 32 bytes. The flush sends the odd fifth block
    // as 16 bytes and marks it as the last of its track. The mono pair keeps step with the full
    // one.
    EXPECT_EQ(BufferCalls(),
              (std::vector<std::string>{"AddBuffer(8, 0x9, 32)", "AddBuffer(9, 0x9, 32)",
                                        "AddBuffer(8, 0x1, 32)", "AddBuffer(9, 0x1, 32)",
                                        "AddBuffer(8, 0x11, 16)", "AddBuffer(9, 0x11, 16)"}));

    const qelsim::RydFile file = Finish();
    EXPECT_EQ(file.openFlags, 0x301u);
    EXPECT_EQ(file.TrackData(8), Interleaved(0, 1, 0, 5 * kBlock));
    EXPECT_EQ(file.TrackData(9), Interleaved(2, -1, 0, 5 * kBlock));
}

TEST_F(RydAudioTest, FlushPadsAShorterSideWithSilence) {
    OpenAudio(2);
    const Bytes left = Samples(0, 0, 3);
    const Bytes right = Samples(1, 0, 1);
    m_wrapper->WriteAudio(0, left.data(), uint32_t(left.size()));
    m_wrapper->WriteAudio(1, right.data(), uint32_t(right.size()));
    m_wrapper->FlushAudio();
    // The longer side sets the length: 3 samples * 4 bytes = 12. The only buffer of a track is
    // first and last at once, 0x1 + 0x8 + 0x10 = 0x19.
    EXPECT_EQ(BufferCalls(), (std::vector<std::string>{"AddBuffer(8, 0x19, 12)"}));
    Bytes expected = Interleaved(0, 1, 0, 1);
    const Bytes rest = Interleaved(0, -1, 1, 2);
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(Finish().TrackData(8), expected);
}

TEST_F(RydAudioTest, ARefusedAudioBufferIsSentWithTheNextWriteAndNothingIsLost) {
    OpenAudio(2);
    qelsim::FailFileMgrCallAt(FileMgrCall::AddBuffer, 1);
    WriteBlock(2, 0);
    const Bytes s0 = Samples(0, kBlock, kBlock);
    const Bytes s1 = Samples(1, kBlock, kBlock);
    // The second block is written by hand so that the two channels are separate calls: the left
    // one passes and the right one, which completes the buffer, raises.
    m_wrapper->WriteAudio(0, s0.data(), uint32_t(s0.size()));
    EXPECT_EQ(
        qeltest::RaisedCode([&] { m_wrapper->WriteAudio(1, s1.data(), uint32_t(s1.size())); }),
        "Ryd FileManger AddBuffer failed.");
    // Nothing is written again after the error. The refused buffer waits inside the wrapper, still
    // marked as first, and goes out ahead of the new samples.
    for (int b = 2; b < 6; ++b) WriteBlock(2, b);
    m_wrapper->FlushAudio();
    // Six blocks make exactly three buffers, so the flush finds nothing to send and no buffer
    // carries the last mark.
    EXPECT_EQ(BufferCalls(),
              (std::vector<std::string>{"AddBuffer(8, 0x9, 32) -> false", "AddBuffer(8, 0x9, 32)",
                                        "AddBuffer(8, 0x1, 32)", "AddBuffer(8, 0x1, 32)"}));
    EXPECT_EQ(Finish().TrackData(8), Interleaved(0, 1, 0, 6 * kBlock));
}

TEST_F(RydAudioTest, APendingBufferFlushedWithAnEmptyCacheIsTheLast) {
    OpenAudio(2);
    qelsim::FailFileMgrCallAt(FileMgrCall::AddBuffer, 1);
    WriteBlock(2, 0);
    EXPECT_EQ(qeltest::RaisedCode([&] { WriteBlock(2, 1); }), "Ryd FileManger AddBuffer failed.");
    // Both blocks sit in the refused buffer and the cache is empty. The flush therefore sends the
    // waiting buffer itself and adds the last mark, which turns 0x9 into 0x19.
    m_wrapper->FlushAudio();
    EXPECT_EQ(BufferCalls().back(), "AddBuffer(8, 0x19, 32)");
    EXPECT_EQ(Finish().TrackData(8), Interleaved(0, 1, 0, 2 * kBlock));
}

TEST_F(RydAudioTest, AnEngineBlockLongerThanABufferGoesOutWhole) {
    OpenAudio(2);
    for (int c = 0; c < 2; ++c) {
        const Bytes s = Samples(c, 0, 5 * kBlock);
        m_wrapper->WriteAudio(c, s.data(), uint32_t(s.size()));
    }
    // Two buffers of two blocks a side at once; one block stays for the flush.
    EXPECT_EQ(BufferCalls(),
              (std::vector<std::string>{"AddBuffer(8, 0x9, 32)", "AddBuffer(8, 0x1, 32)"}));
    m_wrapper->FlushAudio();
    EXPECT_EQ(Finish().TrackData(8), Interleaved(0, 1, 0, 5 * kBlock));
}

TEST_F(RydFileMgrWrapperTest, AnAudioBlockLengthBelowOneIsRefused) {
    Open(kHdv1080i25, {2, 48000, 2}, false);
    const Bytes s(8, 1);
    // No block length has been set yet, so the first write fails with the same text as an attempt
    // to set 0 or -1.
    EXPECT_EQ(qeltest::RaisedCode([&] { m_wrapper->WriteAudio(0, s.data(), 8); }),
              "Invalid audio block length for Ryd Export.");
    for (int32_t length : {0, -1}) {
        EXPECT_EQ(qeltest::RaisedCode([&] { m_wrapper->SetAudioBlockLength(length); }),
                  "Invalid audio block length for Ryd Export.");
    }
    EXPECT_TRUE(BufferCalls().empty());
}

TEST_F(RydAudioTest, ChannelsPastTheEighthPairAreIgnored) {
    OpenAudio(16);
    // Channels count from 0, so 16 and 17 would form a ninth pair. Eight samples a side would fill
    // a buffer, which makes the empty log meaningful.
    const Bytes s = Samples(16, 0, 2 * kBlock);
    m_wrapper->WriteAudio(16, s.data(), uint32_t(s.size()));
    m_wrapper->WriteAudio(17, s.data(), uint32_t(s.size()));
    m_wrapper->FlushAudio();
    EXPECT_TRUE(BufferCalls().empty());
}

TEST_F(RydAudioTest, MoreThanTwentySecondsWaitingRaises) {
    OpenAudio(2);
    // Twenty seconds of one side are 1000 * 2 * 20 = 40000 bytes, and one more sample goes over.
    // Only the left channel is written, so nothing can be paired and sent to make room.
    const Bytes tooMuch(1000 * 2 * 20 + 2, 0);
    EXPECT_EQ(qeltest::RaisedCode(
                  [&] { m_wrapper->WriteAudio(0, tooMuch.data(), uint32_t(tooMuch.size())); }),
              "Audio Buffer for RYD Export needs to be bigger.");
}

// --- Back-pressure and threads ---------------------------------------------

TEST_F(RydFileMgrWrapperTest, VideoIsHeldBackWhileTheFileManagerKeepsTheBuffers) {
    Open();
    // While writes are held the file manager returns no buffer, so every accepted frame stays
    // counted as in use.
    qelsim::HoldFileMgrWrites(true);
    AddFrames(199);
    EXPECT_TRUE(m_wrapper->CanAcceptVideo());
    // The 200th buffer closes the gate, but CanAcceptVideo is only advice: frames are still taken
    // until the pool's limit of 220, and the one after that raises.
    AddFrames(1);
    EXPECT_FALSE(m_wrapper->CanAcceptVideo());
    AddFrames(20);  // the pool's limit
    EXPECT_EQ(qeltest::RaisedCode([&] { AddFrames(1); }),
              "Could not acquire buffer for Video data for Ryd Export.");
    EXPECT_EQ(InUse(kRydVideoPool), 220);
    EXPECT_TRUE(qelsim::ConsolePrints().empty());  // console messages are off

    qelsim::HoldFileMgrWrites(false);
    // Buffers come back on another thread after the hold is lifted, so the gate has to be polled.
    ASSERT_TRUE(qeltest::Eventually([&] { return m_wrapper->CanAcceptVideo(); }));
    AddFrames(1, true);
    // The late frame reuses a returned buffer, so the number created stays at 220. The file has
    // 221 blocks because the frame that raised was not written.
    EXPECT_EQ(m_wrapper->GetBufferManager()->Created(kRydVideoPool), 220);
    EXPECT_EQ(Finish().Blocks(0).size(), 221u);
}

TEST_F(RydAudioTest, AudioIsHeldBackWhenEveryActivePairHasFiftyBuffersOut) {
    OpenAudio(4);
    qelsim::HoldFileMgrWrites(true);
    EXPECT_TRUE(m_wrapper->CanAcceptAudio());
    for (int b = 0; b < 99; ++b) WriteBlock(4, b);  // 49 buffers a pair, and half of one
    EXPECT_TRUE(m_wrapper->CanAcceptAudio());
    // Block 100 completes the 50th buffer of both pairs, and that closes the gate.
    WriteBlock(4, 99);
    EXPECT_FALSE(m_wrapper->CanAcceptAudio());
    qelsim::HoldFileMgrWrites(false);
    ASSERT_TRUE(qeltest::Eventually([&] { return m_wrapper->CanAcceptAudio(); }));
}

// Refuses twice, six seconds apart, then once more at once: the second
// refusal warns, the third does not.
std::vector<std::string> WarningsOfRefusals(const std::function<bool()>& accepts) {
    // The first refusal starts the waiting time. The clock then moves 6000 ms, past the five
    // seconds, and the second refusal prints; the third follows at once and stays silent.
    EXPECT_FALSE(accepts());
    qelsim::AdvanceClock(6000);
    const size_t before = qelsim::ConsolePrints().size();
    EXPECT_FALSE(accepts());
    EXPECT_FALSE(accepts());
    const std::vector<std::string> prints = qelsim::ConsolePrints();
    // Only the lines printed after the clock step are returned, so messages from earlier calls
    // don't matter.
    return {prints.begin() + ptrdiff_t(before), prints.end()};
}

TEST_F(RydAudioTest, AStalledStreamIsReportedOnTheConsoleEveryFiveSeconds) {
    // Replaces the fixture's silent wrapper with one that prints to the console. It has to happen
    // before the file is opened.
    m_wrapper = std::make_unique<RydFileMgrWrapper>(true);
    OpenAudio(2);
    qelsim::HoldFileMgrWrites(true);
    // 100 blocks are 50 buffers of the only pair, or 400 samples at 1000 Hz: 0.400 seconds. The
    // 200 frames at 25 a second are 8.000 seconds. Both streams are then at the point where they
    // refuse.
    for (int b = 0; b < 100; ++b) WriteBlock(2, b);
    AddFrames(200);
    EXPECT_EQ(WarningsOfRefusals([&] { return m_wrapper->CanAcceptAudio(); }),
              (std::vector<std::string>{"audio buffers too full.\n",
                                        "video time 8.000 sec, audio time 0.400 sec\n",
                                        "RydFileMgrWrapper diagnostic: \n", "\n"}));
    EXPECT_EQ(WarningsOfRefusals([&] { return m_wrapper->CanAcceptVideo(); }),
              (std::vector<std::string>{"video buffers too full.\n",
                                        "video time 8.000 sec, audio time 0.400 sec\n",
                                        "RydFileMgrWrapper diagnostic: \n", "\n"}));
}

TEST_F(RydFileMgrWrapperTest, BuffersComeBackOnTheFileManagersThreadsWhileThePlayGoesOn) {
    Open(kHdv1080i25, {2, 1000, 2}, true);
    m_wrapper->SetAudioBlockLength(4);
    const Bytes frame(2000, 0x33);
    const Bytes anc(100, 0x44);
    const Bytes audio(8, 0x55);
    constexpr int kFrames = 600;
    for (int f = 0; f < kFrames; ++f) {
        // Asks each gate before each write, as a caller is expected to do, so the pools are reused
        // all through the run instead of reaching their limits.
        ASSERT_TRUE(qeltest::Eventually([&] { return m_wrapper->CanAcceptVideo(); }));
        m_wrapper->AddVideoFrame(frame.data(), 1000, frame.data() + 1000, 1000, f == kFrames - 1,
                                 kNoMapperInfo);
        ASSERT_TRUE(qeltest::Eventually([&] { return m_wrapper->CanBufferANCData(); }));
        m_wrapper->AddANCData(anc.data(), uint32_t(anc.size()), f, f == kFrames - 1);
        ASSERT_TRUE(qeltest::Eventually([&] { return m_wrapper->CanAcceptAudio(); }));
        m_wrapper->WriteAudio(0, audio.data(), uint32_t(audio.size()));
        m_wrapper->WriteAudio(1, audio.data(), uint32_t(audio.size()));
    }
    m_wrapper->FlushAudio();
    // None of the callbacks may have come on the test's own thread, which shows that buffers are
    // released while this thread is still writing.
    const std::vector<std::thread::id> threads = qelsim::FileMgrCallbackThreads();
    ASSERT_FALSE(threads.empty());
    EXPECT_EQ(std::count(threads.begin(), threads.end(), std::this_thread::get_id()), 0);

    const qelsim::RydFile file = Finish();
    ASSERT_TRUE(file.ok) << file.error;
    EXPECT_EQ(file.Blocks(0).size(), size_t(kFrames));
    EXPECT_EQ(file.TrackData(4).size(), size_t(kFrames) * kRydAncPacketBytes);
    // Every frame adds 4 samples a side, which is 16 interleaved bytes.
    EXPECT_EQ(file.TrackData(8).size(), size_t(kFrames) * 16);
}

TEST_F(RydFileMgrWrapperTest, ClosingWaitsForTheBuffersTheFileManagerStillHolds) {
    Open();
    // The test does not lift this hold itself. Finish still has to find all thirty blocks in the
    // file and no buffer outstanding.
    qelsim::HoldFileMgrWrites(true);
    AddFrames(30, true);
    const qelsim::RydFile file = Finish();
    EXPECT_TRUE(file.complete);
    EXPECT_EQ(file.Blocks(0).size(), 30u);
}

TEST_F(RydFileMgrWrapperTest, AnAbortedExportLeavesNoFile) {
    Open(kHdv1080i25, kNoAudio, true);
    AddFrames(3);
    const Bytes anc{1};
    m_wrapper->AddANCData(anc.data(), 1, 0, false);  // a buffer still being filled
    m_wrapper->SetAbort(true);
    m_wrapper.reset();
    EXPECT_FALSE(std::filesystem::exists(m_path));
    EXPECT_EQ(qelsim::FileMgrBuffersOutstanding(), 0);
    // The argument 1 marks an aborted close, after which the file is gone; a normal close logs 0.
    EXPECT_EQ(qelsim::FileMgrCallLog().back(), "Close(1)");
}

// --- Closing ----------------------------------------------------------------

TEST_F(RydFileMgrWrapperTest, ADestroyedWrapperThatWasNotClosedLeavesNoFile) {
    Open();
    // Marking the last frame does not finish the file. Without a call to Close, destruction counts
    // as an abort.
    AddFrames(3, true);
    m_wrapper.reset();
    EXPECT_EQ(qelsim::FileMgrCallLog().back(), "Close(1)");
    EXPECT_FALSE(std::filesystem::exists(m_path));
}

// A name for the test output and a script that injects the failure.
struct CloseFailureCase {
    const char* name;
    std::function<void()> script;
};

class CloseFailureCases : public RydFileMgrWrapperTest,
                          public testing::WithParamInterface<CloseFailureCase> {};

// A full disk shows only when the file is closed: the close says so, and the
// file is not left behind as if it were whole.
TEST_P(CloseFailureCases, RaiseSetTheAbortFlagAndLeaveNoFile) {
    Open(kHdv1080i25, kNoAudio, true);
    // Runs after Open and before the frames, so the counted write or close belongs to the data
    // that follows.
    GetParam().script();
    // None of these calls raises, even when the third block cannot be written in the background.
    // The failure first shows in Close.
    AddFrames(5, true);
    EXPECT_EQ(qeltest::RaisedCode([&] { m_wrapper->Close(); }), "Ryd FileManger Close failed.");
    EXPECT_TRUE(m_wrapper->GetAbort());
    m_wrapper->Close();  // once is enough
    m_wrapper.reset();
    EXPECT_EQ(qelsim::FileMgrBuffersOutstanding(), 0);
    EXPECT_EQ(qelsim::LiveFileMgrs(), 0);
    EXPECT_FALSE(std::filesystem::exists(m_path));
    const std::vector<std::string> calls = qelsim::FileMgrCallLog();
    // Neither the second Close nor the destructor may try the failed close again.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Close(0) -> false"), 1);
}

// The last argument names each case after its own name field, so a failing one can be recognised
// in the output.
INSTANTIATE_TEST_SUITE_P(
    Failures, CloseFailureCases,
    testing::Values(CloseFailureCase{"BackgroundWrite", [] { qelsim::FailFileMgrBlockWriteAt(3); }},
                    CloseFailureCase{"Close",
                                     [] { qelsim::FailFileMgrCallAt(FileMgrCall::Close, 1); }}),
    [](const testing::TestParamInfo<CloseFailureCase>& info) { return info.param.name; });

TEST_F(RydFileMgrWrapperTest, ClosingSendsTheAncPacketsStillBeingBatchedAsTheLastBuffer) {
    Open(kHdv1080i25, kNoAudio, true);
    const Bytes data{9, 8, 7};
    // The tenth packet sends the first batch, which leaves three waiting when the file is closed.
    for (uint32_t f = 0; f < 13; ++f) m_wrapper->AddANCData(data.data(), 3, f, false);
    const qelsim::RydFile file = Finish();
    ASSERT_TRUE(file.ok) << file.error;
    // Close sends those three as 3 * 16424 = 49272 bytes with the last mark, although no packet
    // was announced as the last.
    EXPECT_EQ(BufferCalls(),
              (std::vector<std::string>{"AddBuffer(4, 0x9, 164240)", "AddBuffer(4, 0x11, 49272)"}));
    EXPECT_EQ(file.TrackData(4).size(), 13u * kRydAncPacketBytes);
}

TEST_F(RydFileMgrWrapperTest, AnAbortedCloseDropsTheAncPacketsStillBeingBatched) {
    Open(kHdv1080i25, kNoAudio, true);
    const Bytes data{9};
    m_wrapper->AddANCData(data.data(), 1, 0, false);
    m_wrapper->SetAbort(true);
    // With the abort flag set Close raises nothing and sends nothing: the waiting packet is
    // dropped and the file removed.
    m_wrapper->Close();
    EXPECT_TRUE(BufferCalls().empty());
    EXPECT_EQ(qelsim::FileMgrCallLog().back(), "Close(1)");
    EXPECT_FALSE(std::filesystem::exists(m_path));
}

TEST(RydFileMgrWrapperCallback, ReleasesOnlyWithABufferManager) {
    // A record that did not come from the pool. It must be ignored both without a buffer manager
    // and with one, where the count of buffers in use has to stay at 1.
    MEMBUF stranger;
    RydFileMgrWrapper::RecordCallback(nullptr, 0, &stranger);
    RydBufferManager buffers;
    MEMBUF* record = nullptr;
    ASSERT_EQ(buffers.AcquireBuffer(8, &record, kRydVideoPool), kRydBufferOK);
    RydFileMgrWrapper::RecordCallback(&buffers, 0, &stranger);
    EXPECT_EQ(buffers.InUse(kRydVideoPool), 1);
    // The record acquired above is recognised and released, which brings the count back to 0.
    RydFileMgrWrapper::RecordCallback(&buffers, 0, record);
    EXPECT_EQ(buffers.InUse(kRydVideoPool), 0);
}

TEST(RydFileMgrWrapperUnopened, RefusesEverythingButDestruction) {
    RydFileMgrWrapper wrapper(false);
    // Before Open the three gates answer false instead of raising, so a caller that polls them
    // simply waits. Adding a frame regardless is a logic error.
    EXPECT_FALSE(wrapper.CanAcceptVideo());
    EXPECT_FALSE(wrapper.CanAcceptAudio());
    EXPECT_FALSE(wrapper.CanBufferANCData());
    const Bytes frame{1};
    EXPECT_THROW(wrapper.AddVideoFrame(frame.data(), 1, nullptr, 0, false, kNoMapperInfo),
                 std::logic_error);
}

}  // namespace
