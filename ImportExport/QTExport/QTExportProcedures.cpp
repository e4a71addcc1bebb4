/*
 * Runs a rendered QuickTime export from ready consumers to a closed movie. qtExportUsingProcedures
 * sorts the state's video and audio consumers into lists, starts one play context per list and
 * lets the manager write the movie while those plays feed it. The movie is then reopened for
 * timecode and aspect, and a direct-out writer that was kept aside gets a pass of its own at the
 * end. Args carries the inputs of the call through the steps, while Plays records what must be
 * stopped and disposed of. An error in the steps is kept until the clean-up has run and is then
 * raised again.
 */
#include "ImportExport/QTExport/QTExportProcedures.h"

#include <array>
#include <string>

#include "core/Dialog.h"
#include "core/FileLocator.h"
#include "core/FourCC.h"
#include "core/Progress.h"
#include "core/Translate.h"
#include "core/XError.h"
#include "dio/DIODeviceManager.h"
#include "engine/AAttrList.h"
#include "engine/APlayContext.h"
#include "engine/AudioMixdownWriter.h"
#include "engine/AudioProjectSetting.h"
#include "engine/ExportPlayerParams.h"
#include "engine/GenVideoExpConsumer.h"
#include "engine/IExportProgress.h"
#include "engine/IExportSetting.h"
#include "engine/SoundMasterConsumer.h"
#include "engine/ZQStateInterface.h"
#include "ftf/FTF.h"
#include "nux/INUXString.h"
#include "nux/NUXResult.h"
#include "qtwrapper/QTExportState.h"

#include "ImportExport/QTExport/QTConverterQuality.h"
#include "ImportExport/QTExport/QTExportUtils.h"
#include "ImportExport/QTExport/QTUtils2.h"
#include "ImportExport/QTExport/QuickTimeExport.h"
#include "ImportExport/common/VideoExportStrategy.h"
#include "base/ErrorBoundary.h"

namespace {

// Counted in UTF-16 units. The path buffer and the call that fills it both use this constant, so
// the size passed along matches the array.
constexpr int32_t kHostPathUnits = 261;
constexpr uint32_t kPlayFlags = 0x100400;
constexpr uint32_t kStorageFlags = 0x70000000;
constexpr int32_t kReacquireTimeout = 1000;

// Shared by two statuses in the table below. Like the other texts there it is stored untranslated
// and goes through stx_func only when the dialog opens.
const char* const kNerovaFrameSize =
    "The Nerova Codec cannot export using this frame size.\nThe size must match the resolution "
    "picked in the resolution menu.\nChoose a different codec or adjust the frame size of the "
    "export.";

// Pairs a status of the movie export with the text of its dialog. A status without an entry gets
// no dialog and is reported by its error alone.
struct StatusMessage {
    int32_t status;
    const char* text;
};

// The statuses the user is told of in a dialog before the export stops.
constexpr StatusMessage kStatusDialogs[] = {
    {-8963, kNerovaFrameSize},
    {-8960, kNerovaFrameSize},
    {-8961,
     "Unknown codec error.  Please make sure you've configured\nthe \"Format Options...\" from "
     "within the Export Settings dialog."},
    {-2125,
     "Error exporting a file to disk. The file cannot be created\nbecause it would exceed the two "
     "gigabyte file size limit.\nExport a shorter duration, or change your export settings."},
    {-2014,
     "Error creating the QuickTime movie. The length of the export\nis not compatible with audio "
     "or video codecs you have selected.\nChoose different codecs or adjust the length of the "
     "export."},
    {-36,
     "Error exporting a file to disk. One or more of your disks\nmay be full. Change the Temporary "
     "Files Directory in the\nGeneral setting, delete files, or export to a different disk."},
};

// Stands in for a missing progress object: reports go nowhere, nothing is cancelled.
class QuietProgress final : public IExportProgress {
public:
    bool IsAborted() override { return false; }
    void SetProgress(int64_t, int64_t) override {}
};

// The manager is tested first, so a true answer also means that DIODeviceManager::Get() is not
// null. ExportAndFinish relies on this when it calls the manager without a check of its own.
bool HardwareIsShared() {
    return DIODeviceManager::Get() != nullptr &&
           Flumex::HWCaps::GetReleasesHWForSharing(nullptr, 0);
}

int32_t HostFlag() {
    // The host interface is a global that may be unset; that case ends in an error here instead of
    // a null call.
    Qel_ZQStateInterface* host = QELCallbackGlobals::gZQStateInterfaceP;
    if (host == nullptr) +XError("AOBJSMARTPTR_POINTEE_NULL");
    return host->QueryHostFlag();
}

// Never returns: the unary plus raises the XError once the whole AddParam chain has been built.
// The name of the result parameter comes from the caller, since it differs between the calls that
// fail.
[[noreturn]] void RaiseOSError(const char* doingWhat, const char* osErrorParam, int32_t result) {
    +XError("CORE_OS_ERROR")
         .AddParam("str className", "")
         .AddParam("str methodName", "qtExportUsingProcedures")
         .AddParam("str doingWhat", doingWhat)
         .AddParam(osErrorParam, result);
}

// What the writer made and must take down again, whatever happens.
struct Plays {
    // One consumer list per play context. The third entry stays null, so a list of two consumers
    // still ends in a null when it is handed to APlayContext::New, which gets no count.
    std::array<std::array<AConsumer*, 3>, kQTMaxTracks> lists{};
    // Indexed like the lists. An entry is filled in StartPlay and stays null for a play that was
    // never reached, which TakeDown skips.
    std::array<AAttrList*, kQTMaxTracks> attributes{};
    int32_t count = 0;

    // The caller must keep count below kQTMaxTracks. The export adds at most two lists, video
    // first, so a movie without video has its audio in list 0.
    void Add(AConsumer* first, AConsumer* second) {
        lists[count] = {first, second, nullptr};
        ++count;
    }

    // Every play context of the state stopped and destroyed, and the
    // attribute lists disposed of; each failure is logged, none passed on.
    void TakeDown(QTExportState& state) {
        // Goes over all the entries and not just count, because the audio pass also uses the
        // state's players. Entries are cleared as they are handled, so a second call finds nothing
        // left; the export relies on that when it takes the plays down before the audio pass and
        // again in the clean-up.
        for (int32_t i = 0; i < kQTMaxTracks; ++i) {
            if (APlayContext* play = state.players[i]) {
                // Cleared before the stop, so a play whose Stop or Dispose fails is not tried
                // again by a later call.
                state.players[i] = nullptr;
                QEL_GUARD([&] {
                    play->Stop();
                    play->Dispose();
                });
            }
            // The list goes after its play, which was given this list in StartPlay and may use it
            // until it is stopped.
            if (attributes[i] != nullptr) {
                attributes[i]->Dispose();
                attributes[i] = nullptr;
            }
        }
    }
};

// The inputs of one export, bundled for the steps. Manager, state and vitals are references into
// the call of qtExportUsingProcedures, so an Args must not outlive that call.
struct Args {
    INUXComponentFactory* factory;
    const NUXPtr<QTWrapper::IQTExportManager>& manager;
    QTExportState& state;
    ATrackGroup* trackGroup;
    const videoVitals_t& vitals;
    int32_t in;
    int32_t out;
    const PrecomputeChooser* precompute;
    AFileLocator* locator;
    int16_t aspect;
    AudioProjectSetting* audioProjectSetting;
    IExportProgress* progress;
    int32_t audioRate;
};

// Turns a null manager into NUX_E_NULLOBJECT at the point of use, so the steps can work with a
// plain reference.
QTWrapper::IQTExportManager& Manager(const Args& a) {
    if (!a.manager) throw NUX_E_NULLOBJECT;
    return *a.manager.Get();
}

Stereoscopic::SSProjectFormat_e StereoscopicFormat(const QTExportState& state) {
    return state.exportSetting != nullptr ? state.exportSetting->GetStereoscopicProjectFormat()
                                          : Stereoscopic::kSSProjectFormatNone;
}

// Step 4: play context i over consumer list i, started.
void StartPlay(const Args& a, Plays& plays, int32_t i) {
    // The play is stored in the state, and the list in plays, as soon as each exists. If a later
    // step raises, TakeDown still finds both.
    QTExportState& state = a.state;
    state.lastFrame[i] = -1;
    APlayContext* play = APlayContext::New(nullptr, plays.lists[i].data(), 1.0);
    state.players[i] = play;
    play->SetTrackGroup(a.trackGroup);

    // A new play context has no attribute list of its own: the writer's list
    // stands for the copy, and is disposed of with the play.
    AAttrList* list = AAttrList::New();
    plays.attributes[i] = list;
    list->SetAttribute("_AUDIO_SRATE_CVTR_PREFS",
                       AudioSRateConversionPrefs::New(QTConverterQuality(a.audioProjectSetting)));
    PrecompMediaPrefs* prefs = PrecompMediaPrefs::New();
    prefs->SetVideoFormat(
        a.vitals.compressionId,
        static_cast<float>(EditRateFromExactEditRate(a.trackGroup->GetExactEditRate())),
        a.vitals.videoFormat);
    prefs->SetAudioRate(a.audioRate);
    list->SetAttribute("_MEDIA_PREFS", prefs);
    play->SetAttributeList(list);

    state.hostFlag = HostFlag();
    SetPlayerParamsForExport(play, 8, IsTargetFormatFlagSet(), StereoscopicFormat(state),
                             a.precompute, nullptr, nullptr);
    play->SetModeValue(2);
    // The range is given as start and length, not as start and end: in 100 and out 250 play 150
    // units from 100. The state's duration below is the same difference.
    play->SetPlayRange(a.in, a.out - a.in, kPlayFlags, 100);
    if (AutoDumpOnExport()) GraphPlayerPipe(play, "QTRecompExportDump", true);
    state.duration = a.out - a.in;
    DisplayWait(true, -1, true);
    // Started last, when track group, attributes, player parameters and range are all set.
    play->Start();
}

// The framework string of the destination's full path.
NUXPtr<INUXString> PathString(const Args& a, char16_t (&path)[kHostPathUnits]) {
    if (a.factory == nullptr) throw NUX_E_NULLOBJECT;
    NUXPtr<INUXString> text;
    const int32_t made =
        a.factory->CreateComponent(CLSID_NUXString, nullptr, IID_INUXString, text.OutVoid());
    if (made != 0) throw made;
    if (!text) throw NUX_E_NULLOBJECT;
    // Built only to measure the path: the constructor stops at the first zero unit, so the text
    // gets the length of the path and not the 261 units of the buffer. The buffer must therefore
    // be zero-terminated.
    const std::u16string pathText(path);
    text->SetText(NUXStringEncoding_UTF16, path, static_cast<uint32_t>(pathText.size()));
    return text;
}

// Steps 7.1 to 7.5: the reopened movie gets its timecode track and aspect.
// A failure is only logged: the movie the export component wrote stands.
void FinishMovie(const Args& a, INUXString* path, uint32_t fileType, bool audioHeldBack) {
    QTWrapper::IQTExportManager& m = Manager(a);
    // Gathered in a lambda so that the first failure skips the remaining steps but not the closing
    // of the movie below.
    auto finish = [&] {
        const int32_t opened = m.OpenMovieStorage(path, 0);
        if (opened != 0) RaiseOSError("QTWOpenMovieStorage", "int32 theOSError", opened);
        // With a direct-out writer waiting, the timecode track is left out at this point, while
        // the aspect is still set.
        if (!audioHeldBack) {
            // Without a start timecode the track starts at 00:00:00:00, non-drop.
            int16_t hours = 0, minutes = 0, seconds = 0, frames = 0;
            bool drop = false;
            if (!GetSequenceStartTimecode(&hours, &minutes, &seconds, &frames, &drop,
                                          a.trackGroup, a.state.timeScale, 1000)) {
                // Set again in case the failed call had already filled some of the values.
                hours = minutes = seconds = frames = 0;
                drop = false;
            }
            // A frame lasts 1000 units of the movie's time scale, so a scale of 29970 stands for
            // 29.97 frames per second.
            m.AddTimecodeTrack(hours, minutes, seconds, frames, a.state.timeScale, 1000, drop);
        }
        // The aspect is written to QuickTime movie files only; other file types and other aspect
        // values are left as they are.
        if (fileType == QTWrapper::kQTMovieFileType) {
            if (a.aspect == 1) m.SetAspectRatio(4, 3);
            if (a.aspect == 2) m.SetAspectRatio(16, 9);
        }
        // Writes the changes back to the file; the timecode track and aspect set above depend on
        // it.
        const int32_t updated = m.UpdateMovieInStorage();
        if (updated != 0) {
            RaiseOSError("QTWUpdateMovieInStorage", "short theOSError",
                         static_cast<int16_t>(updated));
        }
    };
    // The error is kept for the log and not raised again, so control reaches the close and then
    // the caller continues as after a success.
    const XError inner = QEL_GUARD(finish);
    const StSetCurrentException current(inner);
    m.CloseMovieStorage();
}

// Steps 5 to 9, inside the outer guard.
void ExportAndFinish(const Args& a, Plays& plays, AudioExportMixWriter*& heldBack) {
    QTWrapper::IQTExportManager& m = Manager(a);
    uint32_t fileType = 0;
    m.GetExportFileType(&fileType);
    char16_t path[kHostPathUnits] = {};
    a.locator->GetFullPathUTF16(path, kHostPathUnits);
    // The file is made before the movie storage, and once more below if it no longer exists after
    // the storage was created.
    a.locator->CreateFile(0);
    NUXPtr<INUXString> text = PathString(a, path);

    int32_t status = 0;
    // Asked once and remembered, so that the release and the reacquire stay a pair even if the
    // setting changes during the export.
    const bool shared = HardwareIsShared();
    if (shared) DIODeviceManager::Get()->ReleaseHardware();
    if (m.CreateMovieStorage(text.Get(), 0, -1, kStorageFlags) >= 0 && !a.locator->Exists()) {
        a.locator->CreateFile(0);
    }
    // The long step: the movie is written inside this call, and its outcome arrives in status. It
    // is examined only after the hardware has been taken back and the export ended, so a failing
    // status skips neither.
    m.ExportFromProcedures(text.Get(), &status);
    if (shared) DIODeviceManager::Get()->ReacquireHardware(kReacquireTimeout);
    m.EndExport();
    ReportExportFromProceduresStatus(status);

    // Noted now because heldBack is set to null once the writer moves into the state.
    const bool audioHeldBack = heldBack != nullptr;
    FinishMovie(a, text.Get(), fileType, audioHeldBack);

    if (audioHeldBack) {
        // The audio pass plays in the state's first player entry: the
        // export's play contexts have done their work and go first.
        plays.TakeDown(a.state);
        // Lives on the stack for the length of this block, which covers the whole audio pass that
        // uses it.
        QuietProgress quiet;
        IExportProgress* progress = a.progress != nullptr ? a.progress : &quiet;
        progress->SetMessage(Translated16("Exporting audio.").c_str());
        // The writer passes to the state before the pass starts. Clearing heldBack, which is a
        // reference to the caller's pointer, keeps the clean-up from putting it back a second
        // time.
        a.state.audioWriter = heldBack;
        heldBack = nullptr;
        a.state.audioPassActive = true;
        // Guarded so that audioPassActive is switched off after a failure too; the error is raised
        // again right after.
        const XError pass = QEL_GUARD([&] {
            qtAddSameAsSourceAudio(a.factory, a.manager, &a.state, a.trackGroup, a.vitals, a.in,
                                   a.out, a.precompute, a.locator, a.aspect,
                                   a.audioProjectSetting, a.audioRate, progress);
        });
        a.state.audioPassActive = false;
        if (!pass.IsEmpty()) xraisexerror(pass);
    }
}

}  // namespace

void ReportExportFromProceduresStatus(int32_t status) {
    if (status == 0) return;
    // A status found here shows its dialog and then ends as a user abort: -36 shows the disk text
    // and raises "BASE_USER_ABORT", just as a cancel does. The caller cannot tell the two apart by
    // the error.
    for (const StatusMessage& s : kStatusDialogs) {
        if (s.status != status) continue;
        UIdialog(stx_func(s.text), stx_func("OK"), 1, 0, nullptr, true, "QuickTimeExport");
        +XError("BASE_USER_ABORT");
    }
    if (status == QTWrapper::kQTUserCanceled) +XError("BASE_USER_ABORT");
    // Comes after the table, so it is reached only for a status without a dialog. Statuses that
    // match nothing carry their number in the last error below.
    if (status == QTWrapper::kQTParamErr) {
        +XError(stx_func("Parameter Error! This export format may require audio or video tracks."));
    }
    +XError(stx_func("Movie export from procedures FAILED!")).AddParam("int32 errcode", status);
}

void qtExportUsingProcedures(INUXComponentFactory* factory,
                             NUXPtr<QTWrapper::IQTExportManager> manager, QTExportState* state,
                             ATrackGroup* trackGroup, videoVitals_t vitals, int32_t in, int32_t out,
                             const PrecomputeChooser* precompute, AFileLocator* locator,
                             int16_t aspect, AudioProjectSetting* audioProjectSetting,
                             IExportProgress* progress, int32_t audioRate) {
    if (state == nullptr || locator == nullptr) throw NUX_E_NULLOBJECT;
    const Args a{factory,    manager,  *state,     trackGroup, vitals,
                 in,         out,      precompute, locator,    aspect,
                 audioProjectSetting, progress, audioRate};
    Plays plays;

    // 1 to 3: the consumer lists; a direct-out mix-down is held back.
    if (state->videoConsumer != nullptr) plays.Add(state->videoConsumer, nullptr);
    // Without an export setting the mix-down counts as stereo, so nothing is held back.
    const AudioMixdownFormat_t format = state->exportSetting != nullptr
                                            ? state->exportSetting->GetAudioMixdownFormat()
                                            : AudioMixdownFormat_t(kMixdownStereo);
    AudioExportMixWriter* heldBack = nullptr;
    // Taking the writer out of the state makes the next test fail. No audio play is built then,
    // which also leaves the sound master consumer out of the plays.
    if (format.m_kind == kDirectOutKind && !FTF_GetToggle(kOldDirectOutToggle)) {
        heldBack = state->audioWriter;
        state->audioWriter = nullptr;
    }
    if (state->audioWriter != nullptr) {
        plays.Add(state->audioWriter, state->soundMasterConsumer);
        bool supported = true;
        // Asked before any play exists. Nothing is held back on this path either, so the raise
        // below needs no clean-up.
        Manager(a).IsAudioCodecSupported(&supported);
        if (!supported) {
            UIdialog(stx_func("The \"Apple Lossless\" audio codec is not supported for "
                              "export.\nPlease select another audio codec."),
                     stx_func("OK"), 1, 0, nullptr, true, "QuickTimeExport");
            +XError("BASE_USER_ABORT");
        }
    }

    // 4 to 9, under the outer guard.
    const XError kept = QEL_GUARD([&] {
        for (int32_t i = 0; i < plays.count; ++i) StartPlay(a, plays, i);
        ExportAndFinish(a, plays, heldBack);
    });

    // 10: the clean-up, after success or failure.
    {
        const StSetCurrentException current(kept);
        // A writer still held back goes back to the state, whose owner disposes of it.
        if (heldBack != nullptr) state->audioWriter = heldBack;
        // After a normal run this is a second EndExport; after an early failure it is the first.
        // It has its own guard so that an error here cannot keep the plays from being taken down.
        QEL_GUARD([&] {
            if (manager) manager->EndExport();
        });
        plays.TakeDown(*state);
    }
    if (!kept.IsEmpty()) xraisexerror(kept);
}
