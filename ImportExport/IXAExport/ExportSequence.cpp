/*
 * Makes the compositions that a writeback exports, each a reference over part of a source.
 * CreateExportSequence starts from CreateSequenceReferenceMob and then sets the timecode, name and
 * attribute on the result; both pass on null when no reference could be made.
 */
#include "ImportExport/IXAExport/ExportSequence.h"

#include <string>

#include "engine/ATrack.h"
#include "engine/ExportSequences.h"
#include "engine/ProjectGlobals.h"
#include "engine/SequenceQueries.h"

#include "ImportExport/IXAExport/IXAMessages.h"
#include "base/LogicAssert.h"

namespace {

constexpr int32_t NULL_TRACKNBR = -1;
constexpr int32_t kSpannedCrumbKind = 2;
constexpr size_t kMaxNameCharacters = 255;
constexpr const char* kBoundsAttributes[] = {
    "_BOUNDS_REFORMATTING_OPTION", "_FORCED_ASPECT_RATIO_OPTION", "_IMAGE_BOUNDS_OVERRIDE"};

// Attributes are refreshed on the source, but the adapters on the reference, and only when an
// attribute changed.
void RefreshExportSequenceBounds(AComposition* source, AComposition* reference) {
    if (!source->IsSequence()) return;
    bool changed = false;
    // The call stands left of the || so that an earlier change can't short-circuit it and leave
    // later attributes stale.
    for (const char* attribute : kBoundsAttributes)
        changed = RefreshSourceAttribute(source, attribute) || changed;
    if (changed) MixAndMatch::Bounds::RefreshAdaptersInComposition(reference, Qel_gTargetFormat());
}

}  // namespace

AComposition* CreateSequenceReferenceMob(AComposition* composition, int32_t start, int32_t end) {
    // This call takes a length, the marker copy below an end: [100, 250) passes 150 here and 250
    // there.
    AComposition* reference = CreateReferenceMob(composition, start, end - start);
    if (reference == nullptr) return nullptr;
    CMCopyCrumbs(composition, reference, start, end, 0, 1, kSpannedCrumbKind);
    AComposition* synthetic = MixAndMatch::GetSourceFromSyntheticComposition(composition);
    const AComposition* source = synthetic != nullptr ? synthetic : composition;
    // Tracks are paired by label, so the index in the reference may differ from that in the
    // source.
    for (int32_t i = 0; i < reference->GetNumTracks(); ++i) {
        ATrack* track = reference->GetTrack(i);
        const int32_t srcTrack = source->SearchForLabel(track->GetLabel());
        if (!(srcTrack != NULL_TRACKNBR)) {
            reference->Dispose();
            QEL_LOGIC_ASSERT(srcTrack != NULL_TRACKNBR);
        }
        const ATrack* from = source->GetTrack(srcTrack);
        for (int32_t which : {kTrackAttributes, kTrackEffectAttributes}) {
            // Only gaps are filled: a set the reference track already has is kept.
            if (!track->GetAttributeSet(which) && from->GetAttributeSet(which))
                track->SetAttributeSet(which, *from->GetAttributeSet(which));
        }
    }
    return reference;
}

AComposition* CreateExportSequence(AComposition* source, int32_t start, int32_t end) {
    AComposition* reference = CreateSequenceReferenceMob(source, start, end);
    if (reference == nullptr) return nullptr;
    bool failed = false;
    timecode_t tc = GetNamedTC(source, kNamedTCStart, 1, 0, &failed);
    if (failed) {
        const ExactEditRate_t rate = source->GetExactEditRate();
        const auto fps = static_cast<uint32_t>(IntFromExactEditRate(rate));
        tc = TCConstruct(0, 1, 0, 0, 0, TCCreateDesc(fps, TCFPSCanBeDF(rate)));
    }
    // With start 100 and a start offset of 10, the timecode moves on by 90 frames; a start below
    // the offset moves it back.
    tc.frames += start - CMGetSCStartOffset(source);
    CMSetSequenceStartTC(reference, tc);
    reference->SetName(FirstCharacters(source->GetName(), kMaxNameCharacters));
    reference->SetIntAttribute("ATTR_IXA_EXPORT_SEQUENCE", 1);
    RefreshExportSequenceBounds(source, reference);
    return reference;
}
