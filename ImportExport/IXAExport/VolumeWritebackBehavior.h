#pragma once

// Writes the uncommitted clips of a bin into the bin's writeback volume
// through the volume's writer plug-in.

#include "ImportExport/IXAExport/WritebackBehavior.h"

class ABin;

class VolumeWritebackBehavior : public WritebackBehavior {
public:
    explicit VolumeWritebackBehavior(ABin* bin) : bin(bin) {}

    // Only a writeback volume's bin.
    bool IsTargetValid() override;
    // The checks of the session's compositions; offline media refuse the session.
    bool ValidateSequences(WriteSession* writeSessionData) override;
    const char16_t* GetMediaFileExtension() override { return u".media"; }
    // The whole group.
    void GetExportRanges(std::vector<ExportRange>* ranges, ATrackGroup* trackGroup) override;
    void GetPartialReplacementRange(PartialReplacementRange* range) override;
    bool IsPartialReplacement() override { return false; }

protected:
    ABin* bin;
};
