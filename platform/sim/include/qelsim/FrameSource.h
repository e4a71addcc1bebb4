#pragma once

// Scripted pictures of the engine's plays: while a frame source is set, video
// consumers that ask for uncompressed frames get its pictures instead of the
// track's (for content that a test or a host needs to know exactly, such as
// HDR test sequences). Reset: none.

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <functional>

#include "qelsim/Media.h"

namespace qelsim {

// Draws frame `frame` (0-based in the play's range) into `out`, which holds
// PictureBytes(layout) bytes laid out as `layout` says.
using FrameSource = std::function<void(int64_t frame, const PictureLayout& layout, uint8_t* out)>;
void SetFrameSource(FrameSource source);
const FrameSource& GetFrameSource();

}  // namespace qelsim
