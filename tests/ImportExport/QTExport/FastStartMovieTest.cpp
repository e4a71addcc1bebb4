/*
 * Runs MakeFastStartMovie on small movies made by ffmpeg and PatchChunkOffsets on atom trees built
 * in memory. The helpers at the top read and write big-endian atoms, so a test can bend a movie,
 * predict the result and compare bytes. The fixture holds one source movie; a test writes a
 * changed copy to its own directory, rewrites it and checks layout, chunk offsets, progress or
 * decoded frames. The movie atom either moves into free space or has the media data shifted to
 * make room for it, and files that allow neither have to keep their bytes.
 */
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/FileLocator.h"
#include "core/XError.h"
#include "engine/IExportProgress.h"

#include "ImportExport/QTExport/QTUtils2.h"
#include "qelsim/Console.h"
#include "support/Probe.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "support/WholeFile.h"

namespace {

// An error's code is its whole text here, so tests compare GetCode with these strings. In these
// tests number 1 goes with a bad top-level layout or an oversized read or write, number 5 with a
// bad tree inside the movie atom.
constexpr const char* kError1 =
    "The QuickTime movie could not be made fast-start because of an internal error (1).";
constexpr const char* kError5 =
    "The QuickTime movie could not be made fast-start because of an internal error (5).";

std::string ReadBytes(const std::string& path) { return qeltest::ReadWholeFile<std::string>(path); }

// Each char goes through uint8_t first, because a signed char of 0x90 would widen to 0xFFFFFF90
// and spoil the upper bytes. The caller has to make sure that four bytes exist at the offset.
uint32_t Be32(const std::string& b, size_t at) {
    return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
           (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}
void SetBe32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char(uint8_t(v >> (24 - 8 * i)));
}
std::string Be32Bytes(uint32_t v) {
    std::string s(4, '\0');
    SetBe32(s, 0, v);
    return s;
}
// The size field counts the 8 header bytes too, so an empty payload gives an atom of size 8.
std::string Atom(const char* type, const std::string& payload) {
    return Be32Bytes(uint32_t(8 + payload.size())) + type + payload;
}

struct TopAtom {
    std::string type;
    size_t start;
    uint32_t size;
};

// The top-level atoms as the file lays them out (32-bit sizes only: what
// ffmpeg writes for these small movies).
std::vector<TopAtom> TopLevel(const std::string& b) {
    std::vector<TopAtom> atoms;
    for (size_t pos = 0; pos + 8 <= b.size();) {
        const uint32_t size = Be32(b, pos);
        atoms.push_back({b.substr(pos + 4, 4), pos, size});
        // A size of 0 would keep pos in place forever, and 1 to 7 would land inside the same
        // header. The atom is already in the list, so its type still shows in Types.
        if (size < 8) break;
        pos += size;
    }
    return atoms;
}
std::string Types(const std::string& b) {
    std::string out;
    for (const TopAtom& a : TopLevel(b)) out += (out.empty() ? "" : " ") + a.type;
    return out;
}
// The pointer goes into the vector passed in. With a temporary such as TopLevel(b) it is valid
// only to the end of the full expression, so callers read a member or copy the atom at once. Null
// when the type is missing.
const TopAtom* Find(const std::vector<TopAtom>& atoms, const std::string& type) {
    for (const TopAtom& a : atoms)
        if (a.type == type) return &a;
    return nullptr;
}

// The entries of the first 'stco' of the file.
std::vector<uint32_t> ChunkOffsets(const std::string& b) {
    // The match is the type field, four bytes into the atom. Counted from there, version and flags
    // are at +4, the entry count at +8 and the 4-byte entries from +12.
    const size_t at = b.find("stco");
    std::vector<uint32_t> out;
    if (at == std::string::npos) return out;
    const uint32_t count = Be32(b, at + 8);
    for (uint32_t i = 0; i < count; ++i) out.push_back(Be32(b, at + 12 + 4 * i));
    return out;
}

// Adds delta to every entry of every 'stco' (the small movies hold no other match).
void ShiftChunkOffsets(std::string& b, uint32_t delta) {
    for (size_t at = b.find("stco"); at != std::string::npos; at = b.find("stco", at + 4)) {
        const uint32_t count = Be32(b, at + 8);
        for (uint32_t i = 0; i < count; ++i)
            SetBe32(b, at + 12 + 4 * i, Be32(b, at + 12 + 4 * i) + delta);
    }
}

std::string DecodedFrames(const std::string& path) {
    // The framemd5 output has one line per decoded frame with its timing and checksum. Lines that
    // begin with # are header text and are dropped, so two files with the same frames compare
    // equal.
    const qeltest::ProcessResult r = qeltest::RunProcess(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "framemd5", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string frames;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#') frames += line + "\n";
    return frames;
}

class RecordingProgress : public IExportProgress {
public:
    explicit RecordingProgress(bool abort) : m_abort(abort) {}
    bool IsAborted() override { return m_abort; }
    void SetProgress(int64_t current, int64_t total) override { calls.push_back({current, total}); }
    void SetMessage(const char16_t* text) override { message = text; }
    std::vector<std::pair<int64_t, int64_t>> calls;
    std::u16string message;

private:
    bool m_abort;
};

// One movie made by ffmpeg for the whole suite (moov after mdat), copied per test.
class FastStartMovie : public ::testing::Test {
protected:
    // The fixtures derived from this one inherit the set-up and tear-down, so googletest runs the
    // pair once for each test suite; the pointer goes back to null in between.
    static void SetUpTestSuite() {
        s_dir = new TempDir();
        s_source = *s_dir / "source.mov";
        ASSERT_EQ(qeltest::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-t", "1",
                                      "-c:v", "mjpeg", s_source}),
                  "");
        s_frames = DecodedFrames(s_source);
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }

    std::string Movie(const std::string& bytes) {
        const std::string path = m_dir / "movie.mov";
        qeltest::WriteWholeFile(path, bytes);
        return path;
    }
    std::string Source() const { return ReadBytes(s_source); }

    void Rewrite(const std::string& path, IExportProgress* progress = nullptr) {
        // Owned here, so the locator is freed even when the rewrite throws; the exception goes on
        // to the caller.
        std::unique_ptr<AFileLocator> locator(AFileLocator::New());
        locator->SetPath(path.c_str());
        MakeFastStartMovie(locator.get(), progress);
    }
    // The error a rewrite raises, "" for none.
    std::string RewriteError(const std::string& path) {
        try {
            Rewrite(path);
        } catch (const XError& e) {
            return e.GetCode();
        }
        return "";
    }

    // The fatal checks leave only this function, so the caller goes on after a failure. Equal
    // decoded frames show that the chunk offsets fit the place where the media data now is.
    void ExpectPlayableFastStart(const std::string& path) {
        const qeltest::ProbeResult probe = qeltest::ProbeMedia(path);
        ASSERT_TRUE(probe.ok) << probe.error;
        ASSERT_NE(probe.Stream("video"), nullptr);
        EXPECT_EQ(probe.Stream("video")->codecName, "mjpeg");
        const std::vector<TopAtom> atoms = TopLevel(ReadBytes(path));
        ASSERT_NE(Find(atoms, "moov"), nullptr);
        ASSERT_NE(Find(atoms, "mdat"), nullptr);
        EXPECT_LT(Find(atoms, "moov")->start, Find(atoms, "mdat")->start);
        EXPECT_EQ(DecodedFrames(path), s_frames);
    }

    static inline TempDir* s_dir = nullptr;
    static inline std::string s_source;
    static inline std::string s_frames;
    TempDir m_dir;
};

// The movie atom goes to the offset where 'wide' began, and 'wide' and 'mdat' move back by its
// size, so each chunk offset has to grow by that number: with a movie atom of 700 bytes, offset 48
// becomes 748. No byte is added, so the file size stays.
TEST_F(FastStartMovie, ShiftPutsMoovWhereWideStoodAndGrowsEveryChunkOffset) {
    const std::string before = Source();
    ASSERT_EQ(Types(before), "ftyp wide mdat moov");
    const std::vector<TopAtom> atoms = TopLevel(before);
    const uint32_t moovSize = Find(atoms, "moov")->size;
    const size_t wideStart = Find(atoms, "wide")->start;
    const std::string path = Movie(before);

    RecordingProgress progress(false);
    Rewrite(path, &progress);

    const std::string after = ReadBytes(path);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(Types(after), "ftyp moov wide mdat");
    EXPECT_EQ(Find(TopLevel(after), "moov")->start, wideStart);
    std::vector<uint32_t> expected = ChunkOffsets(before);
    ASSERT_FALSE(expected.empty());
    for (uint32_t& offset : expected) offset += moovSize;
    EXPECT_EQ(ChunkOffsets(after), expected);
    ExpectPlayableFastStart(path);
    // Less than 1 MiB of data: one step, reported once at 100 percent.
    ASSERT_EQ(progress.calls.size(), 1u);
    EXPECT_EQ(progress.calls[0].first, progress.calls[0].second);
    EXPECT_EQ(progress.message, u"Making fast start movie...");
}

// The abort is raised only after the movie is complete. Stopping halfway would leave media data
// partly moved and chunk offsets that fit neither layout.
TEST_F(FastStartMovie, CancelDuringTheShiftLeavesACompleteFastStartMovie) {
    const std::string path = Movie(Source());
    RecordingProgress progress(true);
    std::string code;
    try {
        Rewrite(path, &progress);
    } catch (const XError& e) {
        code = e.GetCode();
    }
    EXPECT_EQ(code, "BASE_USER_ABORT");
    ExpectPlayableFastStart(path);
}

// Here ffmpeg has already put 'moov' in front, so the rewrite has to return without an error and
// without changing a byte.
TEST_F(FastStartMovie, MovieAlreadyFastStartIsLeftAsItIs) {
    const std::string path = m_dir / "fast.mov";
    ASSERT_EQ(qeltest::RunFfmpeg({"-i", s_source, "-c", "copy", "-movflags", "faststart", path}),
              "");
    const std::string before = ReadBytes(path);
    EXPECT_EQ(RewriteError(path), "");
    EXPECT_EQ(ReadBytes(path), before);
}

// The media data grown past 12 MiB by bytes no chunk points at (a pattern, so
// that a step put in the wrong place shows): the shift takes 13 steps of 1 MiB
// from the end backwards, and the first step is below 10 percent.
TEST_F(FastStartMovie, ShiftOfMoreThanOneMiBMovesEveryStepAndReportsPastTenPercent) {
    std::string before = Source();
    const std::vector<TopAtom> atoms = TopLevel(before);
    const TopAtom mdat = *Find(atoms, "mdat");
    const TopAtom moov = *Find(atoms, "moov");
    std::string filler(12 * 1048576 + 12345, '\0');
    // The pattern repeats every 251 bytes, which does not divide 1 MiB (1048576 = 4177 x 251 +
    // 149), so the same place in neighbouring steps holds different bytes.
    for (size_t i = 0; i < filler.size(); ++i) filler[i] = char(i * 7 % 251);
    // Put behind the old media data, so the chunk offsets stay right and only the size of 'mdat'
    // has to grow.
    before.insert(mdat.start + mdat.size, filler);
    SetBe32(before, mdat.start, uint32_t(mdat.size + filler.size()));
    ASSERT_EQ(Types(before), "ftyp wide mdat moov");

    const size_t wideStart = Find(atoms, "wide")->start;
    // Everything from 'wide' up to the movie atom, which is the part that shifts. moov.start was
    // read before the filler went in, hence the added size.
    const int64_t dataLength = int64_t(moov.start + filler.size() - wideStart);
    std::string moovBytes = before.substr(moov.start + filler.size());
    ShiftChunkOffsets(moovBytes, moov.size);
    const std::string expected =
        before.substr(0, wideStart) + moovBytes + before.substr(wideStart, size_t(dataLength));

    struct Row {
        bool cancel;
        size_t calls;  // progress reports
    };
    // Of the 13 steps the first is not reported, which leaves 12 reports. With a cancel the first
    // report is also the last, yet the remaining steps are still carried out, as the byte
    // comparison below shows.
    for (const Row& r : {Row{false, 12}, Row{true, 1}}) {
        SCOPED_TRACE(r.cancel ? "cancelled" : "not cancelled");
        const std::string path = Movie(before);
        RecordingProgress progress(r.cancel);
        std::string code;
        try {
            Rewrite(path, &progress);
        } catch (const XError& e) {
            code = e.GetCode();
        }
        EXPECT_EQ(code, r.cancel ? "BASE_USER_ABORT" : "");
        // A cancel is honoured once the movie is whole again.
        EXPECT_TRUE(ReadBytes(path) == expected);
        ExpectPlayableFastStart(path);

        // Reported after each step past 10 percent: 2 MiB of 12.5 is the first.
        const int64_t total = dataLength / 1000;
        ASSERT_EQ(progress.calls.size(), r.calls);
        // Progress counts in thousands of bytes, rounded down: 2 MiB is 2097152 bytes and is
        // reported as 2097.
        EXPECT_EQ(progress.calls[0], (std::pair<int64_t, int64_t>{2 * 1048576 / 1000, total}));
        if (!r.cancel) {
            EXPECT_EQ(progress.calls.back(), (std::pair{total, total}));
        }
        // Report i follows step i + 2, so report 1 stands at 3 MiB, or 3145. The last step is
        // shorter than 1 MiB, which is why the value is capped at the data length.
        for (size_t i = 1; i < progress.calls.size(); ++i) {
            EXPECT_EQ(progress.calls[i].first,
                      std::min<int64_t>((int64_t(i) + 2) * 1048576, dataLength) / 1000);
        }
    }
}

// Free atoms put between 'ftyp' and 'wide' (the chunk offsets moved with the
// media data): used in place when they fit, else the movie is shifted.
struct FreeSpaceCase {
    const char* name;
    std::vector<int32_t> freeExtra;  // each free atom's size: the movie atom's size plus this
    bool halves;                     // two free atoms of half the movie atom's size (+ extra)
    bool skipBetween;                // an 8-byte 'skip' atom between the two halves
    const char* layout;              // after the rewrite
};

class FastStartFreeSpace : public FastStartMovie,
                           public ::testing::WithParamInterface<FreeSpaceCase> {};

TEST_P(FastStartFreeSpace, UsesFreeSpaceOnlyWhereTheMovieAtomFitsWithRoomForAHeader) {
    const FreeSpaceCase& c = GetParam();
    std::string bytes = Source();
    const std::vector<TopAtom> atoms = TopLevel(bytes);
    const uint32_t moovSize = Find(atoms, "moov")->size;
    std::string inserted;
    if (c.halves) {
        // The halves add up to the movie atom's size plus the extra even when that size is odd:
        // 701 gives 350 and 351. Neither is large enough alone.
        const uint32_t first = moovSize / 2;
        inserted += Atom("free", std::string(first - 8, '\0'));
        if (c.skipBetween) inserted += Atom("skip", "");
        inserted += Atom("free", std::string(moovSize - first + c.freeExtra[0] - 8, '\0'));
    } else {
        for (int32_t extra : c.freeExtra)
            inserted += Atom("free", std::string(moovSize + extra - 8, '\0'));
    }
    const size_t at = Find(atoms, "wide")->start;
    // The media data moves up by the inserted size, so the chunk offsets need the same shift for
    // the movie to be playable before the rewrite.
    bytes.insert(at, inserted);
    ShiftChunkOffsets(bytes, uint32_t(inserted.size()));
    const std::string path = Movie(bytes);
    const std::vector<uint32_t> offsetsBefore = ChunkOffsets(bytes);

    Rewrite(path);

    const std::string after = ReadBytes(path);
    EXPECT_EQ(after.size(), bytes.size());
    EXPECT_EQ(Types(after), c.layout);
    // Moved in place: the media data and its chunk offsets stay, the old
    // movie atom is a free atom of its size.
    const bool inPlace = std::string(c.layout).rfind("ftyp moov", 0) == 0;
    // A layout that begins with "ftyp moov" means that the movie atom took the free space. In the
    // others it stands behind the free atoms, put there by a shift.
    if (inPlace) {
        EXPECT_EQ(ChunkOffsets(after), offsetsBefore);
        EXPECT_EQ(TopLevel(after).back().size, moovSize);
    }
    ExpectPlayableFastStart(path);
}

// The movie atom fits when the run of free atoms is exactly its size or at least 8 bytes longer,
// since any rest has to hold a free atom's header. For the extras -8 and 0 and a movie atom of 700
// bytes, the run is 692 + 700 = 1392 bytes and leaves a free atom of 692.
INSTANTIATE_TEST_SUITE_P(
    Layouts, FastStartFreeSpace,
    ::testing::Values(
        FreeSpaceCase{"ExactFit", {0}, false, false, "ftyp moov wide mdat free"},
        FreeSpaceCase{"FourBytesOverIsNotUsed", {4}, false, false, "ftyp free moov wide mdat"},
        FreeSpaceCase{
            "EightBytesOverGetsAFreeHeader", {8}, false, false, "ftyp moov free wide mdat free"},
        FreeSpaceCase{
            "LargerLeavesTheRestFree", {200}, false, false, "ftyp moov free wide mdat free"},
        FreeSpaceCase{
            "TooSmallThenLargerMakeOneRun", {-8, 0}, false, false, "ftyp moov free wide mdat free"},
        FreeSpaceCase{"RunOfTwoFreeAtoms", {0}, true, false, "ftyp moov wide mdat free"},
        FreeSpaceCase{"RunBrokenByAnotherAtomIsNotUsed",
                      {0},
                      true,
                      true,
                      "ftyp free skip free moov wide mdat"}),
    [](const ::testing::TestParamInfo<FreeSpaceCase>& info) { return info.param.name; });

// Movies whose atom tree cannot be trusted: a clear error, the file untouched.
struct MalformedCase {
    const char* name;
    std::string (*mangle)(std::string movie);
    const char* error;     // "" for a quiet return
    const char* log = "";  // what the console says, for a movie left as written
};

size_t StartOf(const std::string& b, const char* type) { return Find(TopLevel(b), type)->start; }

const MalformedCase kMalformed[] = {
    {"TruncatedMovieAtom", [](std::string b) { return b.substr(0, b.size() - 100); }, kError1},
    {"MediaDataSizeRunsPastTheEnd",
     [](std::string b) {
         // The atom does not start at offset 0, so a size equal to the whole file ends past it.
         SetBe32(b, StartOf(b, "mdat"), uint32_t(b.size()));
         return b;
     },
     kError1},
    {"AtomSizeBelowItsHeader",
     [](std::string b) {
         SetBe32(b, StartOf(b, "wide"), 4);
         return b;
     },
     kError1},
    {"SixtyFourBitSizeBeyondFourGiB",
     [](std::string b) {
         // 'wide' + 'mdat' become one mdat with a 64-bit size of 2^32 + its size.
         const size_t at = StartOf(b, "wide");
         const uint32_t size = Be32(b, StartOf(b, "mdat")) + 8;
         // A 32-bit size of 1 says that a 64-bit size follows the type. The new 16-byte header
         // takes the place of two 8-byte headers, so no other byte moves; the 1 in its upper half
         // adds 2^32 to the real length.
         b.replace(at, 16, Be32Bytes(1) + "mdat" + Be32Bytes(1) + Be32Bytes(size));
         return b;
     },
     "", "an atom size needs more than 32 bits"},
    {"NoMovieAtom", [](std::string b) { return b.substr(0, StartOf(b, "moov")); }, kError1},
    {"EmptyFile", [](std::string) { return std::string(); }, kError1},
    {"ChunkTableCountExceedsItsAtom",
     [](std::string b) {
         // 65536 entries of 4 bytes would need 262144 bytes, far more than the table's atom has.
         SetBe32(b, b.find("stco") + 8, 0x10000);
         return b;
     },
     kError5},
    {"SampleTableSizeLies",
     [](std::string b) {
         // The size field is the four bytes before the type. The top-level sizes stay right, so
         // the lie shows only when the tree inside the movie atom is walked.
         const size_t stbl = b.find("stbl") - 4;
         SetBe32(b, stbl, Be32(b, stbl) + 1000);
         return b;
     },
     kError5},
    {"ChunkOffsetWouldPassFourGiB",
     [](std::string b) {
         // This is 256 below 2^32, so adding the size of the movie atom passes what a 32-bit entry
         // can hold. That ends in a console line and not in an error.
         SetBe32(b, b.find("stco") + 12, 0xFFFFFF00u);
         return b;
     },
     "", "a chunk offset would pass 4 GiB"},
    {"MovieAtomNotLastAndNoRoom",
     [](std::string b) { return b + Atom("skip", std::string(16, 'x')); }, ""},
};

class FastStartMalformed : public FastStartMovie,
                           public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(FastStartMalformed, LeavesTheFileUnchanged) {
    const std::string bytes = GetParam().mangle(Source());
    const std::string path = Movie(bytes);
    EXPECT_EQ(RewriteError(path), GetParam().error);
    EXPECT_EQ(ReadBytes(path), bytes);
    const std::string log = qelsim::ConsoleText();
    // An empty text means that the console may not speak of a movie left as it is. This holds for
    // the cases that raise an error and for the movie atom with another atom behind it.
    if (*GetParam().log) {
        EXPECT_NE(log.find(GetParam().log), std::string::npos) << log;
    } else {
        EXPECT_EQ(log.find("left as it is"), std::string::npos) << log;
    }
}

// Media data whose last 8 bytes spell an 8-byte 'wide' atom: they are data,
// not a 'wide' before the movie atom, and move with the rest of it.
TEST_F(FastStartMovie, MediaDataEndingInTheBytesOfAWideAtomMovesWhole) {
    std::string before = Source();
    const TopAtom mdat = *Find(TopLevel(before), "mdat");
    // These bytes look just like an atom header directly in front of 'moov'. A walk from the start
    // of the file by atom sizes shows that they belong to 'mdat'.
    before.insert(mdat.start + mdat.size, Be32Bytes(8) + "wide");
    SetBe32(before, mdat.start, mdat.size + 8);
    ASSERT_EQ(Types(before), "ftyp wide mdat moov");
    const std::string path = Movie(before);

    Rewrite(path);

    const std::string after = ReadBytes(path);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(Types(after), "ftyp moov wide mdat");
    const TopAtom moved = *Find(TopLevel(after), "mdat");
    EXPECT_EQ(moved.size, mdat.size + 8);
    EXPECT_EQ(after.substr(moved.start, moved.size), before.substr(mdat.start, mdat.size + 8));
    ExpectPlayableFastStart(path);
}

INSTANTIATE_TEST_SUITE_P(Cases, FastStartMalformed, ::testing::ValuesIn(kMalformed),
                         [](const ::testing::TestParamInfo<MalformedCase>& info) {
                             return info.param.name;
                         });

// Movies whose movie atom needs more than the 32-bit counts of the file
// functions; sparse, so their gigabytes take no room on disk.
TEST_F(FastStartMovie, MovieAtomBeyondA32BitCountIsRefusedBeforeAnyWrite) {
    // 2415919104 bytes: this fits the 32-bit size field of an atom but is more than the 2147483647
    // that a signed 32-bit count can hold.
    constexpr uint32_t kHugeMoov = 0x90000000u;
    struct Case {
        const char* name;
        uint32_t freeBytes;  // a free atom before the media data, 0 for none
    };
    // The second case offers a free atom with 16 bytes more than the movie atom needs, so the
    // limit is tested for both ways of moving it.
    for (const Case c : {Case{"Shift", 0}, Case{"FreeSpace", kHugeMoov + 16}}) {
        SCOPED_TRACE(c.name);
        std::string head = Atom("ftyp", "qt  " + Be32Bytes(0) + "qt  ");
        const size_t freeAt = head.size();
        if (c.freeBytes) head += Be32Bytes(c.freeBytes) + "free";
        const std::string path = m_dir / "huge.mov";
        {
            // The stream has a block of its own, so it is closed and flushed before the file size
            // is read.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << head;
            if (c.freeBytes) out.seekp(std::streamoff(freeAt + c.freeBytes));
            out << Atom("mdat", std::string(64, 'm')) << Be32Bytes(kHugeMoov) << "moov";
        }
        // Only the header of the movie atom was written. Taking its 8 bytes off and adding the
        // full atom size gives the length at which the atom ends right at the end of the file.
        const auto size = std::filesystem::file_size(path) - 8 + kHugeMoov;
        std::filesystem::resize_file(path, size);
        // The free atom or the media data begins at offset 20, right behind 'ftyp', so a movie
        // atom written there would change the first 4096 bytes.
        const auto head4k = [&] {
            std::ifstream in(path, std::ios::binary);
            std::string bytes(4096, '\0');
            in.read(bytes.data(), std::streamsize(bytes.size()));
            return bytes;
        };
        const std::string before = head4k();

        // Stays empty when nothing is raised, which makes the comparison below fail.
        std::string reason;
        try {
            Rewrite(path);
        } catch (const XError& e) {
            EXPECT_EQ(e.GetCode(), kError1);
            for (const auto& p : e.GetParams())
                if (p.spec == "str reason") reason = p.value;
        }
        EXPECT_EQ(reason, "a read or write of more than 2147483647 bytes at once");
        EXPECT_EQ(std::filesystem::file_size(path), size);
        EXPECT_EQ(head4k(), before);
        std::filesystem::remove(path);
    }
}

// The open error comes through as it is, not as one of the numbered fast-start texts.
TEST_F(FastStartMovie, MissingFileRaisesTheOpenError) {
    EXPECT_EQ(RewriteError(m_dir / "none.mov"), "FILE_OPEN_FAILED");
}

// ---- PatchChunkOffsets on movie atoms built here

std::string Be64Bytes(uint64_t v) { return Be32Bytes(uint32_t(v >> 32)) + Be32Bytes(uint32_t(v)); }
std::string Stco(std::vector<uint32_t> entries) {
    std::string p = Be32Bytes(0) + Be32Bytes(uint32_t(entries.size()));
    for (uint32_t e : entries) p += Be32Bytes(e);
    return Atom("stco", p);
}
std::string Co64(std::vector<uint64_t> entries) {
    std::string p = Be32Bytes(0) + Be32Bytes(uint32_t(entries.size()));
    for (uint64_t e : entries) p += Be64Bytes(e);
    return Atom("co64", p);
}
// Nests the table as a movie does, so the walk has to pass through each level to reach it.
std::string Track(const std::string& table) {
    return Atom("trak", Atom("mdia", Atom("minf", Atom("stbl", table))));
}

// A plain search for the letters would turn the 7 in the user data into 107; only a table reached
// through a track may change.
TEST(PatchChunkOffsets, AddsTheDeltaToStcoAndCo64OfEveryTrackOnly) {
    // A user-data text that spells "stco" must stay as it is.
    const std::string udta =
        Atom("udta", Atom("name", "stco" + Be32Bytes(0) + Be32Bytes(1) + Be32Bytes(7)));
    // The block starts with a 'wide' atom, so the movie atom has to be looked for and not taken to
    // be at byte 0. The entry of 2^33 shows that co64 entries are added up in 64 bits.
    std::string moov = Atom("wide", "") + Atom("moov", udta + Track(Stco({10, 20})) +
                                                           Track(Co64({uint64_t(1) << 33, 5})));
    const std::string expected =
        Atom("wide", "") + Atom("moov", udta + Track(Stco({110, 120})) +
                                            Track(Co64({(uint64_t(1) << 33) + 100, 105})));
    PatchChunkOffsets(moov.data(), int64_t(moov.size()), 100);
    EXPECT_EQ(moov, expected);
}

// A crafted tree of thousands of nested track atoms is refused, not walked
// until the stack runs out.
TEST(PatchChunkOffsets, TreeNestedTooDeepRaisesError5) {
    std::string tree = Stco({1});
    // Each round adds one more 8-byte header around the tree, over 160000 bytes in the end. All
    // sizes are correct, so the depth is the only reason to refuse it.
    for (int i = 0; i < 20000; ++i) tree = Atom("trak", tree);
    std::string moov = Atom("moov", tree);
    const std::string before = moov;
    std::string code;
    try {
        PatchChunkOffsets(moov.data(), int64_t(moov.size()), 100);
    } catch (const XError& e) {
        code = e.GetCode();
    }
    EXPECT_EQ(code, kError5);
    // The refusal must leave the innermost chunk entry as it was.
    EXPECT_EQ(moov, before);
}

TEST(PatchChunkOffsets, BlockWithoutAMovieAtomRaisesError1) {
    std::string block = Atom("free", std::string(8, '\0'));
    std::string code;
    try {
        PatchChunkOffsets(block.data(), int64_t(block.size()));
    } catch (const XError& e) {
        code = e.GetCode();
    }
    EXPECT_EQ(code, kError1);
}

}  // namespace
