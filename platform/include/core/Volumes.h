#pragma once

// The core library's list of volumes (drives) and the space of a folder's
// volume.

#include <cstdint>
#include <string>
#include <vector>

struct NVDriveInfo {
    std::u16string rootPath;  // host form, "E:\"
    std::u16string name;      // the volume's name
    int32_t group;            // volumes of one device share a group
    bool available;           // mounted and readable
    uint32_t infoValue;       // the host's volume information value, uninterpreted
};

// Refreshes the drive list and answers it, in drive-letter order.
std::vector<NVDriveInfo> NVScanDrives();

// The free bytes of the volume that holds a folder (a host path), asked of the
// file system by the path itself, the host's way for paths that name no
// mounted volume. False when it cannot be asked (then *freeBytes is 0).
bool GetFreeSpaceUNCPath(const char16_t* folderPath, uint64_t* freeBytes);
