/*
 * Plays a time range once into a QuickTime movie, either a new file with picture and sound or an
 * existing one that gains sound. Both entry points pack their arguments into one struct for Run,
 * which lists the consumers and calls WriteMovie. There the storage is opened, tracks are made,
 * the play context is stepped to its end, edits are ended and media is inserted, in that order.
 * Track ids, duration and player pass between the steps through the shared export state. An inner
 * guard lets the movie be wound up after an error; an outer one deletes the file.
 */
#include "ImportExport/QTExport/QuickTimeExport.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Assert.h"
#include "core/FileLocator.h"
#include "core/FourCC.h"
#include "core/Progress.h"
#include "core/Translate.h"
#include "core/XError.h"
#include "engine/AAttrList.h"
#include "engine/APlayContext.h"
#include "engine/AudioMixdownWriter.h"
#include "engine/AudioProjectSetting.h"
#include "engine/ExportPlayerParams.h"
#include "engine/GenVideoExpConsumer.h"
#include "engine/IExportProgress.h"
#include "engine/IExportSetting.h"
#include "engine/MonitorSettingInterface.h"
#include "engine/SoundMasterConsumer.h"
#include "nux/INUXString.h"
#include "qtwrapper/QTExportState.h"

#include "ImportExport/QTExport/QTConverterQuality.h"
#include "ImportExport/QTExport/QTMediaReferences.h"
#include "ImportExport/QTExport/QTUtils2.h"
#include "ImportExport/common/VideoExportStrategy.h"
#include "base/ErrorBoundary.h"

namespace {

// SameAsSource creates the file and may write picture and sound. AudioOnly opens an existing file
// and adds sound tracks, even when the state still holds a video consumer.
enum class Pass { SameAsSource, AudioOnly };

// The arguments of one run; the pointers are borrowed and must outlive it. The range excludes out:
// in 100 and out 340 play 240 units.
struct MovieArgs {
    Pass pass;
    INUXComponentFactory* factory;
    QTWrapper::IQTExportManager* manager;
    QTExportState* state;
    ATrackGroup* trackGroup;
    videoVitals_t vitals;
    int32_t in;
    int32_t out;
    const PrecomputeChooser* precompute;
    AFileLocator* locator;
    int16_t aspect;
    AudioProjectSetting* audioProjectSetting;
    int32_t audioRate;
    IExportProgress* progress;
};

constexpr int32_t kHostPathUnits = 261;
constexpr uint32_t kCreatorTVOD = FourCC("TVOD");
constexpr uint32_t kCreateFlags = 0x10000001;
// 1.0 in 16.16 fixed point, so inserted media keeps its natural speed.
constexpr int32_t kRate1 = 0x10000;
constexpr int16_t kSoundVolume = 0x100;

// A result of the wrapper: nonzero raises the translated text.
void Check(int32_t result, const char* text) {
    if (result != 0) +XError(stx_func(text));
}

// The movie storage while it is current: closed by Close, or at the latest
// when the owner goes (a failure: best effort, nothing reported).
class MovieStorage {
public:
    explicit MovieStorage(QTWrapper::IQTExportManager& manager) : m_manager(manager) {}
    ~MovieStorage() {
        if (m_open) m_manager.CloseMovieStorage();
    }
    MovieStorage(const MovieStorage&) = delete;
    MovieStorage& operator=(const MovieStorage&) = delete;

    // Called only after the create or open has succeeded, so a storage that never opened is not
    // closed.
    void Opened() { m_open = true; }
    void Close() {
        // Cleared before the call: when the close fails and Check raises, the destructor must not
        // close a second time.
        m_open = false;
        Check(m_manager.CloseMovieStorage(), "QTWCloseMovieStorage Failed!");
    }

private:
    QTWrapper::IQTExportManager& m_manager;
    bool m_open = false;
};

// The play context in the state's first player entry; stopped and disposed
// of by Finish, or when the owner goes.
class PlayOwner {
public:
    // Keeps a reference to the slot, not the pointer in it, so the owner can be set up while the
    // slot is still empty and sees the context that SetUpPlay stores there later.
    explicit PlayOwner(APlayContext*& slot) : m_slot(slot) {}
    ~PlayOwner() {
        try {
            Finish();
        } catch (...) {
            // Already failing: the first error is the one reported.
        }
    }
    PlayOwner(const PlayOwner&) = delete;
    PlayOwner& operator=(const PlayOwner&) = delete;

    void Finish() {
        APlayContext* play = m_slot;
        if (play == nullptr) return;
        // Emptied first, so a second Finish, such as the one from the destructor, finds nothing to
        // do.
        m_slot = nullptr;
        play->Stop();
        play->Dispose();
    }

private:
    APlayContext*& m_slot;
};

// False throughout the audio pass, which keeps the track, edit and insert steps off the picture
// already in the movie.
bool HasVideo(const MovieArgs& a) {
    return a.pass == Pass::SameAsSource && a.state->videoConsumer != nullptr;
}
bool HasAudio(const MovieArgs& a) { return a.state->audioWriter != nullptr; }

Stereoscopic::SSProjectFormat_e ExportStereoscopicFormat(const QTExportState& state) {
    return state.exportSetting != nullptr ? state.exportSetting->GetStereoscopicProjectFormat()
                                          : Stereoscopic::kSSProjectFormatNone;
}

Stereoscopic::SSProjectFormat_e MonitorStereoscopicFormat() {
    Qel_MonitorSettingInterface* monitor = QELCallbackGlobals::gMonitorSettingInterfaceP;
    return monitor != nullptr ? monitor->GetStereoscopicProjectFormat()
                              : Stereoscopic::kSSProjectFormatNone;
}

void MakeTracks(const MovieArgs& a) {
    QTWrapper::IQTExportManager& m = *a.manager;
    QTExportState& state = *a.state;
    if (HasVideo(a)) {
        int32_t id = 0;
        // Track sizes are 16.16 fixed point, and the height is that of the whole frame: 1920 goes
        // in as 0x07800000, and two fields of 540 lines make 1080.
        Check(m.NewMovieTrack(int32_t(a.vitals.width) << 16,
                              (int32_t(a.vitals.fieldHeight) * a.vitals.fieldCount) << 16, 0, &id),
              "NEW_MOVIE_TRACK Video FAILED");
        Check(m.NewTrackMedia(id, QTWrapper::kQTVideoMediaType, state.timeScale),
              "New Video Track Media Failed");
        Check(m.BeginMediaEdits(id), "BEGIN_MEDIA_EDITS Video FAILED");
        // Stored only once the edits have begun. EndEdits goes by this id, so a track that failed
        // earlier is not ended.
        state.videoTrackID = id;
        if (m.SetTrackLoadSettings(id, 0, 0, 0, 0x100) != 0) {
            +XError("SET_TRACK_LOAD_SETTINGS_FAILED");
        }
    }
    if (!HasAudio(a)) return;
    for (int32_t t = 0; t < state.audioTrackCount; ++t) {
        // Checked before a track is made, since the id array has kQTMaxTracks places and the count
        // goes on from whatever the state already holds.
        if (state.audioTrackIDCount >= kQTMaxTracks) {
            +XError("CORE_INVALID_VALUE")
                 .AddParam("str className", "QuickTimeExport")
                 .AddParam("str methodName", "MakeTracks")
                 .AddParam("str valName", "audioTrackCount")
                 .AddParam("int32 val", state.audioTrackCount);
        }
        int32_t id = 0;
        Check(m.NewMovieTrack(0, 0, kSoundVolume, &id), "NEW_MOVIE_TRACK Audio FAILED");
        Check(m.NewTrackMedia(id, QTWrapper::kQTSoundMediaType, a.audioRate),
              "New Audio Track Media Failed");
        Check(m.BeginMediaEdits(id), "BEGIN_MEDIA_EDITS Audio FAILED");
        state.audioTrackIDs[state.audioTrackIDCount++] = id;
    }
}

void SetUpPlay(const MovieArgs& a, AConsumer** consumers) {
    QTExportState& state = *a.state;
    APlayContext* play = APlayContext::New(nullptr, consumers, 1.0);
    // Stored at once, so that the PlayOwner in WriteMovie disposes of the context if a later line
    // here raises.
    state.players[0] = play;
    play->SetTrackGroup(a.trackGroup);
    AAttrList* list = AAttrList::New();
    if (HasAudio(a) || a.pass == Pass::AudioOnly) {
        list->SetAttribute("_AUDIO_SRATE_CVTR_PREFS",
                           AudioSRateConversionPrefs::New(QTConverterQuality(a.audioProjectSetting)));
    }
    PrecompMediaPrefs* prefs = PrecompMediaPrefs::New();
    list->SetAttribute("_MEDIA_PREFS", prefs);
    prefs->SetVideoFormat(
        a.vitals.compressionId,
        static_cast<float>(EditRateFromExactEditRate(a.trackGroup->GetExactEditRate())),
        a.vitals.videoFormat);
    prefs->SetAudioRate(a.audioRate);
    play->SetAttributeList(list);
    list->Dispose();  // the play context holds its own reference

    SetPlayerParamsForExport(play, 10, IsTargetFormatFlagSet(), ExportStereoscopicFormat(state),
                             a.precompute, nullptr, nullptr);
    play->SetPlayRange(a.in, a.out - a.in, 0x100400, 100);
    if (AutoDumpOnExport()) GraphPlayerPipe(play, "QTSameAsSourceExportDump", true);
    // InsertAndDescribe needs this length, in edit units, to cut the sound.
    state.duration = a.out - a.in;
    DisplayWait(true, -1, true);
}

void Play(const MovieArgs& a) {
    QTExportState& state = *a.state;
    // Progress is taken from the audio writer only when sound is all that is written. The null
    // test matters because Run goes on without a progress object.
    const bool reports =
        HasAudio(a) && (a.pass == Pass::AudioOnly || !HasVideo(a)) && a.progress != nullptr;
    while (state.players[0]->Step() != APlayContext::kPlayEnded) {
        if (!reports) continue;
        int64_t total = 0;
        int64_t current = 0;
        // GetProgress gives the total first, while SetProgress takes the current value first.
        state.audioWriter->GetProgress(&total, &current);
        a.progress->SetProgress(current, total);
        // The raise ends in WriteMovie's inner guard, so a cancel takes the same way as an error:
        // edits ended, storage closed, file deleted.
        if (a.progress->IsAborted()) +XError("BASE_USER_ABORT");
    }
}

// Relies on the ids MakeTracks recorded, so after a failure halfway through the tracks only those
// with open edits are ended.
void EndEdits(const MovieArgs& a, bool failing) {
    QTWrapper::IQTExportManager& m = *a.manager;
    const QTExportState& state = *a.state;
    // After a failure the edits are ended as far as they go: the first error stays the one
    // reported.
    auto end = [&](int32_t id, const char* text) {
        if (failing) {
            m.EndMediaEdits(id);
        } else {
            Check(m.EndMediaEdits(id), text);
        }
    };
    if (HasVideo(a) && state.videoTrackID > 0) end(state.videoTrackID, "END_MEDIA_EDITS Video FAILED");
    if (!HasAudio(a)) return;
    for (int32_t t = 0; t < state.audioTrackIDCount; ++t) {
        end(state.audioTrackIDs[t], "END_MEDIA_EDITS Audio FAILED");
    }
}

void InsertAndDescribe(const MovieArgs& a) {
    QTWrapper::IQTExportManager& m = *a.manager;
    const QTExportState& state = *a.state;
    if (a.aspect == 1) m.SetAspectRatio(4, 3);
    if (a.aspect == 2) m.SetAspectRatio(16, 9);
    if (HasVideo(a)) {
        int32_t duration = 0;
        // Asked after the edits have ended, so it covers the samples the consumers really added.
        m.GetMediaDuration(state.videoTrackID, &duration);
        Check(m.InsertMediaIntoTrack(state.videoTrackID, 0, 0, duration, kRate1),
              "InsertMediaIntoTrack Failed");
    }
    if (HasAudio(a)) {
        // HasVideo is false in the audio pass, so there the state's video consumer tells whether
        // the movie has a picture to match.
        const bool cut = a.pass == Pass::AudioOnly ? state.videoConsumer != nullptr : HasVideo(a);
        const double rate = state.audioWriter->GetSampleRate();
        // The length of the range in samples, rounded to the nearest. The time scale is the frame
        // rate times 1000: 240 frames at 23976 and 48000 Hz give 240 * 48000 / 23.976 = 480480.48,
        // so 480480.
        const double videoSamples =
            std::trunc(state.duration * rate / (state.timeScale / 1000.0) + 0.5);
        for (int32_t t = 0; t < state.audioTrackIDCount; ++t) {
            int32_t duration = 0;
            m.GetMediaDuration(state.audioTrackIDs[t], &duration);
            // Sound is only ever shortened: media of 480512 samples is inserted as 480480, while
            // media shorter than the picture goes in whole.
            if (cut && videoSamples < duration) duration = static_cast<int32_t>(videoSamples);
            Check(m.InsertMediaIntoTrack(state.audioTrackIDs[t], 0, 0, duration, kRate1),
                  "InsertMediaIntoTrack Failed");
        }
    }
    // Without a start timecode the track starts at 00:00:00:00, non-drop.
    int16_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    bool drop = false;
    if (!GetSequenceStartTimecode(&hours, &minutes, &seconds, &frames, &drop, a.trackGroup,
                                  state.timeScale, 1000)) {
        hours = minutes = seconds = frames = 0;
        drop = false;
    }
    m.AddTimecodeTrack(hours, minutes, seconds, frames, state.timeScale, 1000, drop);
    // Comes last, after the tracks, aspect and timecode are set, and before WriteMovie closes the
    // storage.
    Check(m.UpdateMovieInStorage(), "UPDATE_MOVIE_RESOURCE_FAILED");
}

// Steps 3 to 12 of the write: everything after which the file is deleted on failure.
void WriteMovie(const MovieArgs& a, AConsumer** consumers) {
    QTExportState& state = *a.state;
    char16_t path[kHostPathUnits] = {};
    a.locator->GetFullPathUTF16(path, kHostPathUnits);
    // Only a new movie needs its file made; the audio pass must find the one already there.
    if (a.pass == Pass::SameAsSource) a.locator->CreateFile(0);
    const NUXPtr<INUXString> text = NewPathString(a.factory, path);

    // Declared before the play owner, so on an unexpected exit the play context is gone before the
    // storage closes.
    MovieStorage storage(*a.manager);
    const int32_t opened =
        a.pass == Pass::SameAsSource
            ? a.manager->CreateMovieStorage(text.Get(), kCreatorTVOD, 0, kCreateFlags)
            : a.manager->OpenMovieStorage(text.Get(), 1);
    Check(opened, "CREATE_MOVIE_STORAGE_FAILED");
    storage.Opened();

    PlayOwner play(state.players[0]);
    // Errors from here on are held, not passed on, so the winding up below runs in both cases. The
    // time scale must be above 0 because InsertAndDescribe divides by it.
    const XError inner = QEL_GUARD([&] {
        if (state.timeScale <= 0) {
            +XError("CORE_INVALID_VALUE")
                 .AddParam("str className", "QuickTimeExport")
                 .AddParam("str methodName", "qtExportSameAsSource")
                 .AddParam("str valName", "timeScale")
                 .AddParam("int32 val", state.timeScale);
        }
        a.manager->SetMovieTimeScale(state.timeScale);
        MakeTracks(a);
        SetUpPlay(a, consumers);
        Play(a);
    });
    const StSetCurrentException current(inner);
    // Playing is stopped before the edits end, as the consumers add samples to the open media.
    play.Finish();
    // Sets the parameters again with no player and the monitor's stereoscopic format, after a
    // failure as well as a success.
    SetPlayerParamsForExport(nullptr, 8, IsTargetFormatFlagSet(), MonitorStereoscopicFormat(),
                             a.precompute, nullptr, nullptr);
    EndEdits(a, !inner.IsEmpty());
    if (inner.IsEmpty()) InsertAndDescribe(a);
    storage.Close();
    // Raised again only after the close, because Run deletes the file when the error reaches it.
    if (!inner.IsEmpty()) xraisexerror(inner);
}

void Run(const MovieArgs& a) {
    const IExportProgress* progressCallback = a.progress;
    FTL_ASSERT(progressCallback);
    if (a.state == nullptr) +XError("invalid QTExportState");
    QTExportState& state = *a.state;
    // An id left from an earlier run would make EndEdits end a track this movie does not have.
    if (a.pass == Pass::SameAsSource) state.videoTrackID = 0;
    if (a.pass == Pass::AudioOnly && !HasAudio(a)) return;
    if (!HasAudio(a) && !HasVideo(a)) +XError(stx_func("No audio or video present for export!"));

    // At most three of the four places are filled. The play context gets no count, so the null
    // left at the end is the only end mark.
    AConsumer* consumers[4] = {};
    size_t n = 0;
    if (HasAudio(a)) {
        consumers[n++] = state.audioWriter;
        if (state.soundMasterConsumer != nullptr) consumers[n++] = state.soundMasterConsumer;
    }
    if (HasVideo(a)) consumers[n++] = state.videoConsumer;

    // Outside the guard, so these errors leave the file alone.
    if (a.manager == nullptr || a.locator == nullptr) throw NUX_E_NULLOBJECT;
    const XError outer = QEL_GUARD([&] { WriteMovie(a, consumers); });
    if (outer.IsEmpty()) return;
    {
        const StSetCurrentException current(outer);
        // The storage is closed by now: the file can go.
        QEL_GUARD([&] {
            // After a failed audio pass this removes the whole movie, picture included. The
            // guard's result is dropped, so a failing delete does not hide the first error.
            if (a.locator->Exists()) a.locator->Delete();
        });
    }
    xraisexerror(outer);
}

}  // namespace

void qtExportSameAsSource(INUXComponentFactory* factory,
                          NUXPtr<QTWrapper::IQTExportManager> manager, QTExportState* state,
                          ATrackGroup* trackGroup, videoVitals_t vitals, int32_t in, int32_t out,
                          const PrecomputeChooser* precompute, AFileLocator* locator,
                          int16_t aspect, AudioProjectSetting* audioProjectSetting,
                          int32_t audioRate, IExportProgress* progress) {
    // Run gets a bare pointer; the manager parameter, held by value here, keeps the reference
    // until it returns.
    Run({Pass::SameAsSource, factory, manager.Get(), state, trackGroup, vitals, in, out,
         precompute, locator, aspect, audioProjectSetting, audioRate, progress});
}

void qtAddSameAsSourceAudio(INUXComponentFactory* factory,
                            NUXPtr<QTWrapper::IQTExportManager> manager, QTExportState* state,
                            ATrackGroup* trackGroup, videoVitals_t vitals, int32_t in, int32_t out,
                            const PrecomputeChooser* precompute, AFileLocator* locator,
                            int16_t aspect, AudioProjectSetting* audioProjectSetting,
                            int32_t audioRate, IExportProgress* progress) {
    Run({Pass::AudioOnly, factory, manager.Get(), state, trackGroup, vitals, in, out, precompute,
         locator, aspect, audioProjectSetting, audioRate, progress});
}
