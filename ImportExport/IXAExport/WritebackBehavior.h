#pragma once

// What a media-access writeback writes and how: a behaviour tells the
// writeback driver which outputs (write sessions) exist, how the writer
// plug-in of each is opened, what it receives and which ranges are played.
// The driver calls the operations below in a fixed order per session; their
// order here is the behaviours' slot order.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "engine/ExportPlayerParams.h"
#include "ixa/IXAMediaWriter.h"
#include "nux/INUXComponentFactory.h"

#include "ImportExport/IXAExport/IXAExportMedia.h"
#include "ImportExport/IXAExport/WriteSession.h"

class ATrackGroup;
class Qel_ZQBinInterface;

// The track indices a partial replacement plays into (Export info's override).
struct PartialReplacementRange {
    bool overrideTrackIndices = false;
    int32_t videoTrackIndex = -1;
    int32_t firstAudioTrackIndex = -1;
    int32_t dataTrackIndex = -1;
};

using WriteSessionList = std::vector<std::unique_ptr<WriteSession>>;
// The caller's set of texts (stop-if keys); neither behaviour reads it.
using WritebackTexts = std::set<std::string>;

class WritebackBehavior {
public:
    WritebackBehavior() = default;
    WritebackBehavior(const WritebackBehavior&) = delete;
    WritebackBehavior& operator=(const WritebackBehavior&) = delete;

    virtual ~WritebackBehavior();                                                             // 0
    virtual bool IsTargetValid() = 0;                                                         // 1
    virtual void CreateWriteSessions(WriteSessionList* sessions, WritebackTexts* texts) = 0;  // 2
    virtual bool OpenMediaWriter(WriteSession* session) = 0;                                  // 3
    virtual bool ValidateSequences(WriteSession* session) = 0;                                // 4
    virtual void AddClipsAndBeginWrite(WriteSession* session) = 0;                            // 5
    virtual void CollectFullSequences(WriteSession* session, WritebackTexts* texts) = 0;      // 6
    virtual void OnSessionCompleted(WriteSession* session) = 0;                               // 7
    virtual void OnWritebackSucceeded() = 0;                                                  // 8
    // The extension of the media files the writer makes; null: none.
    virtual const char16_t* GetMediaFileExtension() = 0;  // 9
    // A new DefaultExportPlayerParams.
    virtual void CreatePlayerParams(std::unique_ptr<IExportPlayerParams>& out);  // 10
    // The target the writer plug-in asks for (video format, coding, edit rate,
    // audio, proxy), then NegotiateImageFormat. False: the session is skipped
    // (a missing or wrong parameter is reported).
    virtual bool ResolveTargetFormat(WriteSession* session);  // 11
    // For the uncompressed coding: the image format the writer's image
    // consumer wants, as the session's uncompressed video parameters.
    virtual bool NegotiateImageFormat(WriteSession* session);  // 12
    // The engine compression that gives the writer its essence, into the
    // session's initial data: from the writer's format descriptor, else the
    // custom resolver, else the resolver of the coding's family. False: the
    // session is skipped (the refusal is reported).
    virtual bool ResolveCompression(WriteSession* session);       // 13
    virtual void SetZQBinCallback(Qel_ZQBinInterface* callback);  // 14
    // The most audio channels the writer takes; 0: no limit of the behaviour's.
    virtual int32_t GetMaxAudioChannels();  // 15
    // With both a writer and a factory: the write size that suits the path's volume.
    virtual void SetupWriteSize(IXA::IMediaWriter* writer, INUXComponentFactory* factory,
                                const icu::UnicodeString& path);  // 16
    virtual void GetExportRanges(std::vector<ExportRange>* ranges,
                                 ATrackGroup* trackGroup) = 0;                    // 17
    virtual void GetPartialReplacementRange(PartialReplacementRange* range) = 0;  // 18
    virtual bool IsPartialReplacement() = 0;                                      // 19

    // The message becomes the error text, is printed on the console and shown
    // with "OK".
    void ReportError(const std::string& message);
    const std::string& GetErrorText() const { return errorText; }
    Qel_ZQBinInterface* GetZQBinCallback() const { return binCallback; }

protected:
    Qel_ZQBinInterface* binCallback = nullptr;
    std::string errorText;
};
