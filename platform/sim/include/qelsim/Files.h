#pragma once

// Test control of the volumes and the file functions.
//
// Volumes: a test mounts a directory of the real file system as a drive
// ("E:\..." then maps into it, and NVScanDrives lists it) and may script its
// space. POSIX paths below a mounted root lie on that volume; other paths lie
// on the real file system, asked with statvfs. Either way of asking the space
// (AVolumeSpace, GetFreeSpaceUNCPath) can be made to fail per volume.
//
// Writes: NVWriteFile can be made to fail (as a full disk does: errno ENOSPC,
// nothing written) at its n-th call or for every write to one file.

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <optional>
#include <string>

namespace qelsim {

struct VolumeSpec {
    char drive;             // 'E'
    std::string posixRoot;  // an existing directory
    std::u16string name;
    int32_t group = 0;
    bool available = true;
    uint32_t infoValue = 0;
    std::optional<uint64_t> freeBytes = std::nullopt;   // unset: the real file system's
    std::optional<uint64_t> totalBytes = std::nullopt;  // unset: the real file system's
    bool volumeSpaceAnswers = true;  // false: AVolumeSpace on this volume is not known
    bool pathSpaceAnswers = true;    // false: GetFreeSpaceUNCPath fails on this volume
};

// Mounts (or replaces) the volume of spec.drive.
void MountVolume(const VolumeSpec& spec);
void SetVolumeFreeSpace(char drive, uint64_t freeBytes);

// The n-th NVWriteFile call that writes bytes (1-based, since the last reset)
// fails. 0: none. (qelsim::PlanFault("core", "NVWriteFile", n, {}, SinceReset).)
void FailWriteAt(int n);
// Every write to the file of this POSIX path fails.
void FailWritesOnPath(const std::string& posixPath);
// Closing the file of this POSIX path reports a failure (the file is closed).
void FailClosesOnPath(const std::string& posixPath);
// The n-th NVCloseFile call of an open file (1-based, since the last reset)
// reports a failure (the file is closed). 0: none. (The fault plan's "core"
// "NVCloseFile", counted since the reset.)
void FailCloseAt(int n);
// A delete of the file of this POSIX path succeeds but leaves the file, as
// the host's delete of a file still open elsewhere does.
void HoldFileOnDelete(const std::string& posixPath);
// NVWriteFile calls that wrote or tried to write bytes since the last reset.
int WriteCount();

}  // namespace qelsim
