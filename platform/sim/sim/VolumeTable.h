#pragma once

// The mounted volumes, shared by the file locator (drive mapping, space) and
// the drive list.

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <optional>
#include <string>
#include <vector>

#include "qelsim/Files.h"

namespace qelsim::detail {

std::optional<VolumeSpec> VolumeOfDrive(char drive);
// The volume whose root holds this POSIX path (the deepest such root).
std::optional<VolumeSpec> VolumeOfPosixPath(const std::string& path);
std::vector<VolumeSpec> MountedVolumes();

}  // namespace qelsim::detail
