#pragma once

// Which file holds the media that a component of a sequence plays at a time:
// FindFileMobAtTime follows source references, transitions, nested track
// groups and rendered effects (precomputes) down to a file mob, and renders
// effects that are not rendered yet when asked. On the way it refuses media
// whose compression a reference movie cannot point at. Its two companions ask
// the engine's precompute lookup how far a component is rendered or not.

#include <atomic>
#include <cstdint>
#include <set>
#include <string>

#include "engine/AComponent.h"
#include "engine/AComposition.h"
#include "engine/PrecomputeChooser.h"
#include "engine/TrackLabel.h"

class VolumeGroup;
class SequenceMonitorInterface;

// A segment length that nothing has set.
inline constexpr int32_t QTCOMPEXPORT_LENGTH_SANITY_CHECK = static_cast<int32_t>(0xDEADBEEFu);

// Mob references, transitions, groups and precomputes nested deeper than this
// are a cycle: the search raises "CORE_UNABLE_TO_DO" instead of recursing on.
inline constexpr int32_t kMaxFileMobSearchDepth = 32;

using VolumeGroupForFn = VolumeGroup* (*)(AComponent*);

// The check text (a format with one "%s", the compression's short name).
inline constexpr const char* kQTRefUnsupportedCodecText =
    "QuickTime Reference Export using %s codec is not supported.\nPlease, select another one in "
    "media creation settings.";
inline constexpr const char* kQTRefZulWarningText =
    "This sequence contains ZUL files. ZUL material will export as white frames.\nTo avoid the "
    "white frames you must transcode the ZULs \nto a different resolution and export as a "
    "QuickTime Reference \nor export the sequence as a custom QuickTime Movie.";

// Process-wide state of the reference export: whether the warning about media
// without a QuickTime codec is still to be shown in this export (true at load),
// and the host's sequence monitor, which rendering is handed.
extern std::atomic<bool> sWarnZulMedia;
extern std::atomic<SequenceMonitorInterface*> sSequenceMonitor;

// The file mob that `component` plays at `time` (its edit units), or null.
//   *length      in: the length still to cover; out: the segment's length in
//                the component's units, at least 1, so a walk always moves on
//   *position, *fileLength, *label: the range and track of the file mob (set
//                only when one is returned)
//   allowRender  effects may be rendered; phase 0 only measures them
//                (*renderLength their length, null returned), phase 1 renders
//                them (*renderLength the rendered length; *rendered set)
//   colourCorrection (may be null): set when a source clip met carries colour
//                correction
//   channel      which track of a nested track group
//   volumeGroupFor gives the volume group an effect is rendered into
//   stopIfs      (may be null): questions become errors, also further down
AComposition* FindFileMobAtTime(AComponent* component, const PrecomputeChooser* chooser,
                                int32_t time, int32_t* length, int32_t* position,
                                int32_t* fileLength, _TrackLabel_t* label, uint8_t allowRender,
                                uint8_t* rendered, int32_t phase, int32_t* renderLength,
                                int32_t effectIndex, int32_t effectCount,
                                uint8_t* colourCorrection, int16_t channel,
                                VolumeGroupForFn volumeGroupFor, std::set<std::string>* stopIfs);

// How long from `offset` (within `length`) the chooser's precompute of the
// component holds rendered media (GetRenderedLength) or does not
// (GetUnrenderedLength); 0 when the lookup answers the other way.
int32_t GetRenderedLength(AComponent* component, const PrecomputeChooser* chooser, int32_t offset,
                          int32_t length);
int32_t GetUnrenderedLength(AComponent* component, const PrecomputeChooser* chooser,
                            int32_t offset, int32_t length);
