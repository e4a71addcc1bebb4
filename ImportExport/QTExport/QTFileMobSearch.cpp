/*
 * Walks from a component at a given time through references, rendered media, transitions and
 * nested tracks to the file mob found there. FindFileMobAtTime packs the fixed inputs and outputs
 * into a Search; SearchAt asks the component for its segment and hands over to SearchSourceRef or
 * SearchComponent, which go deeper through SearchInner and so back into SearchAt. A null result
 * stands for a gap, and the length says how far the answer holds. With rendering allowed, an
 * unrendered effect is only measured in phase 0 and rendered in any other phase. Codec checks on
 * the way can end the search with an error.
 */
#include "QTFileMobSearch.h"

#include <algorithm>

#include "core/Assert.h"
#include "core/Dialog.h"
#include "core/Translate.h"
#include "core/XError.h"
#include "engine/ATrackGroup.h"
#include "engine/CompressionManagerQuery.h"
#include "engine/DIDDescriptor.h"
#include "engine/IExportSetting.h"
#include "engine/MediaCreationSetting.h"
#include "engine/MobQueries.h"
#include "engine/PreCompute.h"

#include "ImportExport/QTExport/QTExport.h"
#include "ImportExport/common/ExportCommon.h"

// While true, the next media without a QuickTime codec brings up the warning. Answering Continue
// turns it off for later searches too, until something sets it again.
std::atomic<bool> sWarnZulMedia{true};
// Read at the moment an effect is rendered and passed to PreComputeEffectRange; null until it is
// set.
std::atomic<SequenceMonitorInterface*> sSequenceMonitor{nullptr};

namespace {

// The answer for the second button of "Continue|Cancel".
constexpr int32_t kZulCancel = 2;

// What one search hands down to the searches it makes.
struct Search {
    const PrecomputeChooser* chooser;
    uint8_t allowRender;
    // May be null; set to 1 once an effect has been rendered and never set back to 0 by the
    // search.
    uint8_t* rendered;
    // 0 only measures an effect that needs rendering; any other value renders it.
    int32_t phase;
    // Set to 0 on entry to each level of the search, so a value meant for the caller must be
    // written after the deeper search has returned.
    int32_t* renderLength;
    int32_t effectIndex;
    int32_t effectCount;
    // May be null, which leaves unrendered effects as gaps.
    VolumeGroupForFn volumeGroupFor;
    // May be null. When present, an unsupported codec becomes an error instead of going to the
    // check dialog.
    std::set<std::string>* stopIfs;
    bool keepRaster;
    // This and the next two pointers are never null: FindFileMobAtTime puts in locals for those
    // the caller left out. They are written only when a file mob is found.
    int32_t* position;
    int32_t* fileLength;
    _TrackLabel_t* label;
};

// A length as the walks use it: a segment covers at least one unit.
int32_t AtLeastOne(int32_t length) {
    // 0, negative lengths and the untouched marker value all become 1, so a caller that steps by
    // the length always moves forward.
    return length < 1 || length == QTCOMPEXPORT_LENGTH_SANITY_CHECK ? 1 : length;
}

[[noreturn]] void RaiseTooDeep(int32_t depth) {
    +XError("CORE_UNABLE_TO_DO")
         .AddParam("str className", "QTCompExport")
         .AddParam("str methodName", "FindFileMobAtTime")
         .AddParam("str what", "mob references nested too deep (a cycle)")
         .AddParam("int32 depth", depth);
}

// Refuses a compression a reference movie cannot point at: with stop-ifs as
// an error carrying the check text, else in the check dialog.
void CheckReferenceCompression(const Search& s, uint32_t compressionId, videoFormat_t videoFormat) {
    // A mapped code of 0 means that there is no QuickTime code for the compression in a reference
    // movie; any other code passes.
    if (MapCompressionToQTFourChar(compressionId, videoFormat, s.keepRaster,
                                   kQTFourCharContextReference) != 0) {
        return;
    }
    if (s.stopIfs != nullptr) {
        +XError(UnsupportedQTCodecText(kQTRefUnsupportedCodecText, compressionId).c_str());
    }
    ReportUnsupportedQTCodec(kQTRefUnsupportedCodecText, compressionId);
}

// The media of a referenced mob: the one warning per export about media
// without a QuickTime codec (a dialog even with stop-ifs), then the codec check.
void CheckReferencedMedia(const Search& s, const AMediaDesc* media) {
    // Null media and media without video fail the cast and need no check.
    const auto* video = dynamic_cast<const VideoMediaDesc*>(media);
    if (video == nullptr) return;
    const videoVitals_t& vitals = video->GetVideoVitals();
    // The flag is read last, so media with a codec never touches it.
    if (!vcHasQTCodec(vitals.compressionId) && sWarnZulMedia.load()) {
        const int32_t answer = UIdialog(stx_func(kQTRefZulWarningText), stx_func("Continue|Cancel"),
                                        1, 0, nullptr, true, "QTCompExport");
        if (answer == kZulCancel) {
            // The flag stays on after a cancel, so the next export asks again.
            sWarnZulMedia = true;
            +XError("BASE_USER_ABORT");
        }
        // Continue silences only the warning; the codec check below still runs.
        sWarnZulMedia = false;
    }
    CheckReferenceCompression(s, vitals.compressionId, vitals.videoFormat);
}

void CheckRenderResolution(const Search& s) {
    Qel_MediaCreationSettingInterface* mediaCreationSettings =
        QELCallbackGlobals::gMediaCreationSettingInterfaceP;
    // The assertion only reports; the test below is what stops the search when the interface is
    // missing or gives no resolution.
    FTL_ASSERT(mediaCreationSettings != NULL);
    uint32_t compressionId = 0;
    videoFormat_t videoFormat = kVideoFormat_None;
    if (mediaCreationSettings == nullptr ||
        !mediaCreationSettings->GetResolution(kMediaCreationRender, &compressionId,
                                              &videoFormat)) {
        +XError("CORE_UNABLE_TO_DO")
             .AddParam("str className", "QTCompExport")
             .AddParam("str methodName", "FindFileMobAtTime")
             .AddParam("str what", "no media creation setting for rendered media");
    }
    // Rendered media gets the same check as referenced media, since the movie will point at it
    // too.
    CheckReferenceCompression(s, compressionId, videoFormat);
}

bool IsRenderableEffect(const AComponent* component) {
    // Accepts video effect groups and transitions that have content of their own. Channel
    // combiners are left out and are searched like ordinary nested tracks.
    return component->GetType() == kTrackKindVideo && component->HasSubComponents() &&
           (dynamic_cast<const AEffectGroup*>(component) != nullptr ||
            component->GetClass() == AComponent::kTransition) &&
           !CMIsVideoChannelCombiner(component);
}

int32_t Convert(int32_t value, ExactEditRate_t from, ExactEditRate_t to) {
    // Equal rates skip the conversion, so the value comes back exactly.
    return EqualExactEditRate(from, to) ? value : ConvertEUs(value, from, to);
}

// Declared ahead because the functions below call it and are called by it.
AComposition* SearchAt(const Search& s, AComponent* component, int32_t time, int32_t* length,
                       uint8_t* colourCorrection, int16_t channel, int32_t depth);

// Searches `inner` (of rate innerRate) at `offset` for `innerLength` units and
// gives *length back in the rate of the searching component.
AComposition* SearchInner(const Search& s, AComponent* inner, int32_t offset, int32_t innerLength,
                          ExactEditRate_t rate, int32_t* length, int16_t channel, int32_t depth) {
    int32_t found = AtLeastOne(innerLength);
    // The only place where the depth grows, and so the one that the limit in SearchAt counts. No
    // colour correction pointer is passed down: only a source reference in the outermost component
    // can set that flag.
    AComposition* mob = SearchAt(s, inner, offset, &found, nullptr, channel, depth + 1);
    *length = AtLeastOne(Convert(found, inner->GetExactEditRate(), rate));
    return mob;
}

AComposition* SearchSourceRef(const Search& s, const AComponent* component,
                              const CompDesc_t& compDesc, int32_t realLength, int32_t* length,
                              uint8_t* colourCorrection, int16_t channel, int32_t depth) {
    const ExactEditRate_t rate = component->GetExactEditRate();
    int32_t resolvedPosition = 0;
    int32_t resolvedLength = 0;
    // Follows the reference to the component behind the mob's track. Position and length come back
    // in the rate of that component and are converted below.
    AComponent* resolved = ResolveMobRef(compDesc.mob, compDesc.label, compDesc.position,
                                         realLength, rate, &resolvedPosition, &resolvedLength);
    if (colourCorrection != nullptr && HasColorCorrectionAttrEffect(compDesc.sourceClip)) {
        *colourCorrection = 1;
    }
    *length = realLength;
    // A reference that leads nowhere is a gap of the segment's length, which has already been
    // stored for the caller.
    if (resolved == nullptr) return nullptr;
    const ExactEditRate_t resolvedRate = resolved->GetExactEditRate();
    resolvedLength = Convert(resolvedLength, resolvedRate, rate);
    resolvedPosition = Convert(resolvedPosition, resolvedRate, rate);

    const MobType_t mobType = CMGetMobType(compDesc.mob);
    FTL_ASSERT(mobType != MT_NULL);
    if (mobType == MT_NULL) return nullptr;
    // Runs before the kind of mob is looked at, so the mobs passed on the way to the file are
    // checked as well as the file mob itself.
    CheckReferencedMedia(s, compDesc.mob->GetMediaDesc());

    // The end of the walk. Position and file length are in the rate of the component holding this
    // reference, which below the top level need not be the rate the caller started with.
    if (mobType == MT_FILE) {
        const AMediaDesc* media = compDesc.mob->GetMediaDesc();
        if (media == nullptr || media->GetPhysicalMobType() != kPhysicalMobFile) {
            FTL_ASSERT(!"Not a file mob!");
            return nullptr;
        }
        *s.position = resolvedPosition;
        *s.fileLength = resolvedLength;
        *s.label = compDesc.label;
        return compDesc.mob;
    }
    // A mob with a well-known id is not followed any further and counts as a gap.
    if (IsWellKnownMobID(compDesc.mob->GetMobID())) return nullptr;
    // SearchInner expects offset and length in the rate of the inner component, so both are
    // converted back.
    return SearchInner(s, resolved, Convert(resolvedPosition, rate, resolvedRate),
                       Convert(resolvedLength, rate, resolvedRate), rate, length, channel, depth);
}

// The precompute of `sub` where it holds rendered media at `offset`: the
// search continues in it. Null (and *searched false) where it holds none.
AComposition* SearchPrecompute(const Search& s, const AComponent* component, AComponent* sub,
                               int32_t offset, int32_t* realLength, int32_t* length,
                               const char* mismatchText, bool* searched, int32_t depth) {
    *searched = false;
    AComponent* precompute = sub->GetPrecompute(s.chooser);
    if (precompute == nullptr) return nullptr;
    // Nothing rendered at this offset leaves searched false, and the caller goes on with other
    // ways.
    const int32_t extent = GetRenderedLength(sub, s.chooser, offset, *realLength);
    if (extent <= 0) return nullptr;
    CheckRenderResolution(s);
    // The offset is used in the precompute without conversion, which only works when both rates
    // are equal.
    if (!EqualExactEditRate(component->GetExactEditRate(), precompute->GetExactEditRate())) {
        +XError(stx_func(mismatchText));
    }
    *realLength = std::min(*realLength, extent);
    *searched = true;
    // Rendered media is searched on channel 0, whatever channel was asked for.
    return SearchInner(s, precompute, offset, *realLength, component->GetExactEditRate(), length,
                       0, depth);
}

AComposition* SearchComponent(const Search& s, const AComponent* component,
                              const CompDesc_t& compDesc, int32_t realLength, int32_t* length,
                              int16_t channel, int32_t depth) {
    FTL_ASSERT(compDesc.acomp != NULL);
    *length = realLength;
    AComponent* sub = compDesc.acomp;
    if (sub == nullptr) return nullptr;
    const int32_t offset = compDesc.offset;
    const ExactEditRate_t rate = component->GetExactEditRate();

    bool searched = false;
    // Existing rendered media comes first, so an effect is not rendered twice for the same range.
    AComposition* found = SearchPrecompute(
        s, component, sub, offset, &realLength, length,
        "QTCompExport::FindFileMobAtTime() edit-rate mismatch on precompute detected", &searched,
        depth);
    // The flag and not the pointer decides, since a search in rendered media may itself end in a
    // gap.
    if (searched) return found;

    if (s.allowRender != 0 && IsRenderableEffect(sub)) {
        // Shortened to the stretch that has no rendered media, so only that part is measured or
        // rendered.
        realLength = AtLeastOne(GetUnrenderedLength(sub, s.chooser, offset, realLength));
        // The measuring phase returns a gap and gives its length in both outputs; nothing is
        // rendered.
        if (s.phase == 0) {
            *s.renderLength = realLength;
            *length = realLength;
            return nullptr;
        }
        VolumeGroup* volumeGroup = s.volumeGroupFor != nullptr ? s.volumeGroupFor(sub) : nullptr;
        // Without a volume group the effect stays a gap of its unrendered length.
        *length = realLength;
        if (volumeGroup == nullptr) return nullptr;
        CheckRenderResolution(s);
        bool cancelled = false;
        const bool done = PreComputeEffectRange(
            sSequenceMonitor.load(), sub, offset, realLength, volumeGroup, true, s.effectIndex,
            s.effectCount, false, false, &cancelled, -1, false, nullptr, s.chooser, nullptr,
            s.stopIfs);
        // Noted before the cancel is raised, so the caller learns of a finished render in either
        // case.
        if (done && s.rendered != nullptr) *s.rendered = 1;
        if (cancelled) +XError("BASE_USER_ABORT");
        // The same lookup as before, which now can find what was just rendered.
        found = SearchPrecompute(
            s, component, sub, offset, &realLength, length,
            "QTCompExport::FindFileMobAtTime() edit-rate mismatch on precompute2 detected",
            &searched, depth);
        // The render length is written after the search because the deeper levels have set it to
        // 0. If still no rendered media is found, the code goes on into the content of the effect.
        if (searched) {
            *s.renderLength = realLength;
            return found;
        }
        *length = realLength;
    }

    if (!sub->HasSubComponents()) return nullptr;
    if (sub->GetClass() == AComponent::kTransition) {
        const auto* transition = static_cast<const ATransition*>(sub);
        int32_t position = offset;
        int32_t sideLength = realLength;
        // Replaces position and length with those inside the chosen side, still in the rate of the
        // searching component; they are converted for the side below.
        AComponent* side = transition->GetSide(transition->SideAt(offset), &position, &sideLength);
        if (side == nullptr) return nullptr;
        return SearchInner(s, side, Convert(position, rate, side->GetExactEditRate()),
                           Convert(sideLength, rate, side->GetExactEditRate()), rate, length,
                           channel, depth);
    }
    const auto* trkGrp = dynamic_cast<const ATrackGroup*>(sub);
    FTL_ASSERT(trkGrp != NULL);
    // The channel picks the track here and is used up: the search inside the track goes on with
    // channel 0. A missing track is a gap.
    const ATrack* track = trkGrp != nullptr ? trkGrp->GetTrack(channel) : nullptr;
    if (track == nullptr) return nullptr;
    int32_t nestedOffset = offset;
    int32_t nestedLength = realLength;
    // A video group may play its content with a different timing, so offset and length are mapped
    // before going in.
    if (trkGrp->GetType() == kTrackKindVideo) {
        CMMapNestedVideoTiming(trkGrp, &nestedOffset, &nestedLength);
    }
    return SearchInner(s, track->GetComponent(), nestedOffset, nestedLength, rate, length, 0,
                       depth);
}

AComposition* SearchAt(const Search& s, AComponent* component, int32_t time, int32_t* length,
                       uint8_t* colourCorrection, int16_t channel, int32_t depth) {
    // Mobs can refer to each other in a circle; the limit turns an endless recursion into an
    // error.
    if (depth > kMaxFileMobSearchDepth) RaiseTooDeep(depth);
    *s.renderLength = 0;
    // A marker that GetSegment is expected to overwrite. If it does not, AtLeastOne below makes it
    // 1.
    int32_t realLength = QTCOMPEXPORT_LENGTH_SANITY_CHECK;
    CompDesc_t compDesc;
    // On entry the length is what the caller wants from this time on; realLength is how much of it
    // this segment covers.
    const int32_t kind = component->GetSegment(time, *length, &compDesc, &realLength);
    FTL_ASSERT(realLength != QTCOMPEXPORT_LENGTH_SANITY_CHECK);
    realLength = AtLeastOne(realLength);
    if (kind == kSegmentNone) {
        *length = realLength;
        return nullptr;
    }
    if (kind == kSegmentSourceRef) {
        return SearchSourceRef(s, component, compDesc, realLength, length, colourCorrection,
                               channel, depth);
    }
    return SearchComponent(s, component, compDesc, realLength, length, channel, depth);
}

}  // namespace

AComposition* FindFileMobAtTime(AComponent* component, const PrecomputeChooser* chooser,
                                int32_t time, int32_t* length, int32_t* position,
                                int32_t* fileLength, _TrackLabel_t* label, uint8_t allowRender,
                                uint8_t* rendered, int32_t phase, int32_t* renderLength,
                                int32_t effectIndex, int32_t effectCount,
                                uint8_t* colourCorrection, int16_t channel,
                                VolumeGroupForFn volumeGroupFor, std::set<std::string>* stopIfs) {
    FTL_ASSERT(renderLength != NULL);
    FTL_ASSERT(length != NULL);
    int32_t unusedRenderLength = 0;
    int32_t unusedPosition = 0;
    int32_t unusedFileLength = 0;
    _TrackLabel_t unusedLabel;
    // The output is set to 0 even when the next test returns early for a null component or length.
    if (renderLength == nullptr) renderLength = &unusedRenderLength;
    *renderLength = 0;
    if (component == nullptr || length == nullptr) return nullptr;
    // Read once for the whole search, so all its levels check codecs with the same raster choice.
    // Without a setting it is false.
    const IExportSetting* setting = GetCachedExportSetting();
    const Search s{chooser,
                   allowRender,
                   rendered,
                   phase,
                   renderLength,
                   effectIndex,
                   effectCount,
                   volumeGroupFor,
                   stopIfs,
                   setting != nullptr && setting->GetKeepRaster(),
                   position != nullptr ? position : &unusedPosition,
                   fileLength != nullptr ? fileLength : &unusedFileLength,
                   label != nullptr ? label : &unusedLabel};
    // Starts at depth 0, the one level that gets the colour correction pointer.
    AComposition* found = SearchAt(s, component, time, length, colourCorrection, channel, 0);
    *length = AtLeastOne(*length);
    return found;
}

int32_t GetRenderedLength(AComponent* component, const PrecomputeChooser* chooser, int32_t offset,
                          int32_t length) {
    int32_t extent = 0;
    if (component == nullptr) return 0;
    // LookupPrecompute gives the extent of the stretch at the offset either way and says by its
    // result whether it is rendered. For 30 rendered units this returns 30 and GetUnrenderedLength
    // returns 0.
    return component->LookupPrecompute(chooser, offset, length, &extent) ? extent : 0;
}

int32_t GetUnrenderedLength(AComponent* component, const PrecomputeChooser* chooser,
                            int32_t offset, int32_t length) {
    int32_t extent = 0;
    if (component == nullptr) return 0;
    // The same lookup with the answers swapped, so at most one of the two functions gives a length
    // for the same range.
    return component->LookupPrecompute(chooser, offset, length, &extent) ? 0 : extent;
}
