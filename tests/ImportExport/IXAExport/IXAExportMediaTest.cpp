/*
 * Runs ExportTrackGroupToIXA on a short sequence and checks what reaches the sample consumer of a
 * simulated writer. The fixture builds the sequence, the video parameters and the writer; a test
 * then exports ranges and reads back the track records, the decoded media files and the log of
 * engine calls. Failures come from a consumer call told to fail, a refused video claim, bad
 * arguments or a progress object that cancels, and the tests then check that tracks, claim and
 * marks are left in order. Records and log grow with each export, so a test that exports more than
 * once clears the log or compares differences.
 */
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/FourCC.h"
#include "core/XError.h"
#include "engine/AClaimant.h"
#include "engine/ExportPlayerParams.h"
#include "engine/SequenceQueries.h"
#include "ixa/IXASampleConsumer.h"
#include "qelsim/Engine.h"
#include "qelsim/IxaWriter.h"
#include "qelsim/Media.h"

#include "ImportExport/IXAExport/IXAExportMedia.h"
#include "componentbase/NUXCall.h"
#include "support/Decode.h"
#include "support/PlayProbes.h"
#include "support/Probe.h"
#include "support/SequenceBuilder.h"
#include "support/TempDir.h"

namespace {

using qelsim::IxaCall;

constexpr int32_t kFrames = 15;
// Writer track numbers, in the order of the {1, 2, 3, 4} handed to the export.
constexpr int32_t kVideoTrack = 1, kAudio1 = 2, kAudio2 = 3, kDataTrack = 4;
constexpr double kSamplesPerFrame = 48000.0 * 1001.0 / 30000.0;  // 1601.6 at 29.97

// Rounds the running total and not each frame's share, so the error stays within half a sample
// however long the range is: 1 frame gives 1602, 2 give 3203 (3203.2) and 3 give 4805 (4804.8).
int64_t SamplesBefore(int64_t frame) { return std::llround(double(frame) * kSamplesPerFrame); }

// V1, A1, A2 and D1 over media of their own, at 29.97, on a small raster; the
// sequence is its own output master mob (writer tracks 1 to 4).
class IXAExportMediaTest : public testing::Test {
protected:
    // Each track gets media of its own, so the source identifier found in a written picture or
    // tone tells which track it came from.
    void SetUp() override {
        qeltest::SequenceBuilder b(ER_29_97);
        b.SetRaster(64, 48, 1);
        m_video = b.VideoMedia(kFrames);
        m_audio1 = b.AudioMedia(kFrames);
        m_audio2 = b.AudioMedia(kFrames);
        m_data = b.DataMedia(kFrames);
        b.Video(1).Clip(m_video, 0, kFrames);
        b.Audio(1).Clip(m_audio1, 0, kFrames);
        b.Audio(2).Clip(m_audio2, 0, kFrames);
        b.Data(1).Clip(m_data, 0, kFrames);
        // These marks match none of the ranges exported below. Tests read them back afterwards to
        // show that playing a range did not leave its own marks on the sequence.
        b.Marks(2, 12);
        m_sequence = b.Build();

        m_audioTracks.reset(ATrackLabelList::New());
        m_audioTracks->Add(NewTrackLabel(kTrackKindAudio, 1));
        m_audioTracks->Add(NewTrackLabel(kTrackKindAudio, 2));
        m_vitals.width = 64;
        m_vitals.fieldHeight = 48;
        m_vitals.fieldCount = 1;
        m_uncompressed.pixelFormat = FourCC("BGRA");
        m_uncompressed.componentType = 1;
        m_uncompressed.frameLayout = {FourCC("FRAM"), -1, false};

        qelsim::IxaWriterScript script;
        // The track files are written into the temporary folder. The number filled in by
        // MakeIxaWriter is the key under which Tracks finds this writer's records.
        script.mediaFolder = m_dir.path();
        m_writer = qelsim::MakeIxaWriter(script, &m_number);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // consumer without checking it.
        ASSERT_EQ(m_writer->GetSampleConsumer(0, m_consumer.Out()), 0);
    }

    void Export(const std::vector<ExportRange>& ranges, int32_t bits = 24) {
        ExportInfo info;
        info.exportRangeList = ranges;
        ExportWith(info, bits);
    }
    void ExportWith(const ExportInfo& info, int32_t bits = 24) {
        // The sequence is passed twice, as the tracks to play and as the output master mob. Mix
        // mode 3 stands for kind 5, as the table in the last test shows.
        ExportTrackGroupToIXA(m_sequence, info, m_audioTracks.get(), m_sequence, m_vitals,
                              m_uncompressed, MakeAudioMixdownFormat(3, false), kAudioClock_48000,
                              bits, {1, 2, 3, 4}, m_consumer.Get(), &m_params, &m_progress, false,
                              false, 0);
    }
    // Returns a snapshot, so it has to be called again after another export. Callers keep it as a
    // non-const map to use operator[], which adds an empty record for a missing track; whether a
    // track was ever touched is therefore asked with count.
    std::map<int32_t, qelsim::IxaTrackRecord> Tracks() const {
        return qelsim::IxaConsumerTracks(m_number, 0);
    }
    uint32_t SourceOf(AComposition* media) const {
        return qelsim::GetSourceId(qeltest::SequenceBuilder::MediaOf(media));
    }

    // Declared first and so destroyed last: the folder outlives the writer and the consumer that
    // put files into it.
    TempDir m_dir;
    qeltest::Sequence m_sequence;
    AComposition* m_video = nullptr;
    AComposition* m_audio1 = nullptr;
    AComposition* m_audio2 = nullptr;
    AComposition* m_data = nullptr;
    qelsim::Owned<ATrackLabelList> m_audioTracks;
    videoVitals_t m_vitals;
    PlayerUncompressedVideoParameters m_uncompressed;
    DefaultExportPlayerParams m_params;
    qeltest::RecordingProgress m_progress;
    int32_t m_number = 0;
    NUXPtr<IXA::IMediaWriter> m_writer;
    NUXPtr<IXA::ISampleConsumer> m_consumer;
};

struct RangesCase {
    const char* name;
    std::vector<ExportRange> ranges;
};

class IXAExportRanges : public IXAExportMediaTest,
                        public testing::WithParamInterface<RangesCase> {};

// Checks the same export three ways: by the write records, by decoding the files and by the
// engine's call log. The range Spanned, for example, must give frames 0 to 3, 6 to 8 and 11 to 13,
// ten in all, with nothing from the gaps.
TEST_P(IXAExportRanges, DeliverEveryFrameSampleAndPacketOfEachRangeOnceAndInOrder) {
    const std::vector<ExportRange>& ranges = GetParam().ranges;
    Export(ranges);

    std::vector<int64_t> frames;
    for (const ExportRange& r : ranges) {
        for (int32_t f = r.start; f < r.stop; ++f) frames.push_back(f);
    }
    auto tracks = Tracks();
    ASSERT_EQ(tracks.size(), 4u);
    for (auto& [index, track] : tracks) {
        // One set-up and one clean-up for the whole export, not one for each range.
        EXPECT_EQ(track.setups, 1) << index;
        EXPECT_EQ(track.cleanups, 1) << index;
        for (size_t i = 0; i < track.writes.size(); ++i) {
            // Each track counts its own samples from 0 across the ranges.
            int64_t before = 0;
            for (size_t j = 0; j < i; ++j) before += track.writes[j].count;
            EXPECT_EQ(track.writes[i].position, before) << index;
        }
    }

    // Pictures: the peer decodes the track's file and reads each frame's tag.
    const auto tags = qeltest::ReadPictureTags(tracks[kVideoTrack].file);
    ASSERT_TRUE(tags.ok) << tags.error;
    EXPECT_EQ(tags.Frames(), frames);
    for (const auto& tag : tags.tags) EXPECT_EQ(tag->sourceId, SourceOf(m_video));
    EXPECT_EQ(qeltest::ProbeMedia(tracks[kVideoTrack].file).Stream("video")->frameCount,
              int64_t(frames.size()));

    // Sound: each audio track's file holds exactly its ranges' samples.
    for (auto [index, media] : {std::pair{kAudio1, m_audio1}, std::pair{kAudio2, m_audio2}}) {
        const auto audio = qeltest::DecodeAudio(tracks[index].file, {}, 3);
        ASSERT_TRUE(audio.ok) << audio.error;
        std::vector<int32_t> expected;
        for (const ExportRange& r : ranges) {
            // Both ends are rounded from the start of the sequence. For {3, 9} that is samples
            // 4805 up to 14414, which makes 9609.
            for (int64_t s = SamplesBefore(r.start); s < SamplesBefore(r.stop); ++s) {
                expected.push_back(qelsim::ToneSample(SourceOf(media), 0, s, 48000, 3));
            }
        }
        ASSERT_EQ(audio.samples.size(), expected.size()) << index;
        EXPECT_TRUE(audio.samples == expected) << index;
    }

    // ANC: one element per frame, the data media's own, in order.
    const auto& data = tracks[kDataTrack];
    // Fatal, because the loop below reads one write for each frame by index.
    ASSERT_EQ(data.writes.size(), frames.size());
    AMediaDesc* anc = qeltest::SequenceBuilder::MediaOf(m_data);
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto& w = data.writes[i];
        // The record holds the track's bytes in one run; offset and size cut out what a single
        // write delivered.
        std::vector<uint8_t> element(data.bytes.begin() + long(w.offset),
                                     data.bytes.begin() + long(w.offset + w.size));
        EXPECT_EQ(element, qelsim::GetANCElement(anc, int32_t(frames[i]))) << i;
    }

    EXPECT_EQ(CMGetMarkIn(m_sequence), 2);
    EXPECT_EQ(CMGetMarkOut(m_sequence), 12);
    // Each range is a play of its own.
    EXPECT_EQ(qelsim::EngineCallsStartingWith("APlayContext::SetPlayRange").size(), ranges.size());
    // The video claim taken for playing must have been given back.
    EXPECT_FALSE(Get_VDM3_GlobalMisc()->GetVideoClaim()->IsHeld());
}

INSTANTIATE_TEST_SUITE_P(Ranges, IXAExportRanges,
                         testing::Values(RangesCase{"Whole", {{0, kFrames}}},
                                         RangesCase{"InToOut", {{3, 9}}},
                                         RangesCase{"Spanned", {{0, 4}, {6, 9}, {11, 14}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The sound handed over must match the pictures after each frame and not only at the end. Five
// frames make exactly 8008 samples, so the counts 1602, 1601, 1602, 1601, 1602 repeat three times
// over the 15 frames.
TEST_F(IXAExportMediaTest, AudioGoesWithEachPictureAtFractionalSamplesPerFrame) {
    Export({{0, kFrames}});
    const auto audio = Tracks()[kAudio1];
    ASSERT_EQ(audio.writes.size(), size_t(kFrames));
    int64_t handed = 0;
    for (size_t k = 0; k < audio.writes.size(); ++k) {
        handed += audio.writes[k].count;
        EXPECT_EQ(handed, SamplesBefore(int64_t(k) + 1)) << k;  // 1602, 1601, 1602, ...
    }
    // The last progress call reports all 15 of 15 frames.
    EXPECT_EQ(m_progress.calls.back(), (std::pair<int64_t, int64_t>{kFrames, kFrames}));
}

TEST_F(IXAExportMediaTest, SecondOfThreeRangesFailingEndsTheExportWithItsErrorAndReleasesAll) {
    // The count runs across ranges: four frames of the first and two of the second make 6.
    qeltest::RecordingProgress cancelInSecond(6);  // after the second range's second frame
    ExportInfo info;
    info.exportRangeList = {{0, 4}, {6, 9}, {11, 14}};
    try {
        ExportTrackGroupToIXA(m_sequence, info, m_audioTracks.get(), m_sequence, m_vitals,
                              m_uncompressed, MakeAudioMixdownFormat(3, false), kAudioClock_48000,
                              24, {1, 2, 3, 4}, m_consumer.Get(), &m_params, &cancelInSecond, false,
                              false, 0);
        FAIL() << "no error";
    } catch (const XError& e) {
        EXPECT_TRUE(e.FindCode("BASE_USER_ABORT"));
        // The range's objects were given back before its error left.
        EXPECT_FALSE(Get_VDM3_GlobalMisc()->GetVideoClaim()->IsHeld());
    }
    // Two plays were started and two were given back, the cancelled one included; the third range
    // got none.
    EXPECT_EQ(qelsim::EngineCallsStartingWith("APlayContext::SetPlayRange").size(), 2u);
    EXPECT_EQ(qelsim::EngineCallsStartingWith("APlayContext::Dispose").size(), 2u);
    EXPECT_EQ(qelsim::EngineCallsStartingWith("AClaimant::Release").size(), 2u);
    EXPECT_EQ(CMGetMarkIn(m_sequence), 2);
    EXPECT_EQ(CMGetMarkOut(m_sequence), 12);
    auto tracks = Tracks();
    // The cancel must not skip the clean-up, nor run it twice for a track.
    for (auto& [index, track] : tracks) {
        EXPECT_EQ(track.setups, 1) << index;
        EXPECT_EQ(track.cleanups, 1) << index;
    }
    EXPECT_EQ(tracks[kVideoTrack].SampleCount(), 4 + 2);  // the third range never played

    // Nothing is left claimed or half set up: the next export runs.
    Export({{0, 2}});
    EXPECT_EQ(Tracks()[kVideoTrack].SampleCount(), 4 + 2 + 2);
}

// At namespace scope so that the callback below can reach it without a capture.
std::vector<int32_t> g_monitorResets;

TEST_F(IXAExportMediaTest, EachPlayedRangeResetsTheHostsMonitorSettingWhateverItsEnd) {
    struct Row {
        const char* name;
        bool claimAvailable;
        std::vector<ExportRange> ranges;
        // A range counts from the moment it is begun. With the claim refused, the first range
        // still resets the setting once, and the second is never begun, hence 1 for two ranges.
        size_t resets;
        const char* error;  // nullptr: the export succeeds
    };
    SetMonitorSettingCallback([](int32_t value) { g_monitorResets.push_back(value); });
    for (const Row& r : std::vector<Row>{{"two ranges", true, {{0, 4}, {6, 9}}, 2, nullptr},
                                         {"claim refused before the play exists",
                                          false,
                                          {{0, 4}, {6, 9}},
                                          1,
                                          "BIN_EXPORT_VIDEO_RESOURCE_NOT_AVAILABLE"}}) {
        g_monitorResets.clear();
        qelsim::SetVideoClaimAvailable(r.claimAvailable);
        try {
            Export(r.ranges);
            // Reached only when nothing was thrown, so a row that names an error fails here.
            EXPECT_EQ(r.error, nullptr) << r.name;
        } catch (const XError& e) {
            ASSERT_NE(r.error, nullptr) << r.name << ": " << e.GetCode();
            EXPECT_TRUE(e.FindCode(r.error)) << r.name;
        }
        // Besides the number of resets, this checks that each passed the value 0.
        EXPECT_EQ(g_monitorResets, std::vector<int32_t>(r.resets, 0)) << r.name;
    }
    // Claim and callback are set through free functions and not through the fixture, so both are
    // put back by hand.
    qelsim::SetVideoClaimAvailable(true);
    SetMonitorSettingCallback(nullptr);
}

TEST_F(IXAExportMediaTest, FailedSetUpCleansUpExactlyTheTracksSetUpBefore) {
    // The third Setup is the one for A2. V1 and A1 are set up by then and must be cleaned up, A2
    // itself must not be, and D1 is never reached.
    qelsim::FailIxaCallAt(IxaCall::Setup, 3, int32_t(0x80000123));
    try {
        Export({{0, 4}});
        FAIL() << "no error";
    } catch (const NUXCallError& e) {
        // The message spells out the failing call, and the result code comes through unchanged.
        EXPECT_STREQ(e.what(), "NUX call failed: sampleConsumer->Setup (trackIndex, 0)");
        EXPECT_EQ(e.Result(), int32_t(0x80000123));
    }
    auto tracks = Tracks();
    EXPECT_EQ(tracks[kVideoTrack].cleanups, 1);
    EXPECT_EQ(tracks[kAudio1].cleanups, 1);
    EXPECT_EQ(tracks[kAudio2].setups, 0);
    EXPECT_EQ(tracks[kAudio2].cleanups, 0);
    // Asked with count, since operator[] would add the very record that must not exist.
    EXPECT_EQ(tracks.count(kDataTrack), 0u);
    // Set-up of all tracks comes before the first sample, so a failure there leaves nothing
    // written.
    EXPECT_TRUE(qelsim::IxaCallsOf(IxaCall::WriteSamples).empty());
}

TEST_F(IXAExportMediaTest, FailureAfterTheSetUpCleansUpEveryTrack) {
    EXPECT_THROW(
        {
            try {
                // 20 bits per sample leaves 4 when divided by 8 and fails the assertion. That
                // happens once the tracks are set up, as the one set-up and one clean-up per track
                // below show.
                Export({{0, 4}}, 20);
            } catch (const std::logic_error& e) {
                EXPECT_STREQ(e.what(), "Assertion failed: (outputAudioBitsPerSample % 8) == 0");
                // Rethrown so that EXPECT_THROW sees the exception after its text has been
                // checked.
                throw;
            }
        },
        std::logic_error);
    for (auto& [index, track] : Tracks()) {
        EXPECT_EQ(track.setups, 1) << index;
        EXPECT_EQ(track.cleanups, 1) << index;
    }
}

struct RefusalCase {
    const char* name;
    std::vector<ExportRange> ranges;
    const char* text;
};

class IXAExportRefusals : public IXAExportMediaTest,
                          public testing::WithParamInterface<RefusalCase> {};

// Ranges are checked before any work starts: no track is set up, no play is created and the marks
// are untouched.
TEST_P(IXAExportRefusals, RefuseBeforeAnythingIsSetUp) {
    try {
        Export(GetParam().ranges);
        FAIL() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().text);
    }
    EXPECT_TRUE(qelsim::IxaCallsOf(IxaCall::Setup).empty());
    EXPECT_TRUE(qelsim::EngineCallsStartingWith("APlayContext::New").empty());
    EXPECT_EQ(CMGetMarkIn(m_sequence), 2);
}

// In ReversedAmongOthers only the second range is bad, yet the first must not be exported either,
// so the whole list has to be checked up front. PastTheEnd asks for frame 16 of 15; a stop equal
// to the length is accepted, as the range Whole shows.
INSTANTIATE_TEST_SUITE_P(
    Ranges, IXAExportRefusals,
    testing::Values(RefusalCase{"NoRange", {}, "Assertion failed: !exportRangeList.empty()"},
                    RefusalCase{
                        "Reversed", {{9, 3}}, "Assertion failed: stopOffset >= startOffset"},
                    RefusalCase{"ReversedAmongOthers",
                                {{0, 4}, {9, 6}, {10, 12}},
                                "Assertion failed: stopOffset >= startOffset"},
                    RefusalCase{"NegativeStart", {{-1, 4}}, "Assertion failed: startOffset >= 0"},
                    RefusalCase{"PastTheEnd",
                                {{0, kFrames + 1}},
                                "Assertion failed: trackGroupToPlay->GetLength () >= stopOffset"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IXAExportMediaTest, OverrideWithoutAVideoIndexExportsNoVideo) {
    ExportInfo info;
    info.exportRangeList = {{0, 3}};
    info.overrideTrackIndices = true;
    // A negative index leaves the track out. The other indices are the writer's own numbers, so
    // sound still starts at 2 and data stays at 4.
    info.videoTrackIndex = -1;
    info.firstAudioTrackIndex = 2;
    info.dataTrackIndex = 4;
    ExportWith(info);
    auto tracks = Tracks();
    EXPECT_EQ(tracks.count(kVideoTrack), 0u);
    // 4805 samples, the sound of three frames, although no picture is exported with it.
    EXPECT_EQ(tracks[kAudio1].SampleCount(), SamplesBefore(3));
    EXPECT_EQ(tracks[kDataTrack].SampleCount(), 3);
    const auto plays = qelsim::EngineCallsStartingWith("APlayContext::New");
    ASSERT_EQ(plays.size(), 1u);
    // The comma in the searched text ends the number, so a count such as 20 would not match.
    EXPECT_NE(plays[0].find("consumers=2,"), std::string::npos) << plays[0];
}

// The one entry of the engine call log that begins with prefix ("" when
// there is none, "several" when there are more).
std::string OnlyCall(std::string_view prefix) {
    const auto calls = qelsim::EngineCallsStartingWith(prefix);
    // A word that equals no logged call, so a comparison fails when a call was made more often
    // than expected.
    if (calls.size() > 1) return "several";
    return calls.empty() ? "" : calls[0];
}

// Expected values are written as the beginning of the logged call, "(bitDepth,progressive,", so a
// row can be read against the log text directly.
TEST_F(IXAExportMediaTest, PlayerParametersGetTheBitDepthAndScanOfTheOutputPictures) {
    struct Row {
        const char* name;
        uint32_t compressionId;  // 0: uncompressed
        uint32_t layout;         // uncompressed frame layout
        QEL::AttrComponentFormat componentType;
        const char* applied;  // IExportPlayerParams::setParams(bitDepth,progressive,...)
        // Has a default so that the uncompressed rows can leave it out; only rows with a
        // compression use it.
        videoFormat_t videoFormat = kVideoFormat_None;
    };
    // The engine encodes the progressive XDCAM EX compression too.
    qelsim::PlayCapabilities capabilities = qelsim::DefaultPlayCapabilities();
    // Adds to the default set and does not replace it, so the other compressions stay available.
    capabilities.compressionIds.insert(4082);
    qelsim::SetPlayCapabilities(capabilities);
    for (const Row& r : std::vector<Row>{
             {"whole frames, 8 bits", 0, FourCC("FRAM"), 1, "(8,1,"},
             {"single field, 10 bits", 0, FourCC("SFLD"), 2, "(10,1,"},
             {"interleaved fields, 10 bits", 0, FourCC("IFLD"), 2, "(10,0,"},
             {"separate fields", 0, FourCC("SEGF"), 1, "(8,0,"},
             {"separate fields, first dominant", 0, FourCC("SPFD"), 1, "(8,0,"},
             {"progressive compression", 4082, 0, 0, "(8,1,", kVideoFormat_1080p},
             {"interlaced compression", 140, 0, 0, "(8,0,", kVideoFormat_NTSC},
         }) {
        SCOPED_TRACE(r.name);
        qelsim::ClearEngineCalls();
        // The opposite of every expected value, so that a value left unset shows.
        m_params.setBitDepth(r.componentType == 2 ? 8 : 10);
        // The scan flag is read from the expected text: ",1," occurs in "(8,1," but not in
        // "(8,0,". A progressive row therefore starts from false and an interlaced one from true.
        m_params.setProgressiveOutput(std::string(r.applied).find(",1,") == std::string::npos);
        m_vitals.compressionId = r.compressionId;
        if (r.compressionId != 0) {
            // The vitals live on from row to row. The compression identifier is set again each
            // time, but the video format only here, and the rows that set it come last.
            m_vitals.videoFormat = r.videoFormat;
        } else {
            m_uncompressed.frameLayout = {r.layout, -1, false};
            m_uncompressed.componentType = r.componentType;
        }
        // An error is caught within its row, so one failing row does not hide the results of the
        // others.
        try {
            Export({{0, 2}});
        } catch (const XError& e) {
            char text[256];
            e.ExpandString(text, false);
            ADD_FAILURE() << text;
            continue;
        }
        EXPECT_NE(OnlyCall("IExportPlayerParams::setParams").find(r.applied), std::string::npos)
            << OnlyCall("IExportPlayerParams::setParams");
        const bool progressive = std::string(r.applied).find(",1,") != std::string::npos;
        EXPECT_EQ(m_params.GetParams().progressive, progressive);
        // Component type 2 means 10 bits and the other rows 8, the compressed ones included.
        EXPECT_EQ(m_params.GetParams().bitDepth, r.componentType == 2 ? 10 : 8);
    }
}

// The two rows switch offline media, proxy mode and AVC splicing together, so the logged calls
// have to follow each export's arguments and not a value kept from the export before.
TEST_F(IXAExportMediaTest, PlaySettingsFollowTheCallsFlagsAndProxyMode) {
    struct Row {
        bool mediaOffline;
        ProxyMode proxyMode;
        bool avcSplicing;
        // Start and length, not start and stop: {3, 9} is logged as 3,6.
        const char* range;
    };
    for (const Row& r : std::vector<Row>{{false, 0, false, "SetPlayRange(3,6,0x114000,100)"},
                                         {true, 1, true, "SetPlayRange(3,6,0x110000,100)"}}) {
        SCOPED_TRACE(r.range);
        qelsim::ClearEngineCalls();
        // Both rows write to the same consumer, whose records add up, so the frames of one row are
        // counted as a difference.
        const int64_t before = Tracks()[kVideoTrack].SampleCount();
        m_params.SetUseNonstandardAvcSplicing(r.avcSplicing);
        ExportInfo info;
        info.exportRangeList = {{3, 9}};
        ExportTrackGroupToIXA(m_sequence, info, m_audioTracks.get(), m_sequence, m_vitals,
                              m_uncompressed, MakeAudioMixdownFormat(3, false), kAudioClock_48000,
                              24, {1, 2, 3, 4}, m_consumer.Get(), &m_params, &m_progress,
                              r.mediaOffline, false, r.proxyMode);
        EXPECT_EQ(OnlyCall("APlayContext::SetPlayRange"), std::string("APlayContext::") + r.range);
        EXPECT_EQ(OnlyCall("APlayContext::SetModeValue"), "APlayContext::SetModeValue(2)");
        EXPECT_EQ(OnlyCall("APlayContext::SetProxyMode"),
                  "APlayContext::SetProxyMode(" + std::to_string(r.proxyMode) + ")");
        EXPECT_EQ(OnlyCall("APlayContext::SetProxyFormat"), "APlayContext::SetProxyFormat(0)");
        EXPECT_EQ(OnlyCall("IXAVideoExportStrategy::SetAllowNonstandardAvcSplicing"),
                  std::string("IXAVideoExportStrategy::SetAllowNonstandardAvcSplicing(") +
                      (r.avcSplicing ? "1" : "0") + ")");
        // Not in in-place edit mode: no in-place range, the play is not handed on.
        EXPECT_EQ(OnlyCall("APlayContext::SetInplaceRange"), "");
        EXPECT_EQ(OnlyCall("IXAExportSynchronizer::SetPlayContext"), "");
        EXPECT_EQ(Tracks()[kVideoTrack].SampleCount() - before, 6);
    }
}

// In this mode the synchronizer is handed each range's play together with its start time. The
// in-place range is logged as start and length, so {1, 4} becomes 1,3 and {7, 9} becomes 7,2.
TEST_F(IXAExportMediaTest, InPlaceEditHandsEachRangesPlayAndStartInMicrosecondsOn) {
    m_params.enableInplaceEditMode(true);
    Export({{1, 4}, {7, 9}});
    // 1 and 7 frames at 30000/1001: 33366.67 and 233566.67 microseconds, truncated.
    EXPECT_EQ(qelsim::EngineCallsStartingWith("IXAExportSynchronizer::SetPlayContext"),
              (std::vector<std::string>{"IXAExportSynchronizer::SetPlayContext(play,33366)",
                                        "IXAExportSynchronizer::SetPlayContext(play,233566)"}));
    EXPECT_EQ(qelsim::EngineCallsStartingWith("APlayContext::SetInplaceRange"),
              (std::vector<std::string>{"APlayContext::SetInplaceRange(1,3)",
                                        "APlayContext::SetInplaceRange(7,2)"}));
    // The mix-down writer is told too (its last argument).
    for (const std::string& call :
         qelsim::EngineCallsStartingWith("CreateGenAudioMixdownExportWriter")) {
        EXPECT_EQ(call.substr(call.size() - 3), ",1)") << call;
    }
    EXPECT_EQ(Tracks()[kVideoTrack].SampleCount(), 3 + 2);
}

// In an ordinary export the positions run on from 0 across the ranges. In in-place mode each write
// goes to the position it has in the sequence, so the frames between the ranges are left out.
TEST_F(IXAExportMediaTest, InPlaceEditWritesEachRangeAtItsPositionInTheFile) {
    m_params.enableInplaceEditMode(true);
    Export({{1, 4}, {7, 9}});
    auto tracks = Tracks();
    std::vector<int64_t> pictures, data;
    for (const auto& w : tracks[kVideoTrack].writes) pictures.push_back(w.position);
    for (const auto& w : tracks[kDataTrack].writes) data.push_back(w.position);
    EXPECT_EQ(pictures, (std::vector<int64_t>{1, 2, 3, 7, 8}));
    EXPECT_EQ(data, pictures);
    // Each range's sound from the range's first sample in the file, without a gap.
    const auto sample = [](int64_t frame) { return std::llround(frame * 48000 * 1001 / 30000.0); };
    using Runs = std::vector<std::pair<int64_t, int64_t>>;  // first sample, end
    for (int32_t track : {kAudio1, kAudio2}) {
        Runs runs;
        for (const auto& w : tracks[track].writes) {
            // A write that starts where the last run ends extends that run; otherwise a new one
            // begins. A gap or an overlap within a range would thus show as an extra run.
            if (!runs.empty() && runs.back().second == w.position) {
                runs.back().second += w.count;
            } else {
                runs.emplace_back(w.position, w.position + w.count);
            }
        }
        EXPECT_EQ(runs, (Runs{{sample(1), sample(4)}, {sample(7), sample(9)}})) << track;
    }
}

// Direct out follows the mix kind: mode 3 maps to kind 5 and logs 1, mode 1 maps to kind 2 and
// logs 0.
TEST_F(IXAExportMediaTest, AudioMasterTracksAddASoundMasterConsumerDirectOutOnlyForMixKind5) {
    qeltest::SequenceBuilder b(ER_29_97);
    b.SetRaster(64, 48, 1);
    AComposition* audio = b.AudioMedia(4);
    b.Audio(1).Clip(audio, 0, 4);
    // This master track makes the difference; the fixture's own sequence has none, which the end
    // of the test uses for the opposite case.
    b.MasterAudio(1).Clip(b.AudioMedia(4), 0, 4);
    qeltest::Sequence sequence = b.Build();
    qelsim::Owned<ATrackLabelList> tracks(ATrackLabelList::New());
    tracks->Add(NewTrackLabel(kTrackKindAudio, 1));
    tracks->Add(NewTrackLabel(kTrackKindMasterAudio, 1));
    for (auto [mode, directOut] : {std::pair{3, 1}, std::pair{1, 0}}) {
        SCOPED_TRACE(mode);
        qelsim::ClearEngineCalls();
        ExportInfo info;
        info.exportRangeList = {{0, 4}};
        ExportTrackGroupToIXA(sequence, info, tracks.get(), sequence, m_vitals, m_uncompressed,
                              MakeAudioMixdownFormat(mode, false), kAudioClock_48000, 24, {1, 2},
                              m_consumer.Get(), &m_params, &m_progress, false, false, 0);
        EXPECT_EQ(OnlyCall("SoundMasterConsumer::New"),
                  "SoundMasterConsumer::New(1,48000," + std::to_string(directOut) + ")");
        EXPECT_NE(OnlyCall("APlayContext::New").find("consumers=2,"), std::string::npos)
            << OnlyCall("APlayContext::New");
    }
    // Without master tracks there is none.
    qelsim::ClearEngineCalls();
    Export({{0, 2}});
    EXPECT_EQ(OnlyCall("SoundMasterConsumer::New"), "");
}

TEST_F(IXAExportMediaTest, FlushFollowsTheLastRangeOnlyWhenEveryRangePlayed) {
    Export({{0, 4}, {6, 9}});
    // Kept in one variable so that the iterators compared below belong to the same container.
    const auto& calls = qelsim::EngineCalls();
    const auto flush = std::find(calls.begin(), calls.end(), "IXAExportSynchronizer::Flush()");
    ASSERT_NE(flush, calls.end());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "IXAExportSynchronizer::Flush()"), 1);
    // After the last range's play is given back.
    const auto lastDispose = std::find(calls.rbegin(), calls.rend(), "APlayContext::Dispose()");
    // Turns the reverse iterator into a forward index. With ten calls and the last Dispose three
    // from the end, rend minus it is 8, and less 1 gives index 7.
    EXPECT_GT(flush - calls.begin(), calls.rend() - lastDispose - 1);

    qelsim::ClearEngineCalls();
    // Cancels in the second of three ranges, after which no flush may be logged.
    qeltest::RecordingProgress cancelInSecond(6);
    ExportInfo info;
    info.exportRangeList = {{0, 4}, {6, 9}, {11, 14}};
    EXPECT_THROW(ExportTrackGroupToIXA(m_sequence, info, m_audioTracks.get(), m_sequence, m_vitals,
                                       m_uncompressed, MakeAudioMixdownFormat(3, false),
                                       kAudioClock_48000, 24, {1, 2, 3, 4}, m_consumer.Get(),
                                       &m_params, &cancelInSecond, false, false, 0),
                 XError);
    EXPECT_EQ(OnlyCall("IXAExportSynchronizer::Flush"), "");
}

TEST_F(IXAExportMediaTest, FailingCleanupIsRaisedAfterEveryOtherTrackIsCleanedUp) {
    // The second Cleanup is the one for A1.
    qelsim::FailIxaCallAt(IxaCall::Cleanup, 2, int32_t(0x80000456));
    try {
        Export({{0, 3}});
        FAIL() << "no error";
    } catch (const NUXCallError& e) {
        // The error is held back until the remaining tracks are cleaned up, then raised with its
        // own result code.
        EXPECT_STREQ(e.what(), "NUX call failed: sampleConsumer->Cleanup (trackIndex)");
        EXPECT_EQ(e.Result(), int32_t(0x80000456));
    }
    auto tracks = Tracks();
    EXPECT_EQ(tracks[kVideoTrack].cleanups, 1);
    // Only clean-ups that succeed are counted, and the failed one is not tried again.
    EXPECT_EQ(tracks[kAudio1].cleanups, 0);  // the failed one
    EXPECT_EQ(tracks[kAudio2].cleanups, 1);
    EXPECT_EQ(tracks[kDataTrack].cleanups, 1);
    // The clean-up comes after playing, so the pictures were delivered in full before the error.
    EXPECT_EQ(tracks[kVideoTrack].SampleCount(), 3);
    EXPECT_EQ(CMGetMarkIn(m_sequence), 2);
    EXPECT_EQ(CMGetMarkOut(m_sequence), 12);
}

// Modes 1 to 5 give kinds 2, 1, 5, 3 and 4; a mode outside them, such as 0 or 6, gives kind 0 and
// no error. The flag counts for mode 3 alone, where it sets both m_option2 and m_value to 1.
TEST(MakeAudioMixdownFormat, MapsTheSessionsMixModes) {
    struct Row {
        int32_t mode;
        bool flag;
        uint8_t kind;
        uint8_t third;
        int32_t value;
    };
    for (const Row& r : std::vector<Row>{{1, false, 2, 0, 0},
                                         {2, true, 1, 0, 0},
                                         {3, false, 5, 0, 0},
                                         {3, true, 5, 1, 1},
                                         {4, true, 3, 0, 0},
                                         {5, false, 4, 0, 0},
                                         {0, true, 0, 0, 0},
                                         {6, false, 0, 0, 0}}) {
        const AudioMixdownFormat_t f = MakeAudioMixdownFormat(r.mode, r.flag);
        EXPECT_EQ(f.m_kind, r.kind) << r.mode;
        // The same for each mode, the unknown ones included.
        EXPECT_EQ(f.m_option1, 2) << r.mode;
        EXPECT_EQ(f.m_option2, r.third) << r.mode;
        EXPECT_EQ(f.m_value, r.value) << r.mode;
        // The track list and map come back empty.
        EXPECT_TRUE(f.m_trackList.empty() && f.m_trackMap.empty());
    }
}

}  // namespace
