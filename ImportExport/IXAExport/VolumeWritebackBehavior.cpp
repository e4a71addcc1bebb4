#include "ImportExport/IXAExport/VolumeWritebackBehavior.h"

#include "engine/ABin.h"
#include "engine/ATrackGroup.h"

#include "ImportExport/IXAExport/SequenceValidation.h"
#include "base/LogicAssert.h"

bool VolumeWritebackBehavior::IsTargetValid() { return ABin::IsVolume(bin); }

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

void VolumeWritebackBehavior::GetExportRanges(std::vector<ExportRange>* ranges,
                                              ATrackGroup* trackGroup) {
    QEL_LOGIC_ASSERT(ranges);
    QEL_LOGIC_ASSERT(trackGroup);
    *ranges = {ExportRange{0, trackGroup->GetLength()}};
}

void VolumeWritebackBehavior::GetPartialReplacementRange(PartialReplacementRange* range) {
    QEL_LOGIC_ASSERT(range);
    *range = PartialReplacementRange{};
}
