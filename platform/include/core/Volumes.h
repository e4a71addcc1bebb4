#pragma once

// The core library's list of volumes (drives).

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
