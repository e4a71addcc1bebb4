/*
 * Exports a track group as a QuickTime movie whose tracks refer to media files.
 * QTCompExportTrackGroup checks its input, creates the movie storage and then runs the numbered
 * steps inside one guard, so that the storage is closed and failed files are deleted whatever
 * happened. The steps share one Export record: CollectTracks fills the track lists, totals and
 * effect counts that RenderEffects, WriteMixdown and WriteTracks use later, so their order in
 * RunExport matters. Sound goes either into a single mix-down file or track by track. A non-null
 * stopIfs means that nobody answers dialogs, and the dialogs of this code are then replaced by
 * errors or passed over.
 */
#include "ImportExport/QTExport/QTRefExport.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "core/Assert.h"
#include "core/CoreEvents.h"
#include "core/Dialog.h"
#include "core/FourCC.h"
#include "core/Translate.h"
#include "core/XError.h"
#include "engine/ATrack.h"
#include "engine/AudioMixdownExport.h"
#include "engine/AudioMixdownWriter.h"
#include "engine/DIDDescriptor.h"
#include "engine/ExactEditRate.h"
#include "engine/MobManager.h"
#include "engine/ProjectGlobals.h"
#include "engine/ReferenceExportQueries.h"
#include "engine/SequenceQueries.h"
#include "engine/TrackLabel.h"
#include "nux/INUXString.h"
#include "nux/NUXPluginHost.h"
#include "nux/NUXResult.h"
#include "qtwrapper/QTGeneralUtils.h"
#include "qtwrapper/QTWrapper.h"

#include "ImportExport/QTExport/QTExport.h"
#include "ImportExport/QTExport/QTExportCallbacks.h"
#include "ImportExport/QTExport/QTMediaReferences.h"
#include "ImportExport/QTExport/QTRefPaths.h"
#include "ImportExport/QTExport/QTRefTrackWriters.h"
#include "ImportExport/QTExport/QTUtils2.h"
#include "ImportExport/common/ExportCommon.h"
#include "base/ErrorBoundary.h"

using QTWrapper::IQTExportManager;

namespace {

constexpr const char* kSourceFile = "QTCompExport";
constexpr const char* kColourStopIf = "Export_StopIf_Color_Will_Not_Seen_In_Quick_Time_Reference";
constexpr const char* kIXAText =
    "QuickTime reference exports cannot be performed on clips linked via IXA or on sequences "
    "containing media linked via IXA.";
constexpr const char* kCodecGateText =
    "Some Long GOP or HexrUncompressed media can not be exported using QuickTime Reference.\nYou "
    "need to export the media as a custom QuickTime Movie.";
constexpr const char* kColourStopText =
    "ZQAPI:Export_StopIf_Color_Will_Not_Seen_In_Quick_Time_Reference: Export stopped because the "
    "sequence contains color correction, and it will thus not be seen in the QT reference";
constexpr const char* kColourWarningText =
    "Color correction in this sequence will not be seen in the QuickTime Reference.\nIf you would "
    "like the color correction to be seen, either export the sequence as a QuickTime "
    "Movie\nor apply Submaster effects to the color corrected clips and export as a QuickTime "
    "Reference.";
constexpr const char* kUniqueMixdownText =
    "Could not create unique audio mixdown file!\nTry again with a different name or location.";
constexpr const char* kNameTooLong = "QT_NAME_TOO_LONG";
// Ask's answer for the second button of "Continue|Cancel". The codec dialog has a single button,
// so its answer is not looked at.
constexpr int32_t kDialogCancel = 2;
constexpr size_t kFileNameUnits = 256;
constexpr size_t kMaxFileName = 255;
constexpr int32_t kDefaultWidth = 720;
constexpr int32_t kDefaultHeight = 486;

// Unary plus is what raises an XError. It binds more loosely than the member calls, so in a chain
// the parameters are added first and the plus raises the finished error.
[[noreturn]] void Abort() { +XError("BASE_USER_ABORT"); }

// Reports a bad argument under the exported function's name. The reported value is fixed at 0,
// also when the function uses this for an out point that lies before the in point.
[[noreturn]] void RaiseNull(const char* what) {
    +XError("CORE_INVALID_VALUE")
         .AddParam("str className", "QTCompExport")
         .AddParam("str methodName", "QTCompExportTrackGroup")
         .AddParam("str valName", what)
         .AddParam("int32 val", 0);
}

int32_t Ask(const char* text, const char* buttons) {
    return UIdialog(stx_func(text), stx_func(buttons), 1, 0, nullptr, true, kSourceFile);
}

// Owns an engine list for the length of the export.
struct ListDisposer {
    // Engine lists are given back through Dispose, so LabelList must be used in place of a plain
    // unique_ptr, which would call delete.
    void operator()(ATrackLabelList* list) const {
        if (list != nullptr) list->Dispose();
    }
};
using LabelList = std::unique_ptr<ATrackLabelList, ListDisposer>;

// A range of the group in the edit units of one of its tracks.
struct TrackRange {
    AComponent* component = nullptr;
    int32_t in = 0;
    int32_t out = 0;
};
// A missing track gives a null component and the empty range 0 to 0, so a loop from in to out does
// not run for it. The points are converted only when the rates differ: in point 48 of a group at
// 24 units a second becomes 96 on a track at 48.
TrackRange RangeOfTrack(ATrackGroup* group, int32_t index, int32_t inP, int32_t outP) {
    TrackRange r;
    const ATrack* track = group->GetTrack(index);
    if (track == nullptr) return r;
    r.component = track->GetComponent();
    r.in = inP;
    r.out = outP;
    const ExactEditRate_t groupRate = group->GetExactEditRate();
    const ExactEditRate_t trackRate = r.component->GetExactEditRate();
    if (!EqualExactEditRate(groupRate, trackRate)) {
        r.in = ConvertEUs(inP, groupRate, trackRate);
        r.out = ConvertEUs(outP, groupRate, trackRate);
    }
    return r;
}

// Step 8: the movie time scale and the frame divisor of the group's rate.
void TimeScaleOf(ExactEditRate_t rate, int32_t* timeScale, int32_t* rateDivisor) {
    int64_t scale = rate.count;
    int64_t divisor = 1;
    for (int16_t p = rate.exponent; p > 0; --p) scale *= 10;
    for (int16_t p = rate.exponent; p < 0; ++p) divisor *= 10;
    // Whole rates of 25 and 24 get a finer time scale, in which a frame lasts 100 units (2500 /
    // 25) or 25 units (600 / 24). The divisor stays as it is. A count of 250 with exponent -1 is
    // not matched, because its scale is 250.
    if (scale == 25) scale = 2500;
    if (scale == 24) scale = 600;
    // The work is done in 64 bits so that a scale beyond the 32-bit outputs is seen here before
    // the casts. A zero or negative rate is refused too, and the outputs are then left untouched.
    if (scale <= 0 || scale > INT32_MAX || divisor > INT32_MAX) {
        +XError("CORE_INVALID_VALUE")
             .AddParam("str className", "QTCompExport")
             .AddParam("str methodName", "QTCompExportTrackGroup")
             .AddParam("str valName", "editRate")
             .AddParam("int32 val", rate.count);
    }
    *timeScale = static_cast<int32_t>(scale);
    *rateDivisor = static_cast<int32_t>(divisor);
}

// Step 21: "Source ID = " and the mob id as its label, instance and material.
std::string SourceIDText(const MobID_t& id) {
    std::string text = "Source ID = ";
    // Two hex digits and the terminator need three of these four characters.
    char hex[4];
    auto put = [&](size_t i) {
        std::snprintf(hex, sizeof hex, "%02x", id[i]);
        text += hex;
    };
    for (size_t i = 0; i < 12; ++i) put(i);
    for (size_t i = 12; i < 16; ++i) {
        text += "-";
        put(i);
    }
    text += "-{";
    for (size_t i = 16; i < 20; ++i) put(i);
    text += "-";
    put(20);
    put(21);
    text += "-";
    put(22);
    put(23);
    text += "-";
    for (size_t i = 24; i < 32; ++i) put(i);
    text += "}";
    return text;
}

// Whether the file begins as a WAVE or an AIFF file does.
bool IsSoundFile(const AFileLocator& file) {
    std::ifstream in(file.GetPosixPath(), std::ios::binary);
    std::array<char, 12> head{};
    // A file that cannot be opened or holds fewer than 12 bytes counts as no sound file and raises
    // nothing. Bytes 4 to 7, the chunk size, are read but not compared.
    if (!in.read(head.data(), head.size())) return false;
    const std::string form(head.data(), 4);
    const std::string kind(head.data() + 8, 4);
    return (form == "RIFF" && kind == "WAVE") || (form == "FORM" && (kind == "AIFF" || kind == "AIFC"));
}

// Deletes a file this export made; a failure to delete is logged, not raised,
// so that the error that led here reaches the caller.
void DeleteMadeFile(const AFileLocator* file) {
    if (file == nullptr) return;
    const XError failed = QEL_GUARD([&] {
        if (file->Exists()) file->Delete();
    });
    (void)failed;
}

// Puts the group's per-track value back when a track was written.
class TrackStateGuard {
public:
    // With keep set the group is stored as null, which turns both the constructor and the
    // destructor into no-ops. Otherwise the value is saved and set to 0 while the track is
    // written, and the destructor puts it back even when the writer raises.
    TrackStateGuard(ATrackGroup* group, int32_t index, bool keep)
        : mp_group(keep ? nullptr : group), m_index(index) {
        if (mp_group == nullptr) return;
        m_value = CMGetTrackStateValue(mp_group, m_index);
        CMSetTrackStateValue(mp_group, m_index, 0);
    }
    ~TrackStateGuard() {
        if (mp_group != nullptr) CMSetTrackStateValue(mp_group, m_index, m_value);
    }
    // A copy would put the value back a second time, at the end of its own life.
    TrackStateGuard(const TrackStateGuard&) = delete;
    TrackStateGuard& operator=(const TrackStateGuard&) = delete;

private:
    ATrackGroup* mp_group;
    int32_t m_index;
    int32_t m_value = 0;
};

// Puts the export setting's enabled-tracks flag back after the mix-down.
class TrackModeGuard {
public:
    // The mode is saved in the initializer list, before the body overwrites it. The setting is
    // held by reference and must outlive the guard.
    TrackModeGuard(IExportSetting& setting, bool enabledTracksOnly)
        : m_setting(setting), m_saved(setting.GetTrackMode()) {
        m_setting.SetTrackMode(enabledTracksOnly);
    }
    ~TrackModeGuard() { m_setting.SetTrackMode(m_saved); }
    TrackModeGuard(const TrackModeGuard&) = delete;
    TrackModeGuard& operator=(const TrackModeGuard&) = delete;

private:
    IExportSetting& m_setting;
    bool m_saved;
};

// The warning about media without a QuickTime codec is a dialog of the file
// mob search; an export with stop-ifs runs unattended, so it passes the
// warning over (its default, Continue) instead of showing it. What cannot be
// referenced is still refused by the codec check.
class UnattendedZulWarning {
public:
    // There is no destructor that restores the flag: a failing export has to call Restore itself,
    // while a successful one sets the flag to true at its end. Without stop-ifs the object changes
    // nothing, and Restore does nothing either.
    explicit UnattendedZulWarning(const std::set<std::string>* stopIfs)
        : m_active(stopIfs != nullptr), m_saved(sWarnZulMedia.load()) {
        if (m_active) sWarnZulMedia = false;
    }
    // After a failure the flag is what it was before the export.
    void Restore() const {
        if (m_active) sWarnZulMedia = m_saved;
    }

private:
    bool m_active;
    bool m_saved;
};

// Filled by position in QTCompExportTrackGroup, so the order of the fields must match that list.
// Many neighbours are bools, and swapping two of them would still compile. The pointers are
// borrowed from the caller.
struct Arguments {
    ATrackGroup* inMob;
    unsigned char bothEyes;
    const PrecomputeChooser* chooser;
    AFileLocator* inLocation;
    bool keepTrackState;
    bool topVideoTrackOnly;
    bool renderEffects;
    bool mixdownAudio;
    bool useFillerPicture;
    int16_t aspect;
    bool enabledTracksOnly;
    bool networkReferences;
    bool allowShareCreation;
    bool checkMediaOnline;
    // Zero here, or in audioBits, means that the mix-down takes the value from the export setting.
    int32_t audioRate;
    int32_t audioBits;
    VolumeGroupForFn volumeGroupFor;
    bool* effectsRendered;
    SequenceMonitorInterface* monitor;
    IExportSetting* exportSettings;
    // Null means that the user can be asked. A set, even an empty one, marks an unattended export;
    // its entries choose which conditions stop it.
    std::set<std::string>* stopIfs;
};

// What one export keeps between its steps.
struct Export {
    // A reference, so the Arguments object must outlive this record.
    const Arguments& a;
    NUXPtr<INUXComponentFactory> factory;
    NUXPtr<IQTExportManager> manager;
    std::unique_ptr<ADirLocator> folder;
    // The range in the group's edit units, half open: outP - inP is its length. RangeOfTrack
    // converts it for a track with another rate.
    int32_t inP = 0;
    int32_t outP = 0;
    int32_t timeScale = 0;
    int32_t rateDivisor = 1;
    int32_t width = kDefaultWidth;
    int32_t height = kDefaultHeight;
    uint32_t resolutionId = 76;
    videoFormat_t videoFormat = kVideoFormat_NTSC;
    AComposition* fillerMob = nullptr;
    // Stays -1 when no video track qualifies. With topVideoTrackOnly no index then matches, and
    // the movie gets no video track.
    int32_t topVideoTrack = -1;
    int16_t trackTotal = 0;
    int16_t trackNumber = 0;
    LabelList videoList;
    LabelList audioList;
    AudioMixdownFormat_t mixdownFormat{kMixdownStereo};
    uint8_t colourCorrection = 0;
    // The scan's totals, against which effectsDone and framesDone measure the progress of
    // rendering.
    int32_t effectCount = 0;
    int32_t effectFrames = 0;
    int32_t effectsDone = 0;
    int32_t framesDone = 0;
    uint8_t rendered = 0;
    // The mix-down file, once this export has begun to write it.
    std::unique_ptr<AFileLocator> mixdownFile;

    explicit Export(const Arguments& args) : a(args) {}

    bool HasAudio() const { return audioList && audioList->GetCount() > 0; }
    // Only ever sets the caller's flag, and so a later track without rendered effects does not
    // take back what an earlier one reported.
    void NoteRendered() {
        if (rendered != 0 && a.effectsRendered != nullptr) *a.effectsRendered = true;
    }
};

// Step 7: the compressions of the range that a reference cannot carry.
void CheckCodecs(const Export& e) {
    if (AreAllVideoTypesSupportedInQT(e.a.inMob, e.inP, e.outP,
                                      e.a.exportSettings->GetTrackMode(),
                                      kQTFourCharContextReference)) {
        return;
    }
    // An unattended export raises the text itself as the error. Otherwise the user sees it and the
    // export ends as a user abort, since the dialog offers no way to go on.
    if (e.a.stopIfs != nullptr) +XError(stx_func(kCodecGateText));
    Ask(kCodecGateText, "Cancel");
    Abort();
}

// Step 9.
void SetRasterAndFieldOrder(Export& e) {
    videoVitals_t project;
    fillVideoVitals(&project, 0, Qel_gVideoFormat(), 0);
    const auto* video = dynamic_cast<const VideoMediaDesc*>(
        FindBestMediaDesc(e.a.inMob, e.inP, e.outP - e.inP, 2, false));
    // Without a video descriptor the defaults of the record stay, 720 by 486 among them, and the
    // manager is given no field order.
    if (video == nullptr) return;
    const videoVitals_t& vitals = video->GetVideoVitals();
    e.resolutionId = vitals.compressionId;
    e.videoFormat = vitals.videoFormat;
    // The raster comes from the project's format, while the compression and video format come from
    // the media found. The height counts all fields, so two fields of 243 lines give 486; a field
    // count of 0 is treated as 1.
    e.width = project.width;
    e.height = int32_t(project.fieldHeight) * std::max<int32_t>(1, project.fieldCount);
    // Needs the compression id set above. The setting that keeps the raster also keeps a DV height
    // from being changed.
    if (vcIsDV(e.resolutionId) && !e.a.exportSettings->GetKeepRaster()) {
        QTGeneralUtils::CheckAndForceDVHeight(&e.height);
    }
    e.manager->SetFieldOrder(vcGetFieldTopnessFromVideoFormat(e.videoFormat) == 1 ? 1 : 0);
}

// Steps 10 to 13: the filler, the audio list, the video list and the scan.
void CollectTracks(Export& e) {
    ATrackGroup* group = e.a.inMob;
    if (e.a.useFillerPicture) {
        const MobID_t filler = NoMedia::GetFillerPicture(e.resolutionId, e.videoFormat);
        if (filler != MobID_t{}) e.fillerMob = AMobManager::FindMobByID(filler);
    }
    auto counts = [&](const ATrack* track) {
        return !e.a.enabledTracksOnly || CMGetTrackEnable(group, track->GetLabel());
    };
    if (e.a.topVideoTrackOnly) {
        for (int32_t i = 0; i < group->GetNumTracks(); ++i) {
            const ATrack* track = group->GetTrack(i);
            // Each match overwrites the one before, so the qualifying video track with the highest
            // index wins.
            if (track->GetLabel().kind == kTrackKindVideo && counts(track)) e.topVideoTrack = i;
        }
    }

    e.audioList.reset(GetAudioExportTrackLabelList(group, e.a.enabledTracksOnly,
                                                   e.a.exportSettings->GetKeepDisabledAudio()));
    if (e.HasAudio()) {
        // A mix-down counts its channels (6, 8 or 2) whatever the number of source tracks, and the
        // stereo default of mixdownFormat serves any other layout. Without a mix-down the list is
        // first cut down to the audio kind and each remaining entry counts as one track. Video
        // tracks are added to this total below.
        if (e.a.mixdownAudio) {
            const int32_t layout = CMGetAudioChannelLayout(group);
            if (layout == kAudioChannelLayout51) {
                e.mixdownFormat = AudioMixdownFormat_t(kMixdown51);
                e.trackTotal = 6;
            } else if (layout == kAudioChannelLayout71) {
                e.mixdownFormat = AudioMixdownFormat_t(kMixdown71);
                e.trackTotal = 8;
            } else {
                e.trackTotal = 2;
            }
        } else {
            e.audioList->SelectKinds(kTrackKindAudio, 0);
            e.trackTotal = static_cast<int16_t>(e.audioList->GetCount());
        }
    }

    for (int32_t i = 0; i < group->GetNumTracks(); ++i) {
        const ATrack* track = group->GetTrack(i);
        if (!counts(track) || track->GetLabel().kind != kTrackKindVideo) continue;
        if (e.a.topVideoTrackOnly && i != e.topVideoTrack) continue;
        // Made at the first video track, so a null videoList means that there is no video to
        // write; RenderEffects and RunExport test for that.
        if (!e.videoList) {
            e.videoList.reset(ATrackLabelList::New());
            if (!e.videoList) {
                +XError("CORE_MEM_ALLOC_FAILED")
                     .AddParam("str className", "QTCompExport")
                     .AddParam("str methodName", "QTCompExportTrackGroup")
                     .AddParam("int32 bytesRequested", 88)
                     .AddParam("int32 memAllocID", 0);
            }
        }
        e.videoList->Add(NewTrackLabel(kTrackKindVideo, track->GetLabel().number));
        ++e.trackTotal;
        // Without renderEffects the scan is skipped, and effectCount, effectFrames and
        // colourCorrection keep their zeros.
        if (!e.a.renderEffects) continue;
        const TrackRange r = RangeOfTrack(group, i, e.inP, e.outP);
        // Walks the track segment by segment. length goes in as what is left of the range and
        // comes back as the extent of the segment found. The scan passes no rendered flag, unlike
        // the otherwise similar call in RenderEffects.
        for (int32_t cur = r.in; cur < r.out;) {
            int32_t length = r.out - cur, position = 0, fileLength = 0, renderLength = 0;
            _TrackLabel_t label{};
            FindFileMobAtTime(r.component, e.a.chooser, cur, &length, &position, &fileLength,
                              &label, 1, nullptr, 0, &renderLength, 0, 0, &e.colourCorrection, 0,
                              e.a.volumeGroupFor, e.a.stopIfs);
            if (renderLength > 0) {
                ++e.effectCount;
                e.effectFrames += renderLength;
            }
            // At least one unit is stepped over, or a segment of length 0 would keep the loop in
            // place. In a range of 0 to 100, lengths 40 and 0 move cur to 40 and then to 41.
            cur += std::max(length, 1);
        }
    }
}

// Step 14.
void CheckColourCorrection(const Export& e) {
    // Reads what the scan left, so it must come after CollectTracks. It comes before rendering, so
    // a user who cancels has not waited for the effects.
    if (e.colourCorrection == 0) return;
    if (e.a.stopIfs != nullptr) {
        // Unattended, the export stops only if the caller listed this condition; otherwise it goes
        // on without a warning.
        if (e.a.stopIfs->count(kColourStopIf) != 0) +XError(kColourStopText);
        return;
    }
    if (Ask(kColourWarningText, "Continue|Cancel") == kDialogCancel) Abort();
}

// Step 15: the effects found by the scan are rendered.
void RenderEffects(Export& e) {
    if (!e.a.renderEffects || !e.videoList) return;
    for (const _TrackLabel_t& trackLabel : e.videoList->Labels()) {
        const int32_t index = e.a.inMob->SearchForLabel(trackLabel);
        const TrackRange r = RangeOfTrack(e.a.inMob, index, e.inP, e.outP);
        if (r.component == nullptr) continue;
        // Cleared for each track; NoteRendered has already passed an earlier track's result on to
        // the caller.
        e.rendered = 0;
        for (int32_t cur = r.in; cur < r.out;) {
            int32_t length = r.out - cur, position = 0, fileLength = 0, renderLength = 0;
            _TrackLabel_t label{};
            // Progress is given as frames done out of the scan's total. With effects of 30 and 50
            // frames the second is announced as 30 of 80. The zeros after the call take the state
            // back between segments.
            SetPrecomputeCompletionState(e.framesDone, e.effectFrames);
            FindFileMobAtTime(r.component, e.a.chooser, cur, &length, &position, &fileLength,
                              &label, 1, &e.rendered, 1, &renderLength, e.effectsDone,
                              e.effectCount, nullptr, 0, e.a.volumeGroupFor, e.a.stopIfs);
            SetPrecomputeCompletionState(0, 0);
            if (renderLength > 0) {
                e.framesDone += renderLength;
                // Held at effectCount, so the number passed on never exceeds the total even if
                // this pass meets more effects than the scan did.
                if (e.effectsDone < e.effectCount) ++e.effectsDone;
            }
            e.NoteRendered();
            cur += std::max(length, 1);
        }
    }
}

// The mix-down file's locator: the movie's name without its extension, cut
// so that name and extension fit 255 characters, in the movie's folder.
std::unique_ptr<AFileLocator> MixdownLocator(const Export& e, const char16_t* extension) {
    const std::u16string& path = e.a.inLocation->GetFullPath();
    // Accepts both separators. The folder keeps its trailing one, and a path without any gives an
    // empty folder part.
    const size_t slash = path.find_last_of(u"\\/");
    std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
    // This cut comes before the extension is looked for. "Show.v2.mov" becomes "Show.v2" and then
    // "Show.v2.wav". A name of 300 units without a dot is cut to 256, then to 251 so that ".wav"
    // brings it to 255.
    if (name.size() > kFileNameUnits) name.resize(kFileNameUnits);
    const size_t dot = name.find_last_of(u'.');
    if (dot != std::u16string::npos) name.resize(dot);
    const std::u16string ext(extension);
    if (name.size() + ext.size() > kMaxFileName) name.resize(kMaxFileName - ext.size());
    const std::u16string folder = slash == std::u16string::npos ? u"" : path.substr(0, slash + 1);
    std::unique_ptr<AFileLocator> file(AFileLocator::New());
    file->SetPathUTF16((folder + name + ext).c_str());
    return file;
}

// Step 16, inside its own guard: the mix-down file and its sound track.
void WriteMixdown(Export& e) {
    if (!e.a.mixdownAudio || !e.HasAudio()) return;
    IExportSetting& setting = *e.a.exportSettings;
    std::unique_ptr<AFileLocator> candidate;
    // The error is caught here so that the mix-down file can be deleted, and is then raised again
    // for the guard in QTCompExportTrackGroup, which deals with the movie.
    const XError stage = QEL_GUARD([&] {
        const TrackModeGuard trackMode(setting, e.a.enabledTracksOnly);
        const bool wave = GetExportAudioFileFormat(setting) == kAudioFileFormatWAVE;
        candidate = MixdownLocator(e, wave ? u".wav" : u".aif");
        // An existing file is never written over: the candidate gets a new name, and a candidate
        // that still exists afterwards is refused. Until the move below, mixdownFile is null, so a
        // failure here cannot delete somebody else's file.
        if (candidate->Exists()) {
            if (!e.folder || MakeUniqueName(*e.folder, candidate.get()) != 0 ||
                candidate->Exists()) {
                +XError(stx_func(kUniqueMixdownText));
            }
        }
        AudioMixDownControler::ClearFIFOcache();
        // From here on the file is this export's, to be deleted after a failure.
        e.mixdownFile = std::move(candidate);
        const int32_t rate = e.a.audioRate != 0 ? e.a.audioRate : setting.GetAudioSampleRate();
        const int32_t bits = e.a.audioBits != 0 ? e.a.audioBits : setting.GetAudioSampleSize();
        AudioMixdownExport(e.a.monitor, e.a.inMob, e.mixdownFile.get(),
                           wave ? kAudioExportFileWAVE : kAudioExportFileAIFF, e.inP, e.outP, 1,
                           rate, bits, e.mixdownFormat, setting.GetTrackMode(),
                           setting.GetKeepDisabledAudio(), setting.GetUseInOut() ? 1 : 0,
                           nullptr, 0);
        // Leaves only the guarded block, without an error: the movie then gets no mix-down track
        // and trackNumber does not advance.
        if (!IsSoundFile(*e.mixdownFile)) return;
        AddAudioMixdownTrack(e.factory.Get(), e.manager, e.mixdownFile.get(), nullptr,
                             e.timeScale, e.rateDivisor, e.a.networkReferences,
                             e.a.allowShareCreation, e.trackNumber, e.trackTotal, rate);
        ++e.trackNumber;
    });
    if (stage.IsEmpty()) return;
    DeleteMadeFile(e.mixdownFile.get());
    xraisexerror(stage);
}

// Steps 17 and 18: every track of a list.
void WriteTracks(Export& e, const ATrackLabelList& list) {
    for (const _TrackLabel_t& trackLabel : list.Labels()) {
        const int32_t index = e.a.inMob->SearchForLabel(trackLabel);
        // A label that the group no longer finds is skipped without using up a track number.
        if (index < 0) continue;
        // Lives for one pass of the loop, so each track's value is back before the next track is
        // written.
        const TrackStateGuard state(e.a.inMob, index, e.a.keepTrackState);
        WriteTrackChannelsToMovie(
            e.factory.Get(), e.manager, e.a.inMob, e.a.bothEyes, e.a.chooser,
            static_cast<int16_t>(index), e.inP, e.outP, e.timeScale, e.rateDivisor,
            e.a.renderEffects, e.a.mixdownAudio, e.fillerMob, static_cast<int16_t>(e.width),
            static_cast<int16_t>(e.height), e.a.checkMediaOnline, e.a.networkReferences,
            e.a.allowShareCreation, e.trackNumber, e.trackTotal, &e.rendered,
            e.HasAudio() ? 0 : 1, e.folder.get(), e.a.volumeGroupFor, e.a.aspect, e.a.stopIfs);
        e.NoteRendered();
        ++e.trackNumber;
    }
}

// Steps 19 to 22.
void FinishMovie(Export& e) {
    IQTExportManager& m = *e.manager;
    // Any aspect other than 1 or 2 leaves the manager's ratio unset.
    if (e.a.aspect == 1) m.SetAspectRatio(4, 3);
    if (e.a.aspect == 2) m.SetAspectRatio(16, 9);

    const int32_t frameDuration = TargetUnitsToMovieTime(e.timeScale);
    int16_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    bool drop = false;
    if (!GetSequenceStartTimecode(&hours, &minutes, &seconds, &frames, &drop, e.a.inMob,
                                  e.timeScale, frameDuration)) {
        // The call may have written some of its outputs before failing, so all are set again: the
        // timecode track then starts at 00:00:00:00, non-drop.
        hours = minutes = seconds = frames = 0;
        drop = false;
    }
    m.AddTimecodeTrack(hours, minutes, seconds, frames, e.timeScale, frameDuration, drop);

    // A group that is not a composition has no mob id to give, and the movie then gets no source
    // text.
    if (const auto* composition = dynamic_cast<const AComposition*>(e.a.inMob)) {
        const std::string text = SourceIDText(composition->GetMobID());
        NUXPtr<INUXString> sourceID;
        const int32_t made = e.factory->CreateComponent(CLSID_NUXString, nullptr, IID_INUXString,
                                                        sourceID.OutVoid());
        // Raised as a plain int32_t, not as an XError, just as NewPathString does.
        if (made != 0) throw made;
        if (!sourceID) throw NUX_E_NULLOBJECT;
        sourceID->SetText(NUXStringEncoding_UTF8, text.c_str(), static_cast<uint32_t>(text.size()));
        m.SetSourceIDText(sourceID.Get());
    }
    // Comes last, since it stores the movie with the tracks and texts added before it.
    if (m.UpdateMovieInStorage() != 0) +XError("UPDATE_MOVIE_RESOURCE_FAILED");
}

// The time scale must be known before any track is written, and the raster step gives
// CollectTracks the compression and format for its filler picture. Track numbers follow the order
// of writing: the mix-down, then video, then separate audio tracks.
void RunExport(Export& e) {
    CheckCodecs(e);
    TimeScaleOf(e.a.inMob->GetExactEditRate(), &e.timeScale, &e.rateDivisor);
    e.manager->SetMovieTimeScale(e.timeScale);
    SetRasterAndFieldOrder(e);
    CollectTracks(e);
    CheckColourCorrection(e);
    RenderEffects(e);
    WriteMixdown(e);
    if (e.videoList) WriteTracks(e, *e.videoList);
    if (!e.a.mixdownAudio && e.HasAudio()) WriteTracks(e, *e.audioList);
    FinishMovie(e);
}

}  // namespace

void QTCompExportTrackGroup(
    ATrackGroup* inMob, unsigned char bothEyes, const PrecomputeChooser* chooser, int32_t inPoint,
    int32_t outPoint, AFileLocator* inLocation, bool keepTrackState, bool topVideoTrackOnly,
    bool renderEffects, bool mixdownAudio, bool useFillerPicture, int16_t aspect, bool,
    bool enabledTracksOnly, bool networkReferences, bool allowShareCreation,
    bool checkMediaOnline, int32_t audioRate, int32_t audioBits, VolumeGroupForFn volumeGroupFor,
    bool* effectsRendered, SequenceMonitorInterface* monitor, IExportSetting* exportSettings,
    std::set<std::string>* stopIfs) {
    // The unnamed bool parameter after aspect is not passed on.
    const Arguments args{inMob,           bothEyes,          chooser,
                         inLocation,      keepTrackState,    topVideoTrackOnly,
                         renderEffects,   mixdownAudio,      useFillerPicture,
                         aspect,          enabledTracksOnly, networkReferences,
                         allowShareCreation, checkMediaOnline, audioRate,
                         audioBits,       volumeGroupFor,    effectsRendered,
                         monitor,         exportSettings,    stopIfs};
    Export e(args);

    // 1 to 6 raise straight to the caller.
    const int32_t host = NUXGetHostInterface(IID_INUXComponentFactory, e.factory.OutVoid());
    if (host != 0 || !e.factory) {
        +XError("QTCompExportTrackGroup::Could not get the component factory.");
    }
    GetQTExportManager(e.manager);
    if (!e.manager) +XError("QTCompExportTrackGroup::Could not get IQTExportManager.");
    sSequenceMonitor = monitor;
    FTL_ASSERT(exportSettings);
    if (exportSettings == nullptr) RaiseNull("exportSettings");
    SetCachedExportSetting(exportSettings);
    FTL_ASSERT(inMob != NULL);
    FTL_ASSERT(inLocation != NULL);
    if (inMob == nullptr) RaiseNull("inMob");
    if (inLocation == nullptr) RaiseNull("inLocation");

    if (AnyMediaIsIXA(inMob)) +XError(kIXAText);

    if (exportSettings->GetUseInOut()) GetExportOffsets(inMob, 0, &inPoint, &outPoint, 1);
    const int32_t length = inMob->GetLength();
    // Both points are clamped to the group. With a length of 100, an in point of -5 becomes 0 and
    // an out point of 250 becomes 100; a negative out point means the end. Equal points pass the
    // test below as an empty range.
    e.inP = std::min(std::max(inPoint, 0), length);
    e.outP = outPoint < 0 ? length : std::max(std::min(outPoint, length), 0);
    // An out point before the in point is no range.
    if (e.inP > e.outP) RaiseNull("outPoint");

    char16_t path[kRefPathUnits] = {};
    inLocation->GetFullPathUTF16(path, kRefPathUnits);
    inLocation->CreateFile(0);
    const NUXPtr<INUXString> pathText = NewPathString(e.factory.Get(), path);
    if (e.manager->CreateMovieStorage(pathText.Get(), FourCC("TVOD"), 0, 0x10000001) != 0) {
        // The locator's create left an empty file: it is no movie.
        DeleteMadeFile(inLocation);
        +XError(stx_func("CREATE_MOVIE_STORAGE_FAILED"));
    }
    // Created after the last check that raises straight to the caller, because an error from there
    // would go past Restore and leave the flag switched off.
    const UnattendedZulWarning zulWarning(stopIfs);

    // 7 to 22 under the catch triple; 23 in every case.
    const XError kept = QEL_GUARD([&] {
        e.folder.reset(ADirLocator::NewParentOf(*inLocation));
        RunExport(e);
    });

    e.videoList.reset();
    e.audioList.reset();
    // Called after success and failure alike, and before the files are deleted, so that the movie
    // is no longer open then. Its result is kept so that the clean-up can finish before anything
    // is raised.
    const int32_t closed = e.manager->CloseMovieStorage();
    const bool failed = !kept.IsEmpty() || closed != 0;
    if (failed) {
        // A movie that failed, or that could not be closed, is no good movie.
        DeleteMadeFile(inLocation);
        // Needed when a later step fails after a good mix-down. If WriteMixdown has already
        // deleted the file, this finds nothing to do.
        DeleteMadeFile(e.mixdownFile.get());
        zulWarning.Restore();
    }
    e.manager.Release();
    if (closed != 0) {
        const XError closeError(stx_func("QTWCloseMovieStorage Failed!"));
        // The export's own error takes precedence: a failure to close is raised only when nothing
        // else went wrong, and is otherwise just logged.
        if (kept.IsEmpty()) xraisexerror(closeError);
        LogCoreEventXError(closeError, __FILE__, __LINE__);
    }
    if (!kept.IsEmpty()) {
        // Must follow Restore, which could otherwise put back false; after this error the warning
        // is switched on whatever it was before.
        if (kept.FindCode(kNameTooLong)) sWarnZulMedia = true;
        xraisexerror(kept);
    }
    sWarnZulMedia = true;
}
