#include "ImportExport/IXAExport/FileWritebackBehavior.h"

#include "ImportExport/IXAExport/SequenceValidation.h"
#include "base/LogicAssert.h"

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

void FileWritebackBehavior::CollectFullSequences(WriteSession* writeSessionData, WritebackTexts*) {
    QEL_LOGIC_ASSERT(writeSessionData);
}

void FileWritebackBehavior::OnSessionCompleted(WriteSession* writeSessionData) {
    QEL_LOGIC_ASSERT(writeSessionData);
}

void FileWritebackBehavior::CreatePlayerParams(std::unique_ptr<IExportPlayerParams>& out) {
    WritebackBehavior::CreatePlayerParams(out);
    out->SetUseNonstandardAvcSplicing(nonstandardAvcSplicing);
    out->setForceEncode(forceEncode);
}
