/*
 * Turns each composition a write session exports into flattened mobs and AAF files. FlattenMedia
 * drives the work: the behaviour fills the session's export list, FlattenMobs asks the engine for
 * the mobs, and the resulting files go into the session's master and sequence lists. Crumbs and
 * the active format description are read from the original composition and put on the results. The
 * session is the shared state, so what was filed before a failure remains in it.
 * SaveAAFDumpsIfAsked reads the master list and therefore belongs after FlattenMedia.
 */
#include "ImportExport/IXAExport/MediaFlattening.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/Progress.h"
#include "core/XError.h"
#include "engine/ABin.h"
#include "engine/DIDDescriptor.h"
#include "engine/ExportMetadata.h"
#include "engine/ExportSequences.h"
#include "engine/SequenceQueries.h"
#include "ftf/FTF.h"
#include "ixa/IXAAAFObjects.h"
#include "ixa/IXAFlattening.h"
#include "ixa/IXAManager.h"
#include "nux/NUXPtr.h"

#include "ImportExport/IXAExport/FileWritebackBehavior.h"
#include "ImportExport/IXAExport/IXAMessages.h"
#include "ImportExport/IXAExport/WritebackBehavior.h"
#include "ImportExport/IXAExport/WriterParameter.h"
#include "ImportExport/IXAExport/WriterSettings.h"
#include "componentbase/NUXCall.h"

namespace {

// The call's text names it as the failure's message.
void Check(int32_t result, const char* call) { NUXCallChecked(result, call); }

constexpr const char* kFlatteningText = "Flattening Media for IXA Export...";
constexpr const char* kAcesToggle = "/Tessary/ACESpipeline";
constexpr const char* kChannelMappingToggle = "/Tessary/MXFAudioChannelMapping";
constexpr int32_t kFlattenCrumbKind = 3;
// The largest int32_t, used as the end of a crumb range so that no timeline position lies beyond
// it.
constexpr int32_t kWholeTimeline = 0x7FFFFFFF;
constexpr size_t kMaxReportedName = 300;
// Writers whose pictures carry public colour labels (the XDCAM writer and
// its sibling).
constexpr _nuxUID kColorLabelWriters[] = {NUXUIDFromString("D49F75BA-4965-4CFA-9D11-CD87206287E0"),
                                          NUXUIDFromString("84608448-A3C6-4EEB-8A8D-B6B5B48AB0B8")};
constexpr _nuxUID kChannelMappingWriter = NUXUIDFromString("601F08D5-FF8F-4CC3-8204-49BC883232B8");

// The capability words are bit sets: a volume writer answering 2 has this bit, and a media writer
// answering 8 has the one below.
constexpr uint32_t kVolumeCapabilityFlattens = 1u << 1;
constexpr uint32_t kWriterCapabilityFlattens = 1u << 3;

// Both conditions must hold: a file writeback behaviour and one of the listed writers. A listed
// writer under another kind of behaviour gets no label changes.
bool WritesColorLabels(WritebackBehavior& behavior, const WriteSession& session) {
    if (dynamic_cast<FileWritebackBehavior*>(&behavior) == nullptr) return false;
    return std::find(std::begin(kColorLabelWriters), std::end(kColorLabelWriters),
                     session.writerUID) != std::end(kColorLabelWriters);
}

// The picture of the flattened composition's first video track gets public
// colour labels (and the ACES colour space of an ACES target).
void FixColorLabels(AComposition* flattened) {
    for (int32_t i = 0; i < flattened->GetNumTracks(); ++i) {
        const _TrackLabel_t label = flattened->GetTrackLabel(i);
        if (label.kind != kTrackKindVideo) continue;
        auto* picture = dynamic_cast<DIDDescriptor*>(GetMediaDesc(flattened, label));
        // The search ends at the first video track even when it has no picture descriptor; later
        // video tracks are not tried.
        if (picture == nullptr) return;
        if (const std::optional<_nuxUID>& transfer = picture->GetTransferCharacteristic()) {
            // A label for which no public counterpart is found stays as it is.
            if (std::optional<_nuxUID> publicLabel = FromPrivateZQLabel(*transfer))
                picture->SetTransferCharacteristic(publicLabel);
        }
        // This comes after the public label, so a transfer characteristic from the ACES colour
        // space replaces the one just set.
        if (IsAcesPipeline(Qel_gTargetFormat()) && FTF_GetToggle(kAcesToggle))
            ApplyAcesColorSpace(*picture);
        return;
    }
}

// Whether the session's volume writer maps audio channels: its bin's
// "WriterUID" names that writer. A text that is no identifier matches nothing.
bool MapsAudioChannels(const WriteSession& session) {
    if (session.bin == nullptr) return false;
    try {
        return NUXUIDFromString(session.bin->GetVolumeAttribute("WriterUID")) ==
               kChannelMappingWriter;
    } catch (const std::invalid_argument&) {
        return false;
    }
}

void LabelChannels(const WriteSession& session, AComposition* composition,
                   const IXA::OperableMobsRef& mobs, IAAFFile* file, const FlatteningReport& report,
                   bool showDialog) {
    // The name is used only in the messages below, so shortening it does not affect the labelling.
    const std::string name = FirstCharacters(composition->GetName(), kMaxReportedName);
    bool has = false;
    // A failed parse is reported and the method goes on, so the answer in has, false from the
    // start, still decides the next step.
    if (NUXFAILED(AAFHasMCALabelSubDescriptors(file, &has))) {
        report("Failed to parse MCA subdescriptors in sequence \"" + name + "\".", showDialog);
    }
    // Labels are added only for a channel-mapping volume and only when the file was found to have
    // none, which keeps existing labels from being doubled.
    if (!MapsAudioChannels(session) || has) return;
    if (NUXFAILED(AddMCALabelSubDescriptorsToAAF(composition, mobs.trackLabelList,
                                                 mobs.flattenedComposition, file, true))) {
        report("Unable to add MCA subdescriptors to sequence \"" + name + "\".", showDialog);
    }
}

// Adds the file to the list; a list that cannot take it is a failed call.
void File(ZQ_AAFClips& list, IAAFFile* file, const char* call) { Check(list.AddItem(file), call); }

}  // namespace

// An all-zero identifier in the colour space means it does not say that value, and the descriptor
// then keeps its own. Transfer characteristic and primaries are decided separately, so one may
// change without the other.
void ApplyAcesColorSpace(DIDDescriptor& descriptor) {
    const ColorManagement::ColorSpaceDescriptor space =
        ColorManagement::ColorTransformationManager::DescribeColorSpace(
            Qel_gTargetFormat().colorSpaceId);
    if (!(space.GetTransferCharacteristic() == _nuxUID{}))
        descriptor.SetTransferCharacteristic(space.GetTransferCharacteristic());
    if (!(space.GetPrimaries() == _nuxUID{})) descriptor.SetColorPrimaries(space.GetPrimaries());
}

void FlattenMedia(WritebackBehavior& behavior, WriteSession& session, WritebackTexts* texts,
                  const FlatteningReport& report) {
    // The count below is taken after this call because the behaviour fills exportMobs here.
    behavior.CollectFullSequences(&session, texts);
    if (!session.exportMobs) +XError("AOBJSMARTPTR_POINTEE_NULL");
    const int32_t total = session.exportMobs->GetCount();
    // Behaviour and writer stay the same for the whole session, so this is decided once, before
    // the loop.
    const bool colorLabels = WritesColorLabels(behavior, session);
    for (int32_t i = 0; i < total; ++i) {
        AComposition* composition = session.exportMobs->Get(i);
        DisplayTherm(kFlatteningText, i, total, true);
        // Read from the original composition; both AAF files made from it below get this value,
        // and 0 leaves them unstamped.
        const uint8_t afd = CompGetAFD(composition);
        // The crumbs are fetched before flattening and owned by this pass of the loop, which frees
        // the list at its end.
        std::unique_ptr<ACrumbList> crumbs(
            CMGetCrumbRange(composition, 0, kWholeTimeline, kFlattenCrumbKind));
        IXA::OperableMobsRef mobs = FlattenMobs(behavior, session, composition);
        // The session owns what the engine made from here on, whatever follows.
        session.flattenedGroups.push_back(mobs);
        if (mobs.flattenedComposition != nullptr)
            session.clonedMobs.push_back(mobs.flattenedComposition);
        if (mobs.sequenceMob != nullptr) session.clonedMobs.push_back(mobs.sequenceMob);

        if (AComposition* flattened = mobs.flattenedComposition) {
            // Crumbs of this kind already on the flattened composition are removed first, so that
            // it ends up with the original's set and no duplicates.
            CMClearCrumbRange(flattened, 0, kWholeTimeline, kFlattenCrumbKind);
            CMDropCrumbs(flattened, crumbs.get());
            // The labels are corrected on the mob before it is converted, so the AAF file is made
            // from the corrected descriptor.
            if (colorLabels) FixColorLabels(flattened);
            NUXPtr<IAAFFile> file = IXAFileWritebackSession::ConvertMobToAAFFile(
                flattened, session.committedClipIDs, texts);
            if (file) {
                if (afd != 0) SetFileMobsAFD(file.Get(), afd);
                // The toggle is asked for each composition, so a change during a long run takes
                // effect from the next one.
                if (FTF_GetDynamicToggle(kChannelMappingToggle))
                    LabelChannels(session, composition, mobs, file.Get(), report, texts == nullptr);
                // The file is added last, after the format description and channel labels are in
                // it. A list that refuses it ends the flattening with an exception.
                File(*session.masterAAFFiles, file.Get(),
                     "writeSessionData->masterAAFFiles->AddItem(file)");
            }
        }
        // The sequence mob gets its own file whether or not there was a flattened composition.
        // Colour and channel labels are not applied to it.
        NUXPtr<IAAFFile> sequenceFile = IXAFileWritebackSession::ConvertMobToAAFFile(
            mobs.sequenceMob, session.committedClipIDs, texts);
        if (sequenceFile) {
            if (afd != 0) SetFileMobsAFD(sequenceFile.Get(), afd);
            File(*session.sequenceAAFFiles, sequenceFile.Get(),
                 "writeSessionData->sequenceAAFFiles->AddItem(file)");
        }
        // Only compositions whose mob ID the bin holds are listed for return, and it is the
        // original that is listed, not its flattened form.
        if (session.bin != nullptr && composition != nullptr &&
            session.bin->HoldsMobID(composition->GetMobID())) {
            session.binReturnMobs->Append(composition);
        }
    }
}

void SetFileMobsAFD(IAAFFile* aafFile, uint8_t afd) {
    // A null file raises the same error type and call text as a failing first call, so callers
    // need to handle only one kind of failure.
    if (aafFile == nullptr)
        throw NUXCallError("aafFile->GetDictionary(pDictionary.outArg())", NUX_E_POINTER);
    NUXPtr<IAAFDictionary> pDictionary;
    Check(aafFile->GetDictionary(pDictionary.Out()),
          "aafFile->GetDictionary(pDictionary.outArg())");
    NUXPtr<IAAFHeader> pHeader;
    Check(aafFile->GetHeader(pHeader.Out()), "aafFile->GetHeader(pHeader.outArg())");
    // The criteria limit the enumeration to file mobs, which is why each mob found is expected to
    // be a source mob and a failed query for that interface raises.
    aafSearchCrit_t criteria;
    criteria.searchTag = kAAFByMobKind;
    criteria.mobKind = kAAFFileMob;
    NUXPtr<IEnumAAFMobs> pEnum;
    Check(pHeader->GetMobs(&criteria, pEnum.Out()), "pHeader->GetMobs(&criteria, pEnum.outArg())");
    NUXPtr<IAAFMob> pFileMob;
    while (pEnum->NextOne(pFileMob.Out()) == NUX_S_OK) {
        NUXPtr<IAAFSourceMob> pSrcMob;
        Check(pFileMob->QueryInterface(IID_IAAFSourceMob, pSrcMob.OutVoid()),
              "pFileMob->QueryInterface(IID_IAAFSourceMob, (void**)&pSrcMob)");
        NUXPtr<IAAFEssenceDescriptor> essDesc;
        Check(pSrcMob->GetEssenceDescriptor(essDesc.Out()),
              "pSrcMob->GetEssenceDescriptor(&essDesc)");
        NUXPtr<IAAFDigitalImageDescriptor2> picture;
        // Only a picture descriptor has an active format description.
        const int32_t found =
            essDesc->QueryInterface(IID_IAAFDigitalImageDescriptor2, picture.OutVoid());
        // A descriptor without the picture interface, such as one for sound, is passed over and
        // the walk goes on to the next mob.
        if (found < 0 || !picture) continue;
        picture->SetActiveFormatDescriptor(afd);
    }
}

void SaveAAFDumpsIfAsked(WriteSession& session) {
    // With the dump off the method returns before it touches the list, so the session needs no
    // master files in that case.
    if (!IXA_Manager::Instance().m_enableAAFdump) return;
    IXA::IAAFClips* clips = session.masterAAFFiles.Get();
    const uint32_t count = clips->GetCount();
    for (uint32_t i = 0; i < count; ++i) {
        NUXPtr<IAAFFile> file;
        Check(clips->GetMetadata(i, file.Out()),
              "writeSessionData->masterAAFFiles->GetMetadata(i, &file)");
        IXAFileWritebackSession::SaveAAFDump(file.Get());
    }
}

IXA::OperableMobsRef FlattenMobs(WritebackBehavior& behavior, WriteSession& session,
                                 AComposition* composition) {
    // This throws a bare int32_t and not an NUXCallError, so a handler for the latter does not
    // catch it.
    if (!session.mediaWriter) throw int32_t(NUX_E_NULLOBJECT);
    const char16_t* extension = behavior.GetMediaFileExtension();

    bool volumeFlattens = false;
    NUXPtr<IXA::IMediaVolumeWriter> volume;
    // The volume interface is optional. A writer without it leaves volumeFlattens false and is no
    // error.
    const int32_t found =
        session.mediaWriter->QueryInterface(IXA::IID_IMediaVolumeWriter, volume.OutVoid());
    if (found >= 0 && volume) {
        uint32_t flags = 0;
        // The flags count only when the call answers exactly 0; with any other answer the writer
        // is taken not to flatten.
        volumeFlattens =
            volume->GetVolumeCapabilities(&flags) == 0 && (flags & kVolumeCapabilityFlattens) != 0;
    }
    uint32_t capabilities = 0;
    const bool writerFlattens = session.mediaWriter->GetWriterCapabilities(&capabilities) == 0 &&
                                (capabilities & kWriterCapabilityFlattens) != 0;

    uint32_t channelLimit = static_cast<uint32_t>(behavior.GetMaxAudioChannels());
    WriterParameter parameter(session.mediaWriter);
    // The writer's own parameter takes precedence over the behaviour's limit, even when it is the
    // larger of the two.
    if (parameter.Read(kWriterParamMaxAudioChannels)) channelLimit = parameter.Fixed32();

    return IXA::CreateFlattenedMobs(
        session.initialData, session.committedClipIDs, composition,
        extension != nullptr ? std::u16string(extension) : std::u16string(), volumeFlattens,
        writerFlattens, session.flatteningOption, channelLimit);
}
