#pragma once

// Checks and conversions that the QuickTime exports share: whether every video
// compression of a range can go into a movie, the message that stops an export
// on an unsupported codec, an exact edit rate as 16.16 fixed point, and the
// QuickTime four-char of a compression. The compression knowledge is the
// engine's compression manager's; these only ask it.

#include <cstdint>
#include <string>

#include "engine/CompressionManagerQuery.h"
#include "engine/ExactEditRate.h"
#include "engine/ProjectType.h"

#include "ImportExport/QelExport.h"

class ATrackGroup;

// True when the compression manager supports every video compression of the
// group in [in, out) for the context; a range without video is supported.
QEL_EXPORT bool AreAllVideoTypesSupportedInQT(ATrackGroup* trackGroup, int32_t in, int32_t out,
                                              bool flag, QuickTimeFourCharContext_t context);

// Shows the translated message, its one "%s" replaced by the compression's
// short name (any other '%' is text), in an "OK" dialog, then raises
// "BASE_USER_ABORT". The message is never used as a format.
[[noreturn]] void ReportUnsupportedQTCodec(const char* message, uint32_t compressionId);
// The translated message with its one "%s" replaced by the compression's
// short name, as ReportUnsupportedQTCodec shows it (not cut).
std::string UnsupportedQTCodecText(const char* message, uint32_t compressionId);

// The rate count x 10^exponent as 16.16 fixed point, rounded toward zero and
// computed exactly in 64 bits. A negative rate, or one of 32768 or more,
// which the 16-bit integer part cannot hold, raises "CORE_INVALID_VALUE".
uint32_t ExactEditRateToFixed(ExactEditRate_t rate);

// The compression manager's four-char of the compression (codec type 2 when
// kind, else 1); 0 when it has none.
uint32_t MapCompressionToQTFourChar(uint32_t compressionId, videoFormat_t videoFormat, bool kind,
                                    QuickTimeFourCharContext_t context);
