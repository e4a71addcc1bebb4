// The engine's flattening of a composition for a writer, its conversion of a
// mob into an AAF file, and the multichannel-audio labels of such a file.

#include <algorithm>
#include <map>
#include <vector>

#include "engine/AComponent.h"
#include "engine/ATrack.h"
#include "engine/DIDDescriptor.h"
#include "engine/Resolve.h"
#include "engine/SequenceQueries.h"
#include "engine/TrackLabel.h"
#include "ixa/IXAFlattening.h"
#include "qelsim/Ixa.h"

namespace {

// The first media the track plays, or null.
const AMediaDesc* FirstMedia(const ATrack& track) {
    // Steps through the track by the runs the resolver reports, not by single units: if position 0
    // answers no media and a run of 40, the next lookup is at 40. A track of length 0 gives null
    // without a lookup.
    const int32_t length = track.GetLength();
    for (int32_t position = 0; position < length;) {
        const qelsim::engine::ResolvedMedia found =
            qelsim::engine::ResolveTrack(track, position, nullptr);
        if (found.media != nullptr) return found.media;
        // At least one unit is stepped even when the resolver reports a run of 0, otherwise the
        // loop would never end.
        position += std::max(1, found.run);
    }
    return nullptr;
}

// Copies what both picture descriptor classes share. Component references (RGBA) and reference
// levels (CDCI) are not part of it, so NewWrittenDesc sets those itself after this call.
void CopyPicture(const DIDDescriptor& from, DIDDescriptor& to) {
    to.SetVideoVitals(from.GetVideoVitals());
    to.SetFramingBounds(from.GetFramingBounds());
    AttrBoundsBox valid, essence, source;
    from.GetBounds(valid, essence, source);
    to.SetBounds(valid, essence, source);
    to.SetComponentFormat(from.GetComponentFormat());
    to.SetColorPrimaries(from.GetColorPrimaries());
    to.SetTransferCharacteristic(from.GetTransferCharacteristic());
}

// A new descriptor for the written media of a track whose first media is
// `source` (null: the kind's usual class), of the same class.
AMediaDesc* NewWrittenDesc(int16_t kind, const AMediaDesc* source, ExactEditRate_t rate,
                           int32_t length, const IXA::ExportInitialData& initial) {
    // The class of the source descriptor decides the class made. A null source fails every cast
    // below and reaches the last branch, where the track's kind chooses the class.
    AMediaDesc* made = nullptr;
    if (const auto* rgba = dynamic_cast<const DRGBADescriptor*>(source)) {
        DRGBADescriptor* desc = DRGBADescriptor::New(rate, length);
        CopyPicture(*rgba, *desc);
        desc->SetComponentRefs(rgba->GetComponentMinRef(), rgba->GetComponentMaxRef());
        made = desc;
    } else if (const auto* cdci = dynamic_cast<const DCDCIDescriptor*>(source)) {
        DCDCIDescriptor* desc = DCDCIDescriptor::New(rate, length);
        CopyPicture(*cdci, *desc);
        desc->SetReferenceLevels(cdci->GetBlackReferenceLevel(), cdci->GetWhiteReferenceLevel());
        desc->SetIgnoreReferenceLevels(cdci->IgnoreReferenceLevels());
        made = desc;
    } else if (dynamic_cast<const WAVEDescriptor*>(source) != nullptr) {
        made = WAVEDescriptor::New(rate, length);
    } else if (dynamic_cast<const AIFCDescriptor*>(source) != nullptr) {
        made = AIFCDescriptor::New(rate, length);
    } else if (const auto* pcm = dynamic_cast<const PCMAudioDescriptor*>(source)) {
        PCMAudioDescriptor* desc = PCMAudioDescriptor::New(rate, length);
        desc->SetLittleEndian(pcm->IsLittleEndian(0));
        made = desc;
    } else {
        made = AMediaDesc::New(source != nullptr ? source->GetKind() : kind, rate, length);
    }
    // The export settings replace the picture's vitals as a whole, not just the size, and only
    // when both their width and field height are positive. Otherwise the vitals already in the new
    // descriptor stay, which for an RGBA or CDCI source are the source's.
    if (auto* picture = dynamic_cast<DIDDescriptor*>(made)) {
        videoVitals_t vitals = picture->GetVideoVitals();
        const videoVitals_t& wanted = initial.GetVideoVitals();
        if (wanted.width > 0 && wanted.fieldHeight > 0) vitals = wanted;
        picture->SetVideoVitals(vitals);
    }
    // Starts from the source's audio vitals when the source is a sound, then lets each positive
    // setting override its own field. A rate or bit depth of 0 therefore means "keep what the
    // source has".
    if (auto* sound = dynamic_cast<DSoundDescriptor*>(made)) {
        audioVitals_t vitals;
        if (const auto* from = dynamic_cast<const DSoundDescriptor*>(source))
            vitals = from->GetAudioVitals();
        if (initial.GetAudioSampleRate() > 0) vitals.sampleRate = initial.GetAudioSampleRate();
        // Bits are rounded up to whole bytes: 16 gives (16 + 7) / 8 = 2, and 20 gives 27 / 8 = 3.
        if (initial.GetOutputAudioBitsPerSample() > 0)
            vitals.bytesPerSample = (initial.GetOutputAudioBitsPerSample() + 7) / 8;
        // Each written track carries a single channel, however many the source media had.
        vitals.numChannels = 1;
        sound->SetAudioVitals(vitals);
    }
    return made;
}

// The kinds of track that CreateFlattenedMobs keeps; a track of any other kind gets no label and
// so appears in none of the flattened mobs.
bool Exported(int16_t kind) {
    return kind == kTrackKindVideo || kind == kTrackKindAudio || kind == kTrackKindData;
}

// A composition, and any kind not listed in the switch, ends at the return below it.
aafMobKind_e AAFKindOf(const AComposition& mob) {
    switch (mob.GetMobKind()) {
        case AComposition::kFileMob:
            return kAAFFileMob;
        case AComposition::kMasterMob:
            return kAAFMasterMob;
        case AComposition::kCompositionMob:
            break;
    }
    return kAAFCompMob;
}

// The mobs the source clips of a component lead to, in the order met.
void CollectMobs(const AComponent* component, std::vector<AComposition*>& found, int depth = 0) {
    if (component == nullptr) return;
    // The depth grows by one with each container entered, so a clip in a sequence inside a track
    // group is met at depth 2. The limit stops runaway nesting before it exhausts the stack.
    if (depth > qelsim::engine::kMaxResolveDepth) qelsim::engine::RaiseNestedTooDeep(depth);
    if (const auto* clip = dynamic_cast<const ASourceClip*>(component)) {
        AComposition* mob = clip->GetSourceMob();
        // Well-known mob IDs are skipped, as is a clip without a source mob. The same mob may be
        // added several times here; the caller removes the repeats.
        if (mob != nullptr && !IsWellKnownMobID(mob->GetMobID())) found.push_back(mob);
    } else if (const auto* sequence = dynamic_cast<const ASequence*>(component)) {
        for (int32_t i = 0; i < sequence->GetNumComponents(); ++i)
            CollectMobs(sequence->GetComponent(i), found, depth + 1);
    } else if (const auto* transition = dynamic_cast<const ATransition*>(component)) {
        // Both sides of a transition are walked, as each can lead to its own source mobs.
        for (int32_t side = 0; side < 2; ++side)
            CollectMobs(transition->GetSide(side), found, depth + 1);
    } else if (const auto* group = dynamic_cast<const ATrackGroup*>(component)) {
        for (int32_t i = 0; i < group->GetNumTracks(); ++i)
            CollectMobs(group->GetTrack(i)->GetComponent(), found, depth + 1);
    }
}

}  // namespace

namespace IXA {

// Builds three objects with the same set of tracks: a track group whose clips point at the source
// composition, a master mob that holds the media to be written, and a composition mob whose clips
// point at that master mob. A null composition gives an empty result, so its pointers need a check
// before use.
OperableMobsRef CreateFlattenedMobs(ExportInitialData& initialData,
                                    const std::set<_aafZQMobID_t>& /*committedClipIDs*/,
                                    AComposition* composition,
                                    const std::u16string& /*mediaExtension*/, bool /*volumeFlag*/,
                                    bool /*writerFlag*/, bool /*flatteningOption*/,
                                    uint32_t maxAudioChannels) {
    OperableMobsRef out;
    if (composition == nullptr) return out;
    const ExactEditRate_t rate = composition->GetExactEditRate();
    const int32_t length = composition->GetLength();

    out.trackLabelList = ATrackLabelList::New();
    uint32_t audio = 0;
    for (int32_t i = 0; i < composition->GetNumTracks(); ++i) {
        const ATrack* track = composition->GetTrack(i);
        const _TrackLabel_t label = track->GetLabel();
        // Tracks are filtered before the audio count is touched, so a disabled audio track does
        // not use up one of the allowed channels.
        if (!Exported(label.kind) || !track->IsEnabled() || track->IsDisabled()) continue;
        // A limit of 0 means no limit. With a limit of 2, the first two audio tracks see counts 0
        // and 1 and are kept, while the third sees 2 and is dropped.
        if (label.kind == kTrackKindAudio && maxAudioChannels != 0 && audio++ >= maxAudioChannels)
            continue;
        // The count is read before the label is added, so the numbers run over the kept tracks and
        // not over the composition's own track indexes.
        out.trackNumbers.push_back(out.trackLabelList->GetCount());
        out.trackLabelList->Add(label);
    }

    out.trackGroup = ATrackGroup::New(rate);
    out.trackGroup->SetName(composition->GetName());
    out.trackGroup->SetMarkIn(composition->GetMarkIn());
    out.trackGroup->SetMarkOut(composition->GetMarkOut());
    out.trackGroup->SetStartTimecode(composition->GetStartTimecode());
    out.flattenedComposition = AComposition::New(AComposition::kMasterMob, rate);
    out.flattenedComposition->SetName(composition->GetName());
    out.sequenceMob = AComposition::New(AComposition::kCompositionMob, rate);
    out.sequenceMob->SetName(composition->GetName());
    out.sequenceMob->SetStartTimecode(composition->GetStartTimecode());
    // The labels were taken from this composition's tracks just above, which is why the track
    // found is used without a null check.
    for (const _TrackLabel_t& label : out.trackLabelList->Labels()) {
        const ATrack* source = composition->FindTrackByLabel(label);
        out.trackGroup->AddTrack(label)->GetComponent()->Append(
            ASourceClip::New(rate, length, composition, label, 0));
        // One rendered piece spans the whole length of the track. Its descriptor is modelled on
        // the first media the track plays, even if later media differ; a track that plays none
        // gets the default for its kind.
        APrecompute* written = APrecompute::New(rate);
        written->AddRendered(
            0, length, NewWrittenDesc(label.kind, FirstMedia(*source), rate, length, initialData));
        out.flattenedComposition->AddTrack(label)->GetComponent()->Append(written);
        out.sequenceMob->AddTrack(label)->GetComponent()->Append(
            ASourceClip::New(rate, length, out.flattenedComposition, label, 0));
    }
    return out;
}

}  // namespace IXA

// Collects the mob and everything its clips lead to, breadth first, and wraps them in that order,
// so the given mob comes first in the file. A null mob answers null.
NUXPtr<IAAFFile> IXAFileWritebackSession::ConvertMobToAAFFile(
    AComposition* mob, const std::set<_aafZQMobID_t>& clipIDs, std::set<std::string>* /*texts*/) {
    if (mob == nullptr) return nullptr;
    std::vector<AComposition*> order{mob};
    // The starting mob is marked as seen from the outset, so a clip leading back to it does not
    // add it again.
    std::set<const AComposition*> seen{mob};
    // The list grows while it is walked, so it is indexed afresh each time; an iterator or
    // reference could be invalidated by push_back.
    for (size_t next = 0; next < order.size(); ++next) {
        std::vector<AComposition*> found;
        for (int32_t i = 0; i < order[next]->GetNumTracks(); ++i)
            CollectMobs(order[next]->GetTrack(i)->GetComponent(), found);
        for (AComposition* reached : found) {
            // A mob in clipIDs is neither added nor walked, so mobs reachable only through it stay
            // out too. The seen set removes repeats and ends cycles: if A leads to B and C, and B
            // to C again, the order is A, B, C.
            if (clipIDs.count(reached->GetMobID()) != 0 || !seen.insert(reached).second) continue;
            order.push_back(reached);
        }
    }
    std::vector<NUXPtr<IAAFMob>> mobs;
    for (AComposition* each : order) {
        mobs.push_back(qelsim::MakeAAFMob(AAFKindOf(*each), each->GetName(), each->GetMediaDesc()));
    }
    return qelsim::MakeAAFFile(mob->GetName(), std::move(mobs));
}

namespace {

// Every sound essence descriptor of the file's file mobs.
std::vector<NUXPtr<IAAFEssenceDescriptor>> SoundDescriptors(IAAFFile* file) {
    std::vector<NUXPtr<IAAFEssenceDescriptor>> out;
    NUXPtr<IAAFHeader> header;
    NUXPtr<IEnumAAFMobs> mobs;
    const aafSearchCrit_t criteria;
    // A failed header or enumeration gives an empty list, which callers cannot tell from a file
    // without sound.
    if (file->GetHeader(header.Out()) < 0 || header->GetMobs(&criteria, mobs.Out()) < 0) return out;
    NUXPtr<IAAFMob> mob;
    while (mobs->NextOne(mob.Out()) == NUX_S_OK) {
        NUXPtr<IAAFSourceMob> source;
        NUXPtr<IAAFEssenceDescriptor> desc;
        // Mobs that do not offer the source mob interface have no essence descriptor to ask for
        // and are passed over without an error.
        if (mob->QueryInterface(IID_IAAFSourceMob, source.OutVoid()) < 0) continue;
        if (source->GetEssenceDescriptor(desc.Out()) < 0) continue;
        if (dynamic_cast<DSoundDescriptor*>(desc->GetMediaDesc()) != nullptr) out.push_back(desc);
    }
    return out;
}

}  // namespace

// One labelled sound descriptor is enough for true. A file without sound descriptors answers false
// with a success code, and null arguments are refused before anything is written.
int32_t AAFHasMCALabelSubDescriptors(IAAFFile* file, bool* has) {
    if (file == nullptr || has == nullptr) return NUX_E_POINTER;
    *has = false;
    for (const NUXPtr<IAAFEssenceDescriptor>& desc : SoundDescriptors(file)) {
        if (!desc->GetMCALabels().empty()) *has = true;
    }
    return NUX_S_OK;
}

int32_t AddMCALabelSubDescriptorsToAAF(AComposition* /*composition*/, ATrackLabelList* labels,
                                       AComposition* /*flattened*/, IAAFFile* file, bool replace) {
    if (file == nullptr || labels == nullptr) return NUX_E_POINTER;
    static const char* const kTags[] = {"chL", "chR", "chC", "chLFE", "chLs", "chRs"};
    const std::vector<NUXPtr<IAAFEssenceDescriptor>> sounds = SoundDescriptors(file);
    // Having nothing to label counts as a failure here, unlike in AAFHasMCALabelSubDescriptors.
    if (sounds.empty()) return NUX_E_FAIL;
    size_t channel = 0;
    for (const NUXPtr<IAAFEssenceDescriptor>& desc : sounds) {
        // Without replace, a descriptor that already has labels keeps them.
        if (!replace && !desc->GetMCALabels().empty()) continue;
        const std::string tag = channel < std::size(kTags) ? kTags[channel] : "chM1";
        ++channel;
        // The first refusal ends the call, and descriptors labelled before it keep their new
        // labels.
        if (desc->SetMCALabels({tag}) < 0) return NUX_E_FAIL;
    }
    return NUX_S_OK;
}
