// The multiplexer's parts on their own: PSI bytes, the sources' timing, the
// 1080i groups with their aux packs, the core's slots.

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "MuxStreams.h"
#include "base/ByteOrder.h"
#include "tslib/Crc.h"
#include "tslib/HDV2Source.h"
#include "tslib/HDVPSI.h"
#include "tslib/HDVTSMuxContext.h"
#include "tslib/PESHeader.h"
#include "tslib/TSMuxCore.h"
#include "tslib/TSMuxSources.h"

namespace {

using namespace NS_ParseTS3;
using tstest::Bytes;

MPEG2SequenceInfo SequenceOf(const Bytes& video) {
    MPEG2SequenceInfo s{};
    // The sequence header stands at the front of the stream, so at most the first 200 bytes are
    // handed to the parser; the minimum keeps a shorter stream from being read past its end.
    EXPECT_EQ(ParseSequenceHeader(video.data(), uint32_t(std::min<size_t>(video.size(), 200)), &s),
              S_OK);
    return s;
}

MPEGAudioHeader AudioOf(const Bytes& audio) {
    MPEGAudioHeader h;
    EXPECT_TRUE(ParseMPEGAudioHeader(&h, audio.data(), uint32_t(audio.size())));
    return h;
}

// The section of a payload, checked: pointer_field 0 and a CRC over it that
// comes out 0.
Bytes Section(const uint8_t* payload) {
    EXPECT_EQ(payload[0], 0);
    // The low 12 bits of the section's second and third bytes count what follows them, hence the
    // 3. A length field of 0x011 gives a section of 20 bytes, its CRC included, and running the
    // CRC over its own stored value is what brings it to 0.
    const uint32_t length = 3 + (GetBE16(payload + 2) & 0xFFF);
    EXPECT_EQ(Crc32Mpeg2(payload + 1, length), 0u);
    return Bytes(payload + 1, payload + 1 + length);
}

bool Contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

// Joins the two sources of a configuration: the parameter table gives the PIDs and descriptor
// blocks, the mux type's row gives the kind. Neither lookup is checked for null, so a test must
// name a type and a table that exist. Tests then spoil single fields of the result.
HDVPSIConfig ConfigFor(uint32_t muxType, HDVMuxTableId id, const Bytes& video, const Bytes& audio) {
    const HDVMuxParameterTable* t = GetHDVMuxParameterTable(id);
    HDVPSIConfig c;
    c.Kind = GetHDVMuxTypeRow(muxType)->Kind;
    c.Sequence = SequenceOf(video);
    c.Audio = AudioOf(audio);
    c.VideoPID = uint16_t(t->VideoPID);
    c.AudioPID = uint16_t(t->AudioPID);
    c.AuxVideoPID = uint16_t(t->AuxVideoPID);
    c.AuxAudioPID = uint16_t(t->AuxAudioPID);
    c.PCRPID = uint16_t(t->PCRPID);
    // A table without a positive rate falls back on the default rate of the mux type.
    c.MuxRate = t->MuxRate > 0 ? uint32_t(t->MuxRate) : GetHDVMuxTypeRow(muxType)->DefaultRate;
    auto block = [](const HDVMuxBlock& b) { return PSIBlock{b.Data, b.Length}; };
    c.Registration = block(t->Registration);
    c.MaximumBitrate = block(t->MaximumBitrate);
    c.Private88 = block(t->Private88);
    c.PartialTS = block(t->PartialTS);
    c.VideoStream = block(t->VideoStream);
    c.VideoStreamId = block(t->VideoStreamId);
    c.AudioStreamId = block(t->AudioStreamId);
    c.ProgramNumber = uint16_t(t->ProgramNumber);
    c.SITFlag = uint8_t(t->SITPresent);
    c.MuxType = muxType;
    return c;
}

// Both mux types use the same table and streams, so the differing descriptors come from the type
// alone. Type 11 calculates its rates and type 12 takes them from the table. In the PAT comparison
// the four CRC bytes are read from the result itself, since Section has already checked them; they
// start at index 17 because the payload has the pointer_field in front.
TEST(HDVPSI, The720pKindGeneratesOrCopiesItsRateDescriptorsByMuxType) {
    const Bytes& video = tstest::HdvVideo(720, 25, 1, 1);
    const Bytes& audio = tstest::Mp2Audio(48000, 384000, 0.1);
    HDVPSIState generated, copied;
    ASSERT_EQ(BuildHDVPSI(&generated, ConfigFor(11, HDVMuxTableId::P720_25, video, audio), nullptr),
              S_OK);
    ASSERT_EQ(BuildHDVPSI(&copied, ConfigFor(12, HDVMuxTableId::P720_25, video, audio), nullptr),
              S_OK);
    const Bytes pmt11 = Section(generated.PMT), sit11 = Section(generated.SIT);
    const Bytes pmt12 = Section(copied.PMT), sit12 = Section(copied.SIT);
    // Tag 0x0E is the maximum bitrate descriptor: two reserved bits, then 22 bits in units of 50
    // bytes/s. 0xC0DF is 49,375 units, or 19,750,000 bits/s.
    EXPECT_TRUE(Contains(pmt11, {0x0E, 0x03, 0xC0, 0xC0, 0xDF}));
    // Tag 0x63 holds the peak rate in units of 400 bits/s, again behind two reserved bits: 0xC0E0
    // is 49,376, one unit above the PMT's figure. The bytes of all ones after it leave the
    // smoothing rate and buffer undefined.
    EXPECT_TRUE(Contains(sit11, {0x63, 0x08, 0xC0, 0xC0, 0xE0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(Contains(pmt11, {0x05, 0x0A, 'M', 'T', 'R', 'M', 0x09, 0x10}));
    // The copied values differ from the calculated ones: 0xC0F8 is 49,400 units here, and the SIT
    // below has 0xC07B, 49,275 units. Either would reveal a calculated descriptor put in the
    // copied one's place.
    EXPECT_TRUE(Contains(pmt12, {0x0E, 0x03, 0xC0, 0xC0, 0xF8}));
    EXPECT_TRUE(Contains(sit12, {0x63, 0x08, 0xC0, 0xC0, 0x7B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // The PAT: the SIT as program 0, the program on 0x6E.
    EXPECT_EQ(Section(generated.PAT), (Bytes{0x00,
                                             0xB0,
                                             0x11,
                                             0x00,
                                             0x01,
                                             0xC1,
                                             0x00,
                                             0x00,
                                             0x00,
                                             0x00,
                                             0xE0,
                                             0x1F,
                                             0x00,
                                             0x01,
                                             0xE0,
                                             0x6E,
                                             generated.PAT[17],
                                             generated.PAT[18],
                                             generated.PAT[19],
                                             generated.PAT[20]}));
    // 0x7F is the table_id of a selection information section.
    EXPECT_EQ(sit11[0], 0x7F);
}

TEST(HDVPSI, The1080iKindHasOneProgramNoSitAndTheAuxStreams) {
    const Bytes& video = tstest::HdvVideo(1080, 25, 1, 1);
    const Bytes& audio = tstest::Mp2Audio(48000, 384000, 0.1);
    HDVPSIState psi;
    ASSERT_EQ(BuildHDVPSI(&psi, ConfigFor(5, HDVMuxTableId::I1080_25, video, audio), nullptr),
              S_OK);
    const Bytes pat = Section(psi.PAT);
    // Skips the eight bytes of section header and leaves off the four of CRC. What remains is a
    // single program entry: program 0x0064 (100) with its PMT on PID 0x81, the top three bits of
    // 0xE0 being reserved. A SIT entry for program 0 would make this longer.
    EXPECT_EQ(Bytes(pat.begin() + 8, pat.end() - 4), (Bytes{0x00, 0x64, 0xE0, 0x81}));
    // Table 2 is the SIT, which this kind does not have, so asking for it must answer false.
    EXPECT_FALSE(GetPSIPayload(psi, 2, nullptr, nullptr));
    const Bytes pmt = Section(psi.PMT);
    EXPECT_TRUE(Contains(pmt, {0x05, 0x0B, 'T', 'S', 'H', 'V', 0xFF, 0x10, 0x80}));
    // Each entry is a stream type, a 13-bit PID behind three reserved bits, and a descriptor
    // length: 02 E8 10 F0 00 is MPEG-2 video on PID 0x810 without descriptors. The audio is on
    // 0x814 and the two private types A0 and A1 are on 0x815 and 0x811.
    EXPECT_TRUE(Contains(pmt, {0x02, 0xE8, 0x10, 0xF0, 0x00}));
    EXPECT_TRUE(Contains(pmt, {0x03, 0xE8, 0x14, 0xF0, 0x00}));
    EXPECT_TRUE(Contains(pmt, {0xA0, 0xE8, 0x15, 0xF0, 0x00}));
    EXPECT_TRUE(Contains(pmt, {0xA1, 0xE8, 0x11, 0xF0, 0x00}));
}

TEST(HDVPSI, RefusesUnusablePidsKindsAndStreamsOfAnotherFormat) {
    const Bytes& video = tstest::HdvVideo(720, 25, 1, 1);
    const Bytes& audio = tstest::Mp2Audio(48000, 384000, 0.1);
    HDVPSIState psi;
    // The configuration is built anew before the kind and the audio are spoilt, so those refusals
    // cannot come from the PIDs changed here. The first refusal is for two streams on one PID, the
    // second for having no PID at all.
    HDVPSIConfig c = ConfigFor(11, HDVMuxTableId::P720_25, video, audio);
    c.AudioPID = c.VideoPID;
    EXPECT_EQ(BuildHDVPSI(&psi, c, nullptr), E_INVALIDARG);
    c.VideoPID = c.AudioPID = kNoPID;
    EXPECT_EQ(BuildHDVPSI(&psi, c, nullptr), E_INVALIDARG);
    c = ConfigFor(11, HDVMuxTableId::P720_25, video, audio);
    c.Kind = 6;
    EXPECT_EQ(BuildHDVPSI(&psi, c, nullptr), E_INVALIDARG);
    // 720p video is no 1080i stream; 256 kbit/s audio is no HDV audio.
    EXPECT_EQ(BuildHDVPSI(&psi, ConfigFor(5, HDVMuxTableId::I1080_25, video, audio), nullptr),
              E_INVALIDARG);
    c = ConfigFor(11, HDVMuxTableId::P720_25, video, tstest::Mp2Audio(48000, 256000, 0.1));
    EXPECT_EQ(BuildHDVPSI(&psi, c, nullptr), E_INVALIDARG);
}

// ---- Sources ----

struct Picture {
    Bytes bytes;
    VideoAUInfo info;
};

// The bytes are a picture start code and filler; the type and vbv_delay the tests rely on are set
// in info. Clear comes first so that HeaderMask reports a picture header and nothing else.
Picture MakePicture(char type, uint16_t vbvDelay = 0xFFFF) {
    Picture p;
    p.bytes = {0, 0, 1, 0, 0x12, 0x34, 0x56, 0x78};
    p.info.Clear();
    p.info.HeaderMask = VideoAUHeader::Picture;
    p.info.Picture.PictureType = type;
    p.info.Picture.VBVDelay = vbvDelay;
    return p;
}

struct Stamps {
    uint64_t pts = kNoTimestamp, dts = kNoTimestamp;
};

Stamps StampsOf(const TSMuxUnit& u) {
    PESHeaderInfo h;
    Bytes padded(u.Data, u.Data + u.Length);
    // A B picture's unit is 22 bytes long here, a 14-byte PES header and 8 bytes of picture. Zeros
    // bring the copy up to 32 before parsing, and the unit's own memory is not read past Length.
    padded.resize(std::max<size_t>(padded.size(), 32));
    EXPECT_EQ(ParsePESHeader(&h, padded.data(), uint32_t(padded.size())), S_OK);
    return {h.PTS, h.DTS};
}

TEST(VideoSource, TimesAnchorsAndBPicturesFromTheirTypes) {
    C_VES_TSMux_DataSource source;
    VESSourceConfig c;
    c.StartOffset = 5657100;
    c.SlotBytes = 1000;
    c.SlotCount = 8;
    c.FramePeriod = 1080000;
    ASSERT_EQ(source.Init(c), S_OK);
    const char types[] = "IBBPBBP";
    for (int i = 0; i < 7; ++i) {
        // The picture is gone at the end of each pass, before any unit is fetched, so the source
        // has to keep its own copy of the bytes.
        Picture p = MakePicture(types[i], 900);
        SourcePutRecord r{p.bytes.data(), uint32_t(p.bytes.size()), &p.info, 0};
        ASSERT_EQ(source.PutPicture(&r, i == 6), S_OK);
    }
    const uint64_t expectPTS[] = {29657, 22457, 26057, 40457, 33257, 36857, 44057};
    const uint64_t expectDTS[] = {18857,        kNoTimestamp, kNoTimestamp, 29657,
                                  kNoTimestamp, kNoTimestamp, 40457};
    for (int i = 0; i < 7; ++i) {
        TSMuxUnit u;
        // The mark given with the seventh put comes back as the answer for the seventh unit.
        ASSERT_EQ(source.GetUnit(&u, 0), i == 6 ? kSourceLastUnit : kSourceUnit);
        EXPECT_EQ(u.Time, 5657100 + uint64_t(i) * 1080000);
        // A PES header is 9 bytes plus 5 for each stamp: B pictures have a PTS, anchors a PTS and
        // a DTS.
        EXPECT_EQ(u.PESHeaderLength, types[i] == 'B' ? 14u : 19u);
        // vbv_delay counts 90 kHz ticks and the unit gives it in 27 MHz, hence the factor 300.
        EXPECT_EQ(u.VBVDelay, 900u * 300);
        const Stamps s = StampsOf(u);
        EXPECT_EQ(s.pts, expectPTS[i]) << i;
        EXPECT_EQ(s.dts, expectDTS[i]) << i;
        EXPECT_TRUE(source.ReleaseUnit(u.Data, u.Length));
    }
}

// Pulldown timing: the callback shows the pictures, in decode order, for 2, 3,
// 2, 3, ... display periods (repeat_first_field, with top_field_first for 3).
HRESULT ShowTwoThenThree(void* context, uint8_t*, uint32_t, VideoAUInfo* info) {
    int& count = *static_cast<int*>(context);
    // MakePicture sets up no picture coding extension, so it is marked as present before its two
    // flags are set.
    MarkPictureCodingExtension(info->Picture);
    SetRepeatFirstField(info->Picture, 1);
    // The counter goes up once per call: even calls clear the flag for two periods, odd calls set
    // it for three. The caller must start it at 0 to get two first.
    SetTopFieldFirst(info->Picture, count++ % 2 ? 1 : 0);
    return S_OK;
}

TEST(VideoSource, PulldownTimesPicturesByHowLongEachIsShown) {
    C_VES_TSMux_DataSource source;
    VESSourceConfig c;
    c.StartOffset = 6330000;
    c.SlotBytes = 1000;
    c.SlotCount = 8;
    c.FramePeriod = 450450;
    // 0x1 turns pulldown on and 0x8 is the one mode bit that has to go with it.
    c.PulldownFlags = 0x1 | 0x8;
    c.Pulldown = ShowTwoThenThree;
    int count = 0;
    c.PulldownContext = &count;
    ASSERT_EQ(source.Init(c), S_OK);
    const char types[] = "IPBBP";
    for (int i = 0; i < 5; ++i) {
        Picture p = MakePicture(types[i], 900);
        SourcePutRecord r{p.bytes.data(), uint32_t(p.bytes.size()), &p.info, 0};
        ASSERT_EQ(source.PutPicture(&r, i == 4), S_OK);
    }
    // Shown for 2, 3, 2, 3, 2 periods T in decode order I P B B P; in display
    // order I B B P P, the I one period after its decode time (the first
    // anchor's span is one period).
    constexpr uint64_t S = 6330000, T = 450450;
    const uint64_t expectPTS[] = {(S + T) / 300, (S + 8 * T) / 300, (S + 3 * T) / 300,
                                  (S + 5 * T) / 300, (S + 11 * T) / 300};
    const uint64_t expectDTS[] = {S / 300, (S + T) / 300, kNoTimestamp, kNoTimestamp,
                                  (S + 8 * T) / 300};
    for (int i = 0; i < 5; ++i) {
        TSMuxUnit u;
        ASSERT_EQ(source.GetUnit(&u, 0), i == 4 ? kSourceLastUnit : kSourceUnit);
        const Stamps s = StampsOf(u);
        EXPECT_EQ(s.pts, expectPTS[i]) << i;
        EXPECT_EQ(s.dts, expectDTS[i]) << i;
        // The unit's time is its decode time.
        EXPECT_EQ(u.Time, (s.dts == kNoTimestamp ? s.pts : s.dts) * 300) << i;
        EXPECT_TRUE(source.ReleaseUnit(u.Data, u.Length));
    }
}

TEST(VideoSource, RefusesAPulldownFlagWithoutOneMode) {
    // The mode bits are 0x2, 0x4 and 0x8, and exactly one must be set: the rows have none, two and
    // three of them.
    for (const uint32_t flags : {0x1u, 0x1u | 0x6u, 0x1u | 0xEu}) {
        C_VES_TSMux_DataSource source;
        VESSourceConfig c;
        c.SlotBytes = 1000;
        c.SlotCount = 2;
        c.FramePeriod = 450450;
        c.PulldownFlags = flags;
        EXPECT_EQ(source.Init(c), E_INVALIDARG) << flags;
    }
}

TEST(VideoSource, AFullRingRefusesAndKeepsItsPictures) {
    C_VES_TSMux_DataSource source;
    VESSourceConfig c;
    c.SlotBytes = 100;
    c.SlotCount = 2;
    c.FramePeriod = 1080000;
    ASSERT_EQ(source.Init(c), S_OK);
    Picture b = MakePicture('B');
    SourcePutRecord r{b.bytes.data(), uint32_t(b.bytes.size()), &b.info, 0};
    ASSERT_EQ(source.PutPicture(&r, false), S_OK);
    ASSERT_EQ(source.PutPicture(&r, false), S_OK);
    // Both slots are taken, so the third put is refused. The unit fetched next shows that the
    // stored pictures are still there.
    EXPECT_EQ(source.PutPicture(&r, false), E_OUTOFMEMORY);
    Picture x = MakePicture('D');
    SourcePutRecord bad{x.bytes.data(), uint32_t(x.bytes.size()), &x.info, 0};
    TSMuxUnit u;
    ASSERT_EQ(source.GetUnit(&u, 0), kSourceUnit);
    // A stream that starts with B pictures times them alone, in order.
    EXPECT_EQ(StampsOf(u).pts, 0u);
    // Frees a slot first, so the refusals that follow are due to the picture type and the length
    // and not to a full ring.
    ASSERT_TRUE(source.ReleaseUnit(u.Data, u.Length));
    EXPECT_EQ(source.PutPicture(&bad, false), E_INVALIDARG);
    // 200 bytes do not fit a slot of 100; this has its own answer, E_FAIL, apart from the one for
    // a full ring.
    Bytes big(200);
    SourcePutRecord tooLong{big.data(), uint32_t(big.size()), &b.info, 0};
    EXPECT_EQ(source.PutPicture(&tooLong, false), E_FAIL);
}

// ---- The 1080i source ----

struct AuxCapture {
    // Due time and bytes of each pack in order of arrival. Sink is static so that it can serve as
    // a plain callback, with the capture passed as its context.
    std::vector<std::pair<uint64_t, Bytes>> packs;
    static HRESULT Sink(const HDV2AuxRecord* r, void* context) {
        static_cast<AuxCapture*>(context)->packs.push_back(
            {r->DueTime, Bytes(r->Data, r->Data + r->Length)});
        return S_OK;
    }
};

HDV2SourceConfig Config1080i2997(bool audio) {
    HDV2SourceConfig c;
    c.VideoPresent = 1;
    c.AudioPresent = audio ? 1 : 0;
    c.StartOffset = 6896400;
    c.VideoBlockSize = 4096;
    c.VideoBlockCount = 15;
    c.AudioBlockSize = 5000;
    c.AudioBlockCount = 90;
    c.AudioFramePeriod = 648000;
    // Frame rate code 4 is 30,000/1,001 Hz, which makes a picture 900,900 ticks of 27 MHz, or
    // 3,003 of 90 kHz. An audio frame of 648,000 ticks is 24 ms.
    c.Sequence.FrameRateCode = 4;
    return c;
}

TEST(HDV2Source, TimesGroupsGivesThemTheirAudioAndAuxPacks) {
    C_HDV2_TSMux_DataSource source;
    const HDV2SourceConfig config = Config1080i2997(true);
    ASSERT_EQ(source.Init(&config), S_OK);
    AuxCapture auxV, auxA;
    source.SetAuxVideoSink({AuxCapture::Sink, &auxV});
    source.SetAuxAudioSink({AuxCapture::Sink, &auxA});
    const Bytes frame(1152, 0x55);
    SourcePutRecord f{frame.data(), uint32_t(frame.size()), nullptr, 0};
    // Eight frames are more than the two finished groups need, so the six taken below are limited
    // by the groups' time and not by the supply.
    for (int i = 0; i < 8; ++i) ASSERT_EQ(source.PutFrame(&f, false), S_OK);
    const char types[] = "IPBBP";
    for (int i = 0; i < 5; ++i) {
        Picture p = MakePicture(types[i]);
        SourcePutRecord r{p.bytes.data(), uint32_t(p.bytes.size()), &p.info, 0};
        ASSERT_EQ(source.PutPicture(&r, false), S_OK);
    }
    const uint64_t pts[] = {25991, 35000, 28994, 31997};
    const uint64_t dts[] = {22988, 25991, kNoTimestamp, kNoTimestamp};
    for (int i = 0; i < 4; ++i) {
        TSMuxUnit u;
        ASSERT_EQ(source.GetVideoUnit(&u, 0), kSourceUnit);
        const Stamps s = StampsOf(u);
        EXPECT_EQ(s.pts, pts[i]) << i;
        EXPECT_EQ(s.dts, dts[i]) << i;
        source.ReleaseVideoUnit(u.Data, u.Length);
    }
    // Group 1 takes two frames, group 2 the next four.
    std::vector<uint64_t> times;
    for (int i = 0; i < 6; ++i) {
        TSMuxUnit u;
        ASSERT_EQ(source.GetAudioUnit(&u, 0), kSourceUnit);
        times.push_back(u.Time);
        source.ReleaseAudioUnit(u.Data, u.Length);
    }
    EXPECT_EQ(times[0], 7797300u);
    EXPECT_EQ(times[1], 8445300u);
    ASSERT_EQ(auxV.packs.size(), 2u);
    // 3,153,150 ticks, three and a half pictures, before the group's first decode time of
    // 6,896,400.
    EXPECT_EQ(auxV.packs[0].first, 3743250u);
    // Six bytes of start code and length field, then the 59 bytes that field announces.
    EXPECT_EQ(auxV.packs[0].second.size(), 65u);
    EXPECT_EQ(Bytes(auxV.packs[0].second.begin(), auxV.packs[0].second.begin() + 6),
              (Bytes{0, 0, 1, 0xBF, 0, 59}));
    // The pack's counter, least significant byte first, behind 44 39.
    EXPECT_EQ(auxV.packs[0].second[8], 76);
    EXPECT_EQ(auxV.packs[1].second[8], 86);
    ASSERT_EQ(auxA.packs.size(), 2u);
    EXPECT_EQ(auxA.packs[0].second.size(), 23u);
    EXPECT_EQ(auxA.packs[0].second[8], 76);
    // The low four bits must agree with the number of frames each group was given above: two and
    // then four.
    EXPECT_EQ(auxA.packs[0].second[11] & 0x0F, 2);  // AAUCount
    EXPECT_EQ(auxA.packs[1].second[11] & 0x0F, 4);
}

TEST(HDV2Source, WithoutAudioFillsEveryGroupWithSilenceAndEndsBothSides) {
    C_HDV2_TSMux_DataSource source;
    const HDV2SourceConfig config = Config1080i2997(false);
    ASSERT_EQ(source.Init(&config), S_OK);
    // B pictures before the first anchor are dropped.
    Picture b = MakePicture('B');
    SourcePutRecord rb{b.bytes.data(), uint32_t(b.bytes.size()), &b.info, 0};
    // S_FALSE is a success code: the picture is skipped and the source stays usable for the anchor
    // that follows.
    EXPECT_EQ(source.PutPicture(&rb, false), S_FALSE);
    Picture i = MakePicture('I');
    SourcePutRecord ri{i.bytes.data(), uint32_t(i.bytes.size()), &i.info, 0};
    ASSERT_EQ(source.PutPicture(&ri, true), S_OK);
    TSMuxUnit u;
    ASSERT_EQ(source.GetVideoUnit(&u, 0), kSourceLastUnit);
    source.ReleaseVideoUnit(u.Data, u.Length);
    int silent = 0;
    // The increment also runs after the pass that receives the last unit, so that unit is counted.
    // The answer starts as kSourceUnit merely to enter the loop.
    for (int32_t answer = kSourceUnit; answer == kSourceUnit; ++silent) {
        answer = source.GetAudioUnit(&u, 0);
        ASSERT_NE(answer, kSourceEmpty);
        // A 14-byte PES header with a PTS and one frame of 1,152 bytes.
        EXPECT_EQ(u.Length, 1166u);
        source.ReleaseAudioUnit(u.Data, u.Length);
    }
    EXPECT_EQ(silent, 2);  // [7,797,300, 8,698,200)
}

TEST(HDV2Source, AGroupLongerThanThreePicturesIsRefusedAndEndsTheOutputs) {
    C_HDV2_TSMux_DataSource source;
    const HDV2SourceConfig config = Config1080i2997(false);
    ASSERT_EQ(source.Init(&config), S_OK);
    HRESULT last = S_OK;
    for (char type : std::string("IBBBP")) {
        Picture p = MakePicture(type);
        SourcePutRecord r{p.bytes.data(), uint32_t(p.bytes.size()), &p.info, 0};
        last = source.PutPicture(&r, false);
        // Stops at the first refusal so that last keeps that answer and is not overwritten by a
        // later put.
        if (FAILED(last)) break;
    }
    EXPECT_EQ(last, E_FAIL);
    TSMuxUnit u;
    // After the refusal both outputs report a last unit, the video one with no data, so a reader
    // that waits for the end of the stream finishes instead of waiting for a group that cannot
    // come.
    EXPECT_EQ(source.GetVideoUnit(&u, 0), kSourceLastUnit);
    EXPECT_EQ(u.Length, 0u);
    EXPECT_EQ(source.GetAudioUnit(&u, 0), kSourceLastUnit);
}

TEST(HDV2Source, TheFormatFlagsRewriteTheSequenceHeaderOfAnIPicture) {
    HDV2SourceConfig c = Config1080i2997(false);
    c.FormatFlags = HDV2Format::RewriteBitRate | HDV2Format::RewriteVBVSize;
    C_HDV2_TSMux_DataSource source;
    ASSERT_EQ(source.Init(&c), S_OK);
    Picture p = MakePicture('I');
    // A sequence header for 1440 x 1080 followed by a picture start code. The bytes 1E 84 B3 98
    // hold an 18-bit rate of 31,250 units of 400 bits/s (12.5 Mbit/s), a marker bit and a VBV size
    // of 627.
    p.bytes = {0, 0, 1, 0xB3, 0x5A, 0x04, 0x38, 0x34, 0x1E, 0x84, 0xB3, 0x98, 0, 0, 1, 0, 0, 0};
    // MakePicture reports a picture header alone, so the mask has to announce the sequence header
    // that these bytes now contain.
    p.info.HeaderMask |= VideoAUHeader::Sequence;
    SourcePutRecord r{p.bytes.data(), uint32_t(p.bytes.size()), &p.info, 0};
    ASSERT_EQ(source.PutPicture(&r, true), S_OK);
    TSMuxUnit u;
    ASSERT_EQ(source.GetVideoUnit(&u, 0), kSourceLastUnit);
    // 19 bytes of PES header with both stamps, then 8 bytes into the sequence header. 3D 09 2E 00
    // is a rate of 62,500 units, 25 Mbit/s, and a VBV size of 448; the marker bit between them
    // stays set.
    EXPECT_EQ(Bytes(u.Data + 19 + 8, u.Data + 19 + 12), (Bytes{0x3D, 0x09, 0x2E, 0x00}));
}

// ---- Configuration ----

TEST(HDVTSMuxConfig, RefusesBadOptionsSelectionsAndTypes) {
    const Bytes& video = tstest::HdvVideo(1080, 25, 1, 1);
    const Bytes& audio = tstest::Mp2Audio(48000, 384000, 0.1);
    struct Case {
        uint32_t muxType, selection, options;
        HRESULT expected;
    } cases[] = {
        {5, 1, 0x200, S_OK},         {5, 1, 0x100, S_OK},          {5, 1, 0x300, E_INVALIDARG},
        {5, 1, 0x000, E_INVALIDARG}, {5, 1, 0x8200, E_INVALIDARG}, {5, 3, 0x200, E_INVALIDARG},
        {5, 4, 0x200, E_INVALIDARG}, {13, 1, 0x200, E_INVALIDARG}, {0, 1, 0x200, E_INVALIDARG},
    };
    // The first two rows show that 0x200 and 0x100 are each accepted alone. The others are refused
    // for both options, neither, an additional bit, selection 3 or 4, and mux types 13 and 0.
    for (const Case& c : cases) {
        // A new context for each row, so that a state of 0 after a refusal, or 1 after a success,
        // comes from this one call.
        HDVTSMuxContext context;
        HDVTSMuxConfigData data{};
        data.Sequence = SequenceOf(video);
        data.Audio = AudioOf(audio);
        data.MuxType = c.muxType;
        data.Selection = c.selection;
        data.Options = c.options;
        data.Table = GetHDVMuxParameterTable(HDVMuxTableId::I1080_25);
        HDVTSMuxConfigDescriptor d{&data,   kHDVMuxConfigSize, kHDVMuxConfigTag, nullptr,
                                   nullptr, nullptr,           nullptr};
        EXPECT_EQ(context.SetConfig(&d), c.expected) << c.muxType << " " << c.options;
        EXPECT_EQ(context.State(), c.expected == S_OK ? 1u : 0u);
    }
}

TEST(TSMuxCore, ThePacketPeriodFollowsTheRate) {
    C_TSMuxCore core;
    TSMuxParams p;
    p.MuxRate = 19750329;
    ASSERT_EQ(core.SetMuxParams(&p), S_OK);
    // A packet is 188 * 8 = 1,504 bits, so its period in 27 MHz ticks is 1,504 * 27,000,000 /
    // rate. The value is not whole here, which is why it is compared as a floating point number.
    EXPECT_NEAR(core.PacketPeriod(), 2056.07, 0.01);
    p.MuxRate = 27000000;
    // Setting the parameters again on the same core must replace the period. At 27 Mbit/s one bit
    // lasts one tick, so the result is exactly 1,504.
    ASSERT_EQ(core.SetMuxParams(&p), S_OK);
    EXPECT_DOUBLE_EQ(core.PacketPeriod(), 1504.0);
}

}  // namespace
