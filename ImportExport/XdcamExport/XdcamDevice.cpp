/*
 * Finds the mounted XDCAM volumes and decides whether their material fits the current project.
 * QueryDevices scans the drives once, walks them group by group and turns each available volume
 * with a MEDIAPRO.XML into a device, optionally dropping those that do not fit. The resulting list
 * holds its devices through a shared pointer, so copying a list copies no device.
 */
#include "ImportExport/XdcamExport/XdcamDevice.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "core/Assert.h"
#include "core/FileLocator.h"
#include "core/Volumes.h"
#include "engine/ProjectType.h"

#include "ImportExport/XdcamExport/MediaproXml.h"
#include "ImportExport/XdcamExport/XdcamDeviceImpl.h"

namespace {

// Project types a deck fits besides its own: 1080 interlaced and progressive
// at the same frame rate share the disc format.
constexpr std::pair<int32_t, int32_t> kCompatiblePairs[] = {
    {kProjType_1080p_25, kProjType_1080i_50},
    {kProjType_1080i_50, kProjType_1080p_25},
    {kProjType_1080p_29_97, kProjType_1080i_59_94},
    {kProjType_1080i_59_94, kProjType_1080p_29_97},
};

// The volume groups in the order the drive list first names them.
std::vector<int32_t> GroupsOf(const std::vector<NVDriveInfo>& drives) {
    // Drives in groups 2, 0, 2, 1 give 2, 0, 1. The groups are not sorted, as their order decides
    // the order of the devices.
    std::vector<int32_t> groups;
    for (const auto& drive : drives) {
        if (std::find(groups.begin(), groups.end(), drive.group) == groups.end()) {
            groups.push_back(drive.group);
        }
    }
    return groups;
}

// The XDCAM device of a volume: its root is the folder that holds
// MEDIAPRO.XML. Null when it holds none.
std::unique_ptr<XdcamDevice> DeviceOf(const NVDriveInfo& drive) {
    std::unique_ptr<AFileLocator> file(AFileLocator::New());
    if (!file) return nullptr;
    char16_t found[kMaxHostPathLength + 1];
    if (!HasMediaproXml(*file, drive.rootPath, found, std::size(found))) return nullptr;
    std::u16string root(found);
    // Keeps the last slash, because clip paths are built by appending to the root:
    // "E:\MEDIAPRO.XML" becomes "E:\".
    root.erase(root.find_last_of(u"\\/") + 1);
    return std::make_unique<XdcamDeviceImpl>(root, drive.name, false, drive.infoValue);
}

}  // namespace

// --- XdcamDevice -------------------------------------------------------------

XdcamDevice::XdcamDevice() = default;
// The base class has no fields, so there is nothing to copy.
XdcamDevice::XdcamDevice(const XdcamDevice&) {}
XdcamDevice::~XdcamDevice() = default;

bool XdcamDevice::IsDeckAndProjectCompatible() const {
    XdcamMaterialInfo info;
    ReadMaterialInfo(GetRootPath(), info);
    const int32_t deck = info.projectType;
    const int32_t project = Qel_gProjType();
    // A deck type of 0 never matches by equality, even if the project type is 0 too.
    if (deck != 0 && project == deck) return true;
    // The pair is (project, deck). The table lists both directions, so a 1080p 25 project fits a
    // 1080i 50 deck and the reverse.
    return std::find(std::begin(kCompatiblePairs), std::end(kCompatiblePairs),
                     std::pair<int32_t, int32_t>(project, deck)) != std::end(kCompatiblePairs);
}

// --- XdcamDeviceList ---------------------------------------------------------

XdcamDeviceList::XdcamDeviceList() : m_devices(std::make_shared<Devices>()) {}
XdcamDeviceList::XdcamDeviceList(const XdcamDeviceList& other) = default;
XdcamDeviceList& XdcamDeviceList::operator=(const XdcamDeviceList& other) = default;
XdcamDeviceList::~XdcamDeviceList() = default;

int32_t XdcamDeviceList::GetNumDevices() const { return int32_t(m_devices->size()); }

XdcamDevice* XdcamDeviceList::GetDevice(int32_t index) const {
    const Devices* devices = m_devices.get();
    // A negative index converts to one above every count.
    const size_t deviceIndex = size_t(index);
    FTL_ASSERT(deviceIndex < devices->size());
    if (deviceIndex >= devices->size()) return nullptr;
    // The pointer is borrowed: it stays valid only while some list sharing these devices exists.
    return (*devices)[deviceIndex].get();
}

boost::shared_ptr<XdcamDeviceList> XdcamDeviceList::QueryDevices(bool firstOnly,
                                                                 bool checkCompatible,
                                                                 unsigned long long* numIncompatible) {
    if (numIncompatible) *numIncompatible = 0;
    const std::vector<NVDriveInfo> drives = NVScanDrives();
    boost::shared_ptr<XdcamDeviceList> list(new XdcamDeviceList());
    // Devices come out group by group: drives in groups 1, 2, 1 are returned as both of group 1,
    // then the one of group 2.
    for (const int32_t group : GroupsOf(drives)) {
        bool groupHasDevice = false;
        for (const auto& drive : drives) {
            if (drive.group != group || !drive.available) continue;
            // Tested before DeviceOf, so the remaining volumes of the group are not read.
            // Incompatible ones among them are therefore not counted either.
            if (firstOnly && groupHasDevice) break;
            std::unique_ptr<XdcamDevice> device = DeviceOf(drive);
            if (!device) continue;
            // A device left out here does not set groupHasDevice, so with firstOnly the next
            // volume of the group still gets its chance.
            if (checkCompatible && !device->IsDeckAndProjectCompatible()) {
                if (numIncompatible) ++*numIncompatible;
                continue;
            }
            list->m_devices->push_back(std::move(device));
            groupHasDevice = true;
        }
    }
    return list;
}
