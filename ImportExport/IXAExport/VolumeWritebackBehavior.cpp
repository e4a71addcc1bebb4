#include "ImportExport/IXAExport/VolumeWritebackBehavior.h"

#include "engine/ABin.h"
#include "engine/ATrackGroup.h"

#include "ImportExport/common/LogicAssert.h"

bool VolumeWritebackBehavior::IsTargetValid() { return ABin::IsVolume(bin); }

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
