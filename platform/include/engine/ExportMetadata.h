#pragma once

// What the engine keeps of a composition's picture metadata for an export:
// its active format description, the colour space of an ACES pipeline and
// the translation of the engine's private colour labels into public ones.

#include <cstdint>
#include <optional>

#include "engine/AComposition.h"
#include "engine/ColorSpaceDescriptor.h"
#include "engine/ProjectGlobals.h"
#include "engine/TrackLabel.h"

// The composition's active format description code (0: none).
uint8_t CompGetAFD(AComposition* composition);
void CompSetAFD(AComposition* composition, uint8_t afd);

// The media descriptor of the first media the track of that label plays;
// null when it has none.
AMediaDesc* GetMediaDesc(ATrackGroup* trackGroup, _TrackLabel_t label);

// Whether the target format works in an ACES colour pipeline.
bool IsAcesPipeline(const QelTargetFormat& target);

namespace ColorManagement {

// The engine's colour-transformation manager.
class ColorTransformationManager {
public:
    // The colour space of that id (QelTargetFormat::colorSpaceId):
    //   1 ACES2065-1: ACES primaries (AP0), linear transfer;
    //   2 ACEScg:     ACEScg primaries (AP1), linear transfer;
    //   3 Rec. 709 output: Rec. 709 primaries, transfer not said;
    // any other: neither said (null identifiers).
    static ColorSpaceDescriptor DescribeColorSpace(int32_t colorSpaceId);
};

}  // namespace ColorManagement

// The public SMPTE label of one of the engine's private transfer-
// characteristic labels (the private PQ 0E0A0001-..., HLG 0E0A0002-...,
// S-Log3 0E0A0003-...); nullopt for any other label.
std::optional<_nuxUID> FromPrivateZQLabel(const _nuxUID& label);
