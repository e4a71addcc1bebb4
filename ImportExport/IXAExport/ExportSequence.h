#pragma once

// The compositions a file writeback writes: a reference over the exported
// range of a sequence, and an export sequence over a clip.

#include <cstdint>

#include "engine/AComposition.h"

// A new reference (the caller's) over [start, end) of the composition, with
// its spanned markers over the range and each track's attribute sets that the
// source (the clip of a proxy synthetic composition, else the composition)
// has. The source must have every track of the reference.
AComposition* CreateSequenceReferenceMob(AComposition* composition, int32_t start, int32_t end);

// A new export sequence (the caller's) over [start, end) of the clip: a
// reference as above, starting at the clip's timecode of start (a drop-frame
// one where the clip's rate has it when the clip has none), with the clip's
// name and the export-sequence attribute; a sequence source's bounds
// attributes are refreshed.
AComposition* CreateExportSequence(AComposition* source, int32_t start, int32_t end);
