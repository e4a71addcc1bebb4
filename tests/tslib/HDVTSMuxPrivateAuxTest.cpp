// The 720p types' private aux stream (a "DVPK" pack list for every I
// picture, on PID 0xF02) and the older 48-byte configuration, end to end.

#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "MuxStreams.h"
#include "support/Probe.h"
#include "support/TempDir.h"
#include "support/TsChecker.h"
#include "support/WholeFile.h"
#include "tslib/HDVAuxRead.h"
#include "tslib/HDVTSMux.h"
#include "tslib/HDVTSMuxContext.h"

namespace {

using namespace NS_ParseTS3;
using tstest::Bytes;

// The PID is checked three ways: by reading packets directly, in ffprobe's stream list and in the
// transport stream checker.
constexpr uint16_t kAuxPID = 0xF02;
// Day, month, year, hour, minute, second, daylight saving.
constexpr uint8_t kRecorded[7] = {15, 6, 26, 14, 30, 5, 0};
// 0xFF stands in all date and time places; the daylight saving byte stays 0.
constexpr uint8_t kUnset[7] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};

// What an I picture of the elementary stream says: its number in decode
// order and, from its picture coding extension, whether it is a progressive
// frame with repeat_first_field and top_field_first (a pulled-down frame
// shown for three field periods).
struct IPicture {
    uint64_t number;
    bool repeatedTopFirst;
};

std::vector<IPicture> IPicturesOf(const Bytes& es) {
    std::vector<IPicture> out;
    // Starts at -1 so that the first picture header makes it 0.
    int64_t pictures = -1;
    bool inI = false;
    // The bound keeps es[i + 8], the furthest byte read below, inside the stream.
    for (size_t i = 0; i + 9 < es.size(); ++i) {
        if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1) continue;
        const uint8_t code = es[i + 3];
        if (code == 0x00) {
            ++pictures;
            inI = ((es[i + 5] >> 3) & 7) == 1;
            if (inI) out.push_back({uint64_t(pictures), false});
        } else if (code == 0xB5 && inI && (es[i + 4] >> 4) == 8) {
            // Extension 8 is the picture coding extension. Its fourth byte holds top_field_first
            // in bit 7 and repeat_first_field in bit 1; the fifth holds progressive_frame in bit
            // 7.
            const uint8_t flags = es[i + 7];
            const bool tff = flags & 0x80, rff = flags & 0x02, progressive = es[i + 8] & 0x80;
            out.back().repeatedTopFirst = tff && rff && progressive;
            inI = false;
        }
    }
    return out;
}

// The transport_private_data of every packet of a PID, with the packet's
// adaptation field control and continuity counter checked on the way.
std::vector<Bytes> PrivateDataOf(const Bytes& ts, uint16_t pid) {
    std::vector<Bytes> out;
    for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
        const uint8_t* p = ts.data() + at;
        // The PID is 13 bits wide: the low five of the second byte and all of the third.
        if ((((p[1] & 0x1F) << 8) | p[2]) != pid) continue;
        EXPECT_EQ(p[3] & 0x30, 0x20) << "adaptation field only";
        // Without payload the adaptation field fills the packet: 188 bytes less the four of the
        // header and the length byte itself leave 183.
        EXPECT_EQ(p[4], 183);
        EXPECT_EQ(p[5] & 0x02, 0x02) << "transport_private_data_flag";
        // EXPECT lets the loop go on, so a packet of another form is skipped here instead of being
        // read as a pack list.
        if ((p[5] & 0x02) == 0 || p[4] != 183) continue;
        // p[6] is the length of the private data, which starts right behind it. This layout holds
        // while no clock reference or splice count stands between the flags and that length.
        out.emplace_back(p + 7, p + 7 + p[6]);
    }
    return out;
}

// The video PID's PES payloads, joined.
Bytes VideoElementaryStream(const Bytes& ts) {
    Bytes es;
    for (const std::vector<uint8_t>& pes : qeltest::PesPacketsOf(ts, 0x810)) {
        if (pes.size() < 9) continue;
        // Nine fixed bytes, the last of which gives the length of the optional fields. With a PTS
        // and a DTS that is 10, so the payload starts at byte 19.
        const size_t header = 9 + size_t(pes[8]);
        if (header < pes.size()) es.insert(es.end(), pes.begin() + header, pes.end());
    }
    return es;
}

// Lets the two probes fill in what they read from the stream headers, then sets the type,
// selection, options, date and table of the case. The probes use readers of their own, so the
// multiplex later starts with fresh ones.
HDVTSMuxConfigData FullConfig(const Bytes& video, const Bytes& audio, uint32_t muxType,
                              uint32_t options, const uint8_t (&date)[7],
                              const HDVMuxParameterTable* table) {
    tstest::MemoryReader v(video), a(audio);
    HDVTSMuxConfigData data{};
    EXPECT_EQ(ProbeVideoSequenceHeader(&v, &data), S_OK);
    EXPECT_EQ(ProbeAudioHeader(&a, &data), S_OK);
    data.MuxType = muxType;
    data.Selection = kSelectVideoAndAudio;
    data.Options = options;
    // The parameter is a reference to an array of exactly seven bytes, so a shorter array would
    // not compile.
    std::memcpy(data.RecordingDateTime, date, 7);
    data.Table = table;
    return data;
}

// Configure with the 64-byte or the 48-byte form, Run and Close.
template <typename Config>
tstest::MuxResult MuxWith(const Bytes& video, const Bytes& audio, const Config& config,
                          tstest::MemoryWriter& writer) {
    // The type of the configuration picks the matching size and tag, so a caller can't pair one
    // form with the other's values.
    constexpr bool raw = std::is_same_v<Config, HDVTSMuxConfigDataRaw>;
    // The readers carry the whole streams, even when a raw configuration points to just their
    // first bytes.
    tstest::MemoryReader v(video), a(audio);
    return tstest::MultiplexConfigured(v, a, writer, &config,
                                       raw ? kHDVMuxConfigSizeRaw : kHDVMuxConfigSize,
                                       raw ? kHDVMuxConfigTagRaw : kHDVMuxConfigTag);
}

// One mux type and coded rate, with secondsPerFrame as the step by which the expected recording
// time moves on.
struct AuxCase {
    const char* name;
    uint32_t muxType;
    int32_t rateNum, rateDen;  // the coded rate
    int frames;
    bool flagged23976;  // ffmpeg's 23.976 Hz stream with the 2:3 flags
    bool withTable;     // the 720p table of the type, else the default one
    double secondsPerFrame;
};

// The longest streams are the flagged ones: 36 pictures at 23.976 Hz last about 1.5 s. In those
// rows alone the expected recording time can reach the next second.
const AuxCase kAuxCases[] = {
    {"Type9At5994", 9, 60000, 1001, 25, false, false, 1001.0 / 60000},
    {"Type10At50", 10, 50, 1, 25, false, false, 0.02},
    {"Type11At25", 11, 25, 1, 13, false, true, 0.04},
    {"Type12At2997", 12, 30000, 1001, 13, false, true, 1001.0 / 30000},
    {"Type12At23976Flagged", 12, 24000, 1001, 36, true, true, 1001.0 / 24000},
    {"Type9At23976Flagged", 9, 24000, 1001, 36, true, false, 1001.0 / 24000},
};

// A null table asks for the default. The rows with a table use types 11 and 12, so anything but 11
// takes the 29.97 Hz one.
const HDVMuxParameterTable* TableOf(const AuxCase& c) {
    if (!c.withTable) return nullptr;
    return GetHDVMuxParameterTable(c.muxType == 11 ? HDVMuxTableId::P720_25
                                                   : HDVMuxTableId::P720_2997);
}

// Returns a reference, so the streams of both helpers must outlive the call.
const Bytes& VideoOf(const AuxCase& c) {
    return c.flagged23976 ? tstest::Ffmpeg720p23976(c.frames)
                          : tstest::HdvVideo(720, c.rateNum, c.rateDen, c.frames);
}

class HDVTSMuxPrivateAux : public ::testing::TestWithParam<AuxCase> {};

TEST_P(HDVTSMuxPrivateAux, CarriesOnePackListPerIPictureThatReadsBackWithTheRecordingTime) {
    const AuxCase& c = GetParam();
    const double fps = double(c.rateNum) / c.rateDen;
    const Bytes& video = VideoOf(c);
    const Bytes& audio = tstest::Mp2Audio(48000, 384000, c.frames / fps);
    uint32_t options = HDVMuxOption::CBRModel | HDVMuxOption::PrivateAux;
    if (c.flagged23976) options |= HDVMuxOption::Pulldown23_976;
    const HDVTSMuxConfigData data =
        FullConfig(video, audio, c.muxType, options, kRecorded, TableOf(c));
    tstest::MemoryWriter writer;
    const tstest::MuxResult r = MuxWith(video, audio, data, writer);
    ASSERT_EQ(r.open, S_OK) << r.failure;
    ASSERT_EQ(r.run, S_OK) << r.failure;

    // One list for every I picture, in order, with the recording time moved
    // on by the picture's time.
    const std::vector<IPicture> iPictures = IPicturesOf(video);
    ASSERT_FALSE(iPictures.empty());
    const std::vector<Bytes> lists = PrivateDataOf(writer.bytes, kAuxPID);
    ASSERT_EQ(lists.size(), iPictures.size());
    // The I pictures as they went out (the flagger sets their flags).
    const std::vector<IPicture> sentIPictures = IPicturesOf(VideoElementaryStream(writer.bytes));
    ASSERT_EQ(sentIPictures.size(), iPictures.size());
    for (size_t k = 0; k < lists.size(); ++k) {
        DVPKRecord record{};
        ASSERT_EQ(ParseDVPKList(&record, lists[k].data(), uint32_t(lists[k].size())), S_OK) << k;
        EXPECT_EQ(record.Presence,
                  DVPKPresence::RecDate | DVPKPresence::RecTime | DVPKPresence::TimeCode);
        AuxDateTime when{};
        ASSERT_EQ(GetAuxDateTime(record, &when), S_OK);
        // Rounds the picture's time to the nearest second. At 23.976 Hz picture 11 is at 0.459 s
        // and adds 0, while picture 12 is at 0.5005 s and adds 1.
        const uint32_t moved =
            uint32_t(std::trunc(double(iPictures[k].number) * c.secondsPerFrame + 0.5));
        EXPECT_EQ(when.Year, 26);
        EXPECT_EQ(when.Month, 6);
        EXPECT_EQ(when.Day, 15);
        EXPECT_EQ(when.Hours, 14);
        EXPECT_EQ(when.Minutes, 30);
        // The start at second 5 leaves room for the added time, so the expected minute and hour
        // never change.
        EXPECT_EQ(when.Seconds, 5 + moved) << "I picture " << iPictures[k].number;
        // Time code 00:00:00:00 without drop frame.
        EXPECT_EQ(Bytes(record.TimeCode, record.TimeCode + 4), (Bytes{0, 0, 0, 0}));
        // 23.976 Hz material says so, and marks the I pictures shown for
        // three field periods.
        EXPECT_EQ((record.Flags & 2) != 0, c.flagged23976) << k;
        // Uses the flags read from the output, since the input's pictures don't carry the 2:3
        // flags that the multiplexer sets.
        EXPECT_EQ((record.Flags & 4) != 0, c.flagged23976 && sentIPictures[k].repeatedTopFirst)
            << k;
    }

    TempDir dir;
    const std::string ts = dir / "out.m2t", es = dir / "in.m2v";
    qeltest::WriteWholeFile(ts, writer.bytes);
    qeltest::WriteWholeFile(es, video);
    const auto probe = qeltest::ProbeMedia(ts);
    ASSERT_TRUE(probe.ok) << probe.error;
    bool listed = false;
    for (const auto& s : probe.streams) listed = listed || s.Field("id") == "0xf02";
    EXPECT_TRUE(listed) << "ffprobe lists no stream on PID 0xf02";
    ASSERT_TRUE(probe.Stream("video") && probe.Stream("audio"));
    // Coded pictures are counted, so the pulled-down rows expect 36 and not the number of
    // displayed frames.
    EXPECT_EQ(probe.Stream("video")->frameCount, c.frames);

    std::string error;
    const auto sent = tstest::DecodedFrameHashes(es, "v:0", "mpegvideo", &error);
    ASSERT_EQ(sent.size(), size_t(c.frames)) << error;
    // Equal hashes in equal order show that no picture was lost, repeated or altered on the way,
    // even where its display flags were changed.
    EXPECT_EQ(tstest::DecodedFrameHashes(ts, "v:0", "mpegts", &error), sent) << error;

    qeltest::TsCheckOptions check;
    // Tables, clock, video and audio, plus the aux PID that this option adds.
    check.expectedPids = {0, 0x6E, 0xFFF, 0x810, 0x1002, kAuxPID};
    check.maxPcrIntervalMs = 100;
    const qeltest::TsReport report = qeltest::CheckTransportStream(writer.bytes, check);
    EXPECT_TRUE(report.Ok()) << report.Summary();
}

INSTANTIATE_TEST_SUITE_P(HDV, HDVTSMuxPrivateAux, ::testing::ValuesIn(kAuxCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HDVTSMuxPrivateAux, AnUnsetRecordingDateGivesListsWithoutAValidRecordingTime) {
    const Bytes& video = tstest::HdvVideo(720, 30000, 1001, 13);
    const Bytes& audio = tstest::Mp2Audio(48000, 384000, 13 / 29.97);
    const HDVTSMuxConfigData data =
        FullConfig(video, audio, 12, HDVMuxOption::CBRModel | HDVMuxOption::PrivateAux, kUnset,
                   GetHDVMuxParameterTable(HDVMuxTableId::P720_2997));
    tstest::MemoryWriter writer;
    const tstest::MuxResult r = MuxWith(video, audio, data, writer);
    ASSERT_EQ(r.run, S_OK) << r.failure;
    const std::vector<Bytes> lists = PrivateDataOf(writer.bytes, kAuxPID);
    ASSERT_FALSE(lists.empty());
    for (const Bytes& list : lists) {
        DVPKRecord record{};
        ASSERT_EQ(ParseDVPKList(&record, list.data(), uint32_t(list.size())), S_OK);
        // The time code does not depend on the recording date and must still be there.
        EXPECT_TRUE(record.Presence & DVPKPresence::TimeCode);
        // The cleared date says "no day": no valid recording time.
        AuxDateTime when{};
        // Two outcomes are accepted: no date and time at all, or one that the validity check turns
        // down.
        if (GetAuxDateTime(record, &when) == S_OK) {
            EXPECT_FALSE(IsAuxDateTimeValid(when));
        }
    }
}

TEST(HDVTSMuxPrivateAux, IsRefusedWithoutVideoAndLeftOutOfTheOtherTypes) {
    const Bytes& video = tstest::HdvVideo(720, 30000, 1001, 13);
    const Bytes& audio = tstest::Mp2Audio(48000, 384000, 13 / 29.97);
    struct Case {
        uint32_t muxType, selection;
        HRESULT expected;
    } cases[] = {{12, kSelectAudioOnly, E_INVALIDARG}, {4, kSelectVideoAndAudio, S_OK}};
    for (const Case& c : cases) {
        HDVTSMuxConfigData data =
            FullConfig(video, audio, c.muxType, HDVMuxOption::CBRModel | HDVMuxOption::PrivateAux,
                       kRecorded, GetHDVMuxParameterTable(HDVMuxTableId::P720_2997));
        // FullConfig selects both streams, so the selection of the case is put in afterwards.
        data.Selection = c.selection;
        tstest::MemoryWriter writer;
        const tstest::MuxResult r = MuxWith(video, audio, data, writer);
        EXPECT_EQ(r.open, c.expected) << c.muxType;
        // Holds for both cases: the refused one has written nothing, and the other has no packets
        // on this PID.
        EXPECT_TRUE(PrivateDataOf(writer.bytes, kAuxPID).empty()) << c.muxType;
    }
}

// ---- The 48-byte configuration ----

HDVTSMuxConfigDataRaw RawConfig(const Bytes& video, const Bytes& audio, uint32_t muxType,
                                uint32_t selection, uint32_t options) {
    HDVTSMuxConfigDataRaw raw{};
    // The configuration only points into the caller's vectors, so they must live until it has been
    // used.
    raw.VideoBytes = video.data();
    raw.VideoLength = uint32_t(video.size());
    raw.AudioBytes = audio.data();
    raw.AudioLength = uint32_t(audio.size());
    raw.MuxType = muxType;
    raw.Selection = selection;
    raw.Options = options;
    // The same recording time as the full form gets in the comparison below, so the date can't
    // make the outputs differ.
    std::memcpy(raw.RecordingDateTime, kRecorded, 7);
    return raw;
}

// Multiplexes the same streams twice, once with probed values and once with the raw bytes of the
// stream heads, and expects identical output. The heads serve the configuration alone; both runs
// read the complete streams.
TEST(HDVTSMuxRawConfig, GivesTheSameStreamAsTheFullConfiguration) {
    struct Case {
        uint32_t muxType, options;
        int32_t lines, rateNum, rateDen;
        int frames;
        uint32_t headBytes;  // how much of each stream the raw form is given
    } cases[] = {
        {12, 0x200 | 0x20, 720, 30000, 1001, 13, 4096},
        {5, 0x200, 1080, 25, 1, 13, 150},
        {6, 0x100, 1080, 30000, 1001, 16, 0},  // 0: all of it
    };
    for (const Case& c : cases) {
        const Bytes& video = tstest::HdvVideo(c.lines, c.rateNum, c.rateDen, c.frames);
        const Bytes& audio =
            tstest::Mp2Audio(48000, 384000, c.frames * double(c.rateDen) / c.rateNum);
        // No table is passed, because RawConfig sets none either.
        const HDVTSMuxConfigData full =
            FullConfig(video, audio, c.muxType, c.options, kRecorded, nullptr);
        tstest::MemoryWriter fromFull;
        const tstest::MuxResult r1 = MuxWith(video, audio, full, fromFull);
        ASSERT_EQ(r1.run, S_OK) << r1.failure;

        // The raw form takes the first bytes of the streams only.
        const Bytes videoHead(video.begin(),
                              video.begin() + (c.headBytes ? c.headBytes : video.size()));
        const Bytes audioHead(audio.begin(),
                              audio.begin() + (c.headBytes ? c.headBytes : audio.size()));
        const HDVTSMuxConfigDataRaw raw =
            RawConfig(videoHead, audioHead, c.muxType, kSelectVideoAndAudio, c.options);
        tstest::MemoryWriter fromRaw;
        const tstest::MuxResult r2 = MuxWith(video, audio, raw, fromRaw);
        ASSERT_EQ(r2.open, S_OK) << c.muxType;
        ASSERT_EQ(r2.run, S_OK) << r2.failure;
        // Two empty outputs would also be equal, so the raw run must have written something.
        EXPECT_GT(fromRaw.bytes.size(), 0u);
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print both streams in full.
        EXPECT_TRUE(fromRaw.bytes == fromFull.bytes) << "mux type " << c.muxType;
    }
}

TEST(HDVTSMuxRawConfig, RefusesStreamsWithoutTheirHeaders) {
    const Bytes& video = tstest::HdvVideo(720, 30000, 1001, 13);
    const Bytes& audio = tstest::Mp2Audio(48000, 384000, 13 / 29.97);
    // A run of one value holds neither a start code nor an audio sync word.
    const Bytes garbage(600, 0x5A);
    const Bytes none;
    // The rows hold references, so garbage and none are named variables that outlive the table.
    struct Case {
        const Bytes& video;
        const Bytes& audio;
        uint32_t selection;
        HRESULT expected;
    } cases[] = {
        {garbage, audio, kSelectVideoAndAudio, E_INVALIDARG},
        {video, garbage, kSelectVideoAndAudio, E_INVALIDARG},
        {none, audio, kSelectVideoAndAudio, E_INVALIDARG},
        // A stream the selection leaves out needs no header.
        {video, none, kSelectVideoOnly, S_OK},
        {none, audio, kSelectAudioOnly, S_OK},
    };
    for (const Case& c : cases) {
        HDVTSMuxConfigDataRaw raw = RawConfig(c.video, c.audio, 12, c.selection, 0x200);
        // data() of an empty vector may or may not be null. Setting null makes the row mean a
        // missing stream on all platforms.
        if (c.video.empty()) raw.VideoBytes = nullptr;
        if (c.audio.empty()) raw.AudioBytes = nullptr;
        tstest::MemoryWriter writer;
        const tstest::MuxResult r = MuxWith(video, audio, raw, writer);
        EXPECT_EQ(r.open, c.expected) << c.selection;
        if (FAILED(c.expected)) {
            EXPECT_TRUE(writer.bytes.empty());
        }
    }
    // Bytes without a pointer.
    HDVTSMuxConfigDataRaw raw = RawConfig(video, audio, 12, kSelectVideoAndAudio, 0x200);
    // The length stays above zero. That is E_POINTER, whereas a selected stream with null and
    // length zero gives E_INVALIDARG in the rows above.
    raw.AudioBytes = nullptr;
    tstest::MemoryWriter writer;
    EXPECT_EQ(MuxWith(video, audio, raw, writer).open, E_POINTER);
}

}  // namespace
