#pragma once

// Writes one container file per output through a container writer plug-in:
// file writeback, send-to-playback export and partial replacement.

#include <unicode/unistr.h>

#include "engine/DIDDescriptor.h"

#include "ImportExport/IXAExport/PartialReplacementSettings.h"
#include "ImportExport/IXAExport/WritebackBehavior.h"

class AComposition;
class AFileLocator;

class FileWritebackBehavior : public WritebackBehavior {
public:
    // partialReplacement: the settings of a partial replacement, the caller's
    // for the length of the run; null for every other writeback.
    FileWritebackBehavior(AComposition* composition, const _nuxUID& writerUID,
                          const icu::UnicodeString& folder, const icu::UnicodeString& name,
                          const icu::UnicodeString& parametersXml, bool useMarks,
                          bool enabledTracksOnly, bool keepDisabledAudio, bool applyBoundsMask,
                          const AttrBoundsBox& bounds, bool allowOverwrite,
                          bool nonstandardAvcSplicing, bool forceEncode,
                          const PartialReplacementSettings* partialReplacement);
    ~FileWritebackBehavior() override;

    // One session per output (per eye of a dual-stream stereoscopic project):
    // the composition's export range as a reference (a sequence) or an export
    // sequence (a clip, through a proxy synthetic composition where its media
    // is at hand only as a proxy), its tracks pruned as the flags say, named
    // by the folder, the name and the eye's suffix. Any other composition
    // gets no session.
    void CreateWriteSessions(WriteSessionList* writeSessions, WritebackTexts* texts) override;

    // Opens the container writer of the session's path. An existing file is
    // skipped without overwriting allowed, else replaced after the user
    // proceeds; a partial replacement never deletes its destination and needs
    // a writer that edits in place. False: the session is skipped.
    bool OpenMediaWriter(WriteSession* writeSessionData) override;
    // The session's master clips go to the writer, then the write begins.
    void AddClipsAndBeginWrite(WriteSession* writeSessionData) override;
    // The whole group; a partial replacement's marks or spanned markers.
    void GetExportRanges(std::vector<ExportRange>* ranges, ATrackGroup* trackGroup) override;
    void GetPartialReplacementRange(PartialReplacementRange* range) override;

    bool IsTargetValid() override { return true; }
    // The checks of the session's compositions; offline media are asked about.
    bool ValidateSequences(WriteSession* writeSessionData) override;
    void CollectFullSequences(WriteSession* session, WritebackTexts* texts) override;
    void OnSessionCompleted(WriteSession* session) override;
    void OnWritebackSucceeded() override {}
    const char16_t* GetMediaFileExtension() override { return nullptr; }
    // A partial replacement takes the destination's edit rate and audio.
    bool ResolveTargetFormat(WriteSession* session) override;
    // A partial replacement encodes into the destination's compression.
    bool ResolveCompression(WriteSession* session) override;
    // The base's, with the behaviour's AVC splicing and forced encode.
    void CreatePlayerParams(std::unique_ptr<IExportPlayerParams>& out) override;
    bool IsPartialReplacement() override { return partialReplacement != nullptr; }

protected:
    // The clone of the composition over [start, end) for the session, which
    // takes it (and a proxy synthetic composition it plays) as cloned mobs;
    // null for a composition that is neither a sequence nor a clip.
    AComposition* CloneForSession(WriteSession& session, int32_t start, int32_t end);
    // Removes the tracks the flags leave out; masks the picture.
    void PruneClone(AComposition* clone);

    // Asks whether the existing file of the session's path may be deleted and
    // deletes it. False: it could not be deleted (the user was told).
    bool ReplaceExistingFile(const WriteSession& session, const AFileLocator& locator);

    AComposition* composition;
    _nuxUID writerUID;
    icu::UnicodeString folder;
    icu::UnicodeString name;
    icu::UnicodeString parametersXml;
    bool useMarks;
    bool enabledTracksOnly;
    bool keepDisabledAudio;
    bool applyBoundsMask;
    AttrBoundsBox bounds;
    bool allowOverwrite;
    bool nonstandardAvcSplicing;
    bool forceEncode;
    const PartialReplacementSettings* partialReplacement;
};
