/*
 * Checks the export file writer against real files in a temporary directory, while the simulator
 * counts writes and makes chosen writes, closes or allocations fail. Bytes given to Write collect
 * in a buffer and go out one whole buffer at a time; Finish writes the tail and closes the file. A
 * writer destroyed without Finish still writes its pending bytes, but after a failure it deletes
 * the file. CloseAndDelete discards the file at any point, even after Finish. The simulator's
 * counters and armed failures are shared state, so tests that loop over failures reset them
 * between passes.
 */
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/FileLocator.h"
#include "core/XError.h"
#include "qelsim/CoreEvents.h"
#include "qelsim/Files.h"
#include "qelsim/Memory.h"
#include "qelsim/Sim.h"

#include "ImportExport/common/DefaultExportWriter.h"
#include "support/RaisedCode.h"
#include "support/TempDir.h"
#include "support/WholeFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Widens char by char, which is right for ASCII paths only.
std::u16string Host(const std::string& posix) { return std::u16string(posix.begin(), posix.end()); }

// Bytes that differ from piece to piece, so a repeated or lost piece shows.
Bytes Pattern(size_t size, uint32_t seed) {
    Bytes b(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& v : b) {
        // A linear congruential step; the top byte is used because the low bits of such a
        // generator repeat after a short period. The same seed gives the same bytes again.
        x = x * 1103515245u + 12345u;
        v = uint8_t(x >> 24);
    }
    return b;
}

Bytes Contents(const std::string& path) { return qeltest::ReadWholeFile(path); }

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

int64_t FileSize(const std::string& path) { return int64_t(std::filesystem::file_size(path)); }

using qeltest::RaisedCode;

class ExportWriterTest : public testing::Test {
protected:
    std::unique_ptr<DefaultExportWriter> Make(bool direct, uint64_t bufferSize) {
        return std::make_unique<DefaultExportWriter>(Host(m_file).c_str(), direct, bufferSize);
    }

    TempDir m_dir;
    // Must stay below m_dir, since members are initialized in order of declaration and this path
    // is built from it.
    std::string m_file = m_dir / "clip.mxf";
};

// --- What reaches the file -----------------------------------------------

struct ContentCase {
    // Also becomes the name of the test instance, so it may hold only letters, digits and
    // underscores and must be unique.
    const char* name;
    bool direct;
    uint64_t bufferSize;     // as given
    uint64_t effectiveSize;  // as used
    std::vector<size_t> pieces;
};

class ExportWriterContents : public ExportWriterTest,
                             public testing::WithParamInterface<ContentCase> {};

// Follows the file size after each piece. With a buffer of 1000 the pieces 1, 999, 1000, 2500, 0,
// 7 and 3001 make 7508 bytes: seven whole buffers, then a tail of 508 from Finish, so eight
// writes.
TEST_P(ExportWriterContents, FileIsTheWritesInOrderAcrossBufferBoundaries) {
    const ContentCase& c = GetParam();
    auto writer = Make(c.direct, c.bufferSize);
    EXPECT_EQ(writer->GetBufferSize(), c.effectiveSize);
    Bytes expected;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
        Bytes piece = Pattern(c.pieces[i], uint32_t(i));
        expected.insert(expected.end(), piece.begin(), piece.end());
        // The answer is the running total accepted, including bytes that still wait in the buffer.
        EXPECT_EQ(writer->Write(piece.data(), int32_t(piece.size())), int64_t(expected.size()));
        // Only whole buffers have gone out so far.
        EXPECT_EQ(FileSize(m_file), int64_t(expected.size() / c.effectiveSize * c.effectiveSize));
    }
    writer->Finish();
    EXPECT_EQ(Contents(m_file), expected);
    const int fullBuffers = int(expected.size() / c.effectiveSize);
    // An empty tail must cause no write, which the cases of whole buffers only check.
    const int tail = expected.size() % c.effectiveSize ? 1 : 0;
    EXPECT_EQ(qelsim::WriteCount(), fullBuffers + tail);
    writer.reset();  // nothing more after Finish
    EXPECT_EQ(Contents(m_file), expected);
    EXPECT_EQ(qelsim::WriteCount(), fullBuffers + tail);
}

// A direct buffer size is rounded up to the alignment, so 5000 becomes 8192 and 10010 bytes go out
// as one buffer and a tail of 1818. A size of 0 selects 4 MiB; there the second piece, of one
// byte, completes the first buffer exactly.
INSTANTIATE_TEST_SUITE_P(
    Modes, ExportWriterContents,
    testing::Values(
        ContentCase{
            "BufferedAcrossBoundaries", false, 1000, 1000, {1, 999, 1000, 2500, 0, 7, 3001}},
        ContentCase{"BufferedWholeBuffersOnly", false, 1000, 1000, {1000, 2000}},
        ContentCase{"DirectAcrossBoundaries", true, 8192, 8192, {4096, 4097, 1, 20000, 3}},
        ContentCase{"DirectWholeBuffersOnly", true, 4096, 4096, {4096, 4096}},
        ContentCase{"DirectBufferRoundedToAlignment", true, 5000, 8192, {5000, 5000, 10}},
        ContentCase{"DefaultBufferIs4MiB", false, 0, 0x400000, {0x3FFFFF, 1, 0x500000}}),
    [](const testing::TestParamInfo<ContentCase>& info) { return info.param.name; });

TEST_F(ExportWriterTest, OneLargeWriteGoesOutInWholeBuffersAndLeavesTheRestPending) {
    auto writer = Make(false, 0);
    Bytes data = Pattern(10 << 20, 7);
    // 10 MiB through the default 4 MiB buffer gives two writes at once, and 2 MiB stay pending
    // until Finish.
    EXPECT_EQ(writer->Write(data.data(), int32_t(data.size())), 10 << 20);
    EXPECT_EQ(qelsim::WriteCount(), 2);
    EXPECT_EQ(FileSize(m_file), 8 << 20);
    writer->Finish();
    EXPECT_EQ(Contents(m_file), data);
}

TEST_F(ExportWriterTest, EmptyOrNullWritesAnswerTheTotal) {
    auto writer = Make(false, 16);
    Bytes data = Pattern(5, 1);
    writer->Write(data.data(), 5);
    // A zero or negative count and a null pointer are accepted without an error and leave the
    // total at 5.
    EXPECT_EQ(writer->Write(data.data(), 0), 5);
    EXPECT_EQ(writer->Write(data.data(), -3), 5);
    EXPECT_EQ(writer->Write(nullptr, 4), 5);
    EXPECT_EQ(writer->GetBytesWritten(), 5);
}

TEST_F(ExportWriterTest, WithoutFinishTheDestructorStillWritesThePendingBytes) {
    for (bool direct : {false, true}) {
        Bytes data = Pattern(4096 + 100, direct);
        // The temporary writer is destroyed at the end of this statement, so the 100 bytes past
        // the first buffer are in the file before it is read. The second pass must replace the
        // file of the first.
        Make(direct, 4096)->Write(data.data(), int32_t(data.size()));
        EXPECT_EQ(Contents(m_file), data) << "direct " << direct;
    }
}

TEST_F(ExportWriterTest, TheFactoryGivesASharedWriterOnThePath) {
    Bytes data = Pattern(10, 3);
    {
        // The inner scope releases the last reference, so the writer is gone before the file is
        // read.
        boost::shared_ptr<ExportWriter> writer =
            ExportWriter::CreateDefaultWriter(Host(m_file).c_str(), 0, false);
        EXPECT_EQ(std::u16string(writer->GetPath()), Host(m_file));
        writer->Write(data.data(), 10);
        writer->Finish();
    }
    EXPECT_EQ(Contents(m_file), data);
}

TEST_F(ExportWriterTest, NewFilesAreReadableAndWritableByAllNotExecutable) {
    // With a umask of 0 the file shows exactly the mode bits the writer asked for. The old mask is
    // put back at the end because it belongs to the whole process.
    const mode_t old = ::umask(0);
    for (bool direct : {false, true}) {
        Bytes data = Pattern(5000, 1);
        auto writer = Make(direct, 4096);
        writer->Write(data.data(), int32_t(data.size()));
        writer->Finish();
        struct stat st {};
        ASSERT_EQ(::stat(m_file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666u) << "direct " << direct;
    }
    ::umask(old);
}

// --- Discarding -----------------------------------------------------------

TEST_F(ExportWriterTest, CloseAndDeleteRemovesTheFileAndDropsThePendingBytes) {
    // 250 bytes through a buffer of 100 write two buffers and leave 50 pending. The count of 2 at
    // the end proves that neither CloseAndDelete, Finish nor the destructor wrote those 50.
    auto writer = Make(false, 100);
    Bytes data = Pattern(250, 1);
    writer->Write(data.data(), 250);
    writer->CloseAndDelete();
    EXPECT_FALSE(Exists(m_file));
    EXPECT_EQ(writer->GetBytesWritten(), 0);
    // After the discard the writer stays callable but inert: Write and GetFreeSpace answer 0, and
    // Finish neither raises nor brings the file back.
    EXPECT_EQ(writer->Write(data.data(), 250), 0);
    EXPECT_EQ(writer->GetFreeSpace(), 0u);
    writer->Finish();
    writer.reset();
    EXPECT_FALSE(Exists(m_file));
    EXPECT_EQ(qelsim::WriteCount(), 2);
    EXPECT_TRUE(qelsim::CoreEvents().empty());
}

TEST_F(ExportWriterTest, CloseAndDeleteAfterFinishDiscardsTheFinishedFile) {
    auto writer = Make(true, 4096);
    Bytes data = Pattern(10, 1);
    writer->Write(data.data(), 10);
    writer->Finish();
    writer->CloseAndDelete();
    EXPECT_FALSE(Exists(m_file));
}

// --- Failures -------------------------------------------------------------

// Writes 2.5 buffers' worth in pieces, then finishes; on any error discards
// the file as the export pipeline does. Answers whether it raised.
bool ExportOrDiscard(DefaultExportWriter& writer, bool discard) {
    try {
        for (uint32_t i = 0; i < 10; ++i) {
            Bytes piece = Pattern(1024, i);
            writer.Write(piece.data(), int32_t(piece.size()));
        }
        writer.Finish();
        return false;
    } catch (const XError&) {
        // Without the discard the destructor of the caller's writer has to remove the file.
        if (discard) writer.CloseAndDelete();
        return true;
    }
}

// Tries each of the three writes as the failing one, in both modes, with and without an explicit
// discard. The third is the tail, which fails inside Finish.
TEST_F(ExportWriterTest, AFailureAtAnyWriteLeavesNoFile) {
    for (bool direct : {false, true}) {
        for (bool discard : {true, false}) {
            // 10 KiB through 4 KiB: two whole buffers and the tail.
            for (int failAt = 1; failAt <= 3; ++failAt) {
                // Resets the write count first, as failAt counts from the start of this pass.
                qelsim::ResetAll();
                qelsim::FailWriteAt(failAt);
                {
                    // The writer must be destroyed before the check, because without a discard it
                    // is the destructor that deletes the file.
                    auto writer = Make(direct, 4096);
                    EXPECT_TRUE(ExportOrDiscard(*writer, discard));
                }
                EXPECT_FALSE(Exists(m_file))
                    << "direct " << direct << ", discard " << discard << ", write " << failAt;
            }
        }
    }
    // A run without failures confirms that the export makes exactly three writes, so the loop
    // above left none out.
    qelsim::ResetAll();
    {
        auto writer = Make(false, 4096);
        EXPECT_FALSE(ExportOrDiscard(*writer, true));
    }
    EXPECT_EQ(FileSize(m_file), 10240);
    EXPECT_EQ(qelsim::WriteCount(), 3);
}

TEST_F(ExportWriterTest, AfterAFailedWriteEveryWriteAndFinishRaisesAndWritesNothing) {
    auto writer = Make(false, 100);
    Bytes data = Pattern(150, 1);
    qelsim::FailWriteAt(1);
    EXPECT_EQ(RaisedCode([&] { writer->Write(data.data(), 150); }), "FILE_WRITE_FAILED");
    // Bytes of a failed Write are not counted, not even the 50 that would only have been buffered.
    EXPECT_EQ(writer->GetBytesWritten(), 0);
    // The caller retries the same bytes: refused, not written a second time.
    EXPECT_EQ(RaisedCode([&] { writer->Write(data.data(), 150); }), "FILE_WRITE_FAILED");
    EXPECT_EQ(RaisedCode([&] { writer->Finish(); }), "FILE_WRITE_FAILED");
    // The one write is the failed attempt itself; the retry and Finish were refused before they
    // reached the file.
    EXPECT_EQ(qelsim::WriteCount(), 1);
    EXPECT_EQ(FileSize(m_file), 0);
}

TEST_F(ExportWriterTest, AFailedFinishRaisesAndTheFileIsDiscardedNotKept) {
    auto writer = Make(true, 4096);
    Bytes data = Pattern(5000, 1);
    writer->Write(data.data(), 5000);
    // 5000 bytes make one whole buffer of 4096 and a tail of 904, so the second write happens in
    // Finish.
    qelsim::FailWriteAt(2);  // the tail
    EXPECT_EQ(RaisedCode([&] { writer->Finish(); }), "FILE_WRITE_FAILED");
    EXPECT_EQ(FileSize(m_file), 4096);  // still there for CloseAndDelete
    writer.reset();
    EXPECT_FALSE(Exists(m_file));
}

// A close can report that data did not reach the disk, so its failure must fail the export even
// though the writes went well.
TEST_F(ExportWriterTest, AFailedCloseFailsTheFinishInBothModesAndTheFileIsDiscarded) {
    for (bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "direct" : "buffered");
        auto writer = Make(direct, 4096);
        Bytes data = Pattern(5000, 1);
        writer->Write(data.data(), 5000);
        qelsim::FailClosesOnPath(m_file);
        EXPECT_EQ(RaisedCode([&] { writer->Finish(); }), "FILE_CLOSE_FAILED");
        writer.reset();
        EXPECT_FALSE(Exists(m_file));
        // Disarms the close failure, which is tied to the path that the next pass uses again.
        qelsim::ResetAll();
    }
}

// In direct mode the tail is written through a second open of the file, since unbuffered writes
// need whole aligned blocks. If closing the first handle fails, Finish must stop there.
TEST_F(ExportWriterTest, AFailedCloseOfTheDirectOpenBeforeTheTailFailsTheFinish) {
    auto writer = Make(true, 4096);
    Bytes data = Pattern(5000, 1);
    writer->Write(data.data(), 5000);
    qelsim::FailCloseAt(1);  // the unbuffered handle, closed before the tail's open
    EXPECT_EQ(RaisedCode([&] { writer->Finish(); }), "FILE_CLOSE_FAILED");
    EXPECT_EQ(qelsim::WriteCount(), 1);  // no tail after it
    writer.reset();
    EXPECT_FALSE(Exists(m_file));
}

TEST_F(ExportWriterTest, AFailedTailInTheDestructorIsLoggedAndTheFileDeleted) {
    auto writer = Make(false, 4096);
    Bytes data = Pattern(5000, 1);
    writer->Write(data.data(), 5000);
    qelsim::FailWriteAt(2);
    // An exception leaving a destructor would end the program, so the failure can show only as a
    // logged event and the missing file.
    EXPECT_NO_THROW(writer.reset());
    EXPECT_FALSE(Exists(m_file));
    auto events = qelsim::CoreEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, qelsim::CoreEventKind::XError);
    EXPECT_NE(events[0].text.find("FILE_WRITE_FAILED"), std::string::npos);
}

// --- Construction -----------------------------------------------------------

TEST_F(ExportWriterTest, PathsThatDoNotFitOrAreMissingAreRefusedAndMakeNoFile) {
    // Too long, empty and null paths share one message, while a relative path is refused with its
    // own code. The folder must still be empty after all four.
    const std::string longPath = m_dir / std::string(300, 'a');
    const std::u16string longHost = Host(longPath);
    EXPECT_EQ(RaisedCode([&] { DefaultExportWriter(longHost.c_str(), false, 0); }),
              "Unable to open file for writing.");
    EXPECT_EQ(RaisedCode([&] { DefaultExportWriter(u"", false, 0); }),
              "Unable to open file for writing.");
    EXPECT_EQ(RaisedCode([&] { DefaultExportWriter(nullptr, false, 0); }),
              "Unable to open file for writing.");
    EXPECT_EQ(RaisedCode([&] { DefaultExportWriter(u"relative.mxf", false, 0); }), "CORE_BAD_PATH");
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.path()));
}

TEST_F(ExportWriterTest, APathOfTheLongestLengthIsKeptWhole) {
    std::string name = m_dir.path() + "/";
    // Pads the name to exactly the limit, the longest path that must still be accepted.
    name += std::string(kMaxHostPathLength - name.size(), 'b');
    ASSERT_EQ(name.size(), kMaxHostPathLength);
    DefaultExportWriter writer(Host(name).c_str(), false, 0);
    writer.Finish();
    EXPECT_EQ(std::u16string(writer.GetPath()), Host(name));
    EXPECT_TRUE(Exists(name));
}

TEST_F(ExportWriterTest, ABufferThatCannotBeHadIsRefusedAndMakesNoFile) {
    qelsim::FailAllocationAt(1);
    EXPECT_EQ(RaisedCode([&] { Make(false, 0); }), "Unable to allocate XDCAM write buffer.");
    // Larger than one file write can take.
    EXPECT_EQ(RaisedCode([&] { Make(false, uint64_t(1) << 31); }),
              "Unable to allocate XDCAM write buffer.");
    EXPECT_FALSE(Exists(m_file));
}

TEST_F(ExportWriterTest, AFileThatCannotBeOpenedPassesTheFileError) {
    const std::u16string path = Host(m_dir / "no/such/folder.mxf");
    // The error of the file layer arrives with its own code, unlike the refused paths above.
    EXPECT_EQ(RaisedCode([&] { DefaultExportWriter(path.c_str(), true, 0); }), "FILE_OPEN_FAILED");
}

// --- Free space -------------------------------------------------------------

struct SpaceCase {
    const char* name;
    uint64_t freeBytes;
    bool volumeAnswers;
    bool pathAnswers;
    uint32_t kilobytes;
};

class ExportWriterFreeSpace : public ExportWriterTest,
                              public testing::WithParamInterface<SpaceCase> {};

// Mounts the temporary directory as drive E, so the writer's drive path leads to a real file. The
// Clip folder must exist before the writer opens a file in it.
TEST_P(ExportWriterFreeSpace, IsTheVolumesFreeKilobytesSaturated) {
    const SpaceCase& c = GetParam();
    qelsim::VolumeSpec volume{'E', m_dir.path(), u"DISC"};
    volume.freeBytes = c.freeBytes;
    volume.volumeSpaceAnswers = c.volumeAnswers;
    volume.pathSpaceAnswers = c.pathAnswers;
    qelsim::MountVolume(volume);
    std::filesystem::create_directory(m_dir / "Clip");
    DefaultExportWriter writer(u"E:\\Clip\\C0001.MXF", false, 0);
    EXPECT_EQ(writer.GetFreeSpace(), c.kilobytes);
}

// 2047 bytes round down to 1 KB. 5 * 2^42 bytes are 5 * 2^32 KB, whose low 32 bits are 0, so a
// wrapped result would show as 0 and not as the maximum. When the volume query does not answer,
// the folder path is asked; when neither answers, the result is 0.
INSTANTIATE_TEST_SUITE_P(
    Volumes, ExportWriterFreeSpace,
    testing::Values(SpaceCase{"FiveGiB", 5ull << 30, true, true, 5u << 20},
                    SpaceCase{"RoundedDown", 2047, true, true, 1},
                    SpaceCase{"LargestThatFits", 0xFFFFFFFFull << 10, true, true, 0xFFFFFFFFu},
                    SpaceCase{"SaturatesNotWraps", 5ull << 42, true, true, 0xFFFFFFFFu},
                    SpaceCase{"FromTheFolderPath", 3ull << 20, false, true, 3u << 10},
                    SpaceCase{"NeitherAnswers", 3ull << 20, false, false, 0}),
    [](const testing::TestParamInfo<SpaceCase>& info) { return info.param.name; });

}  // namespace
