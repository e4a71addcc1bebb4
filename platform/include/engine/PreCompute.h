#pragma once

// The engine's rendering of effects: PreComputeEffectRange renders a range of
// an effect (an effect group or a transition) into new media of the volume
// group and adds them to the effect's precompute for the chooser, where the
// precompute lookup (AComponent::LookupPrecompute) then finds them. The media
// are made with the media creation setting kMediaCreationRender
// (engine/MediaCreationSetting.h).

#include <cstdint>
#include <set>
#include <string>

#include "engine/AComponent.h"
#include "engine/MobManager.h"
#include "engine/PrecomputeChooser.h"

// The host's sequence monitor; the engine only passes it on.
class SequenceMonitorInterface;

// Renders [offset, offset + length) of `effect` (its own units; cut at its
// end). True when media were rendered. *cancelled (may be null) is set when
// the rendering was cancelled (nothing is added then). A range that starts
// inside what the precompute holds already is refused (false). monitor,
// flag, the progress numbers effectIndex of effectCount, the reserved
// values, backgroundContext, flagOut and stopIfs are recorded only.
bool PreComputeEffectRange(SequenceMonitorInterface* monitor, AComponent* effect, int32_t offset,
                           int32_t length, VolumeGroup* volumeGroup, bool flag,
                           int32_t effectIndex, int32_t effectCount, bool reserved1,
                           bool reserved2, bool* cancelled, int32_t reserved3, bool reserved4,
                           void* backgroundContext, const PrecomputeChooser* chooser,
                           bool* flagOut, std::set<std::string>* stopIfs);
