/*
 * Turns a composition into write sessions and drives a container writer plug-in for them.
 * CreateWriteSessions clones and prunes the composition for an output and builds its path;
 * OpenMediaWriter then creates the writer, gives it its parameters and that path, and may replace
 * an existing file; AddClipsAndBeginWrite hands over the clips and starts the write. The session
 * carries clone, path and writer from step to step, so this order matters. Whether
 * partialReplacement is null steers the code throughout: a partial replacement keeps its
 * destination file and exports marked ranges instead of the whole group.
 */
#include "ImportExport/IXAExport/FileWritebackBehavior.h"

#include <memory>
#include <string>

#include "core/FileLocator.h"
#include "core/Progress.h"
#include "core/XError.h"
#include "engine/APlayContext.h"
#include "engine/ATrackGroup.h"
#include "engine/ClearMonitors.h"
#include "engine/ExportSequences.h"
#include "engine/ProjectGlobals.h"
#include "engine/SequenceQueries.h"
#include "ftf/FTF.h"
#include "ixa/IXAManager.h"

#include "ImportExport/IXAExport/ExportSequence.h"
#include "ImportExport/IXAExport/IXAMessages.h"
#include "ImportExport/IXAExport/MediaFlattening.h"
#include "ImportExport/IXAExport/SequenceValidation.h"
#include "ImportExport/IXAExport/WriterSettings.h"
#include "base/ErrorBoundary.h"
#include "base/LogicAssert.h"
#include "componentbase/NUXCall.h"
#include "ixautil/IXAString.h"

namespace {

constexpr const char* kNoContainerWriter = "Couldn't create ContainerWriter from IXA_Manager";
constexpr const char* kFailedSetContainerPath = "Failed SetContainerPath().";
constexpr const char* kNoInplaceEdit = "The writer cannot replace part of an existing file.";
constexpr const char* kBadOutputName = "The export name must not name another folder.";
constexpr const char* kUnableToDelete =
    "Unable to delete file, please remove it manually or choose a different name.";
constexpr const char* kPurgeToggle = "/Varnholt/PurgeMapperCacheAllRemoval";
// The dialog's answer for the second button of "Cancel|Proceed", counting from 1.
constexpr int32_t kProceed = 2;
constexpr int32_t kSpannedCrumbKind = 2;
// PruneClone keeps this track even when it is disabled and the export takes enabled tracks alone.
constexpr _TrackLabel_t kTimecodeTrack{kTrackKindTimecode, 1};

// The outputs of the project: one per eye of a dual stream, else one.
std::vector<Stereoscopic::SSProjectFormat_e> OutputFormats() {
    const Stereoscopic::SSProjectFormat_e project = Qel_gStereoscopic();
    if (project == Stereoscopic::kSSProjectFormatDualStream)
        return {Stereoscopic::kSSProjectFormatLeftEye, Stereoscopic::kSSProjectFormatRightEye};
    return {project};
}

// Added to the file name, so that outputs of different stereo formats in one folder do not share a
// path. A format not listed adds nothing and keeps the plain name.
const char16_t* OutputSuffix(Stereoscopic::SSProjectFormat_e format) {
    switch (int32_t(format)) {
        case 2:
            return u"_L";
        case 3:
            return u"_R";
        case 5:
            return u"_SS";
        case 6:
            return u"_OU";
        default:
            return u"";
    }
}

// Both separators count: "D:/Out/" is left as it is, while "D:\Out" gets a backslash from the
// caller. An empty folder has no separator either.
bool EndsWithSeparator(const icu::UnicodeString& folder) {
    return folder.endsWith(icu::UnicodeString(u"\\")) || folder.endsWith(icu::UnicodeString(u"/"));
}

std::string UTF8Of(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The caller owns the result, which is never null: a failed creation is raised as an error.
std::unique_ptr<AFileLocator> LocatorFor(const icu::UnicodeString& path) {
    std::unique_ptr<AFileLocator> locator(AFileLocator::New());
    if (!locator) +XError("AOBJSMARTPTR_POINTEE_NULL");
    // Terminating the buffer may modify the string, so this is done on a copy and the caller's
    // path stays const.
    icu::UnicodeString text(path);
    locator->SetPathUTF16(text.getTerminatedBuffer());
    return locator;
}

}  // namespace

// The strings, the id and the bounds are copied. The composition and the partial replacement
// settings are kept as bare pointers that the destructor does not delete, so both must outlive
// this object.
FileWritebackBehavior::FileWritebackBehavior(
    AComposition* composition, const _nuxUID& writerUID, const icu::UnicodeString& folder,
    const icu::UnicodeString& name, const icu::UnicodeString& parametersXml, bool useMarks,
    bool enabledTracksOnly, bool keepDisabledAudio, bool applyBoundsMask,
    const AttrBoundsBox& bounds, bool allowOverwrite, bool nonstandardAvcSplicing, bool forceEncode,
    const PartialReplacementSettings* partialReplacement)
    : composition(composition),
      writerUID(writerUID),
      folder(folder),
      name(name),
      parametersXml(parametersXml),
      useMarks(useMarks),
      enabledTracksOnly(enabledTracksOnly),
      keepDisabledAudio(keepDisabledAudio),
      applyBoundsMask(applyBoundsMask),
      bounds(bounds),
      allowOverwrite(allowOverwrite),
      nonstandardAvcSplicing(nonstandardAvcSplicing),
      forceEncode(forceEncode),
      partialReplacement(partialReplacement) {}

FileWritebackBehavior::~FileWritebackBehavior() = default;

void FileWritebackBehavior::CreateWriteSessions(WriteSessionList* writeSessions, WritebackTexts*) {
    QEL_LOGIC_ASSERT(writeSessions);
    for (const Stereoscopic::SSProjectFormat_e format : OutputFormats()) {
        auto session = std::make_unique<WriteSession>();
        const icu::UnicodeString outputName = name + icu::UnicodeString(OutputSuffix(format));
        int32_t start = 0;
        int32_t end = 0;
        // A partial replacement ignores useMarks here and clones the full extent of the
        // composition. Its marks travel on the clone instead, where CloneForSession puts them.
        if (useMarks && !IsPartialReplacement()) {
            GetExportOffsets(composition, 0, &start, &end, useMarks);
        } else {
            start = CMGetSCStartOffset(composition);
            end = CMGetSCEndOffset(composition);
        }
        AComposition* clone = CloneForSession(*session, start, end);
        // An output without a clone gets no session; the unused one goes here.
        if (clone == nullptr) continue;
        PruneClone(clone);
        session->stereoFormat = format;
        session->exportMobs->Append(clone);
        session->path = folder;
        // The separator is added to the session's path alone; the folder member stays unchanged
        // for the next output.
        if (!EndsWithSeparator(folder)) session->path += u'\\';
        session->path += outputName;
        writeSessions->push_back(std::move(session));
    }
}

// Tries the sequence case first, then the master clip. Each mob made here is put into the
// session's clonedMobs as soon as it exists, so a later failure does not lose track of it. The
// returned pointer is one of those entries, not a second ownership.
AComposition* FileWritebackBehavior::CloneForSession(WriteSession& session, int32_t start,
                                                     int32_t end) {
    if (composition == nullptr) return nullptr;
    if (composition->IsSequence()) {
        AComposition* clonedMob = CreateSequenceReferenceMob(composition, start, end);
        QEL_LOGIC_ASSERT(clonedMob);
        session.clonedMobs.push_back(clonedMob);
        if (IsPartialReplacement()) {
            int32_t in = 0;
            int32_t out = 0;
            GetExportOffsets(composition, 0, &in, &out, 1);
            // The marks are read in the composition's offsets but the clone counts from start.
            // With start 100, in 250 and out 400, the clone's marks become 150 and 300.
            CMSetMarkIn(clonedMob, in - start);
            CMSetMarkOut(clonedMob, out - start);
        }
        session.audioEffectsDepth = 1;
        return clonedMob;
    }
    if (composition->GetMobKind() != AComposition::kMasterMob) return nullptr;
    // The clip itself is the source unless it needs a proxy synthetic composition and is not one
    // already. The synthetic one is recorded in the session before the export sequence that is
    // built from it.
    AComposition* source = composition;
    if (!CompIsProxySyntheticComposition(composition) &&
        CompNeedsAProxySynthetic(composition, 1, 0, 1, 1, 0, nullptr)) {
        source = CreateProxySyntheticMob(composition, composition->GetExactEditRate(), 0, 1, 1, 0);
        if (source == nullptr) +XError("AOBJSMARTPTR_POINTEE_NULL");
        session.clonedMobs.push_back(source);
    }
    AComposition* clonedMob = CreateExportSequence(source, start, end);
    QEL_LOGIC_ASSERT(clonedMob);
    session.clonedMobs.push_back(clonedMob);
    return clonedMob;
}

// Labels are collected first and removed afterwards: removing a track inside the index loop would
// shift the following tracks and skip some of them.
void FileWritebackBehavior::PruneClone(AComposition* clone) {
    std::vector<_TrackLabel_t> leftOut;
    for (int32_t i = 0; i < clone->GetNumTracks(); ++i) {
        const ATrack* track = clone->GetTrack(i);
        const _TrackLabel_t label = track->GetLabel();
        const bool disabledOut =
            enabledTracksOnly && !CMGetTrackEnable(clone, label) && !(label == kTimecodeTrack);
        // Independent of enabledTracksOnly: an export of all tracks still drops disabled audio
        // unless keepDisabledAudio is set. Video and data tracks are not touched by this test.
        const bool inactiveAudioOut =
            !keepDisabledAudio && label.kind == kTrackKindAudio && IsTrackDisabled(track);
        if (disabledOut || inactiveAudioOut) leftOut.push_back(label);
    }
    for (const _TrackLabel_t& label : leftOut) clone->RemoveTrack(label);
    if (!applyBoundsMask) return;
    // Runs after the removal, so the mask goes to a video track that remains. The first one in
    // index order gets it and the loop ends there; without a video track nothing is masked.
    for (int32_t i = 0; i < clone->GetNumTracks(); ++i) {
        const _TrackLabel_t label = clone->GetTrackLabel(i);
        if (label.kind != kTrackKindVideo) continue;
        AddMaskToComposition(clone, label, bounds);
        return;
    }
}

// Offline media leave an error text for the caller. A refusal returns false too but does not touch
// errorText, so the two cases can be told apart by it.
bool FileWritebackBehavior::ValidateSequences(WriteSession* writeSessionData) {
    switch (CheckSessionSequences(*this, writeSessionData, true)) {
        case SequenceCheck::Passed:
            return true;
        case SequenceCheck::MediaOffline:
            errorText = "Some sequences contain off-line media.";
            return false;
        case SequenceCheck::Refused:
            break;
    }
    return false;
}

// This behaviour collects nothing at this point; the session is merely checked for null.
void FileWritebackBehavior::CollectFullSequences(WriteSession* writeSessionData, WritebackTexts*) {
    QEL_LOGIC_ASSERT(writeSessionData);
}

void FileWritebackBehavior::OnSessionCompleted(WriteSession* writeSessionData) {
    QEL_LOGIC_ASSERT(writeSessionData);
}

void FileWritebackBehavior::CreatePlayerParams(std::unique_ptr<IExportPlayerParams>& out) {
    // The base must run first: it fills out, and the two settings below are written into that
    // object. BuildAndPlayRange later reads the forced encode back from it.
    WritebackBehavior::CreatePlayerParams(out);
    out->SetUseNonstandardAvcSplicing(nonstandardAvcSplicing);
    out->setForceEncode(forceEncode);
}

bool FileWritebackBehavior::OpenMediaWriter(WriteSession* writeSessionData) {
    QEL_LOGIC_ASSERT(writeSessionData);
    WriteSession& session = *writeSessionData;
    if (!IsPlainOutputName(name)) {
        ReportError(kBadOutputName);
        return false;
    }
    std::unique_ptr<AFileLocator> locator = LocatorFor(session.path);
    // A silent skip, with no error reported. It applies to a partial replacement as well, whose
    // existing destination therefore needs allowOverwrite set.
    if (locator->Exists() && !allowOverwrite) return false;

    NUXPtr<IXA::IMediaContainerWriter> writer =
        IXA_Manager::Instance().CreateMediaContainerWriter(writerUID);
    if (!writer) +XError(kNoContainerWriter);
    const bool inplace = MediaContainerWriterWriterSupportsInplaceEdit(writer.Get());
    // A writer that would rewrite the whole file must never get the
    // destination of a partial replacement.
    if (IsPartialReplacement() && !inplace) {
        ReportError(kNoInplaceEdit);
        return false;
    }
    // The session gets the writer after the in-place check, so a refused writer is never left in
    // it.
    session.mediaWriter = writer;
    session.writerUID = writerUID;

    icu::UnicodeString pathText(session.path);
    IXA::IXAString containerPath(pathText.getTerminatedBuffer());
    NUXPtr<INUXComponentFactory> factory = HostComponentFactory();
    if (factory && inplace) {
        NUXPtr<INUXValue> value = NewBooleanValue(factory.Get(), IsPartialReplacement());
        // Without the switch a writer could take the destination for a new file.
        if (!value && IsPartialReplacement()) +XError("AOBJSMARTPTR_POINTEE_NULL");
        if (value) SetWriterParameter(writer.Get(), kParamID_PartialReplacement, value.Get());
    }
    // A writer that edits in place gets its parameters before the path, any other writer after the
    // path was accepted, at the end of this method.
    if (inplace) PassParametersXml(writer.Get(), parametersXml);

    IXAFI::RemoveCHFromCache(locator.get());
    // The writer may change the path it is given, so the text is read back into the session and
    // the locator. The question to the user and the deletion then concern the path as the writer
    // left it, and a second call starts from that text.
    const auto setContainerPath = [&] {
        const int32_t result = writer->SetContainerPath(containerPath.GetInterface());
        session.path = icu::UnicodeString(containerPath.GetUTF16());
        locator = LocatorFor(session.path);
        return result;
    };
    int32_t result = setContainerPath();
    if (factory) SetupWriteSize(writer.Get(), factory.Get(), session.path);

    // A partial replacement writes into its destination: it is never deleted.
    if (result == IXA::IXA_E_FILE_EXISTS && !IsPartialReplacement()) {
        if (!ReplaceExistingFile(session, *locator)) return false;
        // Tried once more after the replacement. A second failure is not asked about again but
        // goes to the check below.
        result = setContainerPath();
    }
    if (NUXFAILED(result)) {
        ReportError(kFailedSetContainerPath);
        return false;
    }
    if (!inplace) PassParametersXml(writer.Get(), parametersXml);
    return true;
}

// Has three ways out: any answer but Proceed raises the user abort, a failed deletion returns
// false, and otherwise the caller sets the container path again.
bool FileWritebackBehavior::ReplaceExistingFile(const WriteSession& session,
                                                const AFileLocator& locator) {
    if (!FTF_GetToggle(kPurgeToggle)) APlayContext::PurgeMapperCache();
    const std::string question =
        "File named " + UTF8Of(session.path) +
        " already exists.\nWARNING: Overwriting IXA-linked files is not supported, before "
        "exporting please remove such clips from the Bin and\\or Monitors.\n\nDo you want to "
        "overwrite the existing file?";
    // Only an explicit Proceed deletes: a closed dialog answers 0.
    if (ShowIXADialog(question, "Cancel|Proceed", kProceed) != kProceed) {
        +XError("BASE_USER_ABORT");
    }
    // The guard turns an error thrown by the deletion into a value, so the user gets a message and
    // the session is skipped instead of the error leaving this method.
    const XError failure = QEL_GUARD([&] { locator.Delete(); });
    if (!failure.IsEmpty()) {
        ShowIXADialog(kUnableToDelete, "OK");
        return false;
    }
    if (locator.Exists()) {
        const ClearMonitorsCallback clearMonitors = GetClearMonitorsCallback();
        if (clearMonitors == nullptr) +XError("NO_CLEAR_MONITORS_CALLBACK");
        clearMonitors();
    }
    return true;
}

// Needs the writer that OpenMediaWriter stored in the session. The clips must be added before
// BeginWrite, and the dumps are saved before either call, so they exist even if the writer then
// fails.
void FileWritebackBehavior::AddClipsAndBeginWrite(WriteSession* writeSessionData) {
    QEL_LOGIC_ASSERT(writeSessionData);
    NUXPtr<IXA::IMediaContainerWriter> pContainerWriter;
    NUXCallChecked(writeSessionData->mediaWriter->QueryInterface(IXA::IID_IMediaContainerWriter,
                                                                 pContainerWriter.OutVoid()),
                   "writeSessionData->mediaWriter->QueryInterface "
                   "(IXA::IID_IMediaContainerWriter, (void**) &pContainerWriter)");
    SaveAAFDumpsIfAsked(*writeSessionData);
    DisplayTherm(kAddingClipsText, 0, 0, true);
    NUXCallChecked(pContainerWriter->AddAAFClips(writeSessionData->masterAAFFiles.Get()),
                   "pContainerWriter->AddAAFClips(writeSessionData->masterAAFFiles)");
    NUXCallChecked(pContainerWriter->BeginWrite(), "pContainerWriter->BeginWrite()");
}

void FileWritebackBehavior::GetExportRanges(std::vector<ExportRange>* ranges,
                                            ATrackGroup* trackGroup) {
    QEL_LOGIC_ASSERT(ranges);
    QEL_LOGIC_ASSERT(trackGroup);
    // Results of an earlier call are dropped, so the list holds this group's ranges alone.
    ranges->clear();
    if (!IsPartialReplacement()) {
        ranges->push_back(ExportRange{0, trackGroup->GetLength()});
        return;
    }
    if (!partialReplacement->useSpannedMarkers) {
        int32_t in = 0;
        int32_t out = 0;
        // For a clone made by CloneForSession these are the marks it moved to the clone's own
        // offsets.
        GetExportOffsets(trackGroup, 0, &in, &out, 1);
        ranges->push_back(ExportRange{in, out});
        return;
    }
    // Markers are read from the first track alone. Without a marker list the result stays empty,
    // which callers must expect: ExportTrackGroupToIXA asserts that its range list has an entry.
    ATrack* first = trackGroup->GetTrack(0);
    std::unique_ptr<ACrumbList> crumbs(CMGetCrumbRange(first ? first->GetComponent() : nullptr, 0,
                                                       trackGroup->GetLength(), kSpannedCrumbKind));
    if (!crumbs) return;
    for (const Crumb_t& crumb : crumbs->crumbs) {
        // The stop is the offset just past the marker: start 100 and length 50 give 100 to 150.
        ranges->push_back(ExportRange{crumb.start, crumb.start + crumb.length});
    }
}

// Always writes the whole struct, so no value of an earlier call survives. Outside a partial
// replacement it holds the defaults; otherwise the audio and data track indices come from the
// settings.
void FileWritebackBehavior::GetPartialReplacementRange(PartialReplacementRange* range) {
    QEL_LOGIC_ASSERT(range);
    if (!IsPartialReplacement()) {
        *range = PartialReplacementRange{};
        return;
    }
    *range = PartialReplacementRange{true, 0, partialReplacement->firstAudioTrackIndex,
                                     partialReplacement->dataTrackIndex};
}
