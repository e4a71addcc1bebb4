/*
 * Writes a bin's sequences to its writeback volume, with a single WriteSession carrying the state
 * from step to step. CreateWriteSessions sorts the bin's items into that session, and
 * OpenMediaWriter stores the plug-in in session.mediaWriter and starts the write.
 * AddClipsAndBeginWrite and CollectFullSequences ask that stored writer for its volume interface,
 * so they need a session that was opened. The full-sequence list handed over by the former is the
 * one filled by the latter. The closing steps carry volume state back to the bin.
 */
#include "ImportExport/IXAExport/VolumeWritebackBehavior.h"

#include <string>

#include "core/Progress.h"
#include "core/XError.h"
#include "engine/ABin.h"
#include "engine/AMobContainer.h"
#include "engine/ATrackGroup.h"
#include "engine/ToolManager.h"
#include "engine/ZQBinInterface.h"
#include "ixa/IXAFlattening.h"
#include "ixa/IXAManager.h"

#include "ImportExport/IXAExport/MediaFlattening.h"
#include "ImportExport/IXAExport/SequenceValidation.h"
#include "ImportExport/IXAExport/WriterSettings.h"
#include "base/LogicAssert.h"
#include "componentbase/NUXCall.h"
#include "ixautil/IXAString.h"

namespace {

constexpr const char* kNoVolumeWriter = "Couldn't get VolumeWriter from IXA_Manager";
constexpr const char* kFailedBind = "Failed to bind/create volume.";
constexpr const char* kFailedBeginWrite = "Failed BeginWrite().";
constexpr const char* kAddingSequencesText = "Initializing IXA Export: Adding Sequences...";
constexpr uint32_t kVolumeWantsFullSequences = 1u << 0;
constexpr int32_t kToolManagerVersion = 1;

// Needs session.mediaWriter, which OpenMediaWriter sets. A writer without the volume interface
// raises NUXCallError here, so callers use the result without a null test.
NUXPtr<IXA::IMediaVolumeWriter> VolumeWriterOf(WriteSession& session) {
    NUXPtr<IXA::IMediaVolumeWriter> pVolumeWriter;
    NUXCallChecked(
        session.mediaWriter->QueryInterface(IXA::IID_IMediaVolumeWriter, pVolumeWriter.OutVoid()),
        "writeSessionData->mediaWriter->QueryInterface "
        "(IXA::IID_IMediaVolumeWriter, (void**) &pVolumeWriter)");
    return pVolumeWriter;
}

}  // namespace

bool VolumeWritebackBehavior::IsTargetValid() { return ABin::IsVolume(bin); }

// Sorts each bin item by two questions: is it committed in this volume, and what kind of mob is
// it? A committed master mob goes into committedClipIDs and an uncommitted sequence into
// exportMobs. Other combinations, such as a committed sequence or an uncommitted clip, are passed
// over. A valid bin with no items still gets a session, with empty lists.
void VolumeWritebackBehavior::CreateWriteSessions(WriteSessionList* writeSessions,
                                                  WritebackTexts*) {
    QEL_LOGIC_ASSERT(writeSessions);
    // The null test comes first, so IsTargetValid() is not reached without a bin. An invalid
    // target leaves the list untouched and the callback uncalled.
    if (bin == nullptr || !IsTargetValid()) return;
    if (binCallback != nullptr) binCallback->WritebackStarting(bin);
    auto owned = std::make_unique<WriteSession>();
    owned->bin = bin;
    // The reference stays good after the move below, because moving a unique_ptr does not move the
    // session it points to.
    WriteSession& session = *owned;
    writeSessions->push_back(std::move(owned));
    // Bin elements count from 1 up to and including GetElementCount(), unlike the list in
    // CollectFullSequences, which counts from 0.
    for (int32_t i = 1; i <= bin->GetElementCount(); ++i) {
        const ABinElement* binElement = bin->GetElement(i);
        QEL_LOGIC_ASSERT(binElement);
        AComposition* composition = AMobManager::FindMobByID(binElement->mobID);
        // An item whose mob is not at hand has nothing to write.
        if (composition == nullptr) continue;
        if (IXA_Manager::Instance().GetIsMobCommittedInSpecificWritebackVolume(
                composition, bin->GetVolumeID())) {
            if (composition->GetMobKind() == AComposition::kMasterMob)
                session.committedClipIDs.insert(composition->GetMobID());
        } else if (composition->IsSequence()) {
            session.exportMobs->Append(composition);
        }
    }
}

// Failures end in two ways: a missing writer raises an XError, while an empty root, a refused path
// or a failed BeginWrite() returns false. The empty root is the one case that returns false
// without a message.
bool VolumeWritebackBehavior::OpenMediaWriter(WriteSession* writeSessionData) {
    QEL_LOGIC_ASSERT(writeSessionData);
    WriteSession& session = *writeSessionData;
    ABinMobContainer container(session.bin);
    container.SetBinCallback(binCallback);
    NUXPtr<IXA::IMediaVolumeWriter> writer =
        IXA_Manager::Instance().GetMediaVolumeWriter(&container);
    if (!writer) +XError(kNoVolumeWriter);
    // Stored before the remaining checks, so after a false return the session still holds the
    // writer until it is destroyed.
    session.mediaWriter = writer;
    session.writerUID = _nuxUID{};
    session.path = icu::UnicodeString::fromUTF8(
        session.bin != nullptr ? session.bin->GetVolumeAttribute("RootOfVolume") : "");
    if (session.path.isEmpty()) return false;
    // getTerminatedBuffer() is non-const and may reallocate its string, so it works on a copy and
    // session.path stays as it is.
    icu::UnicodeString pathText(session.path);
    IXA::IXAString root(pathText.getTerminatedBuffer());
    if (NUXFAILED(writer->SetContainerPath(root.GetInterface()))) {
        ReportError(kFailedBind);
        return false;
    }
    // The path and the bin's parameters are both handed over before BeginWrite(), so the write
    // starts with them in place.
    IXA_Manager::Instance().PushVolumeParamsFromBinToVolume(&container, writer.Get());
    if (NUXFAILED(writer->BeginWrite())) {
        ReportError(kFailedBeginWrite);
        return false;
    }
    return true;
}

// Turns the three-way check result into go or skip. Only offline media is reported from here;
// Refused returns false with no message of its own.
bool VolumeWritebackBehavior::ValidateSequences(WriteSession* writeSessionData) {
    switch (CheckSessionSequences(*this, writeSessionData, false)) {
        case SequenceCheck::Passed:
            return true;
        case SequenceCheck::MediaOffline:
            ReportError("Some sequences contains off-line media.");
            return false;
        case SequenceCheck::Refused:
            break;
    }
    return false;
}

// Hands over three AAF lists: clips, sequences, full sequences. BeginWrite() itself was already
// called in OpenMediaWriter. A failed call throws, so the lists after it are not handed over.
void VolumeWritebackBehavior::AddClipsAndBeginWrite(WriteSession* writeSessionData) {
    QEL_LOGIC_ASSERT(writeSessionData);
    NUXPtr<IXA::IMediaVolumeWriter> pVolumeWriter = VolumeWriterOf(*writeSessionData);
    SaveAAFDumpsIfAsked(*writeSessionData);
    DisplayTherm(kAddingClipsText, 0, 0, true);
    NUXCallChecked(pVolumeWriter->AddAAFClips(writeSessionData->masterAAFFiles.Get()),
                   "pVolumeWriter->AddAAFClips(writeSessionData->masterAAFFiles)");
    DisplayTherm(kAddingSequencesText, 0, 0, true);
    NUXCallChecked(pVolumeWriter->AddAAFSequences(writeSessionData->sequenceAAFFiles.Get()),
                   "pVolumeWriter->AddAAFSequences(writeSessionData->sequenceAAFFiles)");
    NUXCallChecked(pVolumeWriter->AddFullAAFSequences(writeSessionData->sequenceFullAAFFiles.Get()),
                   "pVolumeWriter->AddFullAAFSequences(writeSessionData->sequenceFullAAFFiles)");
}

void VolumeWritebackBehavior::CollectFullSequences(WriteSession* writeSessionData,
                                                   WritebackTexts*) {
    QEL_LOGIC_ASSERT(writeSessionData);
    WriteSession& session = *writeSessionData;
    NUXPtr<IXA::IMediaVolumeWriter> pVolumeWriter = VolumeWriterOf(session);
    uint32_t capabilities = 0;
    // Only the exact result NUX_S_OK counts; another success code is treated as not wanting full
    // sequences. The mask tests bit 0 alone: capabilities 5 (binary 101) goes on, 4 (binary 100)
    // returns.
    if (pVolumeWriter->GetVolumeCapabilities(&capabilities) != NUX_S_OK ||
        (capabilities & kVolumeWantsFullSequences) == 0) {
        return;
    }
    for (int32_t i = 0; i < session.exportMobs->GetCount(); ++i) {
        NUXPtr<IAAFFile> file = IXAFileWritebackSession::ConvertMobToAAFFile(
            session.exportMobs->Get(i), session.committedClipIDs, nullptr);
        // A mob that yields no AAF file is skipped without an error, but a file the list refuses
        // raises NUXCallError and ends the loop.
        if (file)
            NUXCallChecked(session.sequenceFullAAFFiles->AddItem(file.Get()),
                           "writeSessionData->sequenceFullAAFFiles->AddItem(file)");
    }
}

// The callback receives binReturnMobs before the volume's parameters are popped into the bin.
// Without a callback the parameters are still popped.
void VolumeWritebackBehavior::OnSessionCompleted(WriteSession* writeSessionData) {
    QEL_LOGIC_ASSERT(writeSessionData);
    if (binCallback != nullptr)
        binCallback->SessionCompleted(writeSessionData->bin, writeSessionData->binReturnMobs.Get());
    ABinMobContainer container(writeSessionData->bin);
    IXA_Manager::Instance().PopVolumeParamsFromVolumeToBin(&container);
}

// Works on the behaviour's own bin, not on a session, so it depends on no session still being
// alive. The tool refresh is optional: without a tool manager the bin is synchronized all the
// same.
void VolumeWritebackBehavior::OnWritebackSucceeded() {
    ABinMobContainer container(bin);
    IXA_Manager::Instance().SyncVolumeBinWithTargetVolume(&container);
    AToolManagerInterface* tools = getToolManagerInterface(kToolManagerVersion);
    if (tools != nullptr) tools->Refresh(0);
}

// Assigns rather than appends, so ranges already in the vector are dropped. A group of length 250
// gives the single range {0, 250}.
void VolumeWritebackBehavior::GetExportRanges(std::vector<ExportRange>* ranges,
                                              ATrackGroup* trackGroup) {
    QEL_LOGIC_ASSERT(ranges);
    QEL_LOGIC_ASSERT(trackGroup);
    *ranges = {ExportRange{0, trackGroup->GetLength()}};
}

// The defaults mean no override: the flag is false and the three track indices are -1, in keeping
// with IsPartialReplacement() returning false.
void VolumeWritebackBehavior::GetPartialReplacementRange(PartialReplacementRange* range) {
    QEL_LOGIC_ASSERT(range);
    *range = PartialReplacementRange{};
}
