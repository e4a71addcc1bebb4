#pragma once

// The engine's compression manager, as far as the QuickTime exports ask it:
// which compressions a movie can carry in a context and their QuickTime
// four-character codes.

#include <cstdint>

#include "engine/ProjectType.h"

// The kind of QuickTime export that asks.
enum QuickTimeFourCharContext_t : int32_t {
    kQTFourCharContextReference = 1,    // reference movies (tracks point into the sources)
    kQTFourCharContextPassthrough = 2,  // same-as-source movies (samples copied)
};

// The codec type of a four-char query.
enum QuickTimeCodecType_t : int32_t {
    kQTCodecType1 = 1,
    kQTCodecType2 = 2,
};

namespace CompressionManagerQuery {

// Whether a movie of the context can carry the compression (legacy or dynamic id).
bool vcIsSupportedForQuickTimeContext(uint32_t vcid, QuickTimeFourCharContext_t context);

// The QuickTime four-char of the compression in the video format for the
// codec type and context. False, with *fourChar and *codecType untouched, when
// there is none; either pointer may be null.
bool vcMapToQuickTimeFourChar(uint32_t vcid, videoFormat_t videoFormat,
                              QuickTimeCodecType_t codecType, QuickTimeFourCharContext_t context,
                              uint32_t* fourChar, QuickTimeCodecType_t* codecTypeOut);

}  // namespace CompressionManagerQuery

// Whether QuickTime has a codec for the compression at all (media of one
// without, as ZUL media, export as white frames).
bool vcHasQTCodec(uint32_t vcid);
