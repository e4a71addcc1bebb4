#pragma once

// What a partial replacement decides before anything is rendered: which
// marks describe the range, whether the writer plug-in can replace a range
// of the destination's media format in place, and whether the sequence fits
// the destination clip (edit rate, duration, tracks, audio channels, source
// material).

#include <cstdint>
#include <optional>
#include <string>

#include "nux/NUXUID.h"

#include "ImportExport/IXAExport/FdKey.h"
#include "ImportExport/IXAExport/PartialReplacementSettings.h"

class AComposition;

// The writer parameter that lists the formats a writer replaces in place: a
// JSON array of format descriptors.
inline constexpr _nuxUID kWriterParamSupportedFormats =
    NUXUIDFromString("7E5B2CF6-2FD2-4D1A-9068-221406835063");

namespace PartialReplacement {

// The writer's supported formats, sorted in the FormatKey order. Asked of the
// plug-in once per process and writer; a writer that gave none is asked
// again next time. Safe to call from any thread.
FormatKeyList SupportedFormats(const _nuxUID& writerUID);

// Everything a partial replacement decides before its run, on the caller's
// copy of the settings: the destination is given, the marks, the writer's
// supported formats and ValidateAgainstDestination (its messages shown
// together with "OK"). None: the run may go on; else the result code of the
// refusal. The destination is only read.
std::optional<int32_t> PrepareRun(AComposition* sequence, const _nuxUID& writerUID,
                               PartialReplacementSettings& settings);

// The marks step: with IN and OUT marks and spanned markers, the user
// chooses. Sets settings.useSpannedMarkers; a result code when the
// replacement stops here (0x8000FFFF without marks, 0x80000007 for a cancel
// or a closed dialog).
std::optional<int32_t> ChooseMarks(AComposition* sequence, PartialReplacementSettings& settings);

// Every check below, even after one failed; true when all passed. Each
// failure appends its message (ending with a line end) to errorText. May set
// the settings' audioMixMode, firstAudioTrackIndex and dataTrackIndex.
bool ValidateAgainstDestination(AComposition* sequence, PartialReplacementSettings& settings,
                                const FormatKeyList& supportedFormats, std::string& errorText);

// The destination's raster and rate are the project's, its compression has
// frames of one size (or is allowed not to) and the writer lists its format.
bool CheckMediaFormatCompatibility(const FormatKeyList& supportedFormats,
                                   const PartialReplacementSettings& settings,
                                   std::string& errorText);
// True (an overlap) when a clip of the sequence's video or audio tracks has
// the destination as its source.
bool CheckSourceDestinationOverlap(AComposition* sequence, AComposition* destination,
                                   std::string& errorText);
// True when the sequence's length differs from the destination's.
bool ReportDurationMismatch(AComposition* sequence, const PartialReplacementSettings& settings,
                            std::string& errorText);

}  // namespace PartialReplacement
