#include "core/Volumes.h"

#include <cctype>
#include <map>

#include "sim/Recorder.h"
#include "sim/VolumeTable.h"

namespace {

using Table = std::map<char, qelsim::VolumeSpec>;
qelsim::detail::Scripted<Table> g_volumes{Table{}};

char DriveKey(char drive) { return char(std::toupper(static_cast<unsigned char>(drive))); }

std::string WithoutTrailingSlash(std::string root) {
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

bool IsBelow(const std::string& path, const std::string& root) {
    if (root == "/") return !path.empty() && path[0] == '/';
    return path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

}  // namespace

std::vector<NVDriveInfo> NVScanDrives() {
    std::vector<NVDriveInfo> drives;
    for (const auto& v : qelsim::detail::MountedVolumes()) {
        std::u16string root{char16_t(v.drive), u':', u'\\'};
        drives.push_back({root, v.name, v.group, v.available, v.infoValue});
    }
    return drives;
}

namespace qelsim {

void MountVolume(const VolumeSpec& spec) {
    VolumeSpec v = spec;
    v.drive = DriveKey(spec.drive);
    v.posixRoot = WithoutTrailingSlash(spec.posixRoot);
    g_volumes.With([&](Table& t) { t[v.drive] = v; });
}

void SetVolumeFreeSpace(char drive, uint64_t freeBytes) {
    g_volumes.With([&](Table& t) {
        auto it = t.find(DriveKey(drive));
        if (it == t.end()) {
            ReportFault(std::string("SetVolumeFreeSpace of an unmounted drive ") + drive);
            return;
        }
        it->second.freeBytes = freeBytes;
    });
}

namespace detail {

std::optional<VolumeSpec> VolumeOfDrive(char drive) {
    return g_volumes.With([&](Table& t) -> std::optional<VolumeSpec> {
        auto it = t.find(DriveKey(drive));
        if (it == t.end()) return std::nullopt;
        return it->second;
    });
}

std::optional<VolumeSpec> VolumeOfPosixPath(const std::string& path) {
    return g_volumes.With([&](Table& t) -> std::optional<VolumeSpec> {
        const VolumeSpec* best = nullptr;
        for (const auto& [drive, v] : t) {
            if (IsBelow(path, v.posixRoot) &&
                (!best || v.posixRoot.size() > best->posixRoot.size())) {
                best = &v;
            }
        }
        if (!best) return std::nullopt;
        return *best;
    });
}

std::vector<VolumeSpec> MountedVolumes() {
    return g_volumes.With([](Table& t) {
        std::vector<VolumeSpec> out;
        for (const auto& [drive, v] : t) out.push_back(v);
        return out;
    });
}

}  // namespace detail
}  // namespace qelsim
