// The player's compressed paths: a strategy that asks for an engine
// compression (D-10, as the XDCAM SD export does) and one that asks for a
// splicer (long GOP, as the MPEG-2 and AVC pass-through strategies do).

#include <fstream>

#include <gtest/gtest.h>

#include "core/XError.h"
#include "engine/APlayContext.h"
#include "engine/GenVideoExpConsumer.h"
#include "engine/MPEGExportSetting.h"
#include "engine/NVSVideoSample.h"
#include "engine/PlayThing.h"
#include "engine/SequenceQueries.h"
#include "engine/SplicerSetting.h"
#include "qelsim/Engine.h"

#include "support/Decode.h"
#include "support/PlayProbes.h"
#include "support/SequenceBuilder.h"
#include "support/TempDir.h"

namespace {

// Keeps every coded picture; fails the test on a slot the path must not call.
class CodedStrategy : public VideoExportStrategyIntf {
public:
    void SetExportConsumer(GenVideoExpConsumer*) override {}
    bool ShouldDoQuickExport() override { return true; }
    bool IsXDCAMHDAncData() override { return false; }
    bool GetInputCodecSpec(int32_t* spec) override { return false; }
    void PreLoad(APlayer*, const videoVitals_t&, const VideoInfo_t& i) override { info = i; }
    void EarlyPreLoad(PlayThing*, APlayer*) override { checked.push_back("EarlyPreLoad"); }
    void PostOp() override {}
    // Offers the id in vcid to the engine, and the answer decides whether the play can go on: 160
    // is taken, while 999 ends in an XError.
    bool CheckCompressionType(PlayThing* thing, uint32_t, bool* flag) override {
        checked.push_back("CheckCompressionType");
        *flag = true;
        return thing->CanUProduce(QEL::kAttrCompressionId, &vcid);
    }
    bool CheckPixelFormat(PlayThing*) override { return Checked("CheckPixelFormat"); }
    bool CheckComponentFormat(PlayThing*) override { return Checked("CheckComponentFormat"); }
    bool CheckPageSize(PlayThing* thing) override {
        int32_t page = 4096;
        thing->CanUProduce(QEL::kAttrPageSize, &page);
        // Checked stands first so that the call is recorded, although the answer is false whatever
        // the page size. The play carries on after that answer.
        return Checked("CheckPageSize") && false;
    }
    QEL::AttrFrameLayout GetRequiredFrameLayout(PlayThing*) override {
        Checked("GetRequiredFrameLayout");
        return {};
    }
    unsigned char FrameIsFieldOneTopped() override { return 0; }
    int16_t GetDestWidth() override { return 0; }
    int16_t GetDestHeight() override { return 0; }
    int32_t GetSamplesToRead(int32_t n) override { return n; }
    // Appends one coded picture to stream and notes its position, id and size. The sample must
    // have a compressed format and no uncompressed one, and buffer must point at the sample's own
    // data.
    void ProcessSample(char* buffer, const videoVitals_t&, const VideoInfo_t& i, int32_t current,
                       int32_t total, NVS::AVideoSample* sample) override {
        const NVS::CompressedFormat* f = sample->GetCompressedFormat(1);
        // A failed assert leaves this method but not the play; it keeps f from being read as null
        // below.
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(sample->GetUncompressedFormat(1), nullptr);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(buffer), sample->GetData(1));
        positions.push_back(current);
        compressionIds.push_back(f->compressionId);
        sizes.push_back(f->size);
        mapperValid.push_back(i.m_mapperInfoValid);
        mapperFrames.push_back(i.m_mapperValue1);
        stream.insert(stream.end(), sample->GetData(1), sample->GetData(1) + f->size);
        total_ = total;
    }
    bool ShouldContinueToProcessSample(int32_t pending) override { return pending < 1; }
    bool HasDataForFrame(int32_t) override { return true; }
    bool UseQuickTimeMemoryFunction() override { return false; }
    // Selects the path. Without a splicer the play negotiates through the Check slots; with one it
    // skips them and takes its pictures as the setting asks.
    bool NeedSplicer(SplicerSetting** setting) override {
        if (splicer == nullptr) return false;
        *setting = splicer;
        return true;
    }

    // Records the call and accepts, so checked lists the slots in the order in which they were
    // called.
    bool Checked(const char* slot) {
        checked.push_back(slot);
        return true;
    }

    uint32_t vcid = 0;
    SplicerSetting* splicer = nullptr;
    VideoInfo_t info;
    std::vector<std::string> checked;
    std::vector<int32_t> positions, sizes;
    std::vector<uint32_t> compressionIds, mapperFrames;
    std::vector<bool> mapperValid;
    std::vector<uint8_t> stream;
    int32_t total_ = 0;
};

// Adds nothing to the base class but the compression id it was built with.
class FixedSplicer : public SplicerSetting {
public:
    explicit FixedSplicer(uint32_t vcid) : m_vcid(vcid) {}
    uint32_t GetVCID() const override { return m_vcid; }

private:
    uint32_t m_vcid;
};

// Decodes a raw coded stream and returns the frame numbers found in the tags of its pictures. The
// active area is passed in because a coded picture can hold lines above it, as D-10 does.
std::vector<int64_t> DecodedFrames(const std::vector<uint8_t>& bytes, const char* format,
                                   int32_t activeTop, int32_t activeHeight) {
    TempDir dir;
    const std::string path = dir / "stream.bin";
    // The file object is a temporary, so it is flushed and closed at the end of this statement,
    // before the reader opens the path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto tags =
        qeltest::ReadPictureTags(path, activeTop, activeHeight, {.inputFormat = format});
    // ASSERT cannot be used in a function that returns a value, so a failed decode is reported
    // here and the caller's comparison still runs.
    EXPECT_TRUE(tags.ok) << tags.error;
    return tags.Frames();
}

// The clip starts at media frame 30, so a play of n frames must decode as 30 to 29 + n. A play
// that ignored the clip's start would show frames from 0.
qeltest::Sequence Sequence(qeltest::SequenceBuilder& b, int32_t frames, AComposition** media) {
    *media = b.VideoMedia(100);
    b.Video(1).Clip(*media, 30, frames);
    return b.Build();
}

TEST(CompressedPlay, ANegotiatedCompressionIdGivesTheEnginesPicturesOfEachFrameInOrder) {
    QelTargetFormat pal;
    pal.trueRate = 25.0;
    pal.rasterWidth = 720;
    pal.rasterHeight = 576;
    pal.videoFormat = kVideoFormat_PAL;
    qelsim::SetTargetFormat(pal);
    qeltest::SequenceBuilder b(ER_25);
    AComposition* media = nullptr;
    qeltest::Sequence seq = Sequence(b, 4, &media);

    CodedStrategy s;
    s.vcid = 160;  // IMX 50
    videoVitals_t vitals;
    // The id is needed in two places: the consumer's vitals are filled from it, and the strategy
    // negotiates with it.
    fillVideoVitals(&vitals, 160, kVideoFormat_PAL, 1);
    qelsim::Owned<AConsumer> video(
        GenVideoExpConsumer::New(NewTrackLabel(1, 1), vitals, &s, false, true, nullptr));
    qeltest::PlayRange(seq, {video.get()}, 0, 4);

    EXPECT_EQ(s.positions, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(s.total_, 4);
    EXPECT_EQ(s.compressionIds, std::vector<uint32_t>(4, 160));
    // 50 Mbit/s over 25 frames a second is 2,000,000 bits, or 250,000 bytes, for each picture.
    EXPECT_EQ(s.sizes, std::vector<int32_t>(4, 250000));  // D-10's constant frame size
    EXPECT_EQ(s.info.width, 720);
    // The coded height is the 576 active lines plus the 32 VBI lines above them.
    EXPECT_EQ(s.info.height, 608);
    // Negotiation ran as for uncompressed frames, the page size offered included.
    EXPECT_EQ(s.checked, (std::vector<std::string>{"CheckCompressionType", "CheckPixelFormat",
                                                   "CheckComponentFormat", "CheckPageSize",
                                                   "GetRequiredFrameLayout", "EarlyPreLoad"}));
    // The pictures are frames 30..33 of the media, below D-10's 32 VBI lines.
    EXPECT_EQ(DecodedFrames(s.stream, "mpegvideo", 32, 576),
              (std::vector<int64_t>{30, 31, 32, 33}));
}

TEST(CompressedPlay, ACompressionTheEngineCannotMakeIsRefused) {
    qeltest::SequenceBuilder b(ER_25);
    AComposition* media = nullptr;
    qeltest::Sequence seq = Sequence(b, 2, &media);
    CodedStrategy s;
    // The engine has no compression of this id, so negotiation fails and the play throws before
    // ProcessSample is reached.
    s.vcid = 999;
    qelsim::Owned<AConsumer> video(
        GenVideoExpConsumer::New(NewTrackLabel(1, 1), videoVitals_t{}, &s, false, false, nullptr));
    EXPECT_THROW(qeltest::PlayRange(seq, {video.get()}, 0, 2), XError);
    EXPECT_TRUE(s.positions.empty());
}

TEST(CompressedPlay, ASplicerStrategyGetsTheLongGopPicturesInDecodeOrderWithoutNegotiation) {
    QelTargetFormat hd;
    hd.trueRate = 25.0;
    qelsim::SetTargetFormat(hd);  // 1080i
    qeltest::SequenceBuilder b(ER_25);
    AComposition* media = nullptr;
    qeltest::Sequence seq = Sequence(b, 6, &media);

    // Declared before the strategy that points at it, and so destroyed after it.
    FixedSplicer splicer(4003);  // XDCAM HD 25 at 25 fps
    CodedStrategy s;
    // Makes NeedSplicer answer true. The strategy's vcid stays 0, as it is never offered to the
    // engine on this path.
    s.splicer = &splicer;
    videoVitals_t vitals;
    fillVideoVitals(&vitals, 4003, kVideoFormat_1080i, 1);
    qelsim::Owned<AConsumer> video(
        GenVideoExpConsumer::New(NewTrackLabel(1, 1), vitals, &s, false, true, nullptr));
    qeltest::PlayRange(seq, {video.get()}, 0, 6);

    EXPECT_TRUE(s.checked.empty());  // the slots that assert "FALSE" are never called
    // Positions count the pictures as they are handed over, not by their place on screen. The
    // decoder restores display order, which is why the frames below read 30 to 35 in sequence.
    EXPECT_EQ(s.positions, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(s.info.width, 1440);
    EXPECT_EQ(s.mapperValid, std::vector<bool>(6, false));  // MPEG-2: no mapper information
    EXPECT_EQ(DecodedFrames(s.stream, "mpegvideo", 0, -1),
              (std::vector<int64_t>{30, 31, 32, 33, 34, 35}));
}

TEST(CompressedPlay, AnHdvSettingMakesItsHdvStreamWhateverItsProjectCode) {
    QelTargetFormat hd;
    hd.trueRate = 25.0;
    hd.videoFormat = kVideoFormat_720p;
    qelsim::SetTargetFormat(hd);
    qeltest::SequenceBuilder b(ER_25);
    AComposition* media = nullptr;
    qeltest::Sequence seq = Sequence(b, 7, &media);

    // 4062, the project code of 720p/25, is no compression of the table: only
    // the HDV type the setting was given names the stream.
    MPEGExportSetting setting(4062, kVideoFormat_720p, ER_25, false);
    // Set before the play, which gets the setting through NeedSplicer.
    setting.SetParameters(MPEGExportSetting::kHDV720p25);
    CodedStrategy s;
    s.splicer = &setting;
    qelsim::Owned<AConsumer> video(
        GenVideoExpConsumer::New(NewTrackLabel(1, 1), videoVitals_t{}, &s, false, true, nullptr));
    qeltest::PlayRange(seq, {video.get()}, 0, 7);

    // The consumer was given default vitals, so this size was not set through them.
    EXPECT_EQ(s.info.width, 1280);
    EXPECT_EQ(s.info.height, 720);
    // The last of the seven frames is 30 + 6 = 36; pictures still held back for reordering when
    // the range ends must come out too.
    EXPECT_EQ(DecodedFrames(s.stream, "mpegvideo", 0, -1),
              (std::vector<int64_t>{30, 31, 32, 33, 34, 35, 36}));
}

}  // namespace
