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
    // One session for the bin: its sequences that are not yet in the volume
    // to export, its clips that are as clips not to be written again. The
    // bin callback is told first.
    void CreateWriteSessions(WriteSessionList* writeSessions, WritebackTexts* texts) override;
    // The volume's writer, bound to the volume's root, with the bin's volume
    // parameters; the write begins here. False: the session is skipped.
    bool OpenMediaWriter(WriteSession* writeSessionData) override;
    // The checks of the session's compositions; offline media refuse the session.
    bool ValidateSequences(WriteSession* writeSessionData) override;
    // The session's clips, then its sequences, go to the volume writer.
    void AddClipsAndBeginWrite(WriteSession* writeSessionData) override;
    // For a writer that wants them: the whole sequences, without the clips
    // already in the volume.
    void CollectFullSequences(WriteSession* writeSessionData, WritebackTexts* texts) override;
    // The bin callback gets the compositions that return to the bin; the
    // volume's parameters go back into the bin.
    void OnSessionCompleted(WriteSession* writeSessionData) override;
    // The bin is brought in line with the volume; the tools are told.
    void OnWritebackSucceeded() override;
    const char16_t* GetMediaFileExtension() override { return u".media"; }
    // The whole group.
    void GetExportRanges(std::vector<ExportRange>* ranges, ATrackGroup* trackGroup) override;
    void GetPartialReplacementRange(PartialReplacementRange* range) override;
    bool IsPartialReplacement() override { return false; }

protected:
    ABin* bin;
};
