#pragma once

// The RYD export: one RYD file of a sequence's long-GOP video (MPEG-2 or AVC,
// encoded or spliced by the engine), up to 16 channels of PCM audio as stereo
// pairs and its ANC data, written by the file-manager library.
//
//   RydExporter* e = RydExporter::CreateRydExporter(seq, chooser, path, setting, progress, true);
//   RydExporter::RydExportStatus status = e->Export();
//   RydExporter::DestroyRydExporter(e);
//
// Set-up errors stay in the exporter (its Export answers 1 at once) and play
// errors become the status, unless the process-wide propagate flag is set:
// then they also reach the caller as XErrors. A file is kept only when Export
// answered 0; every other outcome leaves no file.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/AComposition.h"
#include "engine/AConsumer.h"
#include "engine/AObject.h"
#include "engine/APlayContext.h"
#include "engine/AVCLongExportSetting.h"
#include "engine/IExportProgress.h"
#include "engine/MPEGExportSetting.h"
#include "engine/PrecomputeChooser.h"
#include "engine/VideoVitals.h"

#include "ImportExport/QelExport.h"
#include "ImportExport/RydExport/RydExportSetting.h"

class RydFileMgrWrapper;
class RydMPEGExportStrategy;
class RydAVCLongExportStrategy;
class RydANCExportStrategy;
class RydMPEGEncodeOutputHandler;
class RydAVCLongEncodeOutputHandler;
class RydAudioExport;
class VideoExportStrategyIntf;

class QEL_EXPORT RydExporter {
public:
    enum RydExportStatus : int32_t {
        kRydExportOK = 0,
        kRydExportFailed = 1,
        kRydExportAborted = 2,
        kRydExportMediaOffline = 3,
    };

    // path: UTF-16, zero-terminated (a host path).
    static RydExporter* CreateRydExporter(AComposition* composition,
                                          const PrecomputeChooser* chooser, const char16_t* path,
                                          const RydExportSetting& setting,
                                          IExportProgress* progress, bool interactive);
    // path: UTF-8 (ASCII as it is), zero-terminated within its 256 bytes.
    static RydExporter* CreateRydExporter(AComposition* composition,
                                          const PrecomputeChooser* chooser, const char (&path)[256],
                                          const RydExportSetting& setting,
                                          IExportProgress* progress, bool interactive);
    // Null is allowed.
    static void DestroyRydExporter(RydExporter* exporter);

    // Plays the range into the file once and closes it.
    RydExportStatus Export();
    // Whether all media of the composition is online, asking up to 30 times,
    // two seconds apart.
    bool IsAllOnline();
    // Flips the console-messages flag; answers its new value.
    static bool ToggleConsoleMessages();

    // The play's consumers (video, then ANC when there are data tracks, then
    // audio when there are audio streams), null after the last: index 0 to 3.
    AConsumer* GetConsumer(int32_t index) const;

private:
    RydExporter(AComposition* composition, const PrecomputeChooser* chooser, const char16_t* path,
                const RydExportSetting& setting, IExportProgress* progress, bool interactive);
    ~RydExporter();
    RydExporter(const RydExporter&) = delete;
    RydExporter& operator=(const RydExporter&) = delete;

    void SetUp(const PrecomputeChooser* chooser, const char16_t* path);
    VideoExportStrategyIntf* MakeVideoStrategy(uint32_t& outVcid, videoVitals_t& vitals);
    void MakePlay(const PrecomputeChooser* chooser, uint32_t outVcid);
    void ShowOffline();
    // Stops and disposes of the play, then tells the monitor that no export
    // runs; once. A failure is written to the console, not raised.
    void ReleasePlay();
    void SetAbort();
    APlayContext* Play() const { return mp_play.Get(); }

    // Declared so that the play goes first and the wrapper (the file) last.
    std::unique_ptr<RydFileMgrWrapper> mp_wrapper;
    RydExportSetting m_setting;
    AComposition* mp_composition;
    IExportProgress* mp_progress;
    std::unique_ptr<RydMPEGEncodeOutputHandler> mp_mpegHandler;
    std::unique_ptr<RydAVCLongEncodeOutputHandler> mp_avcHandler;
    std::unique_ptr<MPEGExportSetting> mp_mpegSetting;
    std::unique_ptr<RydMPEGExportStrategy> mp_mpegStrategy;
    std::unique_ptr<AVCLongExportSetting> mp_avcSetting;
    std::unique_ptr<RydAVCLongExportStrategy> mp_avcStrategy;
    std::unique_ptr<RydANCExportStrategy> mp_ancStrategy;
    std::unique_ptr<RydAudioExport> mp_audioExport;
    std::array<AObjSmartPtr, 3> m_consumerOwners;
    std::array<AConsumer*, 4> m_consumers{};
    AObjPtr<AAttrList> mp_mixdownAttributes;
    AObjPtr<APlayContext> mp_play;
    bool m_playReleased = false;
    int32_t m_startOffset = 0;
    int32_t m_endOffset = 0;
    int32_t m_numDataTracks = 0;
    int32_t m_numAudioStreams = 0;
    int32_t m_status = kRydExportOK;
    bool m_interactive;
};

QEL_EXPORT bool GetPropogateRydErrors();
QEL_EXPORT void SetPropogateRydErrors(bool propagate);
