/*
 * Maps host paths to POSIX paths through a mounted volume and checks what a locator does with the
 * result: file queries, the parent folder and free space. The fixture mounts drive E on a
 * temporary folder, so a path such as E:\a.bin reaches a real file. Free space comes from the
 * script when one is set for the volume and from the real file system otherwise.
 */
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "core/FileLocator.h"
#include "core/Volumes.h"
#include "core/XError.h"
#include "qelsim/Files.h"

#include "support/TempDir.h"

namespace {

// The caller owns the locator; if SetPath raises, the pointer frees it on the way out.
std::unique_ptr<AFileLocator> Locator(const char* path) {
    std::unique_ptr<AFileLocator> locator(AFileLocator::New());
    locator->SetPath(path);
    return locator;
}

// An empty result means that the path was accepted.
std::string RaisedCode(const char* path) {
    try {
        Locator(path);
    } catch (const XError& e) {
        return e.GetCode();
    }
    return "";
}

class FileLocatorTest : public testing::Test {
protected:
    void SetUp() override { qelsim::MountVolume({'E', m_dir.path() + "/", u"DISC"}); }
    TempDir m_dir;
};

TEST_F(FileLocatorTest, HostPathsMapToPosixPaths) {
    // Drive letters match in either case, both slashes separate, and a single leading one makes a
    // path from the POSIX root. Bytes beyond ASCII pass unchanged.
    struct Case {
        const char* host;
        std::string posix;
    } cases[] = {
        {"E:\\Clip\\C0001.MXF", m_dir / "Clip/C0001.MXF"},
        {"e:/Clip/C0001.MXF", m_dir / "Clip/C0001.MXF"},
        {"E:\\", m_dir.path() + "/"},
        {"\\tmp\\x.mxf", "/tmp/x.mxf"},
        {"/tmp/x.mxf", "/tmp/x.mxf"},
        {"/tmp/caf\xC3\xA9.mov", "/tmp/caf\xC3\xA9.mov"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Locator(c.host)->GetPosixPath(), c.posix) << c.host;
    }
}

TEST_F(FileLocatorTest, PathsThatDoNotMapAreRefused) {
    // In order: empty, relative, a drive that is not mounted, a drive without a separator, and
    // network paths in both spellings.
    const char* refused[] = {"",
                             "media\\a.mxf",
                             "C:\\media\\a.mxf",
                             "E:Clip",
                             "\\\\server\\share\\a.mxf",
                             "//server/share/a.mxf"};
    for (const char* path : refused) {
        EXPECT_EQ(RaisedCode(path), "CORE_BAD_PATH") << path;
    }
}

TEST_F(FileLocatorTest, ALongPathIsRefusedNeverCut) {
    // The slash and kMaxHostPathLength - 1 letters give exactly the limit; one more letter must
    // raise.
    std::string fits = "/" + std::string(kMaxHostPathLength - 1, 'a');
    EXPECT_EQ(Locator(fits.c_str())->GetPosixPath(), fits);
    std::string tooLong = fits + "a";
    EXPECT_EQ(RaisedCode(tooLong.c_str()), "CORE_PATH_TOO_LONG");
}

TEST_F(FileLocatorTest, ARefusedPathKeepsTheEarlierOne) {
    auto locator = Locator("/tmp/a");
    EXPECT_THROW(locator->SetPath("relative"), XError);
    EXPECT_EQ(locator->GetPosixPath(), "/tmp/a");
}

TEST_F(FileLocatorTest, FullPathIsTheHostPathAsSetAndMustFitTheBuffer) {
    auto locator = Locator("E:\\Clip\\C0001.MXF");
    char16_t buffer[261];
    locator->GetFullPathUTF16(buffer, 261);
    EXPECT_EQ(std::u16string(buffer), u"E:\\Clip\\C0001.MXF");
    char16_t small[17];  // one unit short of the terminator
    EXPECT_THROW(locator->GetFullPathUTF16(small, 17), XError);
    // 17 units of path and one terminator: the smallest buffer that works.
    char16_t exact[18];
    locator->GetFullPathUTF16(exact, 18);
    EXPECT_EQ(std::u16string(exact), u"E:\\Clip\\C0001.MXF");
}

TEST_F(FileLocatorTest, ExistsSizeAndDeleteWorkOnTheRealFile) {
    auto locator = Locator("E:\\a.bin");
    EXPECT_FALSE(locator->Exists());
    // A missing file raises when asked for its size, while Delete just returns false.
    EXPECT_THROW(locator->GetFileSize(), XError);
    EXPECT_FALSE(locator->Delete());
    // The temporary stream closes at the end of this statement, so the five bytes are in the file
    // before it is measured.
    std::ofstream(m_dir / "a.bin") << "12345";
    EXPECT_TRUE(locator->Exists());
    EXPECT_EQ(locator->GetFileSize(), 5);
    EXPECT_TRUE(locator->Delete());
    EXPECT_FALSE(locator->Exists());
}

TEST_F(FileLocatorTest, ALocatorWithoutPathRaises) {
    std::unique_ptr<AFileLocator> locator(AFileLocator::New());
    EXPECT_FALSE(locator->HasPath());
    EXPECT_THROW(locator->Exists(), XError);
}

TEST_F(FileLocatorTest, VolumeSpaceIsScriptedPerVolume) {
    qelsim::SetVolumeFreeSpace('E', 12345);
    AVolumeSpace onDisc(*Locator("E:\\Clip\\C0001.MXF"));
    EXPECT_TRUE(onDisc.IsKnown());
    EXPECT_EQ(onDisc.GetFreeBytes(), 12345u);
    // A POSIX path below the mounted root lies on the same volume.
    EXPECT_EQ(AVolumeSpace(*Locator((m_dir / "x").c_str())).GetFreeBytes(), 12345u);
}

TEST_F(FileLocatorTest, UnscriptedSpaceIsTheRealFileSystems) {
    // Neither the folders nor the file exist, and the space must still be known.
    AVolumeSpace space(*Locator((m_dir / "not/yet/made.mxf").c_str()));
    EXPECT_TRUE(space.IsKnown());
    EXPECT_GT(space.GetTotalBytes(), 0u);
    EXPECT_LE(space.GetFreeBytes(), space.GetTotalBytes());
}

TEST_F(FileLocatorTest, TheFolderOfAFileIsItsPathUpToTheLastSeparator) {
    std::unique_ptr<ADirLocator> folder(ADirLocator::NewParentOf(*Locator("E:\\Clip\\C0001.MXF")));
    EXPECT_EQ(folder->GetFullPath(), u"E:\\Clip\\");
    // Eight units with the trailing separator, plus the terminator.
    char16_t buffer[9];
    folder->GetFullPathUTF16(buffer, 9);
    EXPECT_EQ(std::u16string(buffer), u"E:\\Clip\\");
    EXPECT_THROW(folder->GetFullPathUTF16(buffer, 8), XError);
    std::unique_ptr<AFileLocator> none(AFileLocator::New());
    EXPECT_THROW(ADirLocator::NewParentOf(*none), XError);
}

TEST_F(FileLocatorTest, TheSpaceOfAFolderPathIsScriptedAndCanFailApartFromTheVolumes) {
    qelsim::SetVolumeFreeSpace('E', 777);
    uint64_t freeBytes = 1;
    EXPECT_TRUE(GetFreeSpaceUNCPath(u"E:\\Clip\\", &freeBytes));
    EXPECT_EQ(freeBytes, 777u);
    EXPECT_FALSE(GetFreeSpaceUNCPath(u"\\\\server\\share\\", &freeBytes));
    // A failed query also overwrites the 777 with 0, so no old value is left behind.
    EXPECT_EQ(freeBytes, 0u);
    EXPECT_FALSE(GetFreeSpaceUNCPath(nullptr, &freeBytes));

    qelsim::VolumeSpec noPath{'E', m_dir.path(), u"DISC"};
    noPath.freeBytes = 777;
    noPath.pathSpaceAnswers = false;
    // Mounting E again replaces its settings. The two queries can fail apart: here the folder path
    // gives no answer while the volume does, and the next mount swaps them.
    qelsim::MountVolume(noPath);
    EXPECT_FALSE(GetFreeSpaceUNCPath(u"E:\\Clip\\", &freeBytes));
    EXPECT_TRUE(AVolumeSpace(*Locator("E:\\x.mxf")).IsKnown());

    qelsim::VolumeSpec noVolume = noPath;
    noVolume.pathSpaceAnswers = true;
    noVolume.volumeSpaceAnswers = false;
    qelsim::MountVolume(noVolume);
    EXPECT_FALSE(AVolumeSpace(*Locator("E:\\x.mxf")).IsKnown());
    EXPECT_TRUE(GetFreeSpaceUNCPath(u"E:\\", &freeBytes));
    EXPECT_EQ(freeBytes, 777u);
}

}  // namespace
