/*
 * Checks the transport stream checker against streams that ffmpeg makes and against copies damaged
 * in known ways. The fixture encodes three streams once for the whole suite; tests that need a
 * fault copy one, edit its bytes with the packet helpers and look for the rule that the fault
 * should break. The helpers address packets by index and change bytes in place, so a packet keeps
 * its position and thereby its arrival time. Intact streams must pass with measured values close
 * to the figures they were encoded with.
 */
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Process.h"
#include "support/TempDir.h"
#include "support/TsChecker.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kPacket = 188;
// The PIDs that ffmpeg's muxer gives by default to the first stream, the second stream and the
// PMT.
constexpr uint16_t kVideoPid = 0x100, kAudioPid = 0x101, kPmtPid = 0x1000;

// ffmpeg's own transport streams: its muxer at a constant rate, with a short
// mux delay so that the audio main buffer holds what arrives early.
Bytes MakeStream(const TempDir& dir, const std::string& name, const std::string& size,
                 const std::string& videoRate, const std::string& vbv, const std::string& audio,
                 const std::string& muxRate, const std::string& seconds) {
    const std::string path = dir / name;
    std::vector<std::string> argv{"ffmpeg", "-hide_banner", "-loglevel",
                                  "error",  "-y",           "-f",
                                  "lavfi",  "-i",           "testsrc=size=" + size + ":rate=25"};
    // An empty audio rate means video alone: no second input is opened here, and -an is passed
    // below.
    if (!audio.empty()) {
        argv.insert(argv.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"});
    }
    // Target, maximum and minimum rate are equal, which holds the video at a constant rate; vbv
    // sets the decoder buffer size that goes into the stream.
    argv.insert(argv.end(),
                {"-t", seconds, "-c:v", "mpeg2video", "-b:v", videoRate, "-maxrate", videoRate,
                 "-minrate", videoRate, "-bufsize", vbv, "-g", "12", "-bf", "2"});
    if (audio.empty()) {
        argv.push_back("-an");
    } else {
        argv.insert(argv.end(), {"-c:a", "mp2", "-b:a", audio});
    }
    argv.insert(argv.end(), {"-f", "mpegts", "-muxrate", muxRate, "-pes_payload_size", "0",
                             "-muxdelay", "0.2", "-muxpreload", "0.2", path});
    // This check does not stop the function: if ffmpeg fails and leaves no file, the result is an
    // empty vector.
    const auto r = qeltest::RunProcess(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The PID is 13 bits: the low 5 bits of byte 1, then all of byte 2. The upper three bits of byte 1
// are flags and are masked off.
uint16_t PidAt(const Bytes& ts, size_t i) {
    return uint16_t(((ts[i * kPacket + 1] & 0x1F) << 8) | ts[i * kPacket + 2]);
}
bool StartAt(const Bytes& ts, size_t i) { return (ts[i * kPacket + 1] & 0x40) != 0; }
// Byte 5 holds the adaptation field's flags only if the field is present and not empty. Without
// the first two tests a payload byte could pass for the PCR flag.
bool HasPcrAt(const Bytes& ts, size_t i) {
    const uint8_t* p = &ts[i * kPacket];
    return (p[3] & 0x20) && p[4] > 0 && (p[5] & 0x10);
}
// With an adaptation field the payload starts after the 4 header bytes, the length byte and the
// field itself. A length of 183 gives 188, which means no payload.
size_t PayloadAt(const Bytes& ts, size_t i) {
    const uint8_t* p = &ts[i * kPacket];
    return (p[3] & 0x20) ? 5 + p[4] : 4;
}
// The division rounds down, so a cut packet at the end is not counted and the helpers never index
// into it.
size_t Packets(const Bytes& ts) { return ts.size() / kPacket; }

// Hands the packet index, not its bytes, to the match, and returns the hits in stream order, so
// neighbours in the list are successive packets of that kind.
std::vector<size_t> Find(const Bytes& ts, const std::function<bool(size_t)>& match) {
    std::vector<size_t> out;
    for (size_t i = 0; i < Packets(ts); ++i) {
        if (match(i)) out.push_back(i);
    }
    return out;
}

// Overwrites a packet with a null packet (PID 0x1FFF) instead of erasing it. The stream keeps its
// length, so the packets behind it do not move in time.
void NullOut(Bytes& ts, size_t i) {
    uint8_t* p = &ts[i * kPacket];
    std::memset(p, 0, kPacket);
    p[0] = 0x47;
    p[1] = 0x1F;
    p[2] = 0xFF;
    p[3] = 0x10;
}

// Joins the 33-bit time stamp from its 5 bytes, where it lies in groups of 3, 15 and 15 bits, each
// followed by a marker bit that the shifts drop.
int64_t GetStamp(const uint8_t* p) {
    return (int64_t((p[0] >> 1) & 7) << 30) | (int64_t(p[1]) << 22) | (int64_t(p[2] >> 1) << 15) |
           (int64_t(p[3]) << 7) | (p[4] >> 1);
}
// Keeps the prefix and marker bit in byte 0 and sets the markers in bytes 2 and 4. For v = 90000
// the last four bytes become 00 05 BF 21, which GetStamp reads back as 65536 + 24448 + 16 = 90000.
// Bits above the 33rd are lost, so a stamp wraps.
void PutStamp(uint8_t* p, int64_t v) {
    p[0] = uint8_t((p[0] & 0xF1) | ((v >> 29) & 0x0E));
    p[1] = uint8_t(v >> 22);
    p[2] = uint8_t(((v >> 14) & 0xFE) | 1);
    p[3] = uint8_t(v >> 7);
    p[4] = uint8_t(((v << 1) & 0xFE) | 1);
}

// Moves the PTS (and DTS) of every PES packet of the PID by delta (90 kHz),
// or only the DTS of the n-th one.
void ShiftStamps(Bytes& ts, uint16_t pid, int64_t delta, int onlyDtsOf = -1) {
    int n = 0;
    for (size_t i : Find(ts, [&](size_t k) { return PidAt(ts, k) == pid && StartAt(ts, k); })) {
        uint8_t* pes = &ts[i * kPacket + PayloadAt(ts, i)];
        // The top two bits tell which stamps follow: 2 for a PTS alone, 3 for a PTS at byte 9 and
        // a DTS at byte 14.
        const int flags = pes[7] >> 6;
        if (onlyDtsOf >= 0) {
            // The count includes PES packets without a DTS; if the chosen one has none, nothing
            // changes.
            if (n++ == onlyDtsOf && flags == 3) PutStamp(pes + 14, GetStamp(pes + 14) + delta);
            continue;
        }
        if (flags & 2) PutStamp(pes + 9, GetStamp(pes + 9) + delta);
        if (flags == 3) PutStamp(pes + 14, GetStamp(pes + 14) + delta);
    }
}

// The packet must carry a PCR, as its place is taken as given. Base and extension are joined into
// one 27 MHz count so that a carry works out: an extension of 290 plus 27 ticks is 317, which
// becomes base + 1 and extension 17. Negative ticks work through unsigned wrap-around as long as
// the PCR is at least that large.
void AddToPcr(Bytes& ts, size_t i, int64_t ticks) {
    uint8_t* f = &ts[i * kPacket + 6];
    uint64_t base = (uint64_t(f[0]) << 25) | (uint64_t(f[1]) << 17) | (uint64_t(f[2]) << 9) |
                    (uint64_t(f[3]) << 1) | (f[4] >> 7);
    uint64_t ext = uint64_t(((f[4] & 1) << 8) | f[5]);
    const uint64_t pcr = base * 300 + ext + uint64_t(ticks);
    base = pcr / 300;
    ext = pcr % 300;
    f[0] = uint8_t(base >> 25);
    f[1] = uint8_t(base >> 17);
    f[2] = uint8_t(base >> 9);
    f[3] = uint8_t(base >> 1);
    // 0x7E sets the six reserved bits between the base and the extension.
    f[4] = uint8_t(((base & 1) << 7) | 0x7E | (ext >> 8));
    f[5] = uint8_t(ext);
}

// The streams are shared by the tests of the suite because encoding them is slow. Treat them as
// read-only and damage a copy, or the outcome of a test would depend on which ones ran before it.
class TsChecker : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The directory has to exist first, since the streams are written into it.
        s_dir = new TempDir;
        s_main = new Bytes(MakeStream(*s_dir, "ml.ts", "320x240", "1M", "1M", "128k", "3M", "2"));
        s_high = new Bytes(MakeStream(*s_dir, "h14.ts", "1440x1080", "8M", "3M", "", "12M", "1"));
        s_burst =
            new Bytes(MakeStream(*s_dir, "burst.ts", "1440x1080", "8M", "3M", "384k", "12M", "1"));
    }
    static void TearDownTestSuite() {
        delete s_burst;
        delete s_high;
        delete s_main;
        delete s_dir;
    }
    static TempDir* s_dir;
    static Bytes* s_main;   // MP@ML video and Layer II audio at 3 Mbit/s
    static Bytes* s_high;   // MP@H-14 video alone at 12 Mbit/s
    static Bytes* s_burst;  // MP@H-14 and 384 kbit/s audio at 12 Mbit/s
};
TempDir* TsChecker::s_dir = nullptr;
Bytes* TsChecker::s_main = nullptr;
Bytes* TsChecker::s_high = nullptr;
Bytes* TsChecker::s_burst = nullptr;

TEST_F(TsChecker, PassesFfmpegStreamsAndMeasuresThem) {
    qeltest::TsCheckOptions options;
    // 0x0 is the PAT and 0x11 the SDT that ffmpeg adds by itself. As other PIDs are not allowed
    // here, leaving one out of the list would fail the stream.
    options.expectedPids = {0x0, 0x11, kPmtPid, kVideoPid, kAudioPid};
    options.onlyExpectedPids = true;
    const auto main = qeltest::CheckTransportStream(*s_main, options);
    EXPECT_TRUE(main.Ok()) << main.Summary();
    EXPECT_EQ(main.programNumber, 1);
    EXPECT_EQ(main.pmtPid, kPmtPid);
    EXPECT_EQ(main.pcrPid, kVideoPid);
    EXPECT_NEAR(main.muxRate, 3e6, 1);
    EXPECT_LT(main.maxPcrErrorNs, 40);  // ffmpeg stamps PCRs from the byte position
    // Lower bounds like this one show that the value was really measured and not left at zero.
    EXPECT_GT(main.maxPatIntervalMs, 90);
    EXPECT_LE(main.maxPcrIntervalMs, 40);
    EXPECT_GT(main.sections, 40);
    ASSERT_EQ(main.streams.size(), 2u);
    const auto* video = main.Stream(kVideoPid);
    EXPECT_EQ(video->streamType, 0x02);
    // 2 s at 25 frames a second.
    EXPECT_EQ(video->accessUnits, 50);
    EXPECT_EQ(video->rx, 18e6);  // 1.2 x Rmax of Main Level
    EXPECT_EQ(video->rbx, 15e6);
    EXPECT_GT(video->maxElementaryBufferBytes, 0);
    const auto* audio = main.Stream(kAudioPid);
    EXPECT_EQ(audio->streamType, 0x03);
    EXPECT_EQ(audio->accessUnits, 84);  // 2 s of 1152-sample frames at 48 kHz, rounded up
    EXPECT_EQ(audio->mainBufferSize, 3584);
    EXPECT_EQ(audio->rx, 2e6);
    EXPECT_GT(audio->maxMainBufferBytes, 384);

    // The options are reused, so an audio PID in this video-only stream would now count as
    // unexpected.
    options.expectedPids = {0x0, 0x11, kPmtPid, kVideoPid};
    const auto high = qeltest::CheckTransportStream(*s_high, options);
    EXPECT_TRUE(high.Ok()) << high.Summary();
    const auto* hv = high.Stream(kVideoPid);
    // At 60 Mbit/s, 4 ms of multiplexing is 30000 bytes and 1/750 s of overhead is 10000 bytes.
    EXPECT_EQ(hv->mainBufferSize, 40000);  // BSmux + BSoh of 60 Mbit/s, no VBV share at High-1440
    // The tolerance is one step of the coded size, which counts in units of 16384 bits, or 2048
    // bytes.
    EXPECT_NEAR(hv->elementaryBufferSize, 3e6 / 8, 2048);  // vbv_buffer_size of the 3 Mbit buffer
    EXPECT_NEAR(hv->rbx, 8.4e6, 1);                        // 1.05 x the stream's 8 Mbit/s
    EXPECT_EQ(hv->rx, 72e6);
}

// One way to damage the stream and the rule it must break. Some cases leave the bytes alone and
// change the options instead, so that an intact stream fails what is asked of it.
struct BrokenCase {
    const char* name;
    std::function<void(Bytes&)> breakIt;
    const char* rule;
    int32_t pid;  // of the first violation of the rule; -1 any
    std::function<void(qeltest::TsCheckOptions&)> options = nullptr;
};

TEST_F(TsChecker, FailsBrokenCopiesForTheRightReason) {
    const Bytes& ts = *s_main;
    // Leaves out packets that start a PES packet or carry a PCR, so losing one of these removes
    // picture data but no stamp and no clock sample.
    const auto videoPackets = Find(ts, [&](size_t i) {
        return PidAt(ts, i) == kVideoPid && !StartAt(ts, i) && !HasPcrAt(ts, i);
    });
    const auto pcrPackets = Find(ts, [&](size_t i) { return HasPcrAt(ts, i); });
    const auto patPackets = Find(ts, [&](size_t i) { return PidAt(ts, i) == 0; });
    const auto audioStarts =
        Find(ts, [&](size_t i) { return PidAt(ts, i) == kAudioPid && StartAt(ts, i); });
    // The cases below index into these lists, up to PCR 12 and PAT 10, so they must be long enough
    // before the cases run.
    ASSERT_GT(pcrPackets.size(), 20u);
    ASSERT_GT(patPackets.size(), 12u);

    // Indexes found in the intact stream also fit the copies, as the edits keep the packet layout
    // up to the cut at the end. Stamp shifts are in 90 kHz ticks: -27000 is 0.3 s early and 45000
    // is 0.5 s late. Half a second of 128 kbit/s audio is 8000 bytes, far more than the 3584-byte
    // main buffer holds, hence the overflow.
    const std::vector<BrokenCase> cases = {
        {"a lost sync byte", [](Bytes& b) { b[10 * kPacket] = 0x46; }, "sync", -1},
        {"a lost video packet",
         [&](Bytes& b) { NullOut(b, videoPackets[videoPackets.size() / 2]); }, "continuity",
         kVideoPid},
        {"a PAT with a changed program number",
         [&](Bytes& b) { b[patPackets[3] * kPacket + 13] ^= 1; }, "crc", 0},
        {"no PAT for 0.7 s",
         [&](Bytes& b) {
             // Seven PATs in a row go, so PAT 3 and PAT 11 end up eight intervals apart.
             for (size_t k = 4; k < 11; ++k) NullOut(b, patPackets[k]);
         },
         "pat-interval", 0},
        {"no PMT",
         [&](Bytes& b) {
             for (size_t i : Find(b, [&](size_t k) { return PidAt(b, k) == kPmtPid; }))
                 NullOut(b, i);
         },
         "pmt-missing", kPmtPid},
        {"a PCR 1 us off", [&](Bytes& b) { AddToPcr(b, pcrPackets[pcrPackets.size() / 2], 27); },
         "pcr-accuracy", kVideoPid},
        {"three PCRs left out",
         [&](Bytes& b) {
             // Clears just the PCR flag. The field keeps its length, so the payload stays where it
             // was, and the gap grows to four PCR intervals.
             for (size_t k = 10; k < 13; ++k) b[pcrPackets[k] * kPacket + 5] &= uint8_t(~0x10);
         },
         "pcr-interval", kVideoPid},
        {"a PCR PID that is not the PMT's", [](Bytes&) {}, "pcr-pid", kVideoPid,
         [](qeltest::TsCheckOptions& o) { o.pcrPid = kAudioPid; }},
        {"a PID expected but absent", [](Bytes&) {}, "pid-missing", 0x102,
         [](qeltest::TsCheckOptions& o) {
             o.expectedPids = {0x0, kPmtPid, 0x102};
         }},
        {"a PID not expected", [](Bytes&) {}, "pid-unexpected", 0x11,
         [](qeltest::TsCheckOptions& o) {
             // Leaves out 0x11, which the stream does carry.
             o.expectedPids = {0x0, kPmtPid, kVideoPid, kAudioPid};
             o.onlyExpectedPids = true;
         }},
        {"video decoded before it arrives", [](Bytes& b) { ShiftStamps(b, kVideoPid, -27000); },
         "eb-underflow", kVideoPid},
        {"audio decoded 0.5 s late", [](Bytes& b) { ShiftStamps(b, kAudioPid, 45000); },
         "b-overflow", kAudioPid},
        {"audio decoded 1 s late", [](Bytes& b) { ShiftStamps(b, kAudioPid, 90000); }, "delay",
         kAudioPid},
        {"a DTS after its PTS", [](Bytes& b) { ShiftStamps(b, kVideoPid, 9000, 0); }, "pts-dts",
         kVideoPid},
        {"an audio PES one byte longer than its length",
         [&](Bytes& b) { b[audioStarts[5] * kPacket + PayloadAt(b, audioStarts[5]) + 5] += 1; },
         "pes", kAudioPid},
        {"a cut last packet", [](Bytes& b) { b.erase(b.end() - 100, b.end()); }, "size", -1},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that faults do not add up.
        Bytes broken = ts;
        c.breakIt(broken);
        qeltest::TsCheckOptions options;
        if (c.options) c.options(options);
        const auto r = qeltest::CheckTransportStream(broken, options);
        EXPECT_GT(r.Count(c.rule), 0) << r.Summary();
        // One fault may break several rules. The PID is checked on the first violation of the
        // expected rule, and the others are left to the summary.
        for (const auto& v : r.violations) {
            if (v.rule == c.rule && c.pid >= 0) {
                EXPECT_EQ(v.pid, c.pid) << r.Summary();
                break;
            }
        }
    }
}

// From the PCR at packet `from` on, the clock runs `seconds` ahead: every
// later PCR and the PTS and DTS of every PES packet that starts after it.
void JumpClock(Bytes& ts, size_t from, double seconds, bool flagged) {
    for (size_t i = from; i < ts.size() / kPacket; ++i) {
        // PCRs count at 27 MHz and stamps at 90 kHz, so 10 s is 270000000 ticks here and 900000
        // below. Both must move by the same time, or the buffer model would see data arrive early
        // or late.
        if (HasPcrAt(ts, i)) AddToPcr(ts, i, int64_t(seconds * 27e6));
    }
    for (uint16_t pid : {kVideoPid, kAudioPid}) {
        for (size_t i : Find(
                 ts, [&](size_t k) { return k >= from && PidAt(ts, k) == pid && StartAt(ts, k); })) {
            uint8_t* pes = &ts[i * kPacket + PayloadAt(ts, i)];
            const int flags = pes[7] >> 6;
            const int64_t delta = int64_t(seconds * 90000);
            if (flags & 2) PutStamp(pes + 9, GetStamp(pes + 9) + delta);
            if (flags == 3) PutStamp(pes + 14, GetStamp(pes + 14) + delta);
        }
    }
    // Byte 5 is the flag byte of the adaptation field, so the packet at `from` must have one; the
    // caller picks a PCR packet, which does.
    if (flagged) ts[from * kPacket + 5] |= 0x80;  // discontinuity_indicator
}

TEST_F(TsChecker, FollowsAPcrDiscontinuityToItsNewTimeBase) {
    const Bytes& ts = *s_main;
    const auto pcrPackets = Find(ts, [&](size_t i) { return HasPcrAt(ts, i); });
    ASSERT_GT(pcrPackets.size(), 20u);
    // A PCR from the middle leaves enough of them on both sides to measure the rate before and
    // after the jump.
    const size_t from = pcrPackets[pcrPackets.size() / 2];
    // One jump ahead and one back, as a clock that runs backwards is the harder case to tell from
    // a fault.
    for (const double seconds : {10.0, -0.25}) {
        SCOPED_TRACE(seconds);
        Bytes jumped = ts;
        JumpClock(jumped, from, seconds, true);
        const auto r = qeltest::CheckTransportStream(jumped);
        EXPECT_TRUE(r.Ok()) << r.Summary();
        EXPECT_NEAR(r.muxRate, 3e6, 1);
        EXPECT_LT(r.maxPcrErrorNs, 40);
        EXPECT_LE(r.maxPcrIntervalMs, 40);
        // Unflagged, the same jump is a clock off its rate.
        Bytes unflagged = ts;
        JumpClock(unflagged, from, seconds, false);
        EXPECT_GT(qeltest::CheckTransportStream(unflagged).Count("pcr-accuracy"), 0);
    }
}

TEST_F(TsChecker, HandsBackThePesPacketsOfAPid) {
    const auto audio = qeltest::PesPacketsOf(*s_main, kAudioPid);
    const auto report = qeltest::CheckTransportStream(*s_main);
    ASSERT_EQ(int64_t(audio.size()), report.Stream(kAudioPid)->pesPackets);
    for (const auto& pes : audio) {
        // Makes sure the fixed part of the PES header is there before its length bytes are read.
        ASSERT_GE(pes.size(), 9u);
        // The start code prefix, then 0xC0, the stream id of the first MPEG audio stream.
        EXPECT_EQ((std::vector<uint8_t>(pes.begin(), pes.begin() + 4)),
                  (std::vector<uint8_t>{0x00, 0x00, 0x01, 0xC0}));
        // PES_packet_length covers the rest (no stuffing in ffmpeg's audio PES).
        EXPECT_EQ(size_t((pes[4] << 8) | pes[5]) + 6, pes.size());
    }
    EXPECT_TRUE(qeltest::PesPacketsOf(*s_main, 0x102).empty());
}

TEST_F(TsChecker, FindsTheMultiplexBufferOverflowOfVideoSentTooEarly) {
    Bytes broken = *s_high;
    // The 0.5 s shift alone keeps a further 4 Mbit waiting. Once the elementary buffer is full,
    // the data backs up into the multiplex buffer before it.
    ShiftStamps(broken, kVideoPid, 45000);  // 0.7 s of 8 Mbit/s do not fit the 3 Mbit VBV buffer
    const auto r = qeltest::CheckTransportStream(broken);
    EXPECT_GT(r.Count("mb-overflow"), 0) << r.Summary();
    // Later decoding gives the data more time to arrive, so no picture may be reported as missing
    // its data.
    EXPECT_EQ(r.Count("eb-underflow"), 0) << r.Summary();
}

TEST_F(TsChecker, FindsAudioBurstsInTheTransportBuffer) {
    // ffmpeg's muxer sends each 1152-byte frame of 384 kbit/s audio at once.
    const auto r = qeltest::CheckTransportStream(*s_burst);
    // A frame comes in at 12 Mbit/s but leaves the transport buffer at 2 Mbit/s, so about five
    // sixths of it piles up, well past 512 bytes.
    EXPECT_GT(r.Count("tb-overflow"), 0) << r.Summary();
    EXPECT_GT(r.Stream(kAudioPid)->maxTransportBufferBytes, 512);
    EXPECT_LE(r.Stream(kVideoPid)->maxTransportBufferBytes, 512);
}

TEST_F(TsChecker, AcceptsAdaptationOnlyPacketsThatKeepTheirCounter) {
    // A PCR-only PID: adaptation fields without payload keep the counter, as
    // 2.4.3.3 requires; one that counts on is a fault.
    Bytes ts = *s_main;
    // Null packets are reused because they carry nothing, so the other streams keep their bytes
    // and timing.
    const auto nulls = Find(ts, [&](size_t i) { return PidAt(ts, i) == 0x1FFF; });
    ASSERT_GT(nulls.size(), 10u);
    for (size_t k = 0; k < 10; ++k) {
        uint8_t* p = &ts[nulls[k] * kPacket];
        std::memset(p, 0xFF, kPacket);
        // PID 0x0FFF, adaptation field only, counter 0. The length of 183 fills the packet, no
        // flag is set, and the 0xFF bytes behind it are stuffing.
        const uint8_t header[] = {0x47, 0x0F, 0xFF, 0x20, 183, 0x00};
        std::memcpy(p, header, sizeof header);
    }
    EXPECT_TRUE(qeltest::CheckTransportStream(ts).Ok());
    // Sets the counter of the eighth packet to 1. The ninth still has 0, so the counter is wrong
    // twice.
    ts[nulls[7] * kPacket + 3] = 0x21;
    const auto r = qeltest::CheckTransportStream(ts);
    EXPECT_EQ(r.Count("continuity"), 2) << r.Summary();  // the jump there and the one back
}

TEST_F(TsChecker, ReportsGarbageWithoutReadingPastIt) {
    // Random bytes behind every sync byte, and a stream whose PSI and PES
    // headers are garbage: violations, never a read beyond the buffer.
    Bytes ts = *s_main;
    // A fixed seed gives the same garbage on each run, so a failure can be repeated.
    uint32_t seed = 12345;
    for (size_t i = 0; i < ts.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        // Sync bytes stay, and bytes 1 to 3 change only when the top two bits of the seed are
        // zero, about one time in four. Enough headers keep their PID for the garbage to reach the
        // section and PES parsing.
        if (i % kPacket != 0 && (i % kPacket > 3 || (seed >> 30) == 0)) ts[i] = uint8_t(seed >> 16);
    }
    const auto r = qeltest::CheckTransportStream(ts);
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.Count("sync"), 0);
    // Three packets and 7 bytes, 571 in all, so the buffer also ends inside a packet.
    EXPECT_FALSE(
        qeltest::CheckTransportStream(Bytes(ts.begin(), ts.begin() + 3 * kPacket + 7)).Ok());
}

}  // namespace
