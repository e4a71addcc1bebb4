// The driver's flattening step: every composition of the current session
// becomes the writer's operable mobs and AAF files of them.

#include "core/Progress.h"
#include "core/XError.h"
#include "ixa/IXAFlattening.h"

#include "ImportExport/IXAExport/IXAExporterImpl.h"
#include "ImportExport/IXAExport/MediaFlattening.h"

namespace {

constexpr const char* kFlatteningText = "Flattening Media for IXA Export...";

}  // namespace

void IXA_ExporterImpl::FlattenMedia(WritebackBehavior& behavior, WritebackTexts* texts) {
    WriteSession& session = *currentSession;
    behavior.CollectFullSequences(&session, texts);
    if (!session.exportMobs) +XError("AOBJSMARTPTR_POINTEE_NULL");
    const int32_t total = session.exportMobs->GetCount();
    for (int32_t i = 0; i < total; ++i) {
        AComposition* composition = session.exportMobs->Get(i);
        DisplayTherm(kFlatteningText, i, total, true);
        IXA::OperableMobsRef mobs = FlattenMobs(behavior, session, composition);
        // Filed at once: the session disposes of them whatever follows.
        session.flattenedGroups.push_back(mobs);
        if (mobs.flattenedComposition) session.clonedMobs.push_back(mobs.flattenedComposition);
        if (mobs.sequenceMob) session.clonedMobs.push_back(mobs.sequenceMob);
        if (mobs.flattenedComposition) {
            NUXPtr<IAAFFile> file = IXAFileWritebackSession::ConvertMobToAAFFile(
                mobs.flattenedComposition, session.committedClipIDs, texts);
            if (file) session.masterAAFFiles->AddItem(file.Get());
        }
        NUXPtr<IAAFFile> sequenceFile = IXAFileWritebackSession::ConvertMobToAAFFile(
            mobs.sequenceMob, session.committedClipIDs, texts);
        if (sequenceFile) session.sequenceAAFFiles->AddItem(sequenceFile.Get());
    }
}
