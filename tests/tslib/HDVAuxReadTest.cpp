/*
 * Round-trip and refusal tests for the AUX-V and AUX-A pack readers and the camera pack walker.
 * Field structs are filled from the Init functions, turned into bytes by the Write functions,
 * wrapped by PrivateStream2 and, in one test, cut into transport packets by Packetize; the parsers
 * then read those bytes back and the result is compared with the field struct. Expected values
 * therefore come from the writer's input, except where a test damages single bytes or builds packs
 * by hand. The tests share no state, and the helpers return fresh buffers apart from Packetize,
 * which appends to its caller's stream and advances its counter.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TsChecker.h"
#include "tslib/HDVAux.h"
#include "tslib/HDVAuxRead.h"

using namespace NS_ParseTS3;

namespace {

using Bytes = std::vector<uint8_t>;

// A private_stream_2 PES packet around the payload.
Bytes PrivateStream2(const Bytes& payload) {
    // The six header bytes are the start code, stream id 0xBF and a 16-bit big-endian length that
    // counts only the payload. This stream id has no optional PES header, so the payload starts at
    // byte 6, an offset later tests rely on. A payload above 65535 bytes would not fit the length.
    Bytes pes{0x00, 0x00, 0x01, 0xBF, uint8_t(payload.size() >> 8), uint8_t(payload.size())};
    pes.insert(pes.end(), payload.begin(), payload.end());
    return pes;
}

// A failed write is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value. The test then goes on with whatever is in the zero-filled buffer, so later failures may
// only follow from this one.
Bytes AuxV(const AuxVPackFields& f) {
    Bytes pack(kAuxVPackBytes);
    uint32_t written = 0;
    EXPECT_TRUE(WriteAuxVPack(pack.data(), uint32_t(pack.size()), &written, &f));
    return pack;
}

// One row of the time code test: family goes to InitAuxVPackFields, dropFrame into the pack, and
// mode is what the reader must work out from the pack. The two rows of family 1 differ only in
// dropFrame, so that flag alone has to separate their modes.
struct Rate {
    const char* name;
    uint32_t family;
    uint32_t mode;
    uint8_t dropFrame;
};

// Every frame's AUX-V pack as the 1080i source fills it (counter, group
// size, picture kind, vbv_delay, PTS and the time code of the frame) reads
// back into the values written, and its TTC into the frame's time code.
TEST(AuxVRead, PacksReadBackFrameByFrame) {
    const Rate rates[] = {{"25", 0, TimeCodeMode::Fps25, 0},
                          {"29.97 drop", 1, TimeCodeMode::Fps29_97Drop, 1},
                          {"30 non-drop", 1, TimeCodeMode::Fps30, 0}};
    for (const Rate& rate : rates) {
        SCOPED_TRACE(rate.name);
        // The start lies two seconds before the hour, so the change comes at f = 50 for 25 fps and
        // f = 60 for the other two rates, well inside the 150 frames. Seconds, minutes and both
        // digits of the hour change there together.
        const uint32_t start = TimeCodeToFrames(0, 9, 59, 58, 0, rate.mode);  // crosses 10:00:00
        for (uint32_t f = 0; f < 150; ++f) {
            AuxVPackFields in;
            InitAuxVPackFields(&in, rate.family);
            // The counter passes 0xFFFFFF at f = 16, where 0x1000000 is written and 0 must be read
            // back; the check below masks the input to 24 bits for that reason.
            in.Counter = 0xFFFFF0 + f;  // wraps at 24 bits
            in.V5 = uint8_t(1 + f % 3);
            in.PictureKind = f % 15 == 0  ? AuxVPicture::I
                             : f % 3 == 0 ? AuxVPicture::P
                                          : AuxVPicture::B;
            in.V7 = uint16_t(0xFFFF - 97 * f);
            in.V9 = uint8_t(f);
            // This starts 4096 ticks below 2^40, so the sum passes 40 bits at f = 2: 6006 - 4096 =
            // 1910 is read back. The check masks the input in the same way.
            in.PTS = 0xFFFFFFF000ull + 3003ull * f;
            in.TTCDropFrame = rate.dropFrame;
            uint32_t h = 0, m = 0, s = 0, fr = 0;
            ASSERT_TRUE(FramesToTimeCode(start + f, rate.mode, &h, &m, &s, &fr));
            in.TTCHours = uint8_t(h);
            in.TTCMinutes = uint8_t(m);
            in.TTCSeconds = uint8_t(s);
            in.TTCFrames = uint8_t(fr);
            in.RecDateDay = 31;
            in.RecDateMonth = 12;
            in.RecDateYear = 26;
            in.RecDateWeekday = 4;
            in.RecDateTimeZone = 9;
            in.RecTimeHours = 23;
            in.RecTimeMinutes = 59;
            in.RecTimeSeconds = uint8_t(f / 30);
            in.RecTimeFrames = uint8_t(f % 25);

            AuxVPESRecord out{};
            // The packet is a temporary that lives until this full expression ends, which covers
            // the parse call. The checks below use only values held in the record, not pointers
            // into the packet.
            ASSERT_EQ(ParseAuxVFromPES(PrivateStream2(AuxV(in)).data(),
                                       uint32_t(PrivateStream2(AuxV(in)).size()), &out),
                      S_OK);
            const AuxVRecord& r = out.Record;
            ASSERT_EQ(r.Valid, 1);
            EXPECT_EQ(r.Counter, in.Counter & 0xFFFFFF);
            EXPECT_EQ(r.V5, in.V5);
            EXPECT_EQ(r.PictureKind, in.PictureKind);
            EXPECT_EQ(r.V7, in.V7);
            EXPECT_EQ(r.V9, in.V9);
            EXPECT_EQ(r.PTS, in.PTS & 0xFFFFFFFFFFull);
            // V15Low, AspectRatio, FrameRateCode, TTCBit7, DS and TM are not set by this test, so
            // these checks compare against what InitAuxVPackFields put there.
            EXPECT_EQ(r.V15, in.V15Low);
            EXPECT_EQ(r.AspectRatio, in.AspectRatio);
            EXPECT_EQ(r.FrameRateCode, in.FrameRateCode);
            EXPECT_EQ(r.TTCDropFrame, in.TTCDropFrame);
            EXPECT_EQ(r.TTCBit7, in.TTCBit7);
            EXPECT_EQ(r.RecDateDay, in.RecDateDay);
            EXPECT_EQ(r.RecDateMonth, in.RecDateMonth);
            EXPECT_EQ(r.RecDateYear, in.RecDateYear);
            EXPECT_EQ(r.RecDateWeekday, in.RecDateWeekday);
            EXPECT_EQ(r.RecDateTimeZone, in.RecDateTimeZone);
            EXPECT_EQ(r.DS, in.DS);
            EXPECT_EQ(r.TM, in.TM);
            EXPECT_EQ(r.RecTimeHours, in.RecTimeHours);
            EXPECT_EQ(r.RecTimeMinutes, in.RecTimeMinutes);
            EXPECT_EQ(r.RecTimeSeconds, in.RecTimeSeconds);
            EXPECT_EQ(r.RecTimeFrames, in.RecTimeFrames);
            EXPECT_TRUE(HasTTC(r) && HasRecDate(r) && HasRecTime(r));
            // Nothing follows the pack in this PES packet. An empty camera pack set must not turn
            // the parse into a failure.
            EXPECT_EQ(out.Packs.Mask, 0);

            uint32_t oh = 0, om = 0, os = 0, of = 0, mode = 0;
            ASSERT_TRUE(GetTTCFromAuxV(&r, &oh, &om, &os, &of, &mode));
            EXPECT_EQ(mode, rate.mode);
            // Comparing frame numbers rather than four separate fields also proves that the
            // returned mode fits the time code: a drop-frame code counted in a non-drop mode can
            // give another number.
            EXPECT_EQ(TimeCodeToFrames(0, oh, om, os, of, mode), start + f);
        }
    }
}

// TS packets of one PES packet on a PID, the last one filled out with an
// adaptation field.
void Packetize(Bytes& ts, uint16_t pid, const Bytes& pes, uint8_t& cc) {
    // The continuity counter belongs to the caller and must be kept per PID across calls. Only its
    // low four bits are sent, and since 256 is a multiple of 16 the sequence stays unbroken when
    // the byte itself wraps. An empty PES adds no packet.
    for (size_t at = 0; at < pes.size();) {
        const size_t n = std::min<size_t>(184, pes.size() - at);
        // Bit 0x40 marks the packet in which the PES starts, and 0x30 instead of 0x10 announces an
        // adaptation field before the payload. PID 0x811, for example, gives 0x48 and 0x11 in a
        // first packet.
        Bytes packet{0x47, uint8_t((at == 0 ? 0x40 : 0) | (pid >> 8)), uint8_t(pid),
                     uint8_t((n < 184 ? 0x30 : 0x10) | (cc++ & 0x0F))};
        if (n < 184) {
            // The length byte does not count itself. With n = 65 it is 118, followed by a zero
            // flags byte and 0xFF stuffing up to 123 bytes, which leaves exactly 65 for the
            // payload. With n = 183 the length is 0 and there must be no flags byte, as it would
            // make the packet 189 bytes long.
            packet.push_back(uint8_t(183 - n));
            if (n < 183) packet.push_back(0x00);
            packet.resize(188 - n, 0xFF);
        }
        packet.insert(packet.end(), pes.begin() + std::ptrdiff_t(at),
                      pes.begin() + std::ptrdiff_t(at + n));
        ts.insert(ts.end(), packet.begin(), packet.end());
        at += n;
    }
}

// The packs of every frame as a 1080i stream carries them (private_stream_2
// PES packets on the aux-video and aux-audio PIDs, with camera packs behind
// the AUX-V pack) read back out of the transport stream into the records
// that were written.
TEST(AuxRead, PacksReadBackOutOfTransportPackets) {
    Bytes ts;
    uint8_t ccV = 0, ccA = 0;
    std::vector<AuxVPackFields> written;
    // A keyword block: keyword 0x48, the length 5, then one camera pack of five bytes. It is
    // appended to odd frames only, so the set must be filled and empty in turn.
    const Bytes packs{0x48, 5, 0x70, 0xD9, 0x40, 0x2C, 0x4D};
    for (uint32_t f = 0; f < 30; ++f) {
        AuxVPackFields v;
        InitAuxVPackFields(&v, 0);
        v.Counter = f;
        v.PTS = 3600ull * f;
        // Family 0 runs at 25 frames a second, so frame 27 becomes second 1, frame 2. Hours and
        // minutes keep their initial values, which have to be zero for the frame number check
        // further down to hold.
        v.TTCSeconds = uint8_t(f / 25);
        v.TTCFrames = uint8_t(f % 25);
        written.push_back(v);
        Bytes payload = AuxV(v);
        if (f % 2) payload.insert(payload.end(), packs.begin(), packs.end());
        Packetize(ts, 0x811, PrivateStream2(payload), ccV);
        AuxAPackFields a;
        InitAuxAPackFields(&a);
        a.Counter = f;
        a.PTS = 3600ull * f;
        Bytes apack(kAuxAPackBytes);
        uint32_t n = 0;
        ASSERT_TRUE(WriteAuxAPack(apack.data(), kAuxAPackBytes, &n, &a));
        Packetize(ts, 0x815, PrivateStream2(apack), ccA);
    }
    const auto video = qeltest::PesPacketsOf(ts, 0x811);
    const auto audio = qeltest::PesPacketsOf(ts, 0x815);
    // These must be ASSERTs, because the loop below indexes both lists up to 29.
    ASSERT_EQ(video.size(), 30u);
    ASSERT_EQ(audio.size(), 30u);
    for (uint32_t f = 0; f < 30; ++f) {
        SCOPED_TRACE(f);
        AuxVPESRecord v{};
        ASSERT_EQ(ParseAuxVFromPES(video[f].data(), uint32_t(video[f].size()), &v), S_OK);
        EXPECT_EQ(v.Record.Counter, f);
        EXPECT_EQ(v.Record.PTS, written[f].PTS);
        EXPECT_EQ(v.Packs.Mask, f % 2 ? CameraPack::Camera1 : 0);
        uint32_t h, m, s, fr, mode;
        ASSERT_TRUE(GetTTCFromAuxV(&v.Record, &h, &m, &s, &fr, &mode));
        EXPECT_EQ(TimeCodeToFrames(0, h, m, s, fr, mode), f);
        AuxAPESParser parser;
        AuxARecord a{};
        parser.SetCallback(
            [](const AuxAParseResult* r, void* c) {
                // Record can be null, so it is tested before the copy. Copying inside the callback
                // means the checks do not depend on how long the parser keeps the record.
                if (r->Record) *static_cast<AuxARecord*>(c) = *r->Record;
            },
            &a);
        ASSERT_EQ(parser.Parse(audio[f].data(), uint32_t(audio[f].size())), S_OK);
        EXPECT_EQ(a.Counter, f);
        EXPECT_EQ(a.PTS, 3600ull * f);
    }
    // The two PIDs are interleaved in one stream, so this holds only because each has its own
    // counter. No packet carries a PCR, as the adaptation flags are zero.
    EXPECT_EQ(qeltest::CheckTransportStream(ts, {.pcrPid = -1}).Count("continuity"), 0);
}

TEST(AuxVRead, FieldsThePackDoesNotCarry) {
    AuxVPackFields in;
    InitAuxVPackFields(&in, 0);
    in.TTCPresent = 0;
    in.RecDatePresent = 0;
    Bytes pack = AuxV(in);
    AuxVRecord r{};
    ASSERT_EQ(ParseAuxVPack(&r, pack.data(), uint32_t(pack.size())), S_OK);
    EXPECT_FALSE(HasTTC(r));
    EXPECT_FALSE(HasRecDate(r));
    // Only the time code and the recording date were switched off; the recording time has its own
    // presence and must not go with them.
    EXPECT_TRUE(HasRecTime(r));
    uint32_t h, m, s, f, mode;
    EXPECT_FALSE(GetTTCFromAuxV(&r, &h, &m, &s, &f, &mode));

    // REC TIME announced but without its top bits: not there.
    InitAuxVPackFields(&in, 0);
    pack = AuxV(in);
    // Byte 39 holds the frames field of the recording time. Clearing its top two bits hides the
    // whole recording time, while the time code and date, absent in the previous parse into this
    // same record, must now be present.
    pack[39] &= 0x3F;
    ASSERT_EQ(ParseAuxVPack(&r, pack.data(), uint32_t(pack.size())), S_OK);
    EXPECT_TRUE(HasTTC(r));
    EXPECT_TRUE(HasRecDate(r));
    EXPECT_FALSE(HasRecTime(r));

    // A frames field of all ones is "none" while the other three read.
    in.RecTimeFrames = 99;  // written as 0xFF
    // With 0xFF in byte 39 the top two bits are set, so the recording time still counts as
    // present. Callers therefore have to check the frames value for kAuxNone even when HasRecTime
    // is true.
    in.RecTimeSeconds = 7;
    pack = AuxV(in);
    EXPECT_EQ(pack[39], 0xFF);
    ASSERT_EQ(ParseAuxVPack(&r, pack.data(), uint32_t(pack.size())), S_OK);
    EXPECT_EQ(r.RecTimeFrames, kAuxNone);
    EXPECT_EQ(r.RecTimeSeconds, 7);
    EXPECT_TRUE(HasRecTime(r));

    // A frame rate the time code has no mode for.
    InitAuxVPackFields(&in, 0);
    in.FrameRateCode = 6;
    pack = AuxV(in);
    ASSERT_EQ(ParseAuxVPack(&r, pack.data(), uint32_t(pack.size())), S_OK);
    // The pack itself parses; it is the conversions that give up on the frame rate code. Their
    // return value must be checked before the outputs are used.
    EXPECT_FALSE(GetTTCFromAuxV(&r, &h, &m, &s, &f, &mode));
    uint64_t period = 0;
    EXPECT_FALSE(GetFramePeriod27MHz(r, &period));
}

TEST(AuxVRead, FramePeriodsOfTheTwoRates) {
    for (uint32_t family : {0u, 1u}) {
        AuxVPackFields in;
        InitAuxVPackFields(&in, family);
        const Bytes pack = AuxV(in);
        AuxVRecord r{};
        ASSERT_EQ(ParseAuxVPack(&r, pack.data(), uint32_t(pack.size())), S_OK);
        uint64_t ticks = 0;
        uint32_t ticks90 = 0;
        ASSERT_TRUE(GetFramePeriod27MHz(r, &ticks));
        ASSERT_TRUE(GetFramePeriod90kHz(r, &ticks90));
        // One frame is 27000000 / 25 = 1080000 ticks, or 27000000 x 1001 / 30000 = 900900. The 90
        // kHz values are these divided by 300: 3600 and 3003.
        EXPECT_EQ(ticks, family ? 900900u : 1080000u);
        EXPECT_EQ(ticks90, family ? 3003u : 3600u);
        // A null output is accepted and only asks whether the rate is known. The cast gives the
        // null pointer a type, since the function takes pointers to both 32-bit and 64-bit values.
        EXPECT_TRUE(GetFramePeriod27MHz(r, static_cast<uint32_t*>(nullptr)));
    }
}

TEST(AuxVRead, RefusesWhatIsNoPack) {
    AuxVPackFields in;
    InitAuxVPackFields(&in, 1);
    const Bytes good = AuxV(in);
    AuxVRecord r{};
    EXPECT_EQ(ParseAuxVPack(&r, nullptr, 59), E_POINTER);
    // One byte too few is reported as E_POINTER, like a null buffer. E_INVALIDARG is kept for a
    // pack of full size with wrong content; the AUX-A reader reports a short pack differently.
    EXPECT_EQ(ParseAuxVPack(&r, good.data(), 58), E_POINTER);
    Bytes bad = good;
    bad[1] = 0x38;
    EXPECT_EQ(ParseAuxVPack(&r, bad.data(), 59), E_INVALIDARG);
    // A refused pack leaves the record marked invalid with its hours at kAuxNone, so they cannot
    // be taken for a time code.
    EXPECT_EQ(r.Valid, 0);
    EXPECT_EQ(r.TTCHours, kAuxNone);
    bad = good;
    bad[6] = 16;
    EXPECT_EQ(ParseAuxVPack(&r, bad.data(), 59), E_INVALIDARG);

    // PES level: other data, a too short packet, a refused pack.
    struct Seen {
        uint32_t status = 0;
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        bool record = false, packs = false;
    } seen;
    ParsePrivateStream2Aux parser;
    EXPECT_EQ(parser.SetCallback(nullptr, nullptr), E_POINTER);
    ASSERT_EQ(parser.SetCallback(
                  [](const AuxVParseResult* res, void* c) {
                      auto* s = static_cast<Seen*>(c);
                      *s = {res->Status, res->Data, res->Size, res->Record != nullptr,
                            res->Packs != nullptr};
                  },
                  &seen),
              S_OK);
    const Bytes video{0x00, 0x00, 0x01, 0xE0, 0x00, 0x00, 0x80};
    EXPECT_EQ(parser.Parse(video.data(), uint32_t(video.size())), S_OK);
    // Parse returns S_OK even for a packet it does not handle. Only the status given to the
    // callback tells the outcome.
    EXPECT_EQ(seen.status, kAuxNotParsed);
    EXPECT_EQ(seen.data, nullptr);
    Bytes pes = PrivateStream2(good);
    EXPECT_EQ(parser.Parse(pes.data(), uint32_t(pes.size()) - 1), S_OK);  // length beyond the data
    EXPECT_EQ(seen.status, kAuxNotParsed);
    // The payload is still handed out as a pointer into the caller's buffer, just behind the
    // 6-byte header. Its size counts the bytes really present: the total less the one held back
    // and the six of the header.
    EXPECT_EQ(seen.data, pes.data() + 6);
    EXPECT_EQ(seen.size, pes.size() - 7);
    EXPECT_FALSE(seen.record);
    // Byte 6 is the first byte of the pack, so the packet is complete but its pack is refused. A
    // record is passed along all the same, which means that a non-null Record does not prove a
    // successful parse.
    pes[6] = 0x45;
    EXPECT_EQ(parser.Parse(pes.data(), uint32_t(pes.size())), S_OK);
    EXPECT_EQ(seen.status, kAuxNotParsed);
    EXPECT_TRUE(seen.record);  // the partly filled record
    EXPECT_EQ(parser.Parse(nullptr, 10), E_POINTER);
    AuxVPESRecord out{};
    // This wrapper turns the not-parsed status into a failure code, unlike Parse, which returned
    // S_OK for the same bytes.
    EXPECT_EQ(ParseAuxVFromPES(pes.data(), uint32_t(pes.size()), &out), E_FAIL);
}

TEST(AuxARead, PacksReadBackAsWritten) {
    for (uint32_t f = 0; f < 100; ++f) {
        AuxAPackFields in;
        InitAuxAPackFields(&in);
        in.Counter = 0xFFFFF0 + f;
        // Between them the two fields take the values 0 to 15 and 1 to 15, so neighbouring bits
        // that leak from one into the other would show.
        in.MuteFrames = uint8_t(f % 16);
        in.AAUCount = uint8_t(1 + f % 15);
        // The 40-bit wrap comes at f = 3 here: 5760 - 4096 = 1664.
        in.PTS = 0xFFFFFFF000ull + 1920ull * f;
        // 258 is 0x0102, so the high byte is f and the low byte 2f. From f = 1 on the two differ,
        // and swapped bytes would be noticed.
        in.AudioCompensation = uint16_t(258 * f);
        Bytes pack(kAuxAPackBytes);
        uint32_t written = 0;
        ASSERT_TRUE(WriteAuxAPack(pack.data(), uint32_t(pack.size()), &written, &in));

        struct Seen {
            uint32_t status = 0;
            AuxARecord record{};
        } seen;
        AuxAPESParser parser;
        ASSERT_EQ(parser.SetCallback(
                      [](const AuxAParseResult* r, void* c) {
                          auto* s = static_cast<Seen*>(c);
                          s->status = r->Status;
                          if (r->Record) s->record = *r->Record;
                      },
                      &seen),
                  S_OK);
        const Bytes pes = PrivateStream2(pack);
        ASSERT_EQ(parser.Parse(pes.data(), uint32_t(pes.size())), S_OK);
        ASSERT_EQ(seen.status, kAuxParsed);
        EXPECT_EQ(seen.record.Valid, 1);
        EXPECT_EQ(seen.record.Counter, in.Counter & 0xFFFFFF);
        EXPECT_EQ(seen.record.MuteFrames, in.MuteFrames);
        EXPECT_EQ(seen.record.AAUCount, in.AAUCount);
        EXPECT_EQ(seen.record.PTS, in.PTS & 0xFFFFFFFFFFull);
        EXPECT_EQ(seen.record.AudioCompensation, in.AudioCompensation);
    }
}

TEST(AuxARead, RefusesWhatIsNoPack) {
    AuxARecord r{};
    const uint8_t pack[17] = {0x40, 0x0F};
    EXPECT_EQ(ParseAuxAPack(nullptr, pack, 17), E_POINTER);
    // A short AUX-A pack gives E_INVALIDARG, and E_POINTER is for the null record. The two header
    // bytes followed by zeros are enough for a valid pack of 17 bytes, as the last call shows.
    EXPECT_EQ(ParseAuxAPack(&r, pack, 16), E_INVALIDARG);
    const uint8_t other[17] = {0x40, 0x0E};
    EXPECT_EQ(ParseAuxAPack(&r, other, 17), E_INVALIDARG);
    EXPECT_EQ(ParseAuxAPack(&r, pack, 17), S_OK);

    AuxAPESParser parser;
    uint32_t status = 0;
    parser.SetCallback(
        [](const AuxAParseResult* res, void* c) { *static_cast<uint32_t*>(c) = res->Status; },
        &status);
    const Bytes shortPes = PrivateStream2(Bytes(16, 0));
    // The AUX-A parser reports an unusable packet through its return value as well as the
    // callback. S_FALSE passes a SUCCEEDED test, so callers have to compare with S_OK.
    EXPECT_EQ(parser.Parse(shortPes.data(), uint32_t(shortPes.size())), S_FALSE);
    EXPECT_EQ(status, kAuxNotParsed);
    const Bytes text{'n', 'o', 'n', 'e'};
    EXPECT_EQ(parser.Parse(text.data(), uint32_t(text.size())), S_FALSE);
}

// The camera packs behind the AUX-V pack, in keyword blocks.
TEST(CameraPacks, FoundInTheirBlocksAndDecoded) {
    const Bytes camera1{0x70, 0xD9, 0x40, 0x2C, 0x4D};  // iris 25, AE 4, AGC 0, WB 1/12, focus
    const Bytes camera2{0x71, 0xC5, 0x3E, 0x2B, 0x25};
    // The top bit of 0x82 is not part of the value; counting it would give 130 x 256 instead of 2
    // x 256.
    const Bytes shutter{0x7F, 0xFF, 0xFF, 0x71, 0x82};  // 2 x 256 + 0x71 = 625
    const Bytes maker{0xF0, 0xDC, 0x00, 0x40, 0x00};
    const Bytes option{0xF1, 0xFD, 0xFF, 0xFF, 0xFF};  // 25P
    // Builds a block of keyword, length and packs. The length leaves out its own two header bytes,
    // so two packs give 10, and it is filled in last because the size is known only then.
    auto block = [](uint8_t keyword, std::initializer_list<Bytes> packs) {
        Bytes b{keyword, 0};
        for (const Bytes& p : packs) b.insert(b.end(), p.begin(), p.end());
        b[1] = uint8_t(b.size() - 2);
        return b;
    };
    Bytes list{0x13, 1, 2, 3, 4};  // a bare 5-byte pack is stepped over
    // The last block repeats camera2, which must leave the mask as it is, and has the option pack
    // on both sides of the maker pack. Only the second option pack may count.
    for (const Bytes& b : {block(0x48, {camera1, shutter}), block(0x50, {camera2}),
                           block(0x49, {camera2, option, maker, option})}) {
        list.insert(list.end(), b.begin(), b.end());
    }
    CameraPackSet set{};
    ASSERT_EQ(ParseCameraPacks(list.data(), uint32_t(list.size()), &set), S_OK);
    EXPECT_EQ(set.Mask, CameraPack::Camera1 | CameraPack::Camera2 | CameraPack::Shutter |
                            CameraPack::MakerOption);
    CameraPack1Values c1{};
    ASSERT_TRUE(GetCameraPack1(set, &c1));
    EXPECT_EQ(c1.Iris, 25);
    EXPECT_EQ(c1.AEMode, 4u);
    EXPECT_EQ(c1.AGC, 0);
    EXPECT_EQ(c1.WBMode, 1u);
    EXPECT_EQ(c1.WhiteBalance, 7u);  // 12 is out of range
    EXPECT_EQ(c1.Focus, 0x4D);
    EXPECT_EQ(c1.FocusMode, 0u);
    CameraPack2Values c2{};
    ASSERT_TRUE(GetCameraPack2(set, &c2));
    EXPECT_EQ(c2.VerticalPanning, 5);
    EXPECT_EQ(c2.HorizontalPanning, 0x3E);
    EXPECT_EQ(c2.StabilizerOn, 1);
    // The zoom byte 0x25 is read as the decimal digits 2 and 5, not as the number 37.
    EXPECT_EQ(c2.ZoomFactor, 25);
    uint16_t value = 0;
    ASSERT_TRUE(GetShutterValue(set, &value));
    EXPECT_EQ(value, 625);
    uint8_t rate = 0;
    ASSERT_TRUE(GetImagingFrameRate(set, &rate));
    EXPECT_EQ(rate, 0xFD);
    EXPECT_EQ(ImagingFramePeriod(rate), 1080000u);

    // The maker option pack counts only behind the maker pack of its block.
    Bytes early = block(0x48, {option, maker});
    const Bytes later = block(0x49, {option});
    early.insert(early.end(), later.begin(), later.end());
    // The maker pack comes too late for the option pack in its own block and does not carry over
    // to the next one, so nothing is found. The set still held the results of the first walk, and
    // a failed walk has to clear them.
    EXPECT_EQ(ParseCameraPacks(early.data(), uint32_t(early.size()), &set), E_FAIL);
    EXPECT_EQ(set.Mask, 0);

    // A block that would pass the end ends the walk; nothing is read beyond it.
    Bytes cut = block(0x48, {camera1});
    // The block announces five bytes but only four are left, so its pack must not be taken in
    // part.
    EXPECT_EQ(ParseCameraPacks(cut.data(), uint32_t(cut.size()) - 1, &set), E_FAIL);
    cut[1] = 4;  // not a multiple of 5
    EXPECT_EQ(ParseCameraPacks(cut.data(), uint32_t(cut.size()), &set), E_FAIL);

    // Behind an AUX-V pack in its PES packet.
    AuxVPackFields in;
    InitAuxVPackFields(&in, 1);
    Bytes payload = AuxV(in);
    const Bytes packs = block(0x48, {camera1});
    payload.insert(payload.end(), packs.begin(), packs.end());
    const Bytes pes = PrivateStream2(payload);
    AuxVPESRecord out{};
    ASSERT_EQ(ParseAuxVFromPES(pes.data(), uint32_t(pes.size()), &out), S_OK);
    EXPECT_EQ(out.Packs.Mask, CameraPack::Camera1);
    // The set keeps the raw five bytes, keyword included, and the camera1 pack sits in slot 0.
    EXPECT_EQ(std::memcmp(out.Packs.Packs[0], camera1.data(), 5), 0);
}

}  // namespace
