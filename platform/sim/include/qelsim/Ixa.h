#pragma once

// Control of the media-access stand-ins: AAF file objects as the engine's
// conversion of a mob makes them, and what happened to them.

#include "StandIn.h"  // a stand-in header: not for module code

#include <string>
#include <vector>

#include "ixa/IXAAAFClips.h"
#include "nux/NUXPtr.h"

namespace qelsim {

NUXPtr<IAAFFile> MakeAAFFile(const std::string& name);
// A file whose header holds the mobs, in that order.
NUXPtr<IAAFFile> MakeAAFFile(const std::string& name, std::vector<NUXPtr<IAAFMob>> mobs);
// A mob of the kind; a file mob's essence descriptor describes media (not owned).
NUXPtr<IAAFMob> MakeAAFMob(aafMobKind_e kind, const std::string& name, AMediaDesc* media);
// "Close <name>" and "Destroy <name>", in order, since the reset.
std::vector<std::string> AAFFileEvents();

}  // namespace qelsim
