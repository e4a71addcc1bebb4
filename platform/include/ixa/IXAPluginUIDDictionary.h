#pragma once

// Ids of writer plug-ins that the writeback treats apart from the others.

#include "nux/NUXUID.h"

namespace IXA::PluginUIDDictionary {

// The XAVC writer.
inline constexpr _nuxUID Nablet_XAVC = NUXUIDFromString("6B1C7E52-3A90-4D8E-B7C5-2F61A04D9E13");
// The QRP writer.
inline constexpr _nuxUID QRP = NUXUIDFromString("A3E95F08-71D2-4C4B-9E0A-5D8C36B2F741");

}  // namespace IXA::PluginUIDDictionary
