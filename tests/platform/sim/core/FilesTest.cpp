/*
 * Drives the NV file calls against real files in a temporary folder and checks contents, refused
 * arguments and scripted disk failures. A handle lasts as long as its UniqueFileRec, so tests use
 * inner blocks or reset before reading the file back. The write counter includes a write that
 * fails by script but not those refused for their arguments. The last test lists mounted volumes
 * instead.
 */
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/FileLocator.h"
#include "core/Files.h"
#include "core/Memory.h"
#include "core/Volumes.h"
#include "core/XError.h"
#include "qelsim/Files.h"

#include "support/TempDir.h"
#include "support/WholeFile.h"

namespace {

class FilesTest : public testing::Test {
protected:
    FilesTest() : m_locator(AFileLocator::New()) {
        m_locator->SetPath((m_dir / "out.bin").c_str());
    }

    UniqueFileRec Open(int32_t mode) { return UniqueFileRec(NVOpenFile(*m_locator, mode)); }
    // Appends by default; a test that overwrites passes kFilePosStart with an offset.
    void Write(fileRec* f, const std::string& bytes, int32_t mode = kFilePosEnd, int64_t at = 0) {
        NVWriteFile(f, bytes.data(), int32_t(bytes.size()), at, mode);
    }
    // Reads by path without the NV calls, so a fault in them cannot hide itself. Callers let go of
    // their handle first.
    std::string Contents() {
        return qeltest::ReadWholeFile<std::string>(m_locator->GetPosixPath());
    }

    TempDir m_dir;
    std::unique_ptr<AFileLocator> m_locator;
};

TEST_F(FilesTest, WritesAppendAtTheEndAndReadBack) {
    {
        auto f = Open(kFileOpenNewForWriting);
        Write(f.get(), "abc");
        Write(f.get(), "def", kFilePosEndTail);
        EXPECT_EQ(NVGetFileSize(f.get()), 6);
    }
    EXPECT_EQ(Contents(), "abcdef");
    auto f = Open(kFileOpenRead);
    char buffer[16] = {};
    // Four bytes from offset 1 leave the position at 5, so one byte remains for the next read and
    // none for the last.
    EXPECT_EQ(NVReadFile(f.get(), buffer, 4, 1, kFilePosStart), 4);
    EXPECT_EQ(std::string(buffer, 4), "bcde");
    EXPECT_EQ(NVReadFile(f.get(), buffer, 16, 0, kFilePosCurrent), 1);  // the rest: "f"
    EXPECT_EQ(NVReadFile(f.get(), buffer, 16, 0, kFilePosCurrent), 0);
}

// The braces end one handle before the next open of the same file.
TEST_F(FilesTest, OpenModesCreateEmptyOrKeepTheFile) {
    { Write(Open(kFileOpenNewForWriting).get(), "old content"); }
    { Write(Open(kFileOpenWrite).get(), "+"); }  // mode 2: existing file, appended to
    EXPECT_EQ(Contents(), "old content+");
    { Open(kFileOpenNewForWriting | kFileOpenDirect); }  // mode 26
    EXPECT_EQ(Contents(), "");
}

TEST_F(FilesTest, FilesOpenedWithAllAccessBitsAreNotExecutable) {
    { UniqueFileRec f(NVOpenFile(*m_locator, kFileOpenNewForWriting, 0x1FF)); }
    struct stat st {};
    ASSERT_EQ(::stat(m_locator->GetPosixPath().c_str(), &st), 0);
    // The access asked for, 0x1FF, is octal 777; the mask 0111 picks out its three execute bits.
    EXPECT_EQ(st.st_mode & 0111, 0u);
}

TEST_F(FilesTest, DirectWritesMustBeAlignedAndTheTailGoesThroughABufferedOpen) {
    // Two units long, so that one unit starting at block + 1 still lies inside the memory and the
    // refusal is about the address alone.
    UniqueNvPtr<char> block(
        static_cast<char*>(NvNewAlignedPtr(2 * kFileDirectAlignment, kFileDirectAlignment)));
    std::memset(block.get(), 'a', 2 * kFileDirectAlignment);
    {
        auto f = Open(kFileOpenNewForWriting | kFileOpenDirect);
        NVWriteFile(f.get(), block.get(), kFileDirectAlignment, 0, kFilePosEnd);
        // True only for the alignment error: another code, or no raise at all, gives false. The
        // code is compared first, so the parameter is looked up only on the expected error.
        auto refused = [&](const char* data, int32_t count) {
            try {
                NVWriteFile(f.get(), data, count, 0, kFilePosEnd);
            } catch (const XError& e) {
                return e.GetCode() == "CORE_INVALID_VALUE" &&
                       *e.FindParam("str valName") == "alignment";
            }
            return false;
        };
        EXPECT_TRUE(refused(block.get() + 1, kFileDirectAlignment));  // address
        EXPECT_TRUE(refused(block.get(), 100));                       // count
        // The refused writes must leave the file usable and its end aligned.
        NVWriteFile(f.get(), block.get(), kFileDirectAlignment, 0, kFilePosEnd);
    }
    { Write(Open(kFileOpenWrite).get(), "tail", kFilePosEndTail); }
    {
        auto f = Open(kFileOpenWrite | kFileOpenDirect);  // the end is no longer aligned
        EXPECT_THROW(NVWriteFile(f.get(), block.get(), kFileDirectAlignment, 0, kFilePosEnd),
                     XError);
    }
    EXPECT_EQ(Contents(), std::string(2 * kFileDirectAlignment, 'a') + "tail");
    // Two aligned writes and the tail; the three refused ones are not counted.
    EXPECT_EQ(qelsim::WriteCount(), 3);
}

TEST_F(FilesTest, AbsoluteWritesOverwriteInPlaceAndTruncateShortens) {
    auto f = Open(kFileOpenNewForWriting);
    Write(f.get(), "0123456789");
    // From offset 3 this gives 012xy56789, and the cut to 8 bytes leaves 012xy567.
    Write(f.get(), "xy", kFilePosStart, 3);
    NVTruncateFile(f.get(), 8);
    f.reset();
    EXPECT_EQ(Contents(), "012xy567");
}

TEST_F(FilesTest, OpeningAMissingFileOrFolderRaisesWithThePath) {
    // The parent folder is missing, so even the mode that creates files cannot succeed.
    m_locator->SetPath((m_dir / "no/such/dir.bin").c_str());
    try {
        Open(kFileOpenNewForWriting);
        FAIL() << "not raised";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetCode(), "FILE_OPEN_FAILED");
        EXPECT_EQ(*e.FindParam("str path"), m_dir / "no/such/dir.bin");
    }
    EXPECT_THROW(Open(kFileOpenRead), XError);
}

TEST_F(FilesTest, BadArgumentsAreRefused) {
    EXPECT_THROW(Open(0), XError);
    EXPECT_THROW(Open(kFileOpenCreate | kFileOpenRead), XError);
    EXPECT_THROW(Open(0x4 | kFileOpenWrite), XError);
    auto f = Open(kFileOpenNewForWriting);
    // Null data is refused for a positive count, while a count of 0 needs no data and is accepted
    // below.
    EXPECT_THROW(NVWriteFile(f.get(), nullptr, 4, 0, kFilePosEnd), XError);
    EXPECT_THROW(NVWriteFile(f.get(), "ab", -1, 0, kFilePosEnd), XError);
    EXPECT_THROW(NVWriteFile(f.get(), "ab", 2, 0, 3), XError);
    EXPECT_THROW(NVWriteFile(nullptr, "ab", 2, 0, kFilePosEnd), XError);
    NVWriteFile(f.get(), nullptr, 0, 0, kFilePosEnd);  // nothing to write
    EXPECT_EQ(qelsim::WriteCount(), 0);
}

TEST_F(FilesTest, WritingAReadOnlyFileRaises) {
    { Open(kFileOpenNewForWriting); }
    auto f = Open(kFileOpenRead);
    EXPECT_THROW(Write(f.get(), "x"), XError);
}

TEST_F(FilesTest, TheScriptedWriteFailsLikeAFullDiskAndWritesNothing) {
    // Writes are numbered from 1, so "one" goes through, "two" fails and "three" works again.
    qelsim::FailWriteAt(2);
    auto f = Open(kFileOpenNewForWriting);
    Write(f.get(), "one");
    try {
        Write(f.get(), "two");
        FAIL() << "not raised";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetCode(), "FILE_WRITE_FAILED");
        // 28 is ENOSPC, no space left on the device.
        EXPECT_EQ(*e.FindParam("int32 errno"), "28");
    }
    Write(f.get(), "three");
    f.reset();
    EXPECT_EQ(Contents(), "onethree");
    EXPECT_EQ(qelsim::WriteCount(), 3);
}

TEST_F(FilesTest, WritesOnAScriptedPathFailAndOthersDoNot) {
    // Keyed by POSIX path and not by number, so the second write fails too.
    qelsim::FailWritesOnPath(m_locator->GetPosixPath());
    auto f = Open(kFileOpenNewForWriting);
    EXPECT_THROW(Write(f.get(), "a"), XError);
    EXPECT_THROW(Write(f.get(), "b"), XError);
    std::unique_ptr<AFileLocator> other(AFileLocator::New());
    other->SetPath((m_dir / "other.bin").c_str());
    UniqueFileRec g(NVOpenFile(*other, kFileOpenNewForWriting));
    Write(g.get(), "fine");
    EXPECT_EQ(NVGetFileSize(g.get()), 4);
}

TEST(Volumes, ScanListsTheMountedVolumesInDriveOrder) {
    EXPECT_TRUE(NVScanDrives().empty());
    qelsim::MountVolume({'G', "/tmp", u"SECOND", 2, false, 7});
    // Mounted second and in lower case, yet listed first and as E.
    qelsim::MountVolume({'e', "/tmp", u"XDCAM", 1, true, 42});
    auto drives = NVScanDrives();
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].rootPath, u"E:\\");
    EXPECT_EQ(drives[0].name, u"XDCAM");
    EXPECT_EQ(drives[0].group, 1);
    EXPECT_TRUE(drives[0].available);
    EXPECT_EQ(drives[0].infoValue, 42u);
    EXPECT_EQ(drives[1].rootPath, u"G:\\");
    EXPECT_FALSE(drives[1].available);
}

}  // namespace
