// Picture metadata of compositions for an export, and the engine's colour
// label tables.

#include "engine/ExportMetadata.h"

#include <algorithm>

#include "engine/ATrack.h"
#include "engine/Resolve.h"

namespace {

constexpr const char* kAFDAttribute = "_ACTIVE_FORMAT_DESCRIPTION";

constexpr _nuxUID kPrimariesACES = NUXUIDFromString("060E2B34-0401-010D-0401-010103060000");
constexpr _nuxUID kPrimariesACEScg = NUXUIDFromString("060E2B34-0401-010D-0401-010103070000");
constexpr _nuxUID kPrimariesRec709 = NUXUIDFromString("060E2B34-0401-0106-0401-010103030000");
constexpr _nuxUID kTransferLinear = NUXUIDFromString("060E2B34-0401-0106-0401-010101060000");

// FromPrivateZQLabel searches by the first label and answers with the second.
struct LabelPair {
    _nuxUID privateLabel;
    _nuxUID publicLabel;
};

// The search stops at the first match, so a private label should stand here once.
constexpr LabelPair kPrivateTransfers[] = {
    {NUXUIDFromString("0E0A0001-0401-0101-0401-010101000000"),
     NUXUIDFromString("060E2B34-0401-010D-0401-0101010A0000")},  // SMPTE ST 2084
    {NUXUIDFromString("0E0A0002-0401-0101-0401-010101000000"),
     NUXUIDFromString("060E2B34-0401-010D-0401-0101010B0000")},  // ARIB STD-B67 (HLG)
    {NUXUIDFromString("0E0A0003-0401-0101-0401-010101000000"),
     NUXUIDFromString("060E2B34-0401-010D-0401-0101010C0000")},  // S-Log3
};

}  // namespace

// 0 is the answer both for a null composition and for a missing attribute, so callers cannot tell
// them apart. A stored value is cut to its low 8 bits: 260 would read as 4.
uint8_t CompGetAFD(AComposition* composition) {
    int32_t afd = 0;
    if (composition == nullptr || !composition->GetIntAttribute(kAFDAttribute, afd)) return 0;
    return static_cast<uint8_t>(afd);
}

void CompSetAFD(AComposition* composition, uint8_t afd) {
    if (composition != nullptr) composition->SetIntAttribute(kAFDAttribute, afd);
}

// Finds the first media that the labelled track resolves to, walking from position 0 in runs. Null
// means no track group, no track with that label, or no media along its whole length.
AMediaDesc* GetMediaDesc(ATrackGroup* trackGroup, _TrackLabel_t label) {
    const ATrack* track = trackGroup != nullptr ? trackGroup->FindTrackByLabel(label) : nullptr;
    if (track == nullptr) return nullptr;
    const int32_t length = track->GetLength();
    for (int32_t position = 0; position < length;) {
        const qelsim::engine::ResolvedMedia found =
            qelsim::engine::ResolveTrack(*track, position, nullptr);
        if (found.media != nullptr) return const_cast<AMediaDesc*>(found.media);
        // Jumps over the whole stretch without media: a run of 50 at position 0 leads to position
        // 50. The minimum of 1 keeps the loop moving when the run is 0 or negative.
        position += std::max(1, found.run);
    }
    return nullptr;
}

bool IsAcesPipeline(const QelTargetFormat& target) { return target.colorPipeline == 1; }

namespace ColorManagement {

// An id outside 1 to 3 is not an error: it gives a descriptor made of empty labels.
ColorSpaceDescriptor ColorTransformationManager::DescribeColorSpace(int32_t colorSpaceId) {
    switch (colorSpaceId) {
        case 1:
            return ColorSpaceDescriptor(kPrimariesACES, kTransferLinear, {});
        case 2:
            return ColorSpaceDescriptor(kPrimariesACEScg, kTransferLinear, {});
        case 3:
            // Names the primaries alone; the transfer label stays empty, unlike the two cases
            // above.
            return ColorSpaceDescriptor(kPrimariesRec709, _nuxUID{}, {});
        default:
            return ColorSpaceDescriptor(_nuxUID{}, _nuxUID{}, {});
    }
}

}  // namespace ColorManagement

// The label has to match exactly. No value means that the table has no such private label, which
// is also the answer for a label that is already public.
std::optional<_nuxUID> FromPrivateZQLabel(const _nuxUID& label) {
    for (const LabelPair& pair : kPrivateTransfers) {
        if (pair.privateLabel == label) return pair.publicLabel;
    }
    return std::nullopt;
}
