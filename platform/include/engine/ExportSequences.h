#pragma once

// The engine's makers of the compositions an export writes: a reference over
// a range of a composition, a proxy synthetic composition of a clip whose
// media is at hand only as a proxy, and a bounds mask; with the range, crumb,
// timecode and source-attribute helpers they go with.

#include <cstdint>
#include <string>

#include "engine/AComposition.h"
#include "engine/DIDDescriptor.h"
#include "engine/ProjectGlobals.h"
#include "engine/Timecode.h"
#include "engine/TrackLabel.h"

// The first and the end offset of a group's timeline: 0 and its length.
int32_t CMGetSCStartOffset(ATrackGroup* trackGroup);
int32_t CMGetSCEndOffset(ATrackGroup* trackGroup);

// A new composition mob (the caller's) of the source's rate with one track
// per track of the source, same label, switches and order, each one source
// clip over [start, start + length) of the source's track. The reference
// takes neither the source's name, timecode, attributes nor crumbs, nor the
// tracks' attribute sets. Null for a null source or a length below 1.
AComposition* CreateReferenceMob(AComposition* source, int32_t start, int32_t length);

// Copies the crumbs of `kind` that overlap [start, end) from a group onto
// another: the group's own, and those of each track's sequence onto the track
// of the same label. With rebase 1 they move by -start (onto a reference that
// begins at start); with 0 they keep their positions. `reserved` is not used.
void CMCopyCrumbs(ATrackGroup* from, ATrackGroup* to, int32_t start, int32_t end, int32_t reserved,
                  int32_t rebase, int32_t kind);
// Removes the crumbs of `kind` of the group itself over [start, end); drops
// (adds) those of the list onto it.
void CMClearCrumbRange(ATrackGroup* trackGroup, int32_t start, int32_t end, int32_t kind);
class ACrumbList;
void CMDropCrumbs(ATrackGroup* trackGroup, const ACrumbList* crumbs);

// Whether the clip plays media at hand only as a proxy, so that an export
// must go through a proxy synthetic composition. The numbers are the
// caller's choices of the host and are not used.
bool CompNeedsAProxySynthetic(AComposition* clip, int32_t a, int32_t b, int32_t c, int32_t d,
                              int32_t e, void* reserved);
// A new composition mob (the caller's) that plays the whole clip at `rate`,
// one track per track of the clip; marked as the clip's proxy synthetic
// composition. Null for a null clip. The numbers are not used.
AComposition* CreateProxySyntheticMob(AComposition* clip, ExactEditRate_t rate, int32_t a,
                                      int32_t b, int32_t c, int32_t d);
bool CompIsProxySyntheticComposition(const AComposition* composition);

// Puts a mask of the bounds over the composition's video track. The engine
// call log shows "AddMaskToComposition(V<n> x/d,y/d,w/d,h/d)".
void AddMaskToComposition(AComposition* composition, _TrackLabel_t videoTrack,
                          const AttrBoundsBox& bounds);

// Sets the start timecode of a sequence.
void CMSetSequenceStartTC(ATrackGroup* trackGroup, const timecode_t& tc);

// The engine's source-attribute manager: brings the named bounds attribute of
// a sequence up to date with its sources; true when it changed something (the
// stand-in: when the sequence carries a text attribute of that name). Logged
// as "RefreshSourceAttribute(<name>)".
bool RefreshSourceAttribute(AComposition* sequence, const std::string& attribute);

namespace MixAndMatch {
// The clip a proxy synthetic composition plays; null for any other.
AComposition* GetSourceFromSyntheticComposition(AComposition* composition);
namespace Bounds {
// Rebuilds the composition's bounds adapters for the target format; logged as
// "RefreshAdaptersInComposition".
void RefreshAdaptersInComposition(AComposition* composition, const QelTargetFormat& target);
}  // namespace Bounds
}  // namespace MixAndMatch
