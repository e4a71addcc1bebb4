/*
 * Drives VideoAUAssembler with MPEG-2 video cut into pieces and checks the access units it
 * delivers. Owner plays the client: it lends a buffer when a unit opens, takes it back through the
 * deliver callback and keeps a copy as a Unit. The expected units come from a separate splitter
 * and, for encoded streams, also from a header trace. A unit ends when the start code of the next
 * one arrives, so the last one needs Flush, which the push helpers of Owner call at the end. The
 * remaining tests cover time stamps, overflow, clearing, missing buffers and refused calls.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TSStreams.h"
#include "support/TempDir.h"
#include "support/WholeFile.h"
#include "tslib/StartCode.h"
#include "tslib/VideoAUAssembler.h"

using namespace NS_ParseTS3;
using tstest::Bytes;

namespace {

// What the owner of the lent buffers saw of one unit.
struct Unit {
    // Stays 0, which is no valid status, until Take fills it in.
    uint32_t status = 0;
    Bytes bytes;  // the stored bytes
    uint32_t offered = 0;
    uint64_t cookie = 0;
    // False when the result came without an info record; info then keeps its default values.
    bool hasInfo = false;
    VideoAUInfo info;
    StreamPosition position;
};

// Lends one buffer of `capacity` bytes per unit and keeps what comes back.
class Owner {
public:
    // withCookie picks the getter that also returns a cookie. nullBuffer lends a null pointer but
    // still reports the capacity.
    explicit Owner(uint32_t capacity = 1 << 20, bool withCookie = false, bool nullBuffer = false)
        : m_capacity(capacity), m_nullBuffer(nullBuffer) {
        VideoAUAssemblerCallbacks cb;
        if (withCookie)
            cb.GetBufferEx = [](uint8_t** b, uint32_t* c, uint64_t* cookie, void* ctx) {
                // Lend counts first and the cookie is built afterwards, so the first unit gets
                // 0xC0FFEE01.
                static_cast<Owner*>(ctx)->Lend(b, c);
                *cookie = 0xC0FFEE00u + static_cast<Owner*>(ctx)->lent;
            };
        else
            cb.GetBuffer = [](uint8_t** b, uint32_t* c, void* ctx) {
                static_cast<Owner*>(ctx)->Lend(b, c);
            };
        // The getter and the deliver callback have a context each, and both must point to this
        // object. Since the assembler keeps working with that address, an Owner has to stay where
        // it was built while it is in use.
        cb.Context = this;
        cb.Deliver = [](const VideoAUResult* r, void* ctx) { static_cast<Owner*>(ctx)->Take(*r); };
        cb.DeliverContext = this;
        // Kept so that a test can attach a second assembler to the same owner.
        callbacks = cb;
        EXPECT_EQ(assembler.SetCallbacks(&cb), S_OK);
    }

    // The single buffer is reused for one unit after another, so the assembler may hold only one
    // at a time; m_busy checks this. Refilling with 0xEE wipes the unit before, so old bytes
    // cannot pass for new ones.
    void Lend(uint8_t** b, uint32_t* c) {
        EXPECT_FALSE(m_busy) << "a second buffer lent before the first came back";
        m_busy = true;
        ++lent;
        m_buffer.assign(m_capacity, 0xEE);
        *b = m_nullBuffer ? nullptr : m_buffer.data();
        *c = m_capacity;
    }
    // After a Reset the owner takes its buffer back itself.
    void Reclaim() { m_busy = false; }
    // Ends the loan and copies what the result points to, because the next Lend overwrites the
    // buffer. A null buffer leaves bytes empty, whatever Stored says.
    void Take(const VideoAUResult& r) {
        EXPECT_TRUE(m_busy);
        m_busy = false;
        Unit u;
        u.status = r.Status;
        if (r.Buffer) {
            EXPECT_EQ(r.Buffer, m_buffer.data());
            u.bytes.assign(r.Buffer, r.Buffer + r.Stored);
        }
        // The capacity must come back as it was lent, also for units that overflowed or had no
        // buffer.
        EXPECT_EQ(r.Capacity, m_capacity);
        u.offered = r.Offered;
        u.cookie = r.Cookie;
        u.hasInfo = r.Info != nullptr;
        if (r.Info) u.info = *r.Info;
        u.position = r.Position;
        units.push_back(std::move(u));
    }

    // Pushes the stream in pieces that end at the given offsets, then flushes.
    void PushCut(const Bytes& s, const std::vector<size_t>& ends) {
        size_t at = 0;
        for (size_t end : ends) {
            // Ends behind the stream are pulled back to its size, and ends that do not move on are
            // skipped, so plans may hold duplicates. For 8 bytes and the ends 3, 3, 10 the pieces
            // are 0 to 3 and 3 to 8.
            end = std::min(end, s.size());
            if (end <= at) continue;
            // An exact copy: ASan sees a read outside the piece.
            tstest::Exact piece(s.data() + at, end - at);
            ASSERT_EQ(
                assembler.Push(piece.get(), piece.n(), nullptr, nullptr, kNoTrickMode, nullptr),
                S_OK);
            at = end;
        }
        // The plans need not name the end of the stream; what is left goes in as one last piece.
        if (at < s.size()) {
            tstest::Exact piece(s.data() + at, s.size() - at);
            ASSERT_EQ(
                assembler.Push(piece.get(), piece.n(), nullptr, nullptr, kNoTrickMode, nullptr),
                S_OK);
        }
        // No start code follows the last unit, so without the flush it would stay open and be
        // missing from units.
        ASSERT_EQ(assembler.Flush(), S_OK);
    }
    // Pushes equal pieces with a shorter rest at the end. The chunk must not be 0, or the loop
    // would never move on; a chunk as large as the stream gives a single push.
    void PushChunks(const Bytes& s, size_t chunk) {
        std::vector<size_t> ends;
        for (size_t e = chunk; e < s.size(); e += chunk) ends.push_back(e);
        PushCut(s, ends);
    }

    // Returns the stored bytes of the units in the order of delivery, ready to compare with
    // SplitAccessUnits.
    std::vector<Bytes> Cut() const {
        std::vector<Bytes> out;
        for (const Unit& u : units) out.push_back(u.bytes);
        return out;
    }

    // A copy of what the constructor registered with the assembler below.
    VideoAUAssemblerCallbacks callbacks;
    VideoAUAssembler assembler;
    std::vector<Unit> units;
    // Counts the buffers handed out, also the null ones; a test reads it to show that nothing was
    // asked for.
    uint32_t lent = 0;

private:
    uint32_t m_capacity;
    bool m_nullBuffer;
    bool m_busy = false;
    Bytes m_buffer;
};

// Strings the units together again; if the result equals the input, no byte was lost, doubled or
// moved.
Bytes Join(const std::vector<Bytes>& units) {
    Bytes all;
    for (const Bytes& u : units) all.insert(all.end(), u.begin(), u.end());
    return all;
}

std::vector<size_t> StartCodeOffsets(const Bytes& s) {
    std::vector<size_t> at;
    // Needs a fourth byte, so a bare 00 00 01 at the very end is not counted as a start code.
    for (size_t i = 0; i + 3 < s.size(); ++i)
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) at.push_back(i);
    return at;
}

// A copy with `zeros` stuffing bytes in front of every access-unit start code
// but the first.
Bytes Stuffed(const Bytes& s, int zeros) {
    Bytes out;
    for (size_t i = 0; i < s.size(); ++i) {
        // The byte behind the prefix decides: 00 is a picture, B3 a sequence header and B8 a GOP
        // header. Slices and extensions stay as they are. At i == 0 nothing is inserted, since
        // zeros in front of the first unit would belong to no unit.
        if (i > 0 && i + 3 < s.size() && s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1 &&
            (s[i + 3] == 0x00 || s[i + 3] == 0xB3 || s[i + 3] == 0xB8))
            out.insert(out.end(), size_t(zeros), 0x00);
        out.push_back(s[i]);
    }
    return out;
}

// One encoded test stream with the header trace made from the same bytes.
struct Stream {
    std::string name;
    Bytes bytes;
    tstest::Trace trace;
};

// Encodes and traces the streams once for all tests of the suite. The tests only read them, so
// none can disturb another, and those that need just one stream take index 0, the unstuffed 1080
// one.
class HdvStreams : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_streams = new std::vector<Stream>;
        TempDir dir;
        const Bytes hdv1080 =
            tstest::Concat(tstest::EncodePictures(qelsim::HdvSettings(1080, 25, 1), 7));
        // 60000/1001 is the 59.94 pictures per second that the name below speaks of.
        const Bytes hdv720 =
            tstest::Concat(tstest::EncodePictures(qelsim::HdvSettings(720, 60000, 1001), 5));
        const std::pair<std::string, Bytes> all[] = {
            {"Hdv1080i25", hdv1080},
            {"Hdv720p5994", hdv720},
            // Zero stuffing in front of the start codes: the zeros end the unit before.
            {"Hdv1080i25Stuffed1", Stuffed(hdv1080, 1)},
            {"Hdv720p5994Stuffed2", Stuffed(hdv720, 2)},
        };
        for (const auto& [name, bytes] : all) {
            const std::string path = dir / (name + ".m2v");
            qeltest::WriteWholeFile(path, bytes);
            // The trace reads the file, so this has to happen while the directory is still in
            // scope. A trace error is kept in the record and checked by the test that uses the
            // trace.
            s_streams->push_back({name, bytes, tstest::TraceHeaders(path)});
        }
    }
    static void TearDownTestSuite() {
        delete s_streams;
        s_streams = nullptr;
    }
    static std::vector<Stream>* s_streams;
};

std::vector<Stream>* HdvStreams::s_streams = nullptr;

// Piece boundaries: fixed sizes, and cuts 1, 2 and 3 bytes into every start
// code (and one byte before it, splitting off a stuffing zero).
struct CutPlan {
    std::string name;
    std::vector<size_t> ends;
};

// Builds the cut plans for one stream. The fixed sizes put borders at arbitrary places, while the
// start code cuts hit the spots where the assembler cannot yet tell whether a unit ends. The last
// fixed size is the whole stream, which gives no ends and thus one push.
std::vector<CutPlan> Plans(const Bytes& s) {
    std::vector<CutPlan> plans;
    for (size_t chunk : {size_t(1), size_t(2), size_t(3), size_t(5), size_t(7), size_t(4093),
                         size_t(65536), s.size()}) {
        CutPlan p{"chunks of " + std::to_string(chunk), {}};
        for (size_t e = chunk; e < s.size(); e += chunk) p.ends.push_back(e);
        plans.push_back(std::move(p));
    }
    const std::vector<size_t> codes = StartCodeOffsets(s);
    // A start code at offset 100 gives cuts at 99, 100, 101, 102 and 103 over the five plans. For
    // the one at offset 0 the cuts at -1 and 0 are left out, as there is nothing in front of them.
    for (int into = -1; into <= 3; ++into) {
        CutPlan p{"cut " + std::to_string(into) + " bytes into every start code", {}};
        for (size_t c : codes)
            if (ptrdiff_t(c) + into > 0) p.ends.push_back(size_t(ptrdiff_t(c) + into));
        plans.push_back(std::move(p));
    }
    // Two cuts in one start code: 00 | 00 | 01 xx.
    CutPlan twice{"cut 1 and 2 bytes into every start code", {}};
    for (size_t c : codes) {
        twice.ends.push_back(c + 1);
        twice.ends.push_back(c + 2);
    }
    plans.push_back(std::move(twice));
    return plans;
}

TEST_F(HdvStreams, EveryCutGivesThePicturesTheTraceReportsAndRebuildsTheStream) {
    for (const Stream& s : *s_streams) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(s.trace.error, "");
        ASSERT_FALSE(s.trace.units.empty());
        const std::vector<Bytes> expected = tstest::SplitAccessUnits(s.bytes);
        // The splitter and the trace find the units independently, so they have to agree before
        // either can serve as the reference.
        ASSERT_EQ(expected.size(), s.trace.units.size());
        for (const CutPlan& plan : Plans(s.bytes)) {
            SCOPED_TRACE(plan.name);
            // A new owner per plan, so that no held bytes or open unit carry over from the plan
            // before.
            Owner owner;
            owner.PushCut(s.bytes, plan.ends);
            ASSERT_EQ(owner.units.size(), s.trace.units.size());
            // Together with the comparison per unit below this shows that stuffing zeros are kept
            // too.
            EXPECT_EQ(Join(owner.Cut()), s.bytes);
            for (size_t i = 0; i < owner.units.size(); ++i) {
                SCOPED_TRACE("unit " + std::to_string(i));
                const Unit& u = owner.units[i];
                const tstest::TraceUnit& t = s.trace.units[i];
                EXPECT_EQ(u.bytes, expected[i]);
                // Offered counts the bytes meant for the unit and bytes holds those stored; they
                // are equal as long as nothing overflows.
                EXPECT_EQ(u.offered, u.bytes.size());
                // Only the last unit is closed by Flush; the others are closed by the start code
                // behind them.
                EXPECT_EQ(u.status,
                          i + 1 == owner.units.size() ? kAUResultFlushed : kAUResultPacketOK);
                ASSERT_TRUE(u.hasInfo);
                EXPECT_EQ((u.info.HeaderMask & VideoAUHeader::Sequence) != 0,
                          t.Find("Sequence Header") != nullptr);
                EXPECT_EQ((u.info.HeaderMask & VideoAUHeader::GOP) != 0,
                          t.Find("Group of Pictures Header") != nullptr);
                ASSERT_EQ(t.Count("Picture Header"), 1);
                const tstest::TraceHeader* pic = t.Find("Picture Header");
                // The coding type is the index into the text: 1 is I, 2 is P and 3 is B, and a 0
                // would show as '?'.
                EXPECT_EQ(u.info.GetPictureType(), "?IPB"[pic->Get("picture_coding_type")]);
                EXPECT_EQ(u.info.Picture.TemporalReference, pic->Get("temporal_reference"));
                // PushCut passes neither stamps nor a position, so the unit must report that it
                // has none instead of showing zeros.
                EXPECT_FALSE(u.info.GetPTS(nullptr));
                EXPECT_FALSE(IsPositionSet(u.position));
            }
        }
    }
}

// The output has to be the units of the stream without the junk, so the junk neither forms a unit
// nor leads the first one. Behind the 0x47 stands only one zero before the 01, so that is no
// prefix. The small chunks make the assembler hold back and drop such half prefixes across pushes.
TEST_F(HdvStreams, BytesBeforeTheFirstAccessUnitStartCodeReachNoUnit) {
    const Stream& s = (*s_streams)[0];
    // Zeros, a stray prefix, a start code that opens no unit (extension) and
    // a cut-off prefix right before the sequence header.
    Bytes junk = {0x12, 0x00, 0x00, 0x00, 0x01, 0xB5, 0x14, 0x8A, 0x00,
                  0x00, 0x01, 0xB2, 0x47, 0x00, 0x01, 0x00, 0x00};
    Bytes stream = junk;
    stream.insert(stream.end(), s.bytes.begin(), s.bytes.end());
    for (size_t chunk : {size_t(1), size_t(2), size_t(5), stream.size()}) {
        SCOPED_TRACE(chunk);
        Owner owner;
        owner.PushChunks(stream, chunk);
        // The two zeros right before 00 00 01 B3 are stuffing the first unit
        // does not take either.
        EXPECT_EQ(owner.Cut(), tstest::SplitAccessUnits(s.bytes));
    }
}

// Takes three units through three pushes in which exactly one unit opens each time. The stamps of
// a push must go to that unit and not to the tail of the unit before, which comes in the same
// push.
TEST_F(HdvStreams, StampsGoToTheFirstUnitThatOpensDuringThePush) {
    const Stream& s = (*s_streams)[0];
    const std::vector<Bytes> units = tstest::SplitAccessUnits(s.bytes);
    ASSERT_GE(units.size(), 3u);
    Owner owner;
    VideoAUAssembler& a = owner.assembler;
    uint64_t pts = 0, dts = 0;
    // No unit is open yet, so there are no stamps to ask for.
    EXPECT_EQ(a.GetTimestamps(&pts, &dts), E_FAIL);

    // Unit 0 opens with stamps; its tail and the start of unit 1 come with
    // new stamps, which unit 1 takes.
    const uint64_t pts0 = 900000, dts0 = 896400, pts1 = 903600;
    StreamPosition pos0, pos1;
    SetTransportPosition(&pos0, 7, 7 * 188);
    SetStreamPosition(&pos1, 9, 4096);
    const size_t half = units[0].size() / 2;
    ASSERT_EQ(a.Push(units[0].data(), uint32_t(half), &pts0, &dts0, 0x21, &pos0), S_OK);
    ASSERT_EQ(a.GetTimestamps(&pts, &dts), S_OK);
    EXPECT_EQ(pts, pts0);
    EXPECT_EQ(dts, dts0);
    Bytes rest(units[0].begin() + ptrdiff_t(half), units[0].end());
    // Ten bytes hold the whole start code of unit 1, so this push both delivers unit 0 and opens
    // unit 1.
    rest.insert(rest.end(), units[1].begin(), units[1].begin() + 10);
    ASSERT_EQ(a.Push(rest.data(), uint32_t(rest.size()), &pts1, nullptr, kNoTrickMode, &pos1),
              S_OK);
    ASSERT_EQ(a.GetTimestamps(&pts, &dts), S_OK);
    EXPECT_EQ(pts, pts1);
    // The push gave no DTS, so unit 1 has none; dts0 must not linger from unit 0.
    EXPECT_EQ(dts, kNoTimestamp);
    ASSERT_EQ(owner.units.size(), 1u);

    // Through a PES header record: PTS, DTS and the trick-mode byte.
    PESHeaderInfo pes;
    const uint64_t pts2 = 907200, dts2 = 903600;
    MakePESHeaderInfo(&pes, &pts2, &dts2);
    // MakePESHeaderInfo is given only the two stamps, so the trick mode is set by hand, the flag
    // together with its byte.
    pes.HasTrickMode = 1;
    pes.TrickModeByte = 0x45;
    Bytes tail(units[1].begin() + 10, units[1].end());
    tail.insert(tail.end(), units[2].begin(), units[2].end());
    // The last field is the position. It is null here, and so unit 2 must end up without one.
    VideoAUPushRecord record{tail.data(), uint32_t(tail.size()), &pes, nullptr};
    ASSERT_EQ(a.PushPES(&record), S_OK);
    ASSERT_EQ(a.Flush(), S_OK);
    EXPECT_EQ(a.PushPES(nullptr), E_POINTER);

    ASSERT_EQ(owner.units.size(), 3u);
    uint64_t v = 0;
    uint8_t trick = 0;
    const VideoAUInfo& i0 = owner.units[0].info;
    EXPECT_TRUE(i0.GetPTS(&v));
    EXPECT_EQ(v, pts0);
    EXPECT_TRUE(i0.GetDTS(&v));
    EXPECT_EQ(v, dts0);
    EXPECT_TRUE(i0.GetTrickMode(&trick));
    EXPECT_EQ(trick, 0x21);
    EXPECT_EQ(owner.units[0].position.Kind, kPositionTransportPacket);
    EXPECT_EQ(owner.units[0].position.PacketNumber, 7u);

    const VideoAUInfo& i1 = owner.units[1].info;
    EXPECT_TRUE(i1.GetPTS(&v));
    EXPECT_EQ(v, pts1);
    // Null asks only whether a value is there.
    EXPECT_FALSE(i1.GetDTS(nullptr));
    EXPECT_FALSE(i1.GetTrickMode(nullptr));
    EXPECT_EQ(owner.units[1].position.Kind, kPositionStreamPacket);
    EXPECT_EQ(owner.units[1].position.FilePosition, 4096u);

    const VideoAUInfo& i2 = owner.units[2].info;
    EXPECT_TRUE(i2.GetPTS(&v));
    EXPECT_EQ(v, pts2);
    EXPECT_TRUE(i2.GetDTS(&v));
    EXPECT_EQ(v, dts2);
    EXPECT_TRUE(i2.GetTrickMode(&trick));
    EXPECT_EQ(trick, 0x45);
    EXPECT_FALSE(IsPositionSet(owner.units[2].position));
    // These units carry real headers, so their parse must succeed whatever the pushes were.
    for (const Unit& u : owner.units) EXPECT_NE(u.status, kAUResultPacketInvalid);
}

// Lends a buffer of exactly the unit's size and one a byte larger. The exact fit already counts as
// overflow, so a unit needs a capacity of at least its size plus one. The piece that does not fit
// is dropped whole, not cut.
TEST_F(HdvStreams, AUnitThatFillsTheLentBufferLosesItsLastPieceAsOverflow) {
    const Stream& s = (*s_streams)[0];
    const std::vector<Bytes> units = tstest::SplitAccessUnits(s.bytes);
    const uint32_t size = uint32_t(units[0].size());
    // In 4093-byte chunks the unit's pieces are its opening start code and
    // the chunks; the last piece is what the last chunk holds of it.
    const size_t chunk = 4093;
    // Unit 1 follows so that its start code closes unit 0; closed by Flush, unit 0 could not show
    // PacketOK.
    Bytes two = units[0];
    two.insert(two.end(), units[1].begin(), units[1].end());
    // For a unit of 10000 bytes, two full chunks make 8186 and the last piece has 1814, so 8186
    // bytes would remain after the overflow. A remainder of 0 means that the last piece is a full
    // chunk.
    size_t lastPiece = size % chunk;
    if (lastPiece == 0) lastPiece = chunk;
    // Makes sure that the unit is longer than its start code and one piece, so that something is
    // left to compare after the loss.
    ASSERT_LT(lastPiece, size - 4);
    for (uint32_t capacity : {size, size + 1}) {
        SCOPED_TRACE(capacity);
        Owner owner(capacity);
        owner.PushChunks(two, chunk);
        ASSERT_EQ(owner.units.size(), 2u);
        const Unit& u = owner.units[0];
        // Counts the dropped piece too, which tells the owner how large the unit really was.
        EXPECT_EQ(u.offered, size);
        if (capacity == size) {
            EXPECT_EQ(u.status, kAUResultPacketBufferOverflow);
            EXPECT_EQ(u.bytes, Bytes(units[0].begin(), units[0].end() - ptrdiff_t(lastPiece)));
        } else {
            EXPECT_EQ(u.status, kAUResultPacketOK);
            EXPECT_EQ(u.bytes, units[0]);
        }
    }
}

TEST(VideoAUAssembler, UnitsAreCutAtTheirStartCodesWhateverTheChunking) {
    // Synthetic units (their headers need not parse): a GOP header directly
    // followed by a sequence header stays with the picture behind them; a
    // sequence end code travels with the unit before it.
    const Bytes s = {0x00, 0x00, 0x01, 0xB8, 0x11, 0x00, 0x00, 0x01, 0xB3, 0x22, 0x00, 0x00,
                     0x01, 0xB8, 0x33, 0x00, 0x00, 0x01, 0x00, 0x44, 0x00, 0x00, 0x00, 0x00,
                     0x01, 0x00, 0x55, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x01, 0xB3,
                     0x66, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0xB7};
    const std::vector<Bytes> expected = tstest::SplitAccessUnits(s);
    // The 45 bytes split into 22, 10 and 13. The first unit ends with two stuffing zeros and the
    // second with one, and the sequence end code closes the third.
    ASSERT_EQ(expected.size(), 3u);
    for (size_t chunk = 1; chunk <= s.size(); ++chunk) {
        // Moves the grid of borders by varying the first piece: chunk 4 after 2 cuts at 2, 6, 10
        // and so on. Together the two loops try many phases of a border against a start code.
        for (size_t first = 1; first <= std::min(chunk, size_t(6)); ++first) {
            SCOPED_TRACE(std::to_string(chunk) + " after " + std::to_string(first));
            Owner owner;
            std::vector<size_t> ends;
            for (size_t e = first; e < s.size(); e += chunk) ends.push_back(e);
            owner.PushCut(s, ends);
            EXPECT_EQ(owner.Cut(), expected);
        }
    }
}

// At the end of a push, 00, 00 00 or 00 00 01 may be the beginning of a start code, so the
// assembler cannot place these bytes until more arrive. The cases fix where they go: to the new
// unit if they belong to its start code, otherwise to the open one, in their old order.
TEST(VideoAUAssembler, HeldZerosAtAChunkEndGoWhereTheStartCodeSays) {
    const Bytes picture = {0x00, 0x00, 0x01, 0x00, 0x0A, 0x0B};
    struct Case {
        const char* name;
        Bytes first, second;
        Bytes unit0, unit1;
    } cases[] = {
        // 00 00 | 00 01 00: the first held zero ends the unit.
        {"two held zeros, then 00 01 00",
         {0x0A, 0x00, 0x00},
         {0x00, 0x01, 0x00, 0x0C},
         {0x00, 0x00, 0x01, 0x00, 0x0A, 0x0B, 0x0A, 0x00},
         {0x00, 0x00, 0x01, 0x00, 0x0C}},
        // 00 | 00 01 B3: the held zero begins the sequence header.
        {"one held zero, then 00 01 B3",
         {0x0A, 0x00},
         {0x00, 0x01, 0xB3, 0x0C},
         {0x00, 0x00, 0x01, 0x00, 0x0A, 0x0B, 0x0A},
         {0x00, 0x00, 0x01, 0xB3, 0x0C}},
        {"00 00 01 held, then B8",
         {0x0A, 0x00, 0x00, 0x01},
         {0xB8, 0x0C},
         {0x00, 0x00, 0x01, 0x00, 0x0A, 0x0B, 0x0A},
         {0x00, 0x00, 0x01, 0xB8, 0x0C}},
        // Held bytes that begin no wanted start code stay in the unit.
        {"00 00 01 held, then B5",
         {0x0A, 0x00, 0x00, 0x01},
         {0xB5, 0x0C},
         {0x00, 0x00, 0x01, 0x00, 0x0A, 0x0B, 0x0A, 0x00, 0x00, 0x01, 0xB5, 0x0C},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owner owner;
        // The complete picture start code opens the unit first, since without an open unit the
        // held bytes would simply be dropped.
        Bytes first = picture;
        first.insert(first.end(), c.first.begin(), c.first.end());
        ASSERT_EQ(owner.assembler.Push(first.data(), uint32_t(first.size()), nullptr, nullptr,
                                       kNoTrickMode, nullptr),
                  S_OK);
        ASSERT_EQ(owner.assembler.Push(c.second.data(), uint32_t(c.second.size()), nullptr, nullptr,
                                       kNoTrickMode, nullptr),
                  S_OK);
        ASSERT_EQ(owner.assembler.Flush(), S_OK);
        std::vector<Bytes> want = {c.unit0};
        // An empty unit1 means that the second push opens no unit and there must be exactly one.
        if (!c.unit1.empty()) want.push_back(c.unit1);
        EXPECT_EQ(owner.Cut(), want);
    }
}

TEST(VideoAUAssembler, FlushWithoutAnOpenUnitDeliversNothing) {
    Owner owner;
    EXPECT_EQ(owner.assembler.Flush(), S_OK);
    // The data ends in a complete prefix without its code byte, so the assembler may hold it but
    // cannot open a unit.
    const Bytes held = {0x47, 0x00, 0x00, 0x01};
    ASSERT_EQ(owner.assembler.Push(held.data(), uint32_t(held.size()), nullptr, nullptr,
                                   kNoTrickMode, nullptr),
              S_OK);
    EXPECT_EQ(owner.assembler.Flush(), S_OK);
    EXPECT_TRUE(owner.units.empty());
    // A buffer is asked for only when a unit opens, not when bytes arrive.
    EXPECT_EQ(owner.lent, 0u);
    // The held prefix was dropped with the flush: B3 alone opens nothing.
    const Bytes code = {0xB3, 0x01, 0x02};
    ASSERT_EQ(owner.assembler.Push(code.data(), 3, nullptr, nullptr, kNoTrickMode, nullptr), S_OK);
    EXPECT_EQ(owner.assembler.Flush(), S_OK);
    EXPECT_TRUE(owner.units.empty());
}

// Three ways to give up an open unit: Clear delivers the buffer with the status Cleared, Reset
// drops it without a call, and the destructor acts like Clear.
TEST_F(HdvStreams, ClearHandsTheOpenBufferBackAndResetForgetsSilently) {
    const Stream& s = (*s_streams)[0];
    const std::vector<Bytes> units = tstest::SplitAccessUnits(s.bytes);
    {
        Owner owner(1 << 20, true);
        const uint64_t pts = 5;
        StreamPosition pos;
        SetStreamPosition(&pos, 1, 2);
        ASSERT_EQ(owner.assembler.Push(units[0].data(), 100, &pts, nullptr, kNoTrickMode, &pos),
                  S_OK);
        owner.assembler.Clear();
        ASSERT_EQ(owner.units.size(), 1u);
        const Unit& c = owner.units[0];
        EXPECT_EQ(c.status, kAUResultCleared);
        // A cleared unit is not parsed and loses its stamps and position, although the push had
        // passed both; only the stored bytes and the cookie come back.
        EXPECT_FALSE(c.hasInfo);
        EXPECT_FALSE(IsPositionSet(c.position));
        EXPECT_EQ(c.bytes, Bytes(units[0].begin(), units[0].begin() + 100));
        EXPECT_EQ(c.cookie, 0xC0FFEE01u);
        EXPECT_EQ(owner.assembler.GetTimestamps(nullptr, nullptr), E_FAIL);

        // A fresh start after the clear; the cookie comes back with the unit.
        owner.PushChunks(s.bytes, 3);
        // The cleared unit is still the first in the list, so the units of the whole stream start
        // at index 1.
        ASSERT_EQ(owner.units.size(), units.size() + 1);
        EXPECT_EQ(owner.units[1].bytes, units[0]);
        EXPECT_EQ(owner.units[1].cookie, 0xC0FFEE02u);
    }
    {
        Owner owner;
        ASSERT_EQ(
            owner.assembler.Push(units[0].data(), 100, nullptr, nullptr, kNoTrickMode, nullptr),
            S_OK);
        owner.assembler.Reset();
        // After Reset the assembler no longer knows the buffer, so this Clear has nothing to
        // deliver.
        owner.assembler.Clear();
        EXPECT_TRUE(owner.units.empty());
        // No delivery ended the loan, so without this the next Lend would report a second buffer.
        owner.Reclaim();
        owner.PushChunks(s.bytes, s.bytes.size());
        EXPECT_EQ(owner.Cut(), units);
    }
    {
        // Destruction hands an open buffer back.
        Owner owner;
        // A separate object on the heap can be destroyed while the owner still lives to receive
        // the callback. The owner's own assembler stays idle, so the two do not compete for the
        // buffer.
        auto other = std::make_unique<VideoAUAssembler>();
        ASSERT_EQ(other->SetCallbacks(&owner.callbacks), S_OK);
        ASSERT_EQ(other->Push(units[0].data(), 10, nullptr, nullptr, kNoTrickMode, nullptr), S_OK);
        other.reset();
        ASSERT_EQ(owner.units.size(), 1u);
        EXPECT_EQ(owner.units[0].status, kAUResultCleared);
    }
}

// The getter returns null with a capacity. The units are still cut and delivered with the right
// sizes, so an owner without memory can go on counting.
TEST_F(HdvStreams, WithoutABufferTheBytesAreCountedAndNothingIsParsed) {
    const Stream& s = (*s_streams)[0];
    const std::vector<Bytes> units = tstest::SplitAccessUnits(s.bytes);
    Owner owner(1 << 20, false, true);
    owner.PushChunks(s.bytes, 7);
    ASSERT_EQ(owner.units.size(), units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        EXPECT_FALSE(owner.units[i].hasInfo);
        EXPECT_TRUE(owner.units[i].bytes.empty());
        EXPECT_EQ(owner.units[i].offered, units[i].size());
    }
}

TEST(VideoAUAssembler, CallbacksAreCheckedAndRequiredBeforePushing) {
    VideoAUAssembler a;
    const uint8_t code[4] = {0x00, 0x00, 0x01, 0xB3};
    // The bytes are a valid start code, so the refusal can only come from the missing callbacks.
    EXPECT_EQ(a.Push(code, 4, nullptr, nullptr, kNoTrickMode, nullptr), E_UNEXPECTED);
    EXPECT_EQ(a.SetCallbacks(nullptr), E_POINTER);
    VideoAUAssemblerCallbacks cb;
    // Deliver and at least one of the two getters are required; the following steps leave out one
    // part at a time.
    EXPECT_EQ(a.SetCallbacks(&cb), E_INVALIDARG);
    cb.GetBuffer = [](uint8_t**, uint32_t*, void*) {};
    EXPECT_EQ(a.SetCallbacks(&cb), E_INVALIDARG);  // no Deliver
    cb.GetBuffer = nullptr;
    cb.Deliver = [](const VideoAUResult*, void*) {};
    EXPECT_EQ(a.SetCallbacks(&cb), E_INVALIDARG);  // no getter
    cb.GetBufferEx = [](uint8_t**, uint32_t*, uint64_t*, void*) {};
    // GetBufferEx alone is enough; GetBuffer is null at this point.
    EXPECT_EQ(a.SetCallbacks(&cb), S_OK);
    EXPECT_EQ(a.Push(nullptr, 4, nullptr, nullptr, kNoTrickMode, nullptr), E_POINTER);
    // A null pointer is refused only if bytes are claimed behind it; an empty push is accepted and
    // does nothing wrong.
    EXPECT_EQ(a.Push(nullptr, 0, nullptr, nullptr, kNoTrickMode, nullptr), S_OK);
}

TEST(VideoAUAssembler, StatusNames) {
    // Fixes the numbers behind the status constants as well as their names. 0 and 6 lie just
    // outside the range and must get a text too, not a null pointer.
    const std::pair<uint32_t, const char*> names[] = {
        {1, "PacketOK"},      {2, "Flushed"}, {3, "PacketBufferOverflow"},
        {4, "PacketInvalid"}, {5, "Cleared"}, {0, "invalid"},
        {6, "invalid"},
    };
    for (const auto& [status, name] : names) EXPECT_STREQ(AUResultStatusName(status), name);
}

TEST(VideoAUAssembler, AUnitWhoseHeadersDoNotParseIsInvalid) {
    // A sequence header cut short, then a picture: the parse fails.
    const Bytes s = {0x00, 0x00, 0x01, 0xB3, 0x14, 0x00, 0x00, 0x01, 0x00, 0x00,
                     0x0F, 0xFF, 0xF8, 0x00, 0x00, 0x01, 0x00, 0x00, 0x0F};
    Owner owner;
    owner.PushChunks(s, s.size());
    // The second picture start code closes the first unit after 13 bytes, so its status comes from
    // the parse and not from Flush.
    ASSERT_EQ(owner.units.size(), 2u);
    EXPECT_EQ(owner.units[0].status, kAUResultPacketInvalid);
    // The info record is passed along even when the parse fails, so its presence alone does not
    // mean that the headers are good; the status has to be looked at.
    EXPECT_TRUE(owner.units[0].hasInfo);
}

}  // namespace
