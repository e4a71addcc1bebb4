#pragma once

// The AVC long-GOP compression that tests of the AVC strategy export with:
// 1920 x 1080 interlaced at 29.97 fps, forged through the codec toolkit.
// Header only: it needs the codec-toolkit helpers, which only the module's
// test programs link.

#include <cstdint>

#include "kov/KOVWrapper.h"

#include "kovhelpers/coretypes.h"

namespace qeltest {

inline uint32_t ForgeAvcCompression() {
    INUXComponentFactory* factory = KOVWrapper::Config::Instance().GetComponentFactory();
    NUXPtr<codecs::ICTNode> node = codecs::ctnode(*factory);
    codecs::ctdict_set(node, "image_width", "1920");
    codecs::ctdict_set(node, "image_height", "1080");
    codecs::ctdict_set(node, "interlaced", "1");
    codecs::ctdict_set(node, "frame_rate", "30000/1001");
    return KOVWrapper::ForgeEncodeOP("avc/longg/50", node.Get());
}

}  // namespace qeltest
