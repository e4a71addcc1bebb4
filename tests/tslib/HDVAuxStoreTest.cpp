/*
 * Checks the path from HDV auxiliary packs to usable records: packs are written or laid out by
 * hand, parsed, and the records are turned into dates or put into a store and looked up by key.
 * Most refusals are tested next to the accepted input, so the return codes matter as much as the
 * values. The last tests compare two records for time gaps and time code continuity; there S_OK
 * and S_FALSE carry the answer, and an error code means that none was given.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "tslib/HDVAux.h"
#include "tslib/HDVAuxRead.h"
#include "tslib/HDVAuxStore.h"

using namespace NS_ParseTS3;

namespace {

using Bytes = std::vector<uint8_t>;

// The trip through writer and parser gives the other fields the family's defaults in the form a
// parser delivers them. The checks are EXPECT because gtest's fatal assertions cannot be used in a
// function that returns a value.
AuxVRecord ParsedAuxV(uint32_t family, uint64_t pts, uint8_t s, uint8_t f, uint8_t dropFrame = 0) {
    AuxVPackFields in;
    InitAuxVPackFields(&in, family);
    in.PTS = pts;
    in.TTCSeconds = s;
    in.TTCFrames = f;
    in.TTCDropFrame = dropFrame;
    Bytes pack(kAuxVPackBytes);
    uint32_t written = 0;
    EXPECT_TRUE(WriteAuxVPack(pack.data(), kAuxVPackBytes, &written, &in));
    AuxVRecord r{};
    EXPECT_EQ(ParseAuxVPack(&r, pack.data(), kAuxVPackBytes), S_OK);
    return r;
}

TEST(DVPKList, ReadsBackTheListTheWriterMakes) {
    DVPKFields f{};
    f.Flags = 0x07;
    // With all five mask bits on, the list takes 35 bytes: a header of 5, four packs of 5 and a
    // time code part of 10. The parser must get this n, since it refuses lengths that do not end
    // on a whole pack.
    f.PackMask = 0x1F;
    f.Date = RecDate{1, 0, 9, 31, 4, 12, 26};
    f.Time = RecTime{29, 58, 7, 23};
    f.TCFrames = 12, f.TCSeconds = 34, f.TCMinutes = 56, f.TCHours = 12, f.TCDropFrame = 1;
    Bytes list(64);
    uint32_t n = 0;
    ASSERT_TRUE(WriteDVPKPackList(list.data(), uint32_t(list.size()), &n, &f));
    DVPKRecord r{};
    ASSERT_EQ(ParseDVPKList(&r, list.data(), n), S_OK);
    EXPECT_EQ(r.Presence, DVPKPresence::RecDate | DVPKPresence::RecTime | DVPKPresence::TimeCode);
    EXPECT_EQ(r.Flags, 0x07);
    EXPECT_EQ(r.HasBinaryGroup, 1);
    EXPECT_EQ(r.TimeCode[0] & 0x40, 0x40);  // drop frame
    AuxDateTime t{};
    ASSERT_EQ(GetAuxDateTime(r, &t), S_OK);
    EXPECT_EQ((std::vector<uint8_t>{t.Year, t.Month, t.Day, t.Hours, t.Minutes, t.Seconds}),
              (std::vector<uint8_t>{26, 12, 31, 23, 7, 58}));
    SYSTEMTIME st{};
    ASSERT_EQ(GetRecSystemTime(r, &st), S_OK);
    EXPECT_EQ(st.wYear, 2026);
    FILETIME ft{};
    EXPECT_EQ(GetRecFileTime(r, &ft), S_OK);

    // Lengths other than 5 plus whole packs, and a flag byte without its ones.
    EXPECT_EQ(ParseDVPKList(&r, list.data(), 4), E_INVALIDARG);
    EXPECT_EQ(ParseDVPKList(&r, list.data(), 9), E_INVALIDARG);
    const uint8_t empty[5] = {'D', 'V', 'P', 'K', 0x1F};
    ASSERT_EQ(ParseDVPKList(&r, empty, 5), S_OK);
    EXPECT_EQ(r.Presence, 0);
    const uint8_t unset[5] = {'D', 'V', 'P', 'K', 0x1E};
    EXPECT_EQ(ParseDVPKList(&r, unset, 5), E_INVALIDARG);
    EXPECT_EQ(GetAuxDateTime(r, &t), E_FAIL);

    DVPKListParser parser;
    EXPECT_EQ(parser.SetCallback(nullptr, nullptr), E_POINTER);
    uint32_t status = 0;
    parser.SetCallback(
        [](const DVPKParseResult* res, void* c) { *static_cast<uint32_t*>(c) = res->Status; },
        &status);
    EXPECT_EQ(parser.Parse(list.data(), n), S_OK);
    EXPECT_EQ(status, kAuxParsed);
    // Parse returns S_OK even for a list it cannot read; here the failure shows only in the Status
    // handed to the callback.
    EXPECT_EQ(parser.Parse(unset, 5), S_OK);
    EXPECT_EQ(status, kAuxNotParsed);
}

// Bytes 2 to 5 hold 0x00015F90, which is 90000 in big-endian order. Six packs of five bytes start
// at byte 11, each led by its id. The shutter value 625 is 0x271, made of 0x71 and the 2 in 0x82.
Bytes EmbeddedData() {
    Bytes d(kEmbeddedPackBytes, 0xFF);
    d[1] = 0xFF;  // bit 0: the time value's 33rd bit
    const uint8_t time[4] = {0x00, 0x01, 0x5F, 0x90};
    std::memcpy(&d[2], time, 4);
    const uint8_t packs[] = {0x11, 0xE5, 0xFF, 0xFF, 0xFF, 0x12, 0x09, 0xF1, 0x92, 0x26,
                             0x13, 0xE9, 0xD8, 0x87, 0xE3, 0x14, 0xC1, 0x02, 0x03, 0x04,
                             0x15, 0x3F, 0x00, 0x00, 0x00, 0x16, 0xFF, 0xFF, 0x71, 0x82};
    std::memcpy(&d[11], packs, sizeof packs);
    return d;
}

TEST(EmbeddedPacks, PlacesAreTakenWhenTheirChecksPass) {
    const Bytes d = EmbeddedData();
    EmbeddedPackRecord r{};
    ASSERT_EQ(ParseEmbeddedPacks(&r, d.data(), uint32_t(d.size())), S_OK);
    EXPECT_EQ(r.TimeValue, (uint64_t(1) << 32) + 90000);
    EXPECT_EQ(r.Mask, EmbeddedPack::Pack11 | EmbeddedPack::RecDate | EmbeddedPack::RecTime |
                          EmbeddedPack::Pack14 | EmbeddedPack::Shutter);  // 0x15: first byte 0x3F
    EXPECT_EQ(r.Pack11, 0xE5);
    EXPECT_EQ(r.Shutter, 625);
    AuxDateTime t{};
    ASSERT_EQ(GetAuxDateTime(r, &t), S_OK);
    EXPECT_EQ(t.Day, 31);
    EXPECT_EQ(t.Hours, 23);
    EXPECT_EQ(ParseEmbeddedPacks(&r, d.data(), 180), E_INVALIDARG);
    Bytes other = d;
    other[1] = 0xFD;
    EXPECT_EQ(ParseEmbeddedPacks(&r, other.data(), 181), E_INVALIDARG);

    EmbeddedPackParser parser;
    EXPECT_EQ(parser.SetCallback(nullptr, nullptr), S_OK);
    EXPECT_EQ(parser.Parse(d.data(), 180), E_INVALIDARG);
    EXPECT_EQ(parser.Parse(d.data(), 181), S_OK);

    CMMVAuxStore_MT store;
    ASSERT_EQ(store.Init(nullptr), S_OK);
    ASSERT_EQ(ParseEmbeddedPacks(&r, d.data(), 181), S_OK);
    ASSERT_EQ(store.Put(&r), S_OK);
    EmbeddedPackRecord found{};
    EXPECT_EQ(store.Find((uint64_t(1) << 32) + 90000, &found), S_OK);
    EXPECT_EQ(found.Shutter, 625);
    // The key is the whole 33-bit value: 90000 equals the low 32 bits of the stored one and still
    // must not match.
    EXPECT_EQ(store.Find(90000, &found), E_FAIL);
}

// A request gives the PTS, whether a nearby entry may serve, and the greatest distance in
// milliseconds. Family 0 runs at 25 Hz, so a frame is 3600 ticks of 90 kHz: 97200 lies 7200 ticks
// or 80 ms after the entry, and its time code moves on from 10:00 to 10:02.
TEST(AuxVStore, FindsExactlyOrCarriesTheNearestEntry) {
    CHDV2VAUXStore store;
    ASSERT_EQ(store.Init(nullptr), S_OK);
    EXPECT_EQ(store.Capacity(), 10u);
    AuxVRecord out{};
    EXPECT_EQ(store.Find({90000, 1, 100}, nullptr, &out), E_FAIL);  // empty
    const AuxVRecord entry = ParsedAuxV(0, 90000, 10, 0);
    ASSERT_EQ(store.Put(&entry, nullptr), S_OK);

    AuxVMatchInfo match{};
    ASSERT_EQ(store.Find({90000, 0, 0}, &match, &out), S_OK);
    EXPECT_EQ(match.Exact, 1);
    ASSERT_EQ(store.Find({97200, 1, 100}, &match, &out), S_OK);  // two frames later
    EXPECT_EQ(match.Exact, 0);
    EXPECT_EQ(match.Source.PTS, 90000u);
    EXPECT_EQ(out.TTCSeconds, 10);
    EXPECT_EQ(out.TTCFrames, 2);
    EXPECT_EQ(store.Find({91000, 1, 100}, &match, &out), E_FAIL);  // not a whole frame away
    EXPECT_EQ(store.Find({97200, 1, 10}, &match, &out), E_FAIL);   // beyond 10 ms
    EXPECT_EQ(store.Find({97200, 0, 100}, &match, &out), E_FAIL);  // nearest not allowed

    for (uint64_t k = 1; k <= 10; ++k) {
        const AuxVRecord r = ParsedAuxV(0, 90000 + 3600 * k, 10, uint8_t(k));
        ASSERT_EQ(store.Put(&r, nullptr), S_OK);
    }
    EXPECT_EQ(store.Count(), 10u);
    // The request must allow exact matches only, as otherwise the entry at 93600, one frame later,
    // could stand in and hide the loss.
    EXPECT_EQ(store.Find({90000, 0, 0}, nullptr, &out), E_FAIL);  // the first was dropped
    CameraPackSet packs{};
    EXPECT_EQ(store.Find({90000 + 3600 * 10, 0, 0}, nullptr, &out, &packs), S_OK);
    EXPECT_EQ(packs.Mask, 0);
    store.Free();
    EXPECT_EQ(store.Capacity(), 0u);
    EXPECT_EQ(store.Put(&entry, nullptr), E_UNEXPECTED);
    const uint32_t none = 0;
    EXPECT_EQ(store.Init(&none), E_INVALIDARG);
}

// kAnyKey takes one key out of the comparison. Keys 1 and 20 are both stored, but in different
// entries, so the pair finds nothing.
TEST(EmbeddedStore, MatchesBothKeysOrAny) {
    CHD1EmbeddedPack_Store_MT store;
    const uint32_t capacity = 2;
    ASSERT_EQ(store.Init(&capacity), S_OK);
    DVPKRecord a{}, b{}, out{};
    a.Flags = 1;
    b.Flags = 2;
    ASSERT_EQ(store.Put(&a, 1, 10), S_OK);
    ASSERT_EQ(store.Put(&b, 2, 20), S_OK);
    ASSERT_EQ(store.Find(2, kAnyKey, &out), S_OK);
    EXPECT_EQ(out.Flags, 2);
    ASSERT_EQ(store.Find(kAnyKey, 10, &out), S_OK);
    EXPECT_EQ(out.Flags, 1);
    EXPECT_EQ(store.Find(1, 20, &out), E_FAIL);
}

// S_OK from HasTimeGap means that the second time equals the first or follows it by one second;
// S_OK from DatesDiffer means the same day. S_FALSE is a success code too, so SUCCEEDED cannot
// tell the answers apart.
TEST(AuxDateTimes, GapsAndDateChanges) {
    const AuxDateTime late{26, 12, 31, 23, 59, 59}, next{27, 1, 1, 0, 0, 0};
    EXPECT_EQ(HasTimeGap(late, next), S_OK);  // one second on, over midnight
    EXPECT_EQ(HasTimeGap(late, late), S_OK);
    EXPECT_EQ(HasTimeGap(next, late), S_FALSE);  // earlier
    const AuxDateTime two{26, 12, 31, 23, 59, 57};
    EXPECT_EQ(HasTimeGap(two, late), S_FALSE);
    EXPECT_EQ(DatesDiffer(late, next), S_FALSE);
    EXPECT_EQ(DatesDiffer(late, two), S_OK);
    AuxDateTime none;
    ClearAuxDateTime(&none);
    EXPECT_EQ(HasTimeGap(none, late), E_FAIL);

    // An AUX-V REC TIME field that is "none" makes no FILETIME.
    AuxVRecord r = ParsedAuxV(1, 0, 0, 0);
    r.RecDateDay = 5;
    r.RecDateMonth = 6;
    r.RecDateYear = 7;
    SYSTEMTIME st{};
    ASSERT_EQ(GetRecSystemTime(r, &st), S_OK);
    EXPECT_EQ(st.wYear, 2007);
    FILETIME ft{};
    EXPECT_EQ(GetRecFileTime(r, &ft), S_OK);
    r.RecTimeSeconds = kAuxNone;
    EXPECT_EQ(GetRecFileTime(r, &ft), E_FAIL);
}

// Under pulldown four pictures span five time code frames, so a record that started at frame 0
// must be followed by frame 5. With Pulldown cleared each picture counts as one frame, and the
// record at 4 that just failed is accepted.
TEST(TTCContinuity, FollowsThePicturesAndThePulldownRule) {
    AuxVStatusRecord previous{1, ParsedAuxV(1, 0, 0, 0, 1)};
    previous.Record.V15 = 1;  // with the frame-rate code 4: pulled down
    AuxVStatusRecord current{1, ParsedAuxV(1, 0, 0, 5, 1)};
    current.Record.V15 = 1;
    TTCContinuityRequest q{&previous, 4, 1, &current};
    TTCGapReport report{};
    EXPECT_EQ(CheckTTCContinuity(&q, &report), S_OK);
    current.Record = ParsedAuxV(1, 0, 0, 4, 1);
    current.Record.V15 = 1;
    EXPECT_EQ(CheckTTCContinuity(&q, &report), S_FALSE);
    EXPECT_EQ(report.ExpectedFrames, 5);
    EXPECT_EQ(report.FoundFrames, 4);
    EXPECT_EQ(report.ExpectedMode, TimeCodeMode::Fps29_97Drop);
    q.Pulldown = 0;
    EXPECT_EQ(CheckTTCContinuity(&q, &report), S_OK);
    current.Status = 2;
    EXPECT_EQ(CheckTTCContinuity(&q, &report), E_NOTIMPL);
}

}  // namespace
