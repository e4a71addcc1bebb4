/*
 * Tests how XDCAM decks are found among mounted volumes, matched against the open project and
 * given a path for the next exported clip. The fixtures mount fake volumes with a MEDIAPRO.XML
 * catalogue, and the device code reads that catalogue back through host paths such as E:\.
 * QueryDevices turns the volumes into a shared list, while other tests build an XdcamDeviceImpl
 * directly to reach calls such as NextClipPath. Project type, dialogs and assertion policy are
 * state shared with the code under test, so a test sets them before the call that depends on them.
 * Where a catalogue is broken, the dialog answers must be queued first and the number shown is
 * checked afterwards.
 */
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "core/XError.h"
#include "qelsim/Assert.h"
#include "qelsim/Dialog.h"
#include "qelsim/Files.h"
#include "qelsim/ProjectType.h"

#include "ImportExport/XdcamExport/XdcamDevice.h"
#include "ImportExport/XdcamExport/XdcamDeviceImpl.h"
#include "ImportExport/XdcamExport/XdcamExportSetting.h"
#include "ImportExport/common/DefaultExportWriter.h"
#include "XdcamVolumes.h"

namespace {

using namespace xdcamtest;
using Ids = std::vector<uint32_t>;

// The three strings are video type, audio type and frame rate, as they go into the catalogue. An
// empty string in the tables below stands for a value the case does not need.
const Material kImx50Ntsc{"IMX50", "LPCM24", "59.94i"};
const Material kHd1080i50{"MPEG2HD35_1440_1080_MP@HL", "LPCM16", "50i"};

// Keeps the order of the list, so comparing the result checks the order of the devices as well as
// which ones were found.
std::vector<std::u16string> Roots(const XdcamDeviceList& list) {
    std::vector<std::u16string> roots;
    for (int32_t i = 0; i < list.GetNumDevices(); ++i)
        roots.push_back(list.GetDevice(i)->GetRootPath());
    return roots;
}

// --- Listing the devices ------------------------------------------------------

// Callers link to the exported signature, whose count is the host's unsigned
// long long (not uint64_t, which is another type on this system).
static_assert(std::is_same_v<decltype(&XdcamDeviceList::QueryDevices),
                             boost::shared_ptr<XdcamDeviceList> (*)(bool, bool,
                                                                    unsigned long long*)>);

class XdcamDeviceQuery : public XdcamVolumes {
protected:
    // E and F share a group; G has no catalogue; H is not available; I is
    // alone in its group.
    void SetUp() override {
        // The second argument is the volume's group. E and F both get 1, which is what lets the
        // tests tell a filter per group from a plain listing.
        MountDisc('E', 1, {kImx50Ntsc});
        MountDisc('F', 1, {kImx50Ntsc});
        Mount('G', 2, nullptr);
        const std::string xml = MediaproXml({kImx50Ntsc});
        // H gets a well-formed catalogue, so its availability flag is the one thing that can keep
        // it off the list.
        Mount('H', 3, &xml, false);
        MountDisc('I', 4, {kImx50Ntsc});
    }
};

TEST_F(XdcamDeviceQuery, ListsEveryAvailableVolumeWithACatalogue) {
    // Starts at a value the query cannot produce here, so the 0 below shows that the count is
    // written even when compatibility is not checked.
    unsigned long long incompatible = 99;
    auto list = XdcamDeviceList::QueryDevices(false, false, &incompatible);
    ASSERT_TRUE(list);
    EXPECT_EQ(Roots(*list), (std::vector<std::u16string>{u"E:\\", u"F:\\", u"I:\\"}));
    EXPECT_EQ(incompatible, 0u);
    EXPECT_TRUE(qelsim::Dialogs().empty());
}

TEST_F(XdcamDeviceQuery, FirstOnlyTakesOneDevicePerGroupAndScansTheOthers) {
    auto list = XdcamDeviceList::QueryDevices(true, false, nullptr);
    EXPECT_EQ(Roots(*list), (std::vector<std::u16string>{u"E:\\", u"I:\\"}));
}

TEST_F(XdcamDeviceQuery, DeviceKeepsTheVolumeNameAndValueWithBackslashes) {
    // Mounts E again without a catalogue and then writes one by hand, because this form of Mount
    // is needed to set the volume value. That value has its top bit set, so a detour through a
    // signed type or a narrower one would show.
    Mount('E', 1, nullptr, true, 0xA5A5F00Du);
    WriteFile(Root('E') + "/MEDIAPRO.XML", MediaproXml({kImx50Ntsc}));
    auto list = XdcamDeviceList::QueryDevices(true, false, nullptr);
    ASSERT_GE(list->GetNumDevices(), 1);
    const XdcamDevice* device = list->GetDevice(0);
    EXPECT_EQ(std::u16string(device->GetRootPath()), u"E:\\");
    EXPECT_EQ(std::u16string(device->GetVolumeName()), u"VOL_E");
    EXPECT_EQ(device->GetVolumeInfoValue(), 0xA5A5F00Du);
    EXPECT_FALSE(device->UsesForwardSlashes());
}

// A rejected device must not use up its group's single place. E is refused first, and F in the
// same group is then still taken, although one device per group was asked for.
TEST_F(XdcamDeviceQuery, IncompatibleDevicesAreCountedAndLeaveTheGroupOpen) {
    // A 1080i 50 project: E is an NTSC deck, F fits, I cannot be read.
    qelsim::SetProjectType(kProjType_1080i_50);
    WriteFile(Root('F') + "/MEDIAPRO.XML", MediaproXml({kHd1080i50}));
    WriteFile(Root('I') + "/MEDIAPRO.XML", "<MediaProfile>");
    // Queued before the query, because the dialog for I's broken catalogue comes up while the
    // query runs.
    AnswerReadErrorDialogs(1);
    unsigned long long incompatible = 0;
    auto list = XdcamDeviceList::QueryDevices(true, true, &incompatible);
    EXPECT_EQ(Roots(*list), (std::vector<std::u16string>{u"F:\\"}));
    // The two are E, whose material does not fit, and I, whose catalogue cannot be read. G without
    // a catalogue and H, which is unavailable, are left out of the count.
    EXPECT_EQ(incompatible, 2u);
    ExpectReadErrorDialogs(1);
}

TEST_F(XdcamVolumes, NoVolumesNoDevices) {
    // The count must be reset to 0 even when there is nothing to scan.
    unsigned long long incompatible = 7;
    auto list = XdcamDeviceList::QueryDevices(false, true, &incompatible);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetNumDevices(), 0);
    EXPECT_EQ(incompatible, 0u);
}

TEST_F(XdcamVolumes, DeviceIndexMustBeBelowTheCount) {
    MountDisc('E', 1, {kImx50Ntsc});
    auto list = XdcamDeviceList::QueryDevices(false, false, nullptr);
    ASSERT_EQ(list->GetNumDevices(), 1);
    // The bad index is tried under both policies. At first the assertion throws; once the policy
    // is Continue, the same call has to return null, for an index one past the end as well as for
    // a negative one.
    qelsim::ExpectAssertion("deviceIndex < devices->size()");
    EXPECT_THROW(list->GetDevice(1), qelsim::AssertionFailure);
    qelsim::SetAssertPolicy(qelsim::AssertPolicy::Continue);
    EXPECT_EQ(list->GetDevice(1), nullptr);
    EXPECT_EQ(list->GetDevice(-1), nullptr);
    EXPECT_NE(list->GetDevice(0), nullptr);
}

TEST_F(XdcamVolumes, CopiesOfAListShareItsDevices) {
    MountDisc('E', 1, {kImx50Ntsc});
    MountDisc('F', 2, {kImx50Ntsc});
    auto queried = XdcamDeviceList::QueryDevices(false, false, nullptr);
    // Assignment starts from a default-constructed list, so both ways of copying are covered: into
    // an existing list and by construction.
    XdcamDeviceList assigned;
    assigned = *queried;
    XdcamDeviceList copied(*queried);
    const XdcamDevice* first = queried->GetDevice(0);
    queried.reset();  // the copies keep the devices alive
    ASSERT_EQ(assigned.GetNumDevices(), 2);
    // Comparing pointers shows that the device objects themselves are shared; a deep copy would
    // give equal paths at other addresses.
    EXPECT_EQ(assigned.GetDevice(0), first);
    EXPECT_EQ(copied.GetDevice(0), first);
    EXPECT_EQ(std::u16string(copied.GetDevice(1)->GetRootPath()), u"F:\\");
    // Self-assignment must not release the devices before taking them again.
    assigned = assigned;
    EXPECT_EQ(assigned.GetNumDevices(), 2);
}

// --- Deck and project ---------------------------------------------------------

struct CompatibleCase {
    const char* name;
    projType_t project;
    Material material;
    bool compatible;
};

// A progressive rate decides by itself: IMX50 at 25p fits a 1080i 50 project. An interlaced rate
// also needs a known video type, since 59.94i with IMX50 is NTSC but with MPEG2HD35 is 1080i
// 59.94; XAVC at 50i therefore fits nothing. The 1080 interlaced and progressive types match each
// other at the same rate, so 50i goes with 25p and 59.94i with 29.97p, but 50i does not go with
// 59.94i.
const CompatibleCase kCompatibleCases[] = {
    {"SameSdType", kProjType_NTSC, {"IMX50", "LPCM24", "59.94i"}, true},
    {"OtherSdType", kProjType_PAL, {"IMX50", "LPCM24", "59.94i"}, false},
    {"SameHdType", kProjType_1080i_50, kHd1080i50, true},
    {"Deck1080i50Project1080p25", kProjType_1080p_25, kHd1080i50, true},
    {"Deck1080p25Project1080i50", kProjType_1080i_50, {"IMX50", "LPCM16", "25p"}, true},
    {"Deck1080i59Project1080p29",
     kProjType_1080p_29_97,
     {"MPEG2HD35_1440_1080_MP@HL", "", "59.94i"},
     true},
    {"Deck1080p29Project1080i59", kProjType_1080i_59_94, {"", "", "29.97p"}, true},
    {"Deck1080i50Project1080i59", kProjType_1080i_59_94, kHd1080i50, false},
    {"Deck1080p25Project1080p29", kProjType_1080p_29_97, {"", "", "25p"}, false},
    {"Progressive720p", kProjType_720p_59_94, {"", "", "59.94p"}, true},
    {"InterlacedRateOfUnknownVideoType", kProjType_1080i_50, {"XAVC", "", "50i"}, false},
    {"UnknownRate", kProjType_1080i_50, {"IMX50", "", "60i"}, false},
};

class XdcamDeckAndProject : public XdcamVolumes,
                            public testing::WithParamInterface<CompatibleCase> {};

// Each case is asked twice, of a device built directly and through the query, so the list's filter
// and the device's own answer cannot drift apart.
TEST_P(XdcamDeckAndProject, FitsItsOwnTypeOrThe1080CounterpartAtTheSameRate) {
    const auto& c = GetParam();
    qelsim::SetProjectType(c.project);
    MountDisc('E', 1, {c.material});
    // The third argument selects forward slashes for the paths the device builds; the root is used
    // as given.
    XdcamDeviceImpl device(u"E:\\", u"DISC", false, 0);
    EXPECT_EQ(device.IsDeckAndProjectCompatible(), c.compatible);
    unsigned long long incompatible = 0;
    auto list = XdcamDeviceList::QueryDevices(false, true, &incompatible);
    EXPECT_EQ(list->GetNumDevices(), c.compatible ? 1 : 0);
    EXPECT_EQ(incompatible, c.compatible ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, XdcamDeckAndProject, testing::ValuesIn(kCompatibleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(XdcamVolumes, DeckWithoutMaterialFitsNoProject) {
    // A readable catalogue that lists no material, which differs from a broken one: the answer is
    // no for each project tried, and no error dialog appears.
    const std::string xml = MediaproXml({});
    Mount('E', 1, &xml);
    XdcamDeviceImpl device(u"E:\\", u"DISC", false, 0);
    for (projType_t p : {kProjType_None, kProjType_NTSC, kProjType_1080i_50, kProjType_1080p_25}) {
        qelsim::SetProjectType(p);
        EXPECT_FALSE(device.IsDeckAndProjectCompatible()) << p;
    }
    EXPECT_TRUE(qelsim::Dialogs().empty());
}

// --- Formats of a device ------------------------------------------------------

TEST_F(XdcamVolumes, SdMaterialNamesTheOnlyResolutionAndBitDepth) {
    qelsim::SetProjectType(kProjType_NTSC);
    MountDisc('E', 1, {{"IMX40", "LPCM24", "59.94i"}});
    XdcamDeviceImpl device(u"E:\\", u"DISC", false, 0);
    // The old entries must vanish: with SD material the list is replaced by the one matching
    // resolution, not extended.
    Ids vcids{1, 2, 3};
    device.GetSupportedResolutions(vcids);
    EXPECT_EQ(vcids, Ids{161});
    Ids depths{16};
    // Asks about 160 although the disc holds IMX40, which is 161. The answer is still 24, so the
    // depth comes from the material on the disc and not from the resolution passed in.
    device.GetSupportedAudioBitDepths(160, depths);
    EXPECT_EQ(depths, Ids{24});
}

// HD material and a broken catalogue both fall back to what the export setting offers for the
// project. The two lists are filled differently: resolutions replace the caller's content, while
// bit depths are added after it.
TEST_F(XdcamVolumes, HdOrUnreadableMaterialOffersTheProjectsOwnLists) {
    qelsim::SetProjectType(kProjType_1080i_50);
    Ids projectVcids, projectDepths;
    XdcamExportSetting::GetSupportedResolutions(kProjType_1080i_50, projectVcids, true);
    XdcamExportSetting::GetSupportedAudioBitDepths(4045, kProjType_1080i_50, projectDepths);
    // Guards against a comparison of two empty lists, which would pass without testing anything.
    ASSERT_FALSE(projectVcids.empty());
    ASSERT_FALSE(projectDepths.empty());

    for (const std::string& xml : {MediaproXml({kHd1080i50}), std::string("<broken")}) {
        Mount('E', 1, &xml);
        const bool readable = xml != "<broken";
        // A broken catalogue brings up one dialog for each of the two queries below, so a failed
        // read is not remembered from one call to the next.
        AnswerReadErrorDialogs(readable ? 0 : 2);
        XdcamDeviceImpl device(u"E:\\", u"DISC", false, 0);
        Ids vcids{1};
        device.GetSupportedResolutions(vcids);
        EXPECT_EQ(vcids, projectVcids);
        Ids depths{8};
        device.GetSupportedAudioBitDepths(4045, depths);
        // The 8 already in the caller's list must survive in front of the project's depths.
        Ids appended{8};
        appended.insert(appended.end(), projectDepths.begin(), projectDepths.end());
        EXPECT_EQ(depths, appended);
        ExpectReadErrorDialogs(readable ? 0 : 2);
    }
}

TEST_F(XdcamVolumes, AspectRatiosAreTheProjectsWhateverTheMaterial) {
    qelsim::SetProjectType(kProjType_NTSC);
    MountDisc('E', 1, {kImx50Ntsc});
    XdcamDeviceImpl device(u"E:\\", u"DISC", false, 0);
    for (uint32_t vcid : {160u, 140u}) {
        // Both lists start with the same entry, so the comparison holds whether the setting
        // replaces or appends, as long as the device does the same. 160 matches the disc's
        // material and 140 does not.
        Ids expected{9};
        XdcamExportSetting::GetSupportedAspectRatios(vcid, kProjType_NTSC, expected);
        Ids ratios{9};
        device.GetSupportedAspectRatios(vcid, ratios);
        EXPECT_EQ(ratios, expected) << vcid;
    }
}

// --- The next clip file -------------------------------------------------------

class XdcamClipWriter : public XdcamVolumes {
protected:
    // Three materials in the catalogue make C0004 the first candidate for a new clip.
    void SetUp() override { MountDisc('E', 1, {kImx50Ntsc, kImx50Ntsc, kImx50Ntsc}); }
    void Touch(const std::string& name) { WriteFile(Root('E') + "/Clip/" + name, "x"); }

    // Built with the fixture, before SetUp mounts the disc, so constructing a device must not
    // depend on its volume being there.
    XdcamDeviceImpl m_device{u"E:\\", u"DISC", false, 0};
};

// The argument is the number of materials already listed; the search starts one above it and moves
// up until a name is free on the disc.
TEST_F(XdcamClipWriter, NextClipFollowsTheMaterialsAndSkipsExistingFiles) {
    EXPECT_EQ(m_device.NextClipPath(3), u"E:\\Clip\\C0004.MXF");
    Touch("C0004.MXF");
    EXPECT_EQ(m_device.NextClipPath(3), u"E:\\Clip\\C0005.MXF");
    Touch("C0005.MXF");
    Touch("C0007.MXF");
    // With 4, 5 and 7 taken, the first gap wins and 7 is never reached.
    EXPECT_EQ(m_device.NextClipPath(3), u"E:\\Clip\\C0006.MXF");
    EXPECT_EQ(m_device.NextClipPath(0), u"E:\\Clip\\C0001.MXF");
    // Four digits are a minimum width, so number 10000 gets a fifth digit instead of wrapping
    // round.
    EXPECT_EQ(m_device.NextClipPath(9999), u"E:\\Clip\\C10000.MXF");
    XdcamDeviceImpl slashes(u"E:\\", u"DISC", true, 0);
    // Only the separator the device adds after the Clip folder changes; the backslash in the given
    // root stays.
    EXPECT_EQ(slashes.NextClipPath(3), u"E:\\Clip/C0006.MXF");
}

TEST_F(XdcamClipWriter, WriterIsAOneMegabyteFileWriterOnTheNextClip) {
    Touch("C0004.MXF");
    // The volume is set in bytes and the writer reports units of 1024 bytes, so the expected free
    // space is the bare 123456789.
    qelsim::SetVolumeFreeSpace('E', 123456789ull * 1024);
    auto writer = m_device.CreateExportWriter();
    ASSERT_TRUE(writer);
    EXPECT_EQ(std::u16string(writer->GetPath()), u"E:\\Clip\\C0005.MXF");
    auto* file = dynamic_cast<DefaultExportWriter*>(writer.get());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetBufferSize(), kXdcamDeviceWriterBufferSize);
    EXPECT_EQ(writer->GetFreeSpace(), 123456789u);

    const std::string bytes = "header partition";
    writer->Write(bytes.data(), int32_t(bytes.size()));
    writer->Finish();
    // Finish comes first and then the writer is destroyed, so that nothing holds the file when it
    // is read back.
    writer.reset();
    EXPECT_EQ(qeltest::ReadWholeFile<std::string>(Root('E') + "/Clip/C0005.MXF"), bytes);
    // The new file alone moves the next name on; the catalogue still lists three materials.
    EXPECT_EQ(m_device.NextClipPath(3), u"E:\\Clip\\C0006.MXF");
}

TEST_F(XdcamClipWriter, ForwardSlashDeviceWritesIntoTheSameFolder) {
    XdcamDeviceImpl slashes(u"E:\\", u"DISC", true, 0);
    auto writer = slashes.CreateExportWriter();
    ASSERT_TRUE(writer);
    EXPECT_EQ(std::u16string(writer->GetPath()), u"E:\\Clip/C0004.MXF");
    writer->Finish();
    // Mixed separators still lead to the same folder as the backslash form.
    EXPECT_TRUE(std::filesystem::exists(Root('E') + "/Clip/C0004.MXF"));
}

// Without a readable catalogue the number of materials is unknown, so no clip name can be chosen.
// The call returns an empty pointer after one dialog, and must not leave a stray file behind.
TEST_F(XdcamClipWriter, UnreadableCatalogueMakesNoWriterAndNoFile) {
    WriteFile(Root('E') + "/MEDIAPRO.XML", "<MediaProfile><Material></MediaProfile>");
    AnswerReadErrorDialogs(1);
    EXPECT_FALSE(m_device.CreateExportWriter());
    ExpectReadErrorDialogs(1);
    EXPECT_TRUE(std::filesystem::is_empty(Root('E') + "/Clip"));
}

TEST_F(XdcamVolumes, ClipPathThatDoesNotFitIsRefusedNotCut) {
    // A root of 246 units: its MEDIAPRO.XML path fits (259), its clip path
    // (260) does not.
    const std::string folder(242, 'a');
    const std::string root = Mount('E', 1, nullptr);
    // The catalogue is valid and empty and the Clip folder exists, so the length of the path is
    // the one reason left for a refusal.
    WriteFile(root + "/" + folder + "/MEDIAPRO.XML", MediaproXml({}));
    std::filesystem::create_directories(root + "/" + folder + "/Clip");
    const std::u16string hostRoot = u"E:\\" + Utf16(folder) + u"\\";
    // 3 units for the drive, 242 for the folder and 1 for the closing separator. The first clip
    // adds the 14 units of Clip\C0001.MXF, which gives 260.
    ASSERT_EQ(hostRoot.size(), 246u);
    XdcamDeviceImpl device(hostRoot, u"DISC", false, 0);
    // Caught by hand rather than with EXPECT_THROW so that the error code can be checked too.
    try {
        device.CreateExportWriter();
        ADD_FAILURE() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetCode(), "CORE_PATH_TOO_LONG");
    }
    // A shortened path would have created a file under a wrong name; the folder has to stay empty.
    EXPECT_TRUE(std::filesystem::is_empty(root + "/" + folder + "/Clip"));
    EXPECT_TRUE(qelsim::Dialogs().empty());
}

// The two texts are treated differently when too long: a volume name is only for display and is
// cut, but a root is a path, and cutting it would name another place, so the constructor throws.
TEST_F(XdcamVolumes, DeviceTextsKeepToHostPathLengths) {
    const std::u16string longName(300, u'n');
    XdcamDeviceImpl device(u"E:\\", longName, false, 0);
    EXPECT_EQ(std::u16string(device.GetVolumeName()), longName.substr(0, kMaxHostPathLength));
    // A surrogate pair at the cut is dropped whole.
    std::u16string paired(kMaxHostPathLength - 1, u'n');
    // The pair's first half takes the last allowed unit and its second half falls outside. Cutting
    // by units alone would leave half a character, so the result is one unit shorter than the
    // limit.
    paired += u"\U0001F4BF";
    XdcamDeviceImpl pairDevice(u"E:\\", paired, false, 0);
    EXPECT_EQ(std::u16string(pairDevice.GetVolumeName()), paired.substr(0, kMaxHostPathLength - 1));
    EXPECT_THROW(XdcamDeviceImpl(u"E:\\" + std::u16string(kMaxHostPathLength, u'r'), u"", false, 0),
                 XError);
}

}  // namespace
