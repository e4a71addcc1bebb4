#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TSStreams.h"
#include "support/Probe.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "support/WholeFile.h"
#include "tslib/ESRewriters.h"
#include "tslib/HDVAux.h"
#include "tslib/PictureEdit.h"

using namespace NS_ParseTS3;
using tstest::Bytes;

namespace {

// ---- Picture edits and orders ----

TEST(PictureEdit, DisplayAndDecodeOrderFromTypes) {
    uint32_t d[6] = {};
    ASSERT_EQ(DisplayIndexFromTypes("IBBPBB", d, 6), S_OK);
    EXPECT_EQ(std::vector<uint32_t>(d, d + 6), (std::vector<uint32_t>{2, 0, 1, 5, 3, 4}));
    EXPECT_EQ(DisplayIndexFromTypes("IBBPBB", d, 5), E_INVALIDARG);
    EXPECT_EQ(DisplayIndexFromTypes("IBX", d, 6), E_INVALIDARG);

    uint32_t at = 99;
    ASSERT_EQ(DecodeIndexFromDisplay("IBB", 2, &at), S_OK);
    EXPECT_EQ(at, 0u);
    ASSERT_EQ(DecodeIndexFromDisplay("IBBPBB", 4, &at), S_OK);
    EXPECT_EQ(at, 5u);
    EXPECT_EQ(DecodeIndexFromDisplay("IBB", 3, &at), E_FAIL);  // no picture is shown 4th
    EXPECT_EQ(DecodeIndexFromDisplay("IBB", 4, &at), E_INVALIDARG);
    EXPECT_EQ(DecodeIndexFromDisplay("", 0, &at), E_FAIL);
    EXPECT_EQ(DecodeIndexFromDisplay("", 1, &at), E_INVALIDARG);
    EXPECT_EQ(DecodeIndexFromDisplay("IB", 0, nullptr), E_POINTER);

    uint32_t b = 0;
    ASSERT_EQ(BPicturesAfterI("IBBPBB", &b), S_OK);
    EXPECT_EQ(b, 2u);
    ASSERT_EQ(BPicturesAfterI("IBBB", &b), S_OK);
    EXPECT_EQ(b, 3u);
    EXPECT_EQ(BPicturesAfterI("PBB", &b), E_INVALIDARG);
    EXPECT_EQ(BPicturesAfterI("IBIP", &b), E_INVALIDARG);
}

TEST(PictureEdit, PatchesTheFlagsItIsGivenAndKeepsTheRest) {
    // A picture coding extension with top_field_first, frame_pred_frame_dct
    // and progressive_frame set, repeat_first_field clear.
    uint8_t ext[9] = {0x00, 0x00, 0x01, 0xB5, 0x8F, 0xFF, 0xF3, 0xC0, 0x80};
    const uint8_t flags[4] = {kFlagKeep, kFlagSet, kFlagKeep, kFlagClear};
    ASSERT_EQ(PatchPictureCodingExtension(ext, 9, flags), S_OK);
    EXPECT_EQ(ext[7], 0x82);  // top_field_first kept, repeat_first_field set, fpfd cleared
    EXPECT_EQ(ext[8], 0x80);
    EXPECT_EQ(PatchPictureCodingExtension(ext, 8, flags), E_INVALIDARG);
    EXPECT_EQ(PatchPictureCodingExtension(nullptr, 9, flags), E_POINTER);

    uint32_t left = 0;
    EXPECT_EQ(FindPictureCodingExtension(ext, 9, &left), ext);
    EXPECT_EQ(left, 9u);
    EXPECT_EQ(FindPictureCodingExtension(ext, 7, &left), nullptr);  // fewer than 8 bytes
    ext[4] = 0x1F;                                                  // a sequence extension
    EXPECT_EQ(FindPictureCodingExtension(ext, 9, &left), nullptr);

    uint8_t seq[12] = {0x00, 0x00, 0x01, 0xB3, 0x14, 0x00, 0xF0, 0x33};
    EXPECT_EQ(SetFrameRateCode(seq, 12, 7), S_OK);
    EXPECT_EQ(seq[7], 0x37);
    EXPECT_EQ(SetFrameRateCode(seq, 12, 16), E_INVALIDARG);
    EXPECT_EQ(SetFrameRateCode(seq, 7, 1), E_INVALIDARG);
    EXPECT_EQ(SetFrameRateCode(ext, 9, 1), E_FAIL);
    EXPECT_EQ(SetProgressiveSequence(seq, 12, true), E_FAIL);  // no extension behind it
}

TEST(PictureEdit, DurationsFollowTheRepeatFlags) {
    MPEG2SequenceInfo seq{};
    seq.FrameRateCode = 7;  // 59.94
    seq.HasSequenceExtension = 1;
    seq.ProgressiveSequence = 1;
    MPEG2PictureInfo pic{};
    MarkPictureCodingExtension(pic);
    struct Case {
        bool progressive, rff, tff, progressiveFrame;
        uint64_t ticks;
    };
    const Case cases[] = {{true, false, false, false, 450450},
                          {true, true, false, false, 900900},
                          {true, true, true, false, 1351350},
                          {false, true, true, false, 450450},
                          {false, true, false, true, 675675}};
    for (const Case& c : cases) {
        seq.ProgressiveSequence = c.progressive;
        SetRepeatFirstField(pic, c.rff);
        SetTopFieldFirst(pic, c.tff);
        SetProgressiveFrame(pic, c.progressiveFrame);
        EXPECT_EQ(PictureDuration27MHz(seq, pic), c.ticks);
        EXPECT_EQ(PictureDuration100ns(seq, pic), (c.ticks * 10 + 13) / 27);
    }
    seq.FrameRateCode = 0;
    EXPECT_EQ(PictureDuration27MHz(seq, pic), ~uint64_t(0));
}

TEST(PictureEdit, SortsRecordsAndSwapsOddSizes) {
    struct Rec {
        uint32_t key;
        char tag[3];
    };
    Rec recs[] = {{5, "a"}, {1, "b"}, {4, "c"}, {1, "d"}, {9, "e"}};
    SortRecords(recs, 5, sizeof(Rec), nullptr, [](void*, const void* a, const void* b) {
        const uint32_t x = static_cast<const Rec*>(a)->key, y = static_cast<const Rec*>(b)->key;
        return int32_t(x > y) - int32_t(x < y);
    });
    std::string order;
    for (const Rec& r : recs) order += r.tag;
    EXPECT_EQ(order, "bdcae");
    uint8_t x[7] = {1, 2, 3, 4, 5, 6, 7}, y[7] = {9, 9, 9, 9, 9, 9, 9};
    SwapBytes(x, y, 7);
    EXPECT_EQ(x[6], 9);
    EXPECT_EQ(y[4], 5);
    SwapBytes(x, x, 7);
    EXPECT_EQ(x[0], 9);

    char buffer[8];
    uint32_t end = 0;
    EXPECT_EQ(FormatAppend(buffer, 8, 0, &end, "%s", "abc"), 3);
    EXPECT_EQ(end, 3u);
    EXPECT_EQ(FormatAppend(buffer, 8, end, &end, "%d", 12345), 5);  // cut
    EXPECT_EQ(end, 7u);
    EXPECT_STREQ(buffer, "abc1234");
    EXPECT_EQ(FormatAppend(nullptr, 0, 2, &end, "%d", 42), 2);
    EXPECT_EQ(end, 2u);
}

// ---- The rewriters on ffmpeg's MPEG-2 streams ----

struct Es {
    Bytes bytes;
    std::vector<Bytes> units;
    std::vector<PictureRecord> records;
};

// A progressive ffmpeg stream at the rate, cut into access units and parsed.
Es MakeEs(const TempDir& dir, const std::string& rate, int frames, int gop,
          const std::vector<std::string>& extra = {}) {
    const std::string path = dir / ("src" + std::to_string(frames) + ".m2v");
    std::vector<std::string> args{"-f",        "lavfi",
                                  "-i",        "testsrc=size=320x240:rate=" + rate,
                                  "-frames:v", std::to_string(frames),
                                  "-c:v",      "mpeg2video",
                                  "-g",        std::to_string(gop),
                                  "-bf",       "2"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(path);
    EXPECT_EQ(qeltest::RunFfmpeg(args), "");
    Es es;
    es.bytes = qeltest::ReadWholeFile(path);
    es.units = tstest::SplitAccessUnits(es.bytes);
    for (Bytes& u : es.units) {
        PictureRecord r{};
        r.Info.Clear();
        EXPECT_EQ(r.Info.Parse(u.data(), uint32_t(u.size()), nullptr, nullptr, nullptr), S_OK);
        r.Data = u.data();
        r.Length = uint32_t(u.size());
        es.records.push_back(r);
    }
    return es;
}

std::string Write(const TempDir& dir, const std::string& name, const Es& es) {
    const std::string path = dir / name;
    Bytes all;
    for (const Bytes& u : es.units) all.insert(all.end(), u.begin(), u.end());
    qeltest::WriteWholeFile(path, all);
    return path;
}

// The GOPs of the stream: from each unit that opens with a sequence or GOP
// header to the next.
std::vector<std::pair<size_t, size_t>> Gops(const Es& es) {
    std::vector<std::pair<size_t, size_t>> gops;
    for (size_t i = 0; i < es.records.size(); ++i) {
        if (i == 0 || es.records[i].Info.FirstHeader != kFirstHeaderPicture) gops.push_back({i, 0});
        ++gops.back().second;
    }
    return gops;
}

std::string FrameRate(const std::string& path) {
    const auto probe =
        qeltest::ProbeMedia(path, {.inputFormat = "mpegvideo", .countFrames = false});
    EXPECT_TRUE(probe.ok) << probe.error;
    return probe.Stream("video") ? probe.Stream("video")->frameRate : "";
}

class Rewriters : public testing::Test {
protected:
    TempDir m_dir;
};

// 23.976 frames shown at 59.94 with the 2 2 3 3 3 2 repeats, and the rate
// rewriter turning them back; ffmpeg sees the rate and the flags each time.
TEST_F(Rewriters, PulldownTo5994AndBackTo23976) {
    Es es = MakeEs(m_dir, "24000/1001", 24, 12);
    ASSERT_EQ(es.records.size(), 24u);
    ASSERT_EQ(FrameRate(Write(m_dir, "src.m2v", es)), "24000/1001");

    C_PulldownFlagger flagger;
    EXPECT_EQ(flagger.Process(es.records[0].Data, es.records[0].Length, &es.records[0].Info),
              S_FALSE);
    ASSERT_EQ(flagger.SetMode(C_PulldownFlagger::kMode24p), S_OK);
    for (PictureRecord& r : es.records) ASSERT_EQ(flagger.Process(r.Data, r.Length, &r.Info), S_OK);
    const std::string flagged = Write(m_dir, "flagged.m2v", es);
    EXPECT_EQ(FrameRate(flagged), "60000/1001");
    const tstest::Trace trace = tstest::TraceHeaders(flagged);
    ASSERT_EQ(trace.error, "");
    ASSERT_EQ(trace.units.size(), 24u);
    const int repeats[6] = {2, 2, 3, 3, 3, 2};
    for (size_t k = 0; k < trace.units.size(); ++k) {
        SCOPED_TRACE(k);
        const tstest::TraceHeader* pce = trace.units[k].Find("Picture Coding Extension");
        ASSERT_NE(pce, nullptr);
        EXPECT_EQ(pce->Get("repeat_first_field"), 1);
        EXPECT_EQ(pce->Get("top_field_first"), repeats[k % 6] == 3 ? 1 : 0);
        const uint32_t want =
            kPictureRepeatFirstField | (repeats[k % 6] == 3 ? kPictureTopFieldFirst : 0);
        EXPECT_EQ(
            es.records[k].Info.Picture.Flags & (kPictureRepeatFirstField | kPictureTopFieldFirst),
            want);
        if (const auto* seq = trace.units[k].Find("Sequence Header")) {
            EXPECT_EQ(seq->Get("frame_rate_code"), 7);
            EXPECT_EQ(es.records[k].Info.Sequence.FrameRateCode, 7);
        }
    }

    RateRewriter rewriter;
    const uint32_t mask = RateRewrite::All;
    ASSERT_EQ(rewriter.SetOptions(&mask, nullptr, nullptr), S_OK);
    for (const auto& [first, count] : Gops(es)) {
        uint32_t applied = 0;
        ASSERT_EQ(rewriter.Process(uint32_t(count), &es.records[first], &applied, true), S_OK);
        EXPECT_EQ(applied, RateRewrite::From5994p);
        EXPECT_EQ(es.records[first].Info.Sequence.FrameRateCode, 1);
    }
    const std::string back = Write(m_dir, "back.m2v", es);
    EXPECT_EQ(FrameRate(back), "24000/1001");
    for (const tstest::TraceUnit& u : tstest::TraceHeaders(back).units) {
        EXPECT_EQ(u.Find("Picture Coding Extension")->Get("repeat_first_field"), 0);
        EXPECT_EQ(u.Find("Picture Coding Extension")->Get("top_field_first"), 0);
    }
}

TEST_F(Rewriters, TwentyFivePShownAtFiftyAndBack) {
    Es es = MakeEs(m_dir, "25", 12, 12);
    C_PulldownFlagger flagger;
    ASSERT_EQ(flagger.SetMode(C_PulldownFlagger::kMode25p), S_OK);
    for (PictureRecord& r : es.records) ASSERT_EQ(flagger.Process(r.Data, r.Length, &r.Info), S_OK);
    // Every picture shown for two 50 Hz frames: ffprobe still times them at 25.
    const std::string at50 = Write(m_dir, "50.m2v", es);
    EXPECT_EQ(FrameRate(at50), "25/1");
    const tstest::Trace flagged = tstest::TraceHeaders(at50);
    EXPECT_EQ(flagged.units[0].Find("Sequence Header")->Get("frame_rate_code"), 6);
    for (const tstest::TraceUnit& u : flagged.units) {
        EXPECT_EQ(u.Find("Picture Coding Extension")->Get("repeat_first_field"), 1);
        EXPECT_EQ(u.Find("Picture Coding Extension")->Get("top_field_first"), 0);
    }

    // A picture of one 50 Hz frame stops the rewrite to 25.
    RateRewriter rewriter;
    const uint32_t mask = RateRewrite::Table50p;
    ASSERT_EQ(rewriter.SetOptions(&mask, nullptr, nullptr), S_OK);
    SetRepeatFirstField(es.records[5].Info.Picture, 0);
    uint32_t applied = 0;
    EXPECT_EQ(rewriter.Process(12, es.records.data(), &applied, false), S_FALSE);
    SetRepeatFirstField(es.records[5].Info.Picture, 1);
    ASSERT_EQ(rewriter.Process(12, es.records.data(), &applied, false), S_OK);
    EXPECT_EQ(applied, RateRewrite::Table50p);
    EXPECT_EQ(es.records[0].Info.Sequence.FrameRateCode, 6);  // not asked to follow
    const std::string at25 = Write(m_dir, "25.m2v", es);
    EXPECT_EQ(FrameRate(at25), "25/1");
    const tstest::Trace back = tstest::TraceHeaders(at25);
    EXPECT_EQ(back.units[0].Find("Sequence Header")->Get("frame_rate_code"), 3);
    for (const tstest::TraceUnit& u : back.units)
        EXPECT_EQ(u.Find("Picture Coding Extension")->Get("repeat_first_field"), 0);
}

// 23.976 progressive frames carried as 29.97 interlaced with 3:2 flags (the
// classic telecine flagging) are found and made 23.976 progressive again.
TEST_F(Rewriters, ThreeTwoFlaggedInterlacedBackToProgressive) {
    Es es = MakeEs(m_dir, "24000/1001", 12, 12);
    for (size_t k = 0; k < es.records.size(); ++k) {
        PictureRecord& r = es.records[k];
        if (k == 0) {
            ASSERT_EQ(SetFrameRateCode(r.Data, r.Length, 4), S_OK);
            ASSERT_EQ(SetProgressiveSequence(r.Data, r.Length, false), S_OK);
            ASSERT_EQ(r.Info.Parse(r.Data, r.Length, nullptr, nullptr, nullptr), S_OK);
        }
        r.Info.Sequence = es.records[0].Info.Sequence;
        const uint8_t flags[4] = {uint8_t(k % 4 < 2), uint8_t(k % 2 == 0), kFlagSet, kFlagKeep};
        uint32_t offset = 0, left = 0;
        ASSERT_TRUE(r.Info.GetPictureOffset(&offset));
        uint8_t* pce = FindPictureCodingExtension(r.Data + offset, r.Length - offset, &left);
        ASSERT_NE(pce, nullptr);
        ASSERT_EQ(PatchPictureCodingExtension(pce, left, flags), S_OK);
        ASSERT_EQ(r.Info.Parse(r.Data, r.Length, nullptr, nullptr, nullptr), S_OK);
    }
    // Pictures of two and three fields: ffprobe times them in 59.94 Hz fields.
    EXPECT_EQ(FrameRate(Write(m_dir, "telecined.m2v", es)), "60000/1001");
    RateRewriter rewriter;
    const uint32_t mask = RateRewrite::All;
    ASSERT_EQ(rewriter.SetOptions(&mask, nullptr, nullptr), S_OK);
    uint32_t applied = 0;
    ASSERT_EQ(rewriter.Process(12, es.records.data(), &applied, true), S_OK);
    EXPECT_EQ(applied, RateRewrite::From2997i);
    EXPECT_EQ(es.records[0].Info.Sequence.ProgressiveSequence, 1);
    const std::string out = Write(m_dir, "film.m2v", es);
    EXPECT_EQ(FrameRate(out), "24000/1001");
    const tstest::Trace trace = tstest::TraceHeaders(out);
    EXPECT_EQ(trace.units[0].Find("Sequence Extension")->Get("progressive_sequence"), 1);
    for (const tstest::TraceUnit& u : trace.units) {
        EXPECT_EQ(u.Find("Picture Coding Extension")->Get("top_field_first"), 1);
        EXPECT_EQ(u.Find("Picture Coding Extension")->Get("repeat_first_field"), 0);
    }
}

// Progressive frames in an interlaced 25 Hz sequence: by their own flags,
// or because the camera's maker option pack says 25P.
TEST_F(Rewriters, ProgressiveFramesMakeAProgressiveSequence) {
    for (const uint32_t bit : {RateRewrite::Progressive, RateRewrite::CameraPattern}) {
        SCOPED_TRACE(bit);
        Es es = MakeEs(m_dir, "25", 6, 6);
        ASSERT_EQ(SetProgressiveSequence(es.records[0].Data, es.records[0].Length, false), S_OK);
        for (PictureRecord& r : es.records) r.Info.Sequence.ProgressiveSequence = 0;
        if (bit == RateRewrite::CameraPattern) {
            // Frames not marked progressive: only the camera can tell.
            for (PictureRecord& r : es.records) SetProgressiveFrame(r.Info.Picture, 0);
        }
        RateRewriter rewriter;
        ASSERT_EQ(rewriter.SetOptions(
                      &bit,
                      [](uint32_t, PictureRecord*, CameraPackSet* packs, void*) {
                          const uint8_t maker[5] = {0xF1, 0xFD, 0xFF, 0xFF, 0xFF};
                          packs->Mask = CameraPack::MakerOption;
                          std::memcpy(packs->Packs[3], maker, 5);
                          return HRESULT(S_OK);
                      },
                      nullptr),
                  S_OK);
        uint32_t applied = 0;
        ASSERT_EQ(rewriter.Process(6, es.records.data(), &applied, true), S_OK);
        EXPECT_EQ(applied, bit);
        const std::string out = Write(m_dir, "p.m2v", es);
        const tstest::Trace trace = tstest::TraceHeaders(out);
        EXPECT_EQ(trace.units[0].Find("Sequence Extension")->Get("progressive_sequence"), 1);
        for (const tstest::TraceUnit& u : trace.units)
            EXPECT_EQ(u.Find("Picture Coding Extension")->Get("progressive_frame"), 1);
        EXPECT_EQ(FrameRate(out), "25/1");
    }
}

TEST(RateRewriterArguments, AreChecked) {
    RateRewriter rewriter;
    EXPECT_EQ(rewriter.SetOptions(nullptr, nullptr, nullptr), E_POINTER);
    const uint32_t tooMany = 64;
    EXPECT_EQ(rewriter.SetOptions(&tooMany, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(rewriter.Process(1, nullptr, nullptr, false), E_POINTER);
    PictureRecord r{};
    EXPECT_EQ(rewriter.Process(0, &r, nullptr, false), S_FALSE);
    C_PulldownFlagger flagger;
    EXPECT_EQ(flagger.SetMode(3), E_INVALIDARG);
}

TEST_F(Rewriters, FlaggerRefusesAnIPictureWithoutItsSequenceHeader) {
    Es es = MakeEs(m_dir, "25", 3, 12);
    // The I picture from its GOP header on.
    Bytes unit = es.units[0];
    const uint8_t gop[4] = {0x00, 0x00, 0x01, 0xB8};
    const auto at = std::search(unit.begin(), unit.end(), gop, gop + 4);
    ASSERT_NE(at, unit.end());
    unit.erase(unit.begin(), at);
    VideoAUInfo info;
    info.Clear();
    ASSERT_EQ(info.Parse(unit.data(), uint32_t(unit.size()), nullptr, nullptr, nullptr), S_OK);
    ASSERT_EQ(info.FirstHeader, kFirstHeaderGOP);
    C_PulldownFlagger flagger;
    ASSERT_EQ(flagger.SetMode(C_PulldownFlagger::kMode25p), S_OK);
    const Bytes before = unit;
    EXPECT_EQ(flagger.Process(unit.data(), uint32_t(unit.size()), &info), E_FAIL);
    EXPECT_EQ(unit, before);
}

// GOP time codes counted from the start, in the mode the stream's rate and
// the key choose; ffprobe reads the first one as the stream's time code.
TEST_F(Rewriters, StamperWritesTheTimeCodesOfTheFramesCounted) {
    struct Case {
        uint32_t key;
        const char* first;
        const char* second;  // frame 1,798 + 12 (the second GOP's unit): past the first minute
        const char* third;   // 1,798 + 27
        int64_t drop;
    };
    const Case cases[] = {{2, "00:00:00;00", "00:01:00;12", "00:01:00;27", 1},
                          {1, "00:00:00:00", "00:01:00:10", "00:01:00:25", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Es es = MakeEs(m_dir, "30000/1001", 30, 15, {"-timecode", "01:00:00:00"});
        ASSERT_EQ(
            qeltest::RunMediaInfo(Write(m_dir, "tc.m2v", es)).Get("Video", "TimeCode_FirstFrame"),
            "01:00:00:00");
        GOPTimeCodeStamper stamper;
        EXPECT_EQ(stamper.Start(), S_FALSE);  // not enabled
        stamper.Enable(true);
        stamper.SetRateKey(c.key);
        ASSERT_EQ(stamper.Start(), S_OK);
        EXPECT_EQ(stamper.Start(), E_UNEXPECTED);
        EXPECT_EQ(stamper.Stamp(0, &es.records[0]), S_FALSE);
        std::vector<size_t> gopUnits;
        for (size_t k = 0; k < es.records.size(); ++k) {
            const bool hasGop = (es.records[k].Info.HeaderMask & VideoAUHeader::GOP) != 0;
            if (hasGop) gopUnits.push_back(k);
            EXPECT_EQ(stamper.Stamp(k == 0 ? 1798 : 1, &es.records[k]), hasGop ? S_OK : S_FALSE);
        }
        ASSERT_EQ(gopUnits, (std::vector<size_t>{0, 13, 28}));  // ffmpeg's open GOPs
        EXPECT_EQ(stamper.IsDropFrame(), c.drop == 1);
        const std::string out = Write(m_dir, "stamped.m2v", es);
        const auto info = qeltest::RunMediaInfo(out);
        EXPECT_EQ(info.Get("Video", "TimeCode_FirstFrame"), c.first);
        EXPECT_EQ(info.Get("Video", "TimeCode_DropFrame"), c.drop ? "Yes" : "No");
        std::vector<std::string> labels;
        for (const tstest::TraceUnit& u : tstest::TraceHeaders(out).units) {
            const tstest::TraceHeader* gop = u.Find("Group of Pictures Header");
            if (!gop) continue;
            const int64_t tc = gop->Get("time_code");
            char text[16];
            std::snprintf(text, sizeof text, "%02d:%02d:%02d%c%02d", int((tc >> 19) & 0x1F),
                          int((tc >> 13) & 0x3F), int((tc >> 6) & 0x3F), (tc >> 24) & 1 ? ';' : ':',
                          int(tc & 0x3F));
            labels.push_back(text);
            EXPECT_EQ((tc >> 24) & 1, c.drop);
        }
        EXPECT_EQ(labels, (std::vector<std::string>{c.first, c.second, c.third}));
    }
}

}  // namespace
