#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ScanningAccessUnitTable.h"
#include "TSStreams.h"
#include "tslib/HDVAux.h"
#include "tslib/Mpeg2Video.h"
#include "tslib/TSTDBuffer.h"
#include "tslib/TSTDLeakMethod.h"

using namespace NS_ParseTS3;

namespace {

TEST(AccessUnitTable, FillsInOrderAndMeasuresEntriesByTheNextPosition) {
    AccessUnitTable t;
    EXPECT_EQ(t.Count(), 0u);
    for (uint32_t i = 0; i < AccessUnitTable::kSlots; ++i) ASSERT_TRUE(t.Add(1000 + i, 100 * i, i));
    EXPECT_FALSE(t.Add(5, 5));  // full: the entry is dropped
    EXPECT_EQ(t.Count(), AccessUnitTable::kSlots);
    AccessUnitTable::Entry e;
    ASSERT_TRUE(t.Get(0, &e));
    EXPECT_TRUE(e.HasLength);
    EXPECT_EQ(e.Length, 100u);
    ASSERT_TRUE(t.Get(AccessUnitTable::kSlots - 1, &e));
    EXPECT_FALSE(e.HasLength);  // the last entry's end is not known
    EXPECT_FALSE(t.Get(AccessUnitTable::kSlots, &e));
    EXPECT_EQ(t.FindDue(999), -1);
    EXPECT_EQ(t.FindDue(1003), 0);
    EXPECT_EQ(t.FindBefore(0), -1);
    EXPECT_EQ(t.FindBefore(1), 0);

    t.Remove(0);
    EXPECT_EQ(t.Count(), AccessUnitTable::kSlots - 1);
    ASSERT_TRUE(t.Get(0, &e));
    EXPECT_EQ(e.DTS, 1001u);
    EXPECT_EQ(e.HeaderBytes, 1u);
    t.ShiftDown(150);  // positions stop at 0
    ASSERT_TRUE(t.Get(0, &e));
    EXPECT_EQ(e.Position, 0u);
    ASSERT_TRUE(t.Get(1, &e));
    EXPECT_EQ(e.Position, 50u);
    t.ShiftUp(10);
    ASSERT_TRUE(t.Get(1, &e));
    EXPECT_EQ(e.Position, 60u);
    EXPECT_TRUE(t.Add(7, 7));  // the freed slot takes a new entry
    t.Clear();
    EXPECT_EQ(t.Count(), 0u);
}

VESBufSimParams Params(uint32_t bitRate) {
    VESBufSimParams p{};
    p.BufferSize = 40000;
    p.LeakRate = 8000000;
    p.VBVBytes = 917504;
    p.StartTime = 0;
    p.BitRate = bitRate;
    p.EmptyThreshold = 1000;
    p.AcceptMargin = 1472;
    return p;
}

TEST(VESBufSimCBR, HoldsTheAverageRateSinceTheFirstByteToTheStreamRate) {
    VESBufSim_CBR m;
    VESBufSimParams p = Params(19000000);
    p.StartTime = 1000;
    ASSERT_EQ(m.Init(&p), S_OK);
    const VESBufSimAccessUnit au{2375000 + 10, 10, 0, kNoSendAhead};
    ASSERT_EQ(m.SetAccessUnit(&au), S_OK);
    EXPECT_EQ(m.CannotAccept(184), 0);  // nothing sent yet
    ASSERT_EQ(m.AddFirstBytes(10 + 1000, &au), S_OK);
    EXPECT_EQ(m.CannotAccept(184), 1);  // no time elapsed yet
    ASSERT_EQ(m.AddBytes(2375000 - 1000), S_OK);
    ASSERT_EQ(m.AdvanceTo(1000 + 27000000), S_OK);
    EXPECT_EQ(m.CannotAccept(184), 0);  // 19,000,000 bit/s exactly
    ASSERT_EQ(m.AddBytes(1), S_OK);
    EXPECT_EQ(m.CannotAccept(184), 1);
    // The header of the next access unit counts once, not as payload.
    const VESBufSimAccessUnit next{1000, 200, 0, kNoSendAhead};
    ASSERT_EQ(m.SetAccessUnit(&next), S_OK);
    ASSERT_EQ(m.AdvanceTo(1000 + 2 * 27000000), S_OK);
    ASSERT_EQ(m.AddFirstBytes(2375000 + 199, &next), S_OK);
    EXPECT_EQ(m.CannotAccept(184), 0);  // 2 x 2,375,000 bytes in two seconds
    ASSERT_EQ(m.AddBytes(1), S_OK);
    EXPECT_EQ(m.CannotAccept(184), 1);
}

TEST(VESBufSimCBR, AnAccessUnitWaitsUntilItsVbvDelayBeforeItsDts) {
    const struct {
        uint64_t dts;
        uint32_t sendAhead;
        uint64_t now;
        int32_t wait;
    } cases[] = {
        {90000000, 27000000, 0, 1},
        {90000000, 27000000, 62999999, 1},
        {90000000, 27000000, 63000000, 0},
        {90000000, 100000000, 0, 0},  // more ahead than the DTS: no limit
        {90000000, kNoSendAhead, 0, 0},
        {uint64_t(1) << 40, kNoSendAhead, 0, 0},  // past 2^32 ticks too
    };
    for (const auto& c : cases) {
        VESBufSim_CBR m;
        const VESBufSimParams p = Params(19000000);
        ASSERT_EQ(m.Init(&p), S_OK);
        const VESBufSimAccessUnit au{1000, 10, c.dts, c.sendAhead};
        ASSERT_EQ(m.SetAccessUnit(&au), S_OK);
        ASSERT_EQ(m.AdvanceTo(c.now), S_OK);
        EXPECT_EQ(m.CannotAccept(184), c.wait) << c.dts << " " << c.sendAhead << " " << c.now;
    }
}

TEST(VESBufSimLeak, AccessUnitsLeakIntoTheElementaryBufferAndLeaveAtTheirDts) {
    VESBufSim_LeakMethod m;
    VESBufSimParams p = Params(8000000);
    p.BufferSize = 10000;
    p.VBVBytes = 5000;  // the leak: one byte per 27 ticks
    ASSERT_EQ(m.Init(&p), S_OK);
    const VESBufSimAccessUnit first{1010, 10, 100000, kNoSendAhead};
    const VESBufSimAccessUnit second{1010, 10, 150000, kNoSendAhead};
    ASSERT_EQ(m.SetAccessUnit(&first), S_OK);
    ASSERT_EQ(m.AddFirstBytes(1010, &first), S_OK);
    ASSERT_EQ(m.SetAccessUnit(&second), S_OK);
    ASSERT_EQ(m.AddFirstBytes(1010, &second), S_OK);
    EXPECT_EQ(m.MainBufferBytes(), 2020u);

    EXPECT_EQ(m.AdvanceTo(0), S_FALSE);  // the current time: nothing changes
    EXPECT_EQ(m.AdvanceTo(27000), S_OK);
    EXPECT_EQ(m.ElementaryBufferBytes(), 1000u);  // all of the first
    EXPECT_EQ(m.MainBufferBytes(), 1010u);        // the second and its header
    EXPECT_EQ(m.AdvanceTo(26999), E_INVALIDARG);
    EXPECT_EQ(m.ElementaryBufferBytes(), 1000u);

    // At 100000 the second has leaked in behind the first, which leaves.
    EXPECT_EQ(m.AdvanceTo(100000), S_OK);
    EXPECT_EQ(m.ElementaryBufferBytes(), 1000u);
    EXPECT_EQ(m.MainBufferBytes(), 0u);
    // The second is the last recorded: its size is not known; it leaves all the same.
    EXPECT_EQ(m.AdvanceTo(200000), kTSTDUnknownAccessUnitSize);
    EXPECT_EQ(m.ElementaryBufferBytes(), 0u);
    EXPECT_EQ(m.AdvanceTo(300000), S_OK);
}

TEST(VESBufSimLeak, RefusesDataNearAFullMainBufferAndReportsAnOverflow) {
    VESBufSim_LeakMethod m;
    const VESBufSimParams p = Params(8000000);
    ASSERT_EQ(m.Init(&p), S_OK);
    const VESBufSimAccessUnit au{1000000, 19, 90000000, kNoSendAhead};
    ASSERT_EQ(m.SetAccessUnit(&au), S_OK);
    ASSERT_EQ(m.AddFirstBytes(184, &au), S_OK);
    uint32_t sent = 184;
    while (m.CannotAccept(184) == 0) {
        ASSERT_EQ(m.AddBytes(184), S_OK);
        sent += 184;
    }
    EXPECT_GT(40000 - sent, 1472u - 184u);
    EXPECT_LE(40000 - sent, 1472u);
    // A sender that ignores the answer overflows, and is told so.
    HRESULT hr = S_OK;
    while ((hr = m.AddBytes(184)) == S_OK) sent += 184;
    EXPECT_EQ(hr, E_OUTOFMEMORY);
    EXPECT_LE(sent, 40000u);
    EXPECT_EQ(m.MainBufferBytes(), sent);
    const VESBufSimAccessUnit next{1000, 19, 90000000, kNoSendAhead};
    EXPECT_EQ(m.AddFirstBytes(40000, &next), E_OUTOFMEMORY);
}

TEST(VESBufSimLeak, LimitedDtsDistanceHoldsDataMoreThanASecondAhead) {
    VESBufSim_LeakMethod m;
    VESBufSimParams p = Params(8000000);
    p.LimitDTSDistance = 1;
    p.StartTime = 1000;
    ASSERT_EQ(m.Init(&p), S_OK);
    const VESBufSimAccessUnit au{1000, 19, 1000 + 27000001, kNoSendAhead};
    ASSERT_EQ(m.SetAccessUnit(&au), S_OK);
    EXPECT_EQ(m.CannotAccept(184), 1);
    ASSERT_EQ(m.AdvanceTo(1001), S_OK);
    EXPECT_EQ(m.CannotAccept(184), 0);
    // An answer 0 forgets the DTS: data goes on until the next access unit.
    ASSERT_EQ(m.AdvanceTo(1002), S_OK);
    const VESBufSimAccessUnit far{1000, 19, 90000000, kNoSendAhead};
    EXPECT_EQ(m.CannotAccept(184), 0);
    ASSERT_EQ(m.SetAccessUnit(&far), S_OK);
    EXPECT_EQ(m.CannotAccept(184), 1);
}

// ---- A mux's pacing of real HDV video ----

struct Picture {
    uint32_t bytes;
    uint32_t sendAhead;
};

struct HdvVideo {
    MPEG2SequenceInfo sequence{};
    std::vector<Picture> pictures;  // decode order
    uint64_t period = 0;            // 27 MHz
};

const HdvVideo& Hdv1080i25() {
    static const HdvVideo video = [] {
        HdvVideo v;
        for (const auto& p : tstest::EncodePictures(qelsim::HdvSettings(1080, 25, 1), 30)) {
            VideoAUInfo au;
            au.Clear();
            EXPECT_EQ(au.Parse(p.bytes.data(), uint32_t(p.bytes.size()), nullptr, nullptr, nullptr),
                      S_OK);
            if (v.pictures.empty()) {
                EXPECT_TRUE(au.GetSequence(&v.sequence));
            }
            MPEG2PictureInfo pic{};
            EXPECT_TRUE(au.GetPicture(&pic));
            v.pictures.push_back({uint32_t(p.bytes.size()),
                                  pic.VBVDelay == 0xFFFF ? kNoSendAhead : pic.VBVDelay * 300u});
        }
        v.period = GetFramePeriod27MHz(v.sequence);
        return v;
    }();
    return video;
}

// The parameters the mux core gives the model for a High-1440 stream.
VESBufSimParams MuxParams(const MPEG2SequenceInfo& seq, uint64_t start) {
    const double rmax = GetMainProfileMaxBitRate(GetProfile(seq), GetLevel(seq));
    VESBufSimParams p{};
    p.BufferSize = uint32_t(rmax * 0.005333333333333333 * 0.125);
    p.LeakRate = uint32_t(std::min(rmax, double(GetBitRate(seq)) * 1.05 + 0.5));
    p.TransferRate = uint32_t(rmax * 1.2);
    p.VBVBytes = GetVBVBufferBytes(seq);
    p.StartTime = start;
    p.BitRate = uint32_t(GetBitRate(seq));
    p.EmptyThreshold = 1000;
    p.AcceptMargin = 1472;
    return p;
}

struct MuxRun {
    HRESULT addError = S_OK;
    std::vector<HRESULT> advanceCodes;  // other than S_OK / S_FALSE, with the picture due
    std::vector<uint32_t> decodedBeforeEnd;
    bool underflow = false;  // an access unit not all there at its DTS
    bool overflow = false;   // more than the VBV held
    uint32_t maxMain = 0, maxEB = 0;
};

// Sends the stream's PES packets (a 19-byte header each) in 184-byte payloads
// at the packet slots of a 30 Mbit/s transport stream, as the model allows,
// and (for the rate limiter) follows a decoder's VBV buffer beside it.
MuxRun Mux(VESBufSimBase& model, const HdvVideo& v, uint64_t firstDTS, bool ignoreModel,
           VESBufSim_LeakMethod* leak) {
    constexpr uint32_t kHeader = 19;
    const double slot = 188.0 * 8 * 27000000 / 30000000;
    const uint64_t start = 5000;
    const VESBufSimParams params = MuxParams(v.sequence, start);
    EXPECT_EQ(model.Init(&params), S_OK);
    MuxRun run;
    size_t sending = 0, decoded = 0;
    uint32_t sentOfPES = 0;
    uint64_t arrived = 0, removed = 0;
    std::vector<uint64_t> endOf;  // ES bytes up to the end of each picture
    for (const Picture& p : v.pictures)
        endOf.push_back((endOf.empty() ? 0 : endOf.back()) + p.bytes);
    auto au = [&](size_t i) {
        return VESBufSimAccessUnit{v.pictures[i].bytes + kHeader, kHeader, firstDTS + i * v.period,
                                   v.pictures[i].sendAhead};
    };
    VESBufSimAccessUnit current = au(0);
    model.SetAccessUnit(&current);
    for (uint64_t k = 0; decoded < v.pictures.size() && k < 10000000; ++k) {
        const uint64_t t = start + uint64_t(std::llround(double(k) * slot));
        const HRESULT hr = model.AdvanceTo(t);
        if (hr != S_OK && hr != S_FALSE) run.advanceCodes.push_back(hr);
        // The decoder takes each picture at its DTS.
        while (decoded < v.pictures.size() && firstDTS + decoded * v.period <= t) {
            if (arrived < endOf[decoded]) run.underflow = true;
            removed = endOf[decoded];
            ++decoded;
        }
        if (leak) {
            run.maxMain = std::max(run.maxMain, leak->MainBufferBytes());
            run.maxEB = std::max(run.maxEB, leak->ElementaryBufferBytes());
        }
        if (sending == v.pictures.size()) continue;
        if (!ignoreModel && model.CannotAccept(184)) continue;
        const uint32_t pes = current.PESBytes;
        const uint32_t n = std::min(184u, pes - sentOfPES);
        const HRESULT add = sentOfPES == 0 ? model.AddFirstBytes(n, &current) : model.AddBytes(n);
        if (add != S_OK) {
            run.addError = add;
            break;
        }
        arrived += sentOfPES == 0 ? n - kHeader : n;
        // Sent is received for the rate limiter; the leak model's own
        // elementary buffer is followed above.
        if (!leak && arrived - std::min(arrived, removed) > params.VBVBytes) run.overflow = true;
        sentOfPES += n;
        if (sentOfPES == pes) {
            sentOfPES = 0;
            if (++sending < v.pictures.size()) {
                current = au(sending);
                model.SetAccessUnit(&current);
            }
        }
    }
    return run;
}

TEST(VESBufSimOnHdv, TheCbrModelPacesAValidStreamWithinItsVbv) {
    const HdvVideo& v = Hdv1080i25();
    ASSERT_EQ(v.pictures.size(), 30u);
    ASSERT_TRUE(IsHDV1080i25Video(v.sequence, false, false));
    // The first picture is decoded its vbv_delay after its first byte.
    const uint64_t delay =
        v.pictures[0].sendAhead != kNoSendAhead ? v.pictures[0].sendAhead : 27000000 / 4;
    VESBufSim_CBR model;
    const MuxRun run = Mux(model, v, 5000 + delay + 27000000 / 25, false, nullptr);
    EXPECT_EQ(run.addError, S_OK);
    EXPECT_TRUE(run.advanceCodes.empty());
    EXPECT_FALSE(run.underflow);
    EXPECT_FALSE(run.overflow);
}

TEST(VESBufSimOnHdv, TheLeakModelNeverOverflowsOrUnderflowsOnAValidStream) {
    const HdvVideo& v = Hdv1080i25();
    VESBufSim_LeakMethod model;
    const VESBufSimParams params = MuxParams(v.sequence, 5000);
    const MuxRun run = Mux(model, v, 5000 + 27000000 / 3, false, &model);
    EXPECT_EQ(run.addError, S_OK);
    EXPECT_LE(run.maxMain, params.BufferSize);
    EXPECT_LE(run.maxEB, params.VBVBytes);
    EXPECT_GT(run.maxEB, 0u);
    // Only the last picture has no successor to end it.
    EXPECT_EQ(run.advanceCodes, std::vector<HRESULT>{kTSTDUnknownAccessUnitSize});
}

TEST(VESBufSimOnHdv, TheLeakModelReportsTheOverflowOfASenderThatIgnoresIt) {
    const HdvVideo& v = Hdv1080i25();
    VESBufSim_LeakMethod model;
    const MuxRun run = Mux(model, v, 5000 + 27000000 / 3, true, &model);
    EXPECT_EQ(run.addError, E_OUTOFMEMORY);
}

// ---- The incremental access-unit table against the scanning one ----

// Every answer of the two tables to the same operations, in order and out of
// order, up to full and past it.
TEST(AccessUnitTable, AnswersAsTheScanningTableDoes) {
    AccessUnitTable fast;
    tstest::ScanningAccessUnitTable scan;
    uint32_t seed = 7;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    uint64_t dts = 0;
    uint32_t position = 0;
    for (int step = 0; step < 200000; ++step) {
        SCOPED_TRACE(step);
        const uint32_t op = next(100);
        if (op < 40) {
            // Mostly in order, as the models add; sometimes not.
            dts = next(10) == 0 ? dts - std::min<uint64_t>(dts, next(5000)) : dts + next(5000);
            position =
                next(10) == 0 ? position - std::min(position, next(3000)) : position + next(3000);
            const uint32_t p = next(1000) == 0 ? AccessUnitTable::kEmpty : position;
            const uint32_t h = next(20);
            ASSERT_EQ(fast.Add(dts, p, h), scan.Add(dts, p, h));
        } else if (op < 55) {
            const int32_t slot = next(8) == 0 ? int32_t(next(160)) - 5 : 0;
            fast.Remove(slot);
            scan.Remove(slot);
        } else if (op < 75) {
            const uint32_t n = next(4000);
            fast.ShiftDown(n);
            scan.ShiftDown(n);
            if (position > n) position -= n;
        } else if (op < 76) {
            const uint32_t n = next(100);
            fast.ShiftUp(n);
            scan.ShiftUp(n);
        } else if (op < 77) {
            fast.Clear();
            scan.Clear();
        }
        const uint64_t t = dts - std::min<uint64_t>(dts, next(20000)) + next(5000);
        ASSERT_EQ(fast.FindDue(t), scan.FindDue(t));
        const uint32_t b = next(6000);
        ASSERT_EQ(fast.FindBefore(b), scan.FindBefore(b));
        ASSERT_EQ(fast.Count(), scan.Count());
        const int32_t slot = int32_t(next(152)) - 1;
        AccessUnitTable::Entry a{}, c{};
        ASSERT_EQ(fast.Get(slot, &a), scan.Get(slot, &c));
        ASSERT_EQ(a.DTS, c.DTS);
        ASSERT_EQ(a.Position, c.Position);
        ASSERT_EQ(a.HeaderBytes, c.HeaderBytes);
        ASSERT_EQ(a.HasLength, c.HasLength);
        ASSERT_EQ(a.Length, c.Length);
    }
}

// The leak model over both tables, driven in lock step as the mux core drives
// it over the real HDV stream (with every model flag combination): the same
// answer to every call, and the same buffer fill after every packet slot.
TEST(VESBufSimOnHdv, TheLeakModelAnswersAsWithTheScanningTable) {
    const HdvVideo& v = Hdv1080i25();
    constexpr uint32_t kHeader = 19;
    const double slotTicks = 188.0 * 8 * 27000000 / 30000000;
    for (uint32_t flags = 0; flags < 8; ++flags) {
        SCOPED_TRACE(flags);
        VESBufSimParams params = MuxParams(v.sequence, 5000);
        params.CheckEmptyOncePerSecond = flags & 1;
        params.LimitDTSDistance = (flags >> 1) & 1;
        params.KeepEBHeadroom = (flags >> 2) & 1;
        VESBufSim_LeakMethod fast;
        VESBufSim_LeakMethodOn<tstest::ScanningAccessUnitTable> scan;
        ASSERT_EQ(fast.Init(&params), scan.Init(&params));
        const uint64_t firstDTS = 5000 + 27000000 / 3;
        auto au = [&](size_t i) {
            return VESBufSimAccessUnit{v.pictures[i].bytes + kHeader, kHeader,
                                       firstDTS + i * v.period, v.pictures[i].sendAhead};
        };
        size_t sending = 0;
        uint32_t sentOfPES = 0;
        VESBufSimAccessUnit current = au(0);
        ASSERT_EQ(fast.SetAccessUnit(&current), scan.SetAccessUnit(&current));
        const uint64_t end = firstDTS + (v.pictures.size() + 2) * v.period;
        uint64_t packets = 0;
        for (uint64_t k = 0;; ++k) {
            const uint64_t t = 5000 + uint64_t(std::llround(double(k) * slotTicks));
            if (t > end) break;
            ASSERT_EQ(fast.AdvanceTo(t), scan.AdvanceTo(t)) << k;
            ASSERT_EQ(fast.MainBufferBytes(), scan.MainBufferBytes()) << k;
            ASSERT_EQ(fast.ElementaryBufferBytes(), scan.ElementaryBufferBytes()) << k;
            if (sending == v.pictures.size()) continue;
            const HRESULT wait = fast.CannotAccept(184);
            ASSERT_EQ(wait, scan.CannotAccept(184)) << k;
            if (wait) continue;
            const uint32_t n = std::min(184u, current.PESBytes - sentOfPES);
            const HRESULT add = sentOfPES == 0 ? fast.AddFirstBytes(n, &current) : fast.AddBytes(n);
            ASSERT_EQ(add, sentOfPES == 0 ? scan.AddFirstBytes(n, &current) : scan.AddBytes(n));
            ASSERT_EQ(add, S_OK);
            ++packets;
            sentOfPES += n;
            if (sentOfPES == current.PESBytes) {
                sentOfPES = 0;
                if (++sending < v.pictures.size()) {
                    current = au(sending);
                    ASSERT_EQ(fast.SetAccessUnit(&current), scan.SetAccessUnit(&current));
                }
            }
        }
        // The once-a-second emptiness rule lets little through in this time.
        if (!params.CheckEmptyOncePerSecond) {
            EXPECT_EQ(sending, v.pictures.size());
        }
        EXPECT_GT(packets, 0u);
    }
}

// ---- Audio ----

TEST(AudioTSTD, TransportBufferDrainsAtTwoMegabitsAndLimitsWhatMayGo) {
    AudioTSTDBuffer a;
    ASSERT_EQ(a.Init(3584, 1000), S_OK);
    EXPECT_EQ(a.AcceptableBytes(), 512u);
    const uint64_t dts = 1000 + 27000000;
    ASSERT_EQ(a.AddBytes(400, &dts), S_OK);
    EXPECT_EQ(a.AcceptableBytes(), 112u);  // below 368: the core sends video instead
    // 2,000,000 bit/s: 108 ticks a byte.
    ASSERT_EQ(a.AdvanceTo(1000 + 108 * 100), S_OK);
    EXPECT_EQ(a.TransportBufferBytes(), 300u);
    ASSERT_EQ(a.AdvanceTo(1000 + 108 * 1000), S_OK);
    EXPECT_EQ(a.TransportBufferBytes(), 0u);
    EXPECT_EQ(a.AcceptableBytes(), 512u);
    EXPECT_EQ(a.MainBufferBytes(), 400u);
    EXPECT_EQ(a.AdvanceTo(1000), E_INVALIDARG);  // the clock never goes back
    EXPECT_EQ(a.MainBufferBytes(), 400u);
}

TEST(AudioTSTD, AWholeTransportPacketEntersTheTransportBufferAndOnlyItsPayloadTheMainBuffer) {
    AudioTSTDBuffer a;
    ASSERT_EQ(a.Init(3584, 0), S_OK);
    const uint64_t dts = 27000000;
    // The last packet of a frame: 40 bytes of payload behind 144 of stuffing.
    ASSERT_EQ(a.AddPacket(40, &dts), S_OK);
    EXPECT_EQ(a.TransportBufferBytes(), 188u);
    EXPECT_EQ(a.MainBufferBytes(), 40u);
    EXPECT_EQ(a.AcceptableBytes(), 512u - 188u);  // below 368: no audio in the next slot
    ASSERT_EQ(a.AddPacket(184, nullptr), S_OK);
    EXPECT_EQ(a.TransportBufferBytes(), 376u);
    EXPECT_EQ(a.MainBufferBytes(), 224u);
    EXPECT_EQ(a.AddPacket(185, nullptr), E_INVALIDARG);  // more than a packet's payload
    EXPECT_EQ(a.TransportBufferBytes(), 376u);
}

TEST(AudioTSTD, FramesLeaveTheMainBufferAtTheirDtsAndAnOverflowIsRefused) {
    AudioTSTDBuffer a;
    ASSERT_EQ(a.Init(3584, 0), S_OK);
    const uint64_t dts[] = {100000, 200000, 300000};
    for (const uint64_t& d : dts) ASSERT_EQ(a.AddBytes(1152, &d), S_OK);
    EXPECT_EQ(a.MainBufferBytes(), 3456u);
    EXPECT_EQ(a.AddBytes(129, nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(a.MainBufferBytes(), 3456u);
    ASSERT_EQ(a.AddBytes(128, nullptr), S_OK);  // the tail of the third frame
    EXPECT_EQ(a.AcceptableBytes(), 0u);
    ASSERT_EQ(a.AdvanceTo(100000), S_OK);
    EXPECT_EQ(a.MainBufferBytes(), 3584u - 1152u);
    ASSERT_EQ(a.AdvanceTo(200000), S_OK);
    EXPECT_EQ(a.MainBufferBytes(), 1280u);
    // The last frame has no successor: all of it leaves, and the model says so.
    EXPECT_EQ(a.AdvanceTo(300000), kTSTDUnknownAccessUnitSize);
    EXPECT_EQ(a.MainBufferBytes(), 0u);
}

}  // namespace
