/*
 * Builds a play whose consumers feed a file-manager wrapper, then steps it until it ends. The
 * constructor does the whole set-up under an error guard and keeps the outcome as a status, which
 * Export checks before stepping. Strategies and handlers hold raw pointers to objects the exporter
 * owns, so the wrapper is made before them and destroyed after them. A failure caught during
 * set-up or stepping is printed, marks the wrapper (if there is one) as aborted, and reaches the
 * caller as an exception only when the propagate switch is on.
 */
#include "ImportExport/RydExport/RydExporter.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <unicode/unistr.h>

#include "core/Console.h"
#include "core/Dialog.h"
#include "core/Translate.h"
#include "core/XError.h"
#include "engine/AncExpConsumer.h"
#include "engine/AudioCompUtils.h"
#include "engine/AudioMixdownWriter.h"
#include "engine/ExportPlayerParams.h"
#include "engine/GenVideoExpConsumer.h"
#include "engine/MonitorSettingInterface.h"
#include "engine/ProjectGlobals.h"
#include "engine/SequenceQueries.h"
#include "engine/VCInfo.h"
#include "ftf/FTF.h"
#include "threads/Sema.h"

#include "ImportExport/RydExport/RydExportStrategies.h"
#include "ImportExport/RydExport/RydFileMgrWrapper.h"
#include "ImportExport/XdcamExport/XdcamVCIDs.h"
#include "base/ErrorBoundary.h"

namespace {

// Both switches are process-wide: they apply to every exporter, not to one.
std::atomic<bool> g_propagateErrors{false};
std::atomic<bool> g_consoleMessages{false};

constexpr const char* kMediaOffline = "There is media offline in the composition.";
constexpr const char* kResolutionChanged = "Ryd export aborted due to display resolution changed.";
constexpr int32_t kOnlineTries = 30;
constexpr int32_t kOnlinePause = -2000000;  // two seconds
constexpr int32_t kWholeRange = 0x7FFFFFFF;
constexpr int32_t kMaxAudioStreams = 16;
constexpr uint32_t kPlayFlags = 0x100400;
constexpr size_t kNarrowPathBytes = 256;

// The translated format with the error's code, on the console.
void PrintFailure(const char* format, const XError& error) {
    char line[512];
    // The format takes one string, the error's code; a line longer than 511 characters is cut to
    // fit.
    std::snprintf(line, sizeof line, stx_func(format), error.GetCode().c_str());
    // Printed through "%s" so that a percent sign in the finished text is not read as a format.
    dprintf1("%s", line);
}

// One pass over the sources of the whole composition, with no waiting; IsAllOnline adds the
// retries.
bool AllOnlineOnce(AComposition* composition) {
    OnlineSourceVisitor visitor(1);
    CMVisitSources(composition, visitor, 0, kWholeRange);
    return visitor.AllOnline();
}

Qel_MonitorSettingInterface& Monitor() {
    Qel_MonitorSettingInterface* monitor = QELCallbackGlobals::gMonitorSettingInterfaceP;
    // Raises instead of returning a null reference, so callers here run it under QEL_GUARD.
    if (monitor == nullptr) AObjSmartPtr::RaisePointeeNull();
    return *monitor;
}

}  // namespace

bool GetPropogateRydErrors() { return g_propagateErrors.load(); }
void SetPropogateRydErrors(bool propagate) { g_propagateErrors.store(propagate); }

bool RydExporter::ToggleConsoleMessages() {
    const bool on = !g_consoleMessages.load();
    g_consoleMessages.store(on);
    return on;
}

RydExporter* RydExporter::CreateRydExporter(AComposition* composition,
                                            const PrecomputeChooser* chooser, const char16_t* path,
                                            const RydExportSetting& setting,
                                            IExportProgress* progress, bool interactive) {
    return new RydExporter(composition, chooser, path, setting, progress, interactive);
}

RydExporter* RydExporter::CreateRydExporter(AComposition* composition,
                                            const PrecomputeChooser* chooser,
                                            const char (&path)[256],
                                            const RydExportSetting& setting,
                                            IExportProgress* progress, bool interactive) {
    // Bytes past the 256 are not the caller's; bytes above 0x7F are UTF-8.
    const size_t length = strnlen(path, kNarrowPathBytes);
    const icu::UnicodeString wide =
        icu::UnicodeString::fromUTF8(icu::StringPiece(path, int32_t(length)));
    // The copy is null-terminated, which getBuffer() does not promise, and it outlives the
    // constructor call that reads it.
    const std::u16string widePath(wide.getBuffer(), size_t(wide.length()));
    return new RydExporter(composition, chooser, widePath.c_str(), setting, progress, interactive);
}

void RydExporter::DestroyRydExporter(RydExporter* exporter) {
    delete exporter;
    if (g_consoleMessages.load()) dprintf1("%s", "RYD export done\n");
}

// A slot left unused gives null just as an index out of range does. The exporter keeps ownership
// of the consumer.
AConsumer* RydExporter::GetConsumer(int32_t index) const {
    return index >= 0 && index < int32_t(m_consumers.size()) ? m_consumers[size_t(index)] : nullptr;
}

// Blocks the calling thread while media are offline: 30 tries with 29 pauses of two seconds make
// up to about 58 seconds before it answers false.
bool RydExporter::IsAllOnline() {
    for (int32_t attempt = 1; attempt <= kOnlineTries; ++attempt) {
        // The pause comes between tries, so a composition that is online at once costs no wait.
        if (attempt > 1) Threads::Sema(nullptr, 1).Decrement("Sleeping", kOnlinePause);
        if (AllOnlineOnce(mp_composition)) return true;
    }
    return false;
}

void RydExporter::ShowOffline() {
    if (m_interactive)
        UIdialog(stx_func(kMediaOffline), stx_func("OK"), 1, 0, nullptr, true, __FILE__);
}

void RydExporter::SetAbort() {
    if (mp_wrapper) mp_wrapper->SetAbort(true);
}

RydExporter::RydExporter(AComposition* composition, const PrecomputeChooser* chooser,
                         const char16_t* path, const RydExportSetting& setting,
                         IExportProgress* progress, bool interactive)
    : m_setting(setting),
      mp_composition(composition),
      mp_progress(progress),
      m_interactive(interactive) {
    // The guard turns whatever SetUp raises into a kept error, empty on success, so the
    // constructor can finish and leave a failed exporter that still destroys normally.
    XError kept = QEL_GUARD([&] { SetUp(chooser, path); });
    if (!kept.IsEmpty()) {
        PrintFailure("RYD Export Failed because of [%s] exception", kept);
        m_status = kRydExportFailed;
    }
    // Without a wrapper (a failure before it was made) there is no file.
    if (m_status != kRydExportOK) SetAbort();
    if (!kept.IsEmpty() && GetPropogateRydErrors()) {
        // No destructor runs for a constructor that raises: the play goes
        // here, the rest (the file, closed as aborted) with its owners.
        ReleasePlay();
        xraisexerror(kept);
    }
}

// Runs once, from the constructor. The order matters: checks first, then the wrapper, then the
// consumers that use it, then the open file, and last the play, which needs the consumers and
// supplies the audio block length.
void RydExporter::SetUp(const PrecomputeChooser* chooser, const char16_t* path) {
    if (!IsAllOnline()) {
        ShowOffline();
        // With propagation off, set-up goes on from here; Export looks again and answers
        // kRydExportMediaOffline if media are offline then.
        if (GetPropogateRydErrors()) +XError(kMediaOffline);
    }
    if (g_consoleMessages.load()) dprintf1("%s", "RYD Export starting\n");

    const uint32_t vcid = m_setting.GetVCID();
    if (!vcIsLongGOP(vcid)) +XError("Ryd export only supports Long GOP.");

    AObjPtr<ATrackLabelList> tracks(CMGetTracks(
        mp_composition,
        m_setting.GetUseEnabledTracks() ? kCMTracksAll | kCMTracksEnabledOnly : kCMTracksAll));
    if (tracks.Get() == nullptr) AObjSmartPtr::RaisePointeeNull();
    _TrackLabel_t videoLabel = NewTrackLabel(kTrackKindVideo, 1);
    // Picks the first video track in the list. If there is none, the label is never used, because
    // the count check below raises.
    tracks->GetNthOfKind(kTrackKindVideo, 1, videoLabel);

    const videoFormat_t videoFormat = Qel_gVideoFormat();
    const VCInfo* compression = VCInfo::Get(vcid, videoFormat);
    if (compression == nullptr) +XError("Unable to convert resolution id");

    m_numAudioStreams =
        mcAudCompUtils::CalcAudioStreamCountForTrackList(mp_composition, tracks.Get());
    m_numDataTracks = tracks->CountKind(kTrackKindData);
    if (tracks->CountKind(kTrackKindVideo) == 0) {
        +XError("There must be at least one video track for a RYD export.");
    }
    // Exactly 16 streams pass; 17 raise.
    if (m_numAudioStreams > kMaxAudioStreams) {
        +XError(
            "Ryd Export supports a maximum of 16 audio channels. Please deselect some audio "
            "channels before export.");
    }

    const ExactEditRate_t rate =
        QelTargetFormat::TargetRate::GetExactRateFromTrueRate(Qel_gTargetFormat().trueRate);
    const RydVideoParams video{videoFormat,
                               rate,
                               compression->GetBitRate(),
                               int32_t(compression->GetChromaSubsampling()),
                               int32_t(compression->GetGOPLength()),
                               int32_t(compression->GetStoredWidth())};
    const RydAudioParams audio{int32_t(m_setting.GetNumBytesPerAudioSample()),
                               int32_t(m_setting.GetAudioSampleRate()), m_numAudioStreams};

    // Made before any strategy or handler, since each of them is given this raw pointer.
    mp_wrapper = std::make_unique<RydFileMgrWrapper>(g_consoleMessages.load());
    GetExportOffsets(mp_composition, 0, &m_startOffset, &m_endOffset, m_setting.GetUseMarks());

    // MakeVideoStrategy may replace this copy with a converted VCID. The play gets the result,
    // while m_setting keeps what the host asked for.
    uint32_t outVcid = vcid;
    videoVitals_t vitals;
    VideoExportStrategyIntf* strategy = MakeVideoStrategy(outVcid, vitals);

    AConsumer* videoConsumer =
        GenVideoExpConsumer::New(videoLabel, vitals, strategy, false, true, nullptr);
    // Each consumer is recorded twice: the owner array releases it at the end, and the plain
    // pointer array is what the play is given.
    m_consumerOwners[0].Reset(videoConsumer);
    m_consumers[0] = videoConsumer;

    mp_ancStrategy = std::make_unique<RydANCExportStrategy>(mp_wrapper.get());
    // Keeps the consumer list without a gap: video, ANC, audio when there are data tracks,
    // otherwise video, audio with the audio in slot 1.
    size_t audioEntry = 1;
    if (m_numDataTracks > 0) {
        auto* ancConsumer = new AncExpConsumer(mp_ancStrategy.get(), true);
        m_consumerOwners[1].Reset(ancConsumer);
        m_consumers[1] = ancConsumer;
        audioEntry = 2;
    }

    mp_audioExport = std::make_unique<RydAudioExport>(mp_wrapper.get());
    if (m_numAudioStreams > 0) {
        AudioMixDownControler::ClearFIFOcache();
        AudioExportMixWriter* writer = CreateGenAudioMixdownExportWriter(
            mp_composition, kAudioExportFileGeneric, m_startOffset, m_endOffset, false, nullptr,
            int32_t(m_setting.GetAudioSampleRate()), int32_t(m_setting.GetNumBytesPerAudioSample()),
            mp_audioExport.get(), AudioMixdownFormat_t(kMixdownDirectOut),
            m_setting.GetUseEnabledTracks(), false, m_setting.GetUseMarks());
        if (writer == nullptr) AObjSmartPtr::RaisePointeeNull();
        m_consumerOwners[audioEntry].Reset(writer);
        m_consumers[audioEntry] = writer;
    }

    // The file is opened only after the checks and consumers above, so an error raised there never
    // gets this far.
    mp_wrapper->Open(path, video, audio, m_numDataTracks > 0);
    MakePlay(chooser, outVcid);
}

// Returns a strategy the exporter owns. Its setting and handler are kept in members too, because
// the strategy is given raw pointers to them. Also fills vitals, and may change outVcid.
VideoExportStrategyIntf* RydExporter::MakeVideoStrategy(uint32_t& outVcid, videoVitals_t& vitals) {
    const videoFormat_t videoFormat = Qel_gVideoFormat();
    const ExactEditRate_t rate =
        QelTargetFormat::TargetRate::GetExactRateFromTrueRate(Qel_gTargetFormat().trueRate);
    // Starts as true, and the starting timecode is set only if the lookup clears it; otherwise the
    // value in start is ignored.
    bool noTimecode = true;
    const timecode_t start =
        GetNamedTC(mp_composition, m_setting.GetUseMarks() ? kNamedTCMarkIn : kNamedTCStart, 1, 0,
                   &noTimecode);

    if (vcIsAVCLongGOP(outVcid)) {
        mp_avcHandler = std::make_unique<RydAVCLongEncodeOutputHandler>(mp_wrapper.get());
        mp_avcSetting = std::make_unique<AVCLongExportSetting>(outVcid, videoFormat, rate);
        if (!noTimecode) mp_avcSetting->SetStartingTimeCode(start);
        mp_avcStrategy = std::make_unique<RydAVCLongExportStrategy>(
            mp_avcSetting.get(), mp_avcHandler.get(), mp_wrapper.get(), mp_progress, m_interactive);
        fillVideoVitals(&vitals, outVcid, videoFormat, Qel_gSourceFormat());
        return mp_avcStrategy.get();
    }

    if (vcIsXDCAMHD(outVcid) && FTF_GetToggle("/Varnholt/XDCAMEncodeEnabled")) {
        // Converted before the setting and the vitals are made, so both are built from the same
        // VCID that the play later receives.
        outVcid = LegacyToDynamicVCID(outVcid);
    }
    mp_mpegHandler = std::make_unique<RydMPEGEncodeOutputHandler>(mp_wrapper.get());
    mp_mpegSetting = std::make_unique<MPEGExportSetting>(outVcid, videoFormat, rate,
                                                         m_setting.GetForceReencode());
    if (!noTimecode) mp_mpegSetting->SetStartingTimeCode(start);
    mp_mpegStrategy = std::make_unique<RydMPEGExportStrategy>(
        mp_mpegSetting.get(), mp_mpegHandler.get(), mp_wrapper.get(), mp_progress, m_interactive);
    fillVideoVitals(&vitals, outVcid, videoFormat, Qel_gSourceFormat());
    return mp_mpegStrategy.get();
}

void RydExporter::MakePlay(const PrecomputeChooser* chooser, uint32_t outVcid) {
    const int32_t sampleRate = int32_t(m_setting.GetAudioSampleRate());
    mp_mixdownAttributes.Reset(
        DetermineCorrectPlayContextForMixDown(nullptr, nullptr, nullptr, sampleRate));
    mp_play.Reset(APlayContext::New(nullptr, m_consumers.data(), 1.0));
    // The attribute list is optional: without one, the play runs with no list set.
    if (mp_mixdownAttributes.Get() != nullptr)
        mp_play->SetAttributeList(mp_mixdownAttributes.Get());
    mp_play->SetTrackGroup(mp_composition);

    // Looked up in SetUp already: a compression missing there raised.
    const VCInfo* compression = VCInfo::Get(m_setting.GetVCID(), Qel_gVideoFormat());
    if (compression == nullptr) +XError("Unable to convert resolution id");
    // Bit depth and scan type follow the VCID the host asked for, not the converted one.
    SetPlayerParamsForExport(mp_play.Get(), vcIs10Bit(m_setting.GetVCID()) ? 10 : 8,
                             compression->IsProgressive(), Stereoscopic::SSProjectFormat_e(1),
                             chooser, nullptr, nullptr);

    // From here on the monitor is told that an export is running; ReleasePlay takes this back.
    Monitor().SetExportInProgress(true);
    mp_play->SetExporting(true);
    mp_play->SetOutVCID(outVcid);
    if (m_numDataTracks > 0) mp_play->SetANCField(0);
    // The second argument is a length, not an end: offsets 100 and 350 give a start of 100 and a
    // length of 250.
    mp_play->SetPlayRange(m_startOffset, m_endOffset - m_startOffset, kPlayFlags, 100);
    // Only the play knows this length, so the wrapper learns it after Open but before the first
    // Step.
    mp_wrapper->SetAudioBlockLength(mp_play->GetAudioBlockLength());
}

// Steps the play on the calling thread until it ends, then closes the file. A set-up failure or
// offline media returns before any step.
RydExporter::RydExportStatus RydExporter::Export() {
    // Clears a change left from before the export, so only one that happens while it runs stops
    // it.
    Qel_gDisplayResolutionChanged.store(false);
    // A single look without retries; the waiting was done during set-up.
    if (m_status == kRydExportOK && !AllOnlineOnce(mp_composition)) {
        ShowOffline();
        m_status = kRydExportMediaOffline;
    }
    if (m_status != kRydExportOK) {
        // Marks the wrapper now, so that the destructor later closes the file as aborted.
        SetAbort();
        return RydExportStatus(m_status);
    }

    bool resolutionChanged = false;
    XError kept = QEL_GUARD([&] {
        for (;;) {
            if (Qel_gDisplayResolutionChanged.load()) {
                // Set before the raise, because this error does not carry BASE_USER_ABORT and
                // would otherwise be answered as a plain failure.
                resolutionChanged = true;
                +XError(kResolutionChanged);
            }
            // A user's cancel comes out of the step as an exception, raised by the video
            // strategy's progress report.
            if (Play()->Step() == APlayContext::kPlayEnded) break;
        }
        // The file manager reports a failed background write only here.
        mp_wrapper->Close();
    });
    if (kept.IsEmpty()) return RydExportStatus(m_status);

    PrintFailure("\nRYD Export Failed because of [%s] exception\n", kept);
    // The || binds tighter than the ?:, so either a cancel or a resolution change gives
    // kRydExportAborted, and any other error gives kRydExportFailed.
    m_status = kept.FindCode("BASE_USER_ABORT") || resolutionChanged ? kRydExportAborted
                                                                     : kRydExportFailed;
    // Status and abort mark are both set before the raise below, which would skip anything after
    // it.
    SetAbort();
    if (GetPropogateRydErrors()) xraisexerror(kept);
    return RydExportStatus(m_status);
}

// Called by the constructor when it is about to raise, and by the destructor. Errors are printed
// and dropped here, since an exception must not leave a destructor.
void RydExporter::ReleasePlay() {
    // The play is stopped and disposed of once at most; a second call does nothing.
    if (m_playReleased) return;
    m_playReleased = true;
    XError kept = QEL_GUARD([&] {
        // After a failure before MakePlay both pointers are empty, and only the monitor's flag is
        // cleared.
        if (APlayContext* play = mp_play.Detach()) {
            play->Stop();
            play->Dispose();
        }
        // Goes after the play, which was given this list.
        if (AAttrList* list = mp_mixdownAttributes.Detach()) list->Dispose();
        Monitor().SetExportInProgress(false);
    });
    if (!kept.IsEmpty()) PrintFailure("RYD Export Player cleanup Failed because of [%s]", kept);
}

// Takes things down from user to used: the play, then the consumers, then the strategies, then the
// settings and handlers. Reordering could leave an object pointing at one already destroyed.
RydExporter::~RydExporter() {
    ReleasePlay();
    for (AObjSmartPtr& consumer : m_consumerOwners) consumer.Release();
    // These plain pointers would dangle once their owners have let go.
    m_consumers.fill(nullptr);
    mp_audioExport.reset();
    mp_ancStrategy.reset();
    mp_mpegStrategy.reset();
    mp_mpegSetting.reset();
    mp_avcStrategy.reset();
    mp_avcSetting.reset();
    mp_mpegHandler.reset();
    mp_avcHandler.reset();
    // Closes the file: as aborted unless Export closed it.
    mp_wrapper.reset();
}
