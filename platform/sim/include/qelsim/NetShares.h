#pragma once

// Test control of the network shares (core/NetShares.h). The table maps a
// drive letter to the root of its share ("\\HOST\E"); reset empties it.
// Creating a share (AddShareForLocalPath*) touches nothing outside the
// table: it adds "\\QELHOST\<share name>" for the drive and is logged as the
// "core" call "AddShareForLocalPath" with the drive and the share name; a
// fault planned for that call (qelsim::PlanFault) makes it answer the fault's
// result and add nothing.

#include "StandIn.h"  // a stand-in header: not for module code

#include <string>
#include <vector>

namespace qelsim {

void AddNetworkShare(char drive, const std::string& uncRoot);
// The share roots made by AddShareForLocalPath* since the reset, in order.
std::vector<std::string> CreatedNetworkShares();

}  // namespace qelsim
