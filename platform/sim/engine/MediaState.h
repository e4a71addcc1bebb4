#pragma once

// What the stand-in keeps of each media descriptor beside the host's view of
// it: the source id its pictures, tones and ANC tags are made from, whether it
// is online or at hand only as a proxy, and the ANC elements set per frame.

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <vector>

#include "engine/AMediaDesc.h"

namespace qelsim::engine {

struct MediaState {
    uint32_t sourceId = 0;
    bool online = true;
    bool proxyOnly = false;
    std::vector<std::vector<uint8_t>> ancElements;
};

// The state of a live descriptor (made when the descriptor is made, dropped
// when it ends). The reference stays valid for the descriptor's life.
MediaState& StateOf(const AMediaDesc& media);

}  // namespace qelsim::engine
