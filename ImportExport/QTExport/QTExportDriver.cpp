/*
 * Exports a track group to a QuickTime movie or to another format that an export component offers.
 * binExportQT2 prepares the manager, the data callback and the shared QTExportState, decides
 * between copying the source's compression and rendering, builds the audio and video consumers,
 * and hands over to one of two writers. What it makes is held in a Run, and its consumers are also
 * published in the QTExportState so that the writers can reach them. The helpers work on the
 * settings: they may change them, ask the user, or raise to abort. Step order matters, because
 * later steps read settings that earlier ones may have switched. CleanUp ends failed and
 * successful exports alike, and an error is raised to the caller only after it.
 */
#include "ImportExport/QTExport/QTExportDriver.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "core/Assert.h"
#include "core/Dialog.h"
#include "core/FourCC.h"
#include "core/Translate.h"
#include "core/XError.h"
#include "engine/AClaimant.h"
#include "engine/AudioMixdownExportQuickTime.h"
#include "engine/AudioMixdownWriter.h"
#include "engine/AudioProjectSetting.h"
#include "engine/DIDDescriptor.h"
#include "engine/GenVideoExpConsumer.h"
#include "engine/IExportProgress.h"
#include "engine/MediaCreationSetting.h"
#include "engine/ProjectGlobals.h"
#include "engine/QTExportQueries.h"
#include "engine/QTExportSetting.h"
#include "engine/SequenceQueries.h"
#include "engine/SoundMasterConsumer.h"
#include "engine/TrackLabel.h"
#include "engine/VCInfo.h"
#include "ftf/FTF.h"
#include "kov/KOVWrapper.h"
#include "nux/INUXString.h"
#include "nux/NUXPluginHost.h"
#include "nux/NUXResult.h"
#include "qtwrapper/QTExportState.h"

#include "ImportExport/QTExport/QTExpConsumer.h"
#include "ImportExport/QTExport/QTExport.h"
#include "ImportExport/QTExport/QTExportCallbacks.h"
#include "ImportExport/QTExport/QTExportProcedures.h"
#include "ImportExport/QTExport/QTExportUtils.h"
#include "ImportExport/QTExport/QTUtils2.h"
#include "ImportExport/QTExport/QuickTimeExport.h"
#include "ImportExport/common/ExportCommon.h"
#include "base/ErrorBoundary.h"

namespace q = QTExportSettingQueries;

namespace {

constexpr const char* kSourceFile = "QuickTimeExport";
constexpr const char* kProResToggle = "/Varnholt/EnableProResWin";
constexpr uint32_t kCorvaneCodec = FourCC("NVUI");
constexpr uint32_t kAsfExport = FourCC("ASF ");
constexpr int32_t kFileNameUnits = 256;
// Both limits count UTF-16 units: kMessageLimit caps the whole progress message, kNameLimit the
// file name part of it.
constexpr size_t kMessageLimit = 60;
constexpr size_t kNameLimit = 20;
constexpr int16_t kAudioKind = 2;
constexpr int16_t kMasterAudioKind = 7;

// The two placeholders take the project type and then the short name of the render resolution, put
// in by Filled.
const char* const kSameAsSourceFallback =
    "Warning: no clips in the sequence were found to have resolutions supported for Same As "
    "Source QuickTime export.\nAccording to Media Creation Settings (Render tab), the sequence "
    "will be exported as: %s, %s, rather than Same as Source.\nDo you wish to continue?";

// Gives back the number of the chosen button, counted from 1 in the order of the "|" list: with
// "Continue|Cancel" a 2 means Cancel.
int32_t Ask(const std::string& text, const char* buttons) {
    return UIdialog(text.c_str(), stx_func(buttons), 1, 0, nullptr, true, kSourceFile);
}
void Tell(const char* text) { Ask(stx_func(text), "OK"); }
// The unary plus on an XError is what raises it, so a statement such as +XError("...") does not
// return.
[[noreturn]] void Abort() { +XError("BASE_USER_ABORT"); }

// The text with its "%s" replaced by the arguments in order; the text is
// never used as a format.
std::string Filled(const std::string& text, const std::string& first, const std::string& second) {
    std::string out = text;
    for (const std::string* arg : {&first, &second}) {
        const size_t at = out.find("%s");
        // A text with fewer placeholders than arguments, such as a translation that has just one,
        // drops the remaining arguments instead of failing.
        if (at == std::string::npos) break;
        out.replace(at, 2, *arg);
    }
    return out;
}

// What one export makes, taken down in the order of the clean-up.
struct Run {
    NUXPtr<INUXComponentFactory> factory;
    NUXPtr<QTWrapper::IQTExportManager> manager;
    NUXPtr<QTWrapper::IQTExportDataCallback> dataCallback;
    NUXPtr<QTWrapper::IQTProgressCallback> hostProgress;
    std::unique_ptr<QTExportState> state;
    // The run's own locator, given the path of the caller's one; the audio writer gets it as a raw
    // pointer, so it has to outlive that writer.
    std::unique_ptr<AFileLocator> destination;
    // The raw pointers here have no owner that frees them by itself: CleanUp calls Dispose on each
    // and sets it to null.
    ATrackLabelList* labels = nullptr;
    AudioMixdownExportQuickTime* audioWriter = nullptr;
    SoundMasterConsumer* soundMaster = nullptr;
    std::unique_ptr<QTVideoExpConsumerStrategy> strategy;
    GenVideoExpConsumer* videoConsumer = nullptr;
    AClaimant* claimant = nullptr;
    // True once ClaimObject has succeeded; a claimant that got nothing is disposed without a
    // Release.
    bool claimed = false;
    bool wroteFile = false;  // from the destination's creation on
};

// What Qualify found out about the source. The vitals and the id can be filled in although
// sameAsSource is false, so they are used only after that flag has been tested.
struct Qualification {
    bool sameAsSource = false;
    videoVitals_t vitals;
    uint32_t compressionId = 0;
};

// Sampled size and frame rate of a compression; all three stay 0 when it is not known.
struct ExportRaster {
    uint64_t width = 0;
    uint64_t height = 0;
    double rate = 0.0;
};

// Looks the compression up as a dynamic one first and falls back to the VCInfo table, which also
// needs the video format. If neither knows it, the zeros remain, and Qualify treats a rate of 0 as
// nothing to compare.
ExportRaster RasterOf(const videoVitals_t& vitals) {
    ExportRaster r;
    const KOVWrapper::DynamicCompression dc(vitals.compressionId);
    if (dc.IsValid()) {
        r.width = dc.GetSampledWidth();
        r.height = dc.GetSampledHeight();
        r.rate = dc.GetSampleRate();
    } else if (const VCInfo* info = VCInfo::Get(vitals.compressionId, vitals.videoFormat)) {
        r.width = info->GetSampledWidth();
        r.height = info->GetSampledHeight();
        r.rate = info->GetFrameRate();
    }
    return r;
}

// Searches the whole length of the group and stops at the first ProRes type that fails for the
// project's target format. Other types are passed over, so a group without ProRes gives false.
bool AnyProResNotQualifying(ATrackGroup* trackGroup) {
    std::vector<uint32_t> types;
    GetVideoTypes(types, trackGroup, 0, 0x7fffffff, false, false, false);
    for (const uint32_t t : types) {
        if (vcIsProRes(t) && !vcProResSASQualification(t, Qel_gTargetFormat())) return true;
    }
    return false;
}

// Step 9, 1 to 4: whether the source's compression can be copied into the movie.
Qualification Qualify(ATrackGroup* trackGroup, const videoVitals_t& vitals,
                      IExportSetting& exportSettings, const QTExportState& state) {
    // Three routes follow: dynamic compressions are compared with the export raster, ProRes
    // depends on the audio pass and on effects, and the rest is left to
    // vcResolutionCanBeEncodedToVideoFormat. An early return before sameAsSource is set means no.
    Qualification out;
    const auto* desc = dynamic_cast<const DIDDescriptor*>(
        FindBestMediaDesc(trackGroup, 0, trackGroup->GetLength(), 2, false));
    // Without any media descriptor the vitals stay at their defaults; the caller then renders with
    // the vitals it was given.
    if (desc == nullptr) return out;
    out.vitals = desc->GetVideoVitals();
    const uint32_t cs = out.vitals.compressionId;
    out.compressionId = cs;
    const KOVWrapper::DynamicCompression dc(cs);
    const bool proResOff = !FTF_GetToggle(kProResToggle);
    if (dc.IsValid()) {
        if (IsPackedHexrCompression(cs)) return out;
        const ExportRaster e = RasterOf(vitals);
        // The source needs a QuickTime code for passthrough and exactly the sampled size of the
        // export: 1920x1080 material does not qualify for a 1280x720 export. This local q hides
        // the namespace alias of the same name inside the block.
        bool q = MapCompressionToQTFourChar(cs, out.vitals.videoFormat,
                                            exportSettings.GetQuickTimeCodecKind(),
                                            kQTFourCharContextPassthrough) != 0 &&
                 dc.GetSampledHeight() == e.height && dc.GetSampledWidth() == e.width;
        // Rates are compared only if both are known, and as exact edit rates, so that
        // floating-point noise does not decide the match.
        if (q && dc.GetSampleRate() != 0.0 && e.rate != 0.0) {
            q = EqualExactEditRate(ExactEditRateFromFloat(dc.GetSampleRate()),
                                   ExactEditRateFromFloat(e.rate));
        }
        // An effect has to be rendered into the picture, which a plain copy cannot do; with the
        // toggle off and the audio pass active, one video effect is enough to disqualify ProRes
        // here. Nothing shown between the state's construction and this call assigns
        // audioPassActive; step 14 does so later.
        if (q && proResOff && state.audioPassActive && vcIsProRes(cs) &&
            HasTrackGroupAnyVideoEffect(trackGroup)) {
            q = false;
        }
        out.sameAsSource = q;
        return out;
    }
    if (vcIsProRes(cs)) {
        bool q = true;
        // Without an active audio pass a ProRes source qualifies at once. With it, each ProRes
        // type in the group must fit the target, and with the toggle off neither IXASP media nor
        // video effects may be present.
        if (state.audioPassActive) {
            if (AnyProResNotQualifying(trackGroup)) q = false;
            if (q && proResOff &&
                (HasIXASPMedia(trackGroup, 0, 0x7fffffff, false, false, false) ||
                 HasTrackGroupAnyVideoEffect(trackGroup))) {
                q = false;
            }
        }
        out.sameAsSource = q;
        return out;
    }
    out.sameAsSource = vcResolutionCanBeEncodedToVideoFormat(cs, Qel_gVideoFormat(),
                                                             Qel_gTargetFormat(), false, 5, false,
                                                             false);
    return out;
}

// Step 9.5 without qualification: the rendered fallback, asked or told.
void RefuseSameAsSource(IExportSetting& setting, const videoVitals_t& vitals) {
    // An export that must not ask anything is switched to rendering silently; the later
    // IsSameAsSource tests in binExportQT2 then take the rendered branch.
    if (q::NoQuestions(setting)) {
        setting.SetSameAsSource(false);
        return;
    }
    // This is the setting that binExportQT2 cached in its opening steps; a missing one counts as
    // codec kind false.
    const IExportSetting* cached = GetCachedExportSetting();
    const bool kind = cached != nullptr && cached->GetQuickTimeCodecKind();
    // The user gets the choice only if the render resolution itself has a QuickTime code and is
    // not packed Hexr. Otherwise the codec is reported as unsupported below.
    if (MapCompressionToQTFourChar(vitals.compressionId, vitals.videoFormat, kind,
                                   kQTFourCharContextPassthrough) != 0 &&
        !IsPackedHexrCompression(vitals.compressionId)) {
        char name[kVCNameSize] = {};
        const QelTargetFormat& target = Qel_gTargetFormat();
        vcSName_vf(vitals.compressionId, name, target.videoFormat, GetPlayRateInt(target),
                   kVCLabel_Short);
        const std::string text =
            Filled(stx_func(kSameAsSourceFallback),
                   Qel_ProjectTypeUtils::ProjectTypeToStr(Qel_gProjType()), name);
        if (Ask(text, "Continue|Cancel") == 2) Abort();
        return;
    }
    ReportUnsupportedQTCodec(
        "QuickTime Export using %s codec is not supported.\nPlease, select supported codec in "
        "Media Creation\\Render tab.",
        vitals.compressionId);
}

// Step 10: the export component and its compression values.
void CheckComponent(QTWrapper::IQTExportManager& m, IExportSetting& setting) {
    // Other kinds of setting have no component settings block; they pass a null block of size 0
    // and skip the reset further down.
    auto* qt = dynamic_cast<QTExportSetting*>(&setting);
    uint32_t subType = q::ComponentSubType(setting);
    uint32_t maker = q::ComponentManufacturer(setting);
    q::CompressionValues v = q::GetCompressionValues(setting);
    int32_t warn = 0;
    static const std::vector<char> kNoBlock;
    const std::vector<char>& block = qt != nullptr ? qt->GetComponentSettings() : kNoBlock;
    // The values go in by address because the manager may rewrite them. A negative result leaves
    // the setting untouched, 1 means that the component's defaults are loaded, and any other
    // result stores the values as they came back.
    const int32_t r = m.CheckExportComponent(
        &subType, &maker, block.empty() ? nullptr : block.data(), int32_t(block.size()), &v.codec,
        &v.depth, &v.quality, &v.keyFrameRate, &v.frameRate, &v.dataRate, &v.fastStart, &warn);
    if (r < 0) return;
    if (r == 1) {
        // The question is asked only when the manager also set warn; with a result of 1 and no
        // warning, the defaults are loaded without a word.
        if (warn != 0) {
            if (Ask(stx_func("This Export Component is no longer installed, reverting to "
                             "\"QUICKTIME_MOVIE\"."),
                    "OK|Cancel") == 2) {
                Abort();
            }
            // subType and maker now hold what CheckExportComponent left in them, so the setting
            // names the replacement. The old settings block was made for the former component and
            // is reset with it.
            q::SetComponent(setting, subType, maker);
            if (qt != nullptr) qt->ResetComponentSettings();
        }
        m.GetExportComponentDefaults(&v.codec, &v.depth, &v.quality, &v.keyFrameRate,
                                     &v.frameRate, &v.dataRate, &v.fastStart);
    }
    // Reached with or without the defaults having been loaded, so the setting ends up with the
    // values the manager settled on.
    q::SetCompressionValues(setting, v);
}

// Step 16: what the export component needs of the tracks.
void CheckTracks(QTWrapper::IQTExportManager& m, const Run& run, IExportSetting& setting,
                 ATrackGroup* trackGroup, int32_t in, int32_t out) {
    // Presence is judged by the consumers that were really made, not by what the setting asked
    // for, so this check has to come after the audio and video steps.
    const bool video = run.videoConsumer != nullptr;
    const bool audio = run.audioWriter != nullptr;
    if (!video && !audio) {
        Tell(setting.GetTrackMode()
                 ? "No tracks to export! Please double check that the Use Enabled Tracks\nand the "
                   "Video And/Or Audio export options are correct.\n"
                 : "No tracks to export! Please double check that Video And/Or Audio\nexport "
                   "option is correct.\n");
        Abort();
    }
    if (run.state->exportType == kAsfExport) {
        const bool shortGroup = trackGroup->GetLength() < 10;
        // The range counts only when both ends are given, and its length is out - in: 0 to 9 gives
        // 9 and is refused, 0 to 10 gives 10 and passes.
        const bool shortRange = in != -1 && out != -1 && out - in < 10;
        if ((shortGroup || shortRange) &&
            Ask(stx_func("ASF export requires a length of at least ten frames."), "OK") == 1) {
            Abort();
        }
    }
    // With both kinds of track no requirement can fail, so the component's flags are not even
    // read.
    if (video && audio) return;
    uint32_t flags = 0;
    m.GetExportComponentFlags(&flags);
    const bool needsAudio = (flags & QTWrapper::kQTExportNeedsAudio) != 0;
    const bool needsVideo = (flags & QTWrapper::kQTExportNeedsVideo) != 0;
    const char* text = nullptr;
    // At least one kind is missing at this point, so a component that needs both is already
    // unsatisfied and no further test is needed.
    if (needsAudio && needsVideo) {
        text = "This export format requires both audio and video tracks.";
    } else if (needsAudio && !audio) {
        text = "This export format requires an audio track.";
    } else if (needsVideo && !video) {
        text = "This export format requires a video track.";
    }
    if (text != nullptr && Ask(stx_func(text), "OK") == 1) Abort();
}

// "Exporting File: " and the file name, its end only when it is long.
std::u16string ExportingMessage(const AFileLocator& destination) {
    // The prefix is translated and can have any length, so it is cut by itself first and the whole
    // message once more at the end.
    std::u16string prefix = Translated16("Exporting File: ");
    if (prefix.size() > kMessageLimit) prefix.resize(kMessageLimit);
    const std::u16string& path = destination.GetFullPath();
    const size_t slash = path.find_last_of(u"\\/");
    // A path without a separator is taken as the file name as it stands.
    std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
    if (name.size() >= kFileNameUnits) name.resize(kFileNameUnits - 1);
    std::u16string shown = name;
    if (name.size() > kNameLimit) {
        const std::u16string dots = Translated16("...");
        // The tail is shortened by the length of the dots so that the shown part keeps to 20
        // units: with "..." 17 are kept, and a 30-unit name shows as the dots and its last 17
        // units. Dots of 20 units or more would leave nothing, hence the minimum of 1, which also
        // keeps the unsigned subtraction from wrapping.
        const size_t keep = std::max<size_t>(1, kNameLimit > dots.size() ? kNameLimit - dots.size()
                                                                         : 1);
        shown = dots + name.substr(name.size() - std::min(keep, name.size()));
    }
    std::u16string message = prefix + shown;
    if (message.size() > kMessageLimit) message.resize(kMessageLimit);
    return message;
}

// Wraps the locator's path in a NUX string for OpenMovieStorage. Failures are thrown as bare NUX
// result codes, not as an XError. The length passed to SetText counts UTF-16 units without the
// terminator.
NUXPtr<INUXString> PathString(INUXComponentFactory& factory, const AFileLocator& locator) {
    NUXPtr<INUXString> text;
    const int32_t made =
        factory.CreateComponent(CLSID_NUXString, nullptr, IID_INUXString, text.OutVoid());
    if (made != 0) throw made;
    if (!text) throw NUX_E_NULLOBJECT;
    const std::u16string& path = locator.GetFullPath();
    text->SetText(NUXStringEncoding_UTF16, path.c_str(), static_cast<uint32_t>(path.size()));
    return text;
}

// The defaults also serve a video-only export: without audio tracks the writers still receive the
// rate of 48000.
struct AudioFormat {
    int32_t bytes = 2;
    int32_t rate = 48000;
};

// Settles the rate by precedence, the last match winning: the project's or else the setting's
// rate, then the setting's rate if the ADMC master asks for it and it is positive, then 44100 if
// the component's flag demands it. The sample size comes from the project or the setting alone.
AudioFormat AudioFormatOf(IExportSetting& setting, AudioProjectSetting* project,
                          uint32_t componentFlags) {
    AudioFormat f;
    if (project != nullptr) {
        AudioProjectSetting::CheckValidity(project, "GetAudioMediaBytesPerSampleSetting");
        // Rounds bits up to whole bytes: 16 gives 15 / 8 + 1 = 2, 20 gives 19 / 8 + 1 = 3, and 24
        // also gives 3.
        f.bytes = (project->GetBitsPerSample() - 1) / 8 + 1;
        AudioProjectSetting::CheckValidity(project, "GetBaseSampleRate");
        f.rate = project->GetSampleRate();
    } else {
        f.bytes = setting.GetAudioSampleSize();
        f.rate = setting.GetAudioSampleRate();
    }
    ADMCMaster* master = ADMCMaster::GetTheADMCMaster();
    if (master != nullptr && (master->GetOptionFlags() & kADMCUseExportRate) != 0 &&
        setting.GetAudioSampleRate() > 0) {
        f.rate = setting.GetAudioSampleRate();
    }
    if ((componentFlags & QTWrapper::kQTExportAudio44100) != 0) f.rate = 44100;
    return f;
}

// Step 18: everything the export made, in this order, whatever happened.
void CleanUp(Run& run, const XError& kept) {
    const StSetCurrentException current(kept);
    // Each step has its own guard and the guard's result is dropped, so an error raised while
    // tearing one thing down neither skips the following steps nor replaces the export's own
    // error.
    auto step = [](auto&& body) { QEL_GUARD(body); };
    // The callback was obtained from the export setting and may live on after this run, so it is
    // detached from its progress object before anything else goes.
    if (run.hostProgress) step([&] { run.hostProgress->SetContext(nullptr); });
    if (run.claimant != nullptr) {
        step([&] {
            if (run.claimed) run.claimant->Release();
            run.claimant->Dispose();
        });
        run.claimant = nullptr;
    }
    // Null if the run failed before it had a manager; the steps that need it are then skipped. The
    // reference in run.manager keeps the pointer valid until the release near the end.
    QTWrapper::IQTExportManager* m = run.manager.Get();
    if (m != nullptr) step([&] { m->PrepareExportCleanup(); });
    if (run.videoConsumer != nullptr) {
        step([&] { run.videoConsumer->Dispose(); });
        run.videoConsumer = nullptr;
        // The state outlives the consumers, so its copy of each pointer is cleared along with the
        // run's; otherwise it would point at a disposed object.
        if (run.state) run.state->videoConsumer = nullptr;
    }
    // The consumer was built on a raw pointer to the strategy, so the strategy goes only after it.
    step([&] { run.strategy.reset(); });
    if (run.audioWriter != nullptr) {
        step([&] { run.audioWriter->Dispose(); });
        run.audioWriter = nullptr;
        if (run.state) run.state->audioWriter = nullptr;
        step([] { AudioMixDownControler::ClearFIFOcache(); });
    }
    if (run.soundMaster != nullptr) {
        step([&] { run.soundMaster->Dispose(); });
        run.soundMaster = nullptr;
        if (run.state) run.state->soundMasterConsumer = nullptr;
    }
    if (m != nullptr) {
        // The manager lets go of the data callback before the run drops its own reference below,
        // and both happen before the state that the callback points to is destroyed.
        step([&] { m->ClearDataCallback(); });
        step([&] { m->ClearExportComponent(); });
    }
    // Nothing the export wrote stays after a failure: the storage is closed by now.
    if (!kept.IsEmpty() && run.wroteFile && run.destination) {
        step([&] {
            // CreateFile may have raised before there was a file, so its existence is tested
            // first.
            if (run.destination->Exists()) run.destination->Delete();
        });
    }
    run.destination.reset();
    run.dataCallback.Release();
    run.hostProgress.Release();
    // The audio writer and the sound master were both given this list, so it is disposed after
    // them.
    if (run.labels != nullptr) {
        step([&] { run.labels->Dispose(); });
        run.labels = nullptr;
    }
    // The state was constructed with the manager, so it goes before the manager, and the factory
    // comes last.
    run.state.reset();
    run.manager.Release();
    run.factory.Release();
}

}  // namespace

// Computes count * 10^exponent * scale, the number of time units per second when one frame has
// scale units. A rate of 2997 with exponent -2 and a scale of 1000 gives 2997 * 1000 / 100 =
// 29970; a rate of 24 with exponent 0 gives 24000. For negative exponents the multiplication comes
// before the division to keep precision, and the remaining fraction is cut off.
int32_t ComputeTimeScale(ExactEditRate_t rate, int32_t scale) {
    const int32_t e = rate.exponent < 0 ? -int32_t(rate.exponent) : rate.exponent;
    int64_t p = 1;
    // The loop stops at ten rounds so that p stays within 64 bits even for a huge exponent; any
    // exponent beyond 9 either way is rejected through fits.
    for (int32_t i = 0; i < e && i < 10; ++i) p *= 10;
    int64_t value = 0;
    const bool fits = e <= 9;
    if (fits) {
        value = rate.exponent > 0 ? int64_t(rate.count) * p * scale
                                  : int64_t(rate.count) * scale / p;
    }
    // The result must fit 32 bits, so a rate that is too large raises instead of being truncated
    // by the cast.
    if (!fits || value > INT32_MAX || value < INT32_MIN) {
        +XError("CORE_INVALID_VALUE")
             .AddParam("str className", "QuickTimeExport")
             .AddParam("str methodName", "ComputeTimeScale")
             .AddParam("str valName", "rate")
             .AddParam("int32 val", rate.count);
    }
    return static_cast<int32_t>(value);
}

bool IsPackedHexrCompression(uint32_t compressionId) { return vcIsHexrPacked(compressionId); }

void binExportQT2(ATrackGroup* trackGroup, AFileLocator* const destination,
                  IExportSetting* setting, int32_t in, int32_t out,
                  unsigned char topVideoTrackOnly, const PrecomputeChooser* chooser,
                  IExportSetting* exportSettings, SequenceMonitorInterface* monitor,
                  AudioProjectSetting* audioProjectSetting, const videoVitals_t& vitals,
                  IExportProgress* progress) {
    // Checked before anything is made, so this error needs no clean-up. exportSettings is checked
    // later, in the guarded part.
    if (trackGroup == nullptr || destination == nullptr || setting == nullptr) {
        +XError("CORE_INVALID_VALUE")
             .AddParam("str className", "QuickTimeExport")
             .AddParam("str methodName", "binExportQT2")
             .AddParam("str valName", "argument")
             .AddParam("int32 val", 0);
    }
    Run run;
    // 1 to 4 raise straight to the caller (after what they made is released).
    const XError early = QEL_GUARD([&] {
        // Both the result code and the pointer are tested, since a call that reports success could
        // still leave the pointer empty.
        const int32_t host = NUXGetHostInterface(IID_INUXComponentFactory, run.factory.OutVoid());
        if (host != 0 || !run.factory) {
            +XError("binExportQT1::Could not get the component factory.");
        }
        // The call reports no failure of its own when QuickTime is switched off or no manager can
        // be had: the pointer just stays empty, which is why it is tested next.
        GetQTExportManager(run.manager);
        if (!run.manager) +XError("binExportQT1::Could not get IQTExportManager.");
        // Has to come before the CreateComponent call below, which asks the host for one of the
        // classes registered here.
        RegisterQTCallbackClasses(run.factory.Get());
        run.state = std::make_unique<QTExportState>(run.manager, setting->IsSameAsSource());
        run.state->progress = progress;
        FTL_ASSERT(exportSettings);
        if (exportSettings == nullptr) +XError("AOBJSMARTPTR_POINTEE_NULL");
        // RefuseSameAsSource reads this cached setting back to learn the codec kind.
        SetCachedExportSetting(exportSettings);
        const int32_t made =
            run.factory->CreateComponent(CLSID_CQTExportDataCallback, nullptr,
                                         QTWrapper::IID_IQTExportDataCallback,
                                         run.dataCallback.OutVoid());
        if (made != 0 || !run.dataCallback) {
            +XError("QTCompExportTrackGroup::Could not create QTExportDataCallback.");
        }
        // The callback keeps a plain pointer to the state, so it gets it before the manager learns
        // of the callback, and the state must stay alive until the callback is cleared.
        run.dataCallback->SetExportState(run.state.get());
        run.manager->SetDataCallback(run.dataCallback.Get());
        // GetData counts 1000 units per frame, so this scale puts frame 3 at time 3000; at 29.97
        // frames per second there are 29970 units in a second.
        run.state->timeScale = ComputeTimeScale(trackGroup->GetExactEditRate(), 1000);
        run.state->exportSetting = setting;
    });
    if (!early.IsEmpty()) {
        CleanUp(run, early);
        xraisexerror(early);
    }
    const uint32_t rate16 = ExactEditRateToFixed(trackGroup->GetExactEditRate());
    QTWrapper::IQTExportManager& m = *run.manager.Get();
    QTExportState& state = *run.state;

    // 5 to 17 under the catch triple; 18 in every case.
    const XError kept = QEL_GUARD([&] {
        // 6. Destination and range.
        run.destination.reset(AFileLocator::New());
        run.destination->SetPathUTF16(destination->GetFullPath().c_str());
        if (run.destination->Exists()) run.destination->Delete();
        // Only -1 at both ends means that no range was given; GetExportOffsets then fills both in,
        // and the steps below work with the result.
        if (in == -1 && out == -1) {
            GetExportOffsets(trackGroup, 0, &in, &out, exportSettings->GetUseInOut() ? 1 : 0);
        }

        // 7. Tracks.
        const int32_t trackFlags = q::TrackFlags(*setting);
        // Bit 0 of the flags asks for video and bit 1 for audio, so 3 asks for both. Video also
        // needs a track label to be found, while audio tracks are counted in step 14.
        const bool audioWanted = (trackFlags & 2) != 0;
        _TrackLabel_t label{};
        const bool hasVideo =
            (trackFlags & 1) != 0 && GetVideoExportTrackLabel(label, trackGroup, topVideoTrackOnly);

        // 8. The Corvane codec's rasters.
        if (exportSettings->GetCodecFourChar() == kCorvaneCodec) {
            const int32_t w = exportSettings->GetDestWidth();
            const int32_t h = exportSettings->GetDestHeight();
            // The width must be 720 and the height 486 or 576; any other raster tells the user and
            // aborts before a file has been created.
            if (!(w == 720 && (h == 486 || h == 576))) {
                Tell("The Nerova Corvane Uncompressed Codec only supports frame size 720x486 or "
                     "720x576.\nChoose a different codec or adjust the frame size of the export.");
                Abort();
            }
        }

        // 9. Same as source, or rendered.
        const Qualification qualification = Qualify(trackGroup, vitals, *exportSettings, state);
        // v and cid describe the picture from here on: the source's own if it can be copied,
        // otherwise the render vitals passed in by the caller.
        videoVitals_t v = qualification.vitals;
        uint32_t cid = qualification.compressionId;
        if (!qualification.sameAsSource) {
            // The user is bothered only if same as source was chosen and there is video to copy.
            // The call may switch that choice off, so later steps ask the setting again instead of
            // remembering the answer.
            if (setting->IsSameAsSource() && hasVideo) RefuseSameAsSource(*setting, vitals);
            v = vitals;
            cid = vitals.compressionId;
        }

        // 10 and 11. The export component.
        CheckComponent(m, *setting);
        // Read after CheckComponent, which may have replaced the component; the flags and the
        // subtype have to describe the one really used.
        uint32_t componentFlags = 0;
        m.GetExportComponentFlags(&componentFlags);
        if ((componentFlags & QTWrapper::kQTExportKeepsAspect) == 0) setting->SetAspect(2);
        m.GetExportComponentSubType(&state.exportType);

        // 12. Same-as-source video.
        uint32_t fourChar = 0;
        if (setting->IsSameAsSource() && hasVideo) {
            if (!AreAllVideoTypesSupportedInQT(trackGroup, in, out, setting->GetTrackMode(),
                                               kQTFourCharContextPassthrough)) {
                if (q::NoQuestions(*setting)) {
                    setting->SetSameAsSource(false);
                } else {
                    Tell("Long GOP media export may fail because of using same as source.\nIf no "
                         "export media is created, try selecting a custom resolution \nor "
                         "transcode to an I-frame only resolution instead.");
                }
            }
            // Stays 0 for a rendered export; the video strategy receives it in step 15.
            fourChar = MapCompressionToQTFourChar(cid, v.videoFormat,
                                                  exportSettings->GetQuickTimeCodecKind(),
                                                  kQTFourCharContextPassthrough);
            m.SetExportComponent(QTWrapper::kQTMovieExportType, FourCC("MooV"),
                                 QTWrapper::kQTAppleManufacturer, 0x8000, fourChar, int32_t(rate16));
        }

        // 13. The destination file.
        run.wroteFile = true;
        run.destination->CreateFile(0);

        // 14. Audio. The audio writer writes into the movie itself only for a
        // same-as-source export: a choice turned off above renders the sound too.
        state.audioPassActive = setting->IsSameAsSource();
        AudioFormat audio;
        if (audioWanted) {
            run.labels = GetAudioExportTrackLabelList(trackGroup, setting->GetTrackMode(),
                                                      setting->GetKeepDisabledAudio());
            if (run.labels == nullptr) +XError("AOBJSMARTPTR_POINTEE_NULL");
        }
        // Asking for audio is not enough: without a label of the audio kind no writer is made, and
        // CheckTracks then sees an export without sound.
        if (run.labels != nullptr && run.labels->CountKind(kAudioKind, 0) > 0) {
            AudioMixdownFormat_t fmt = setting->GetAudioMixdownFormat();
            // fmt is a local copy, so forcing the option for direct out does not alter the
            // setting.
            if (fmt.m_kind == kDirectOutKind) fmt.m_option1 = 1;
            CheckAudioExportMixFormatMasterFader(trackGroup, run.labels, fmt, nullptr);
            const bool masterWanted = run.labels->CountKind(kMasterAudioKind, 0) > 0;
            audio = AudioFormatOf(*setting, audioProjectSetting, componentFlags);
            m.SetVideoPresent(hasVideo);
            m.SetVideoExportSettings(exportSettings->GetCodecFourChar(),
                                     exportSettings->GetCodecDepth(),
                                     exportSettings->GetCodecQuality(),
                                     exportSettings->IsSameAsSource(),
                                     exportSettings->GetDestWidth(),
                                     exportSettings->GetDestHeight());
            Qel_MediaCreationSettingInterface* media =
                QELCallbackGlobals::gMediaCreationSettingInterfaceP;
            FTL_ASSERT(media);
            if (media == nullptr) +XError("AOBJSMARTPTR_POINTEE_NULL");
            void* volumeGroup = media->GetVolumeGroup(kMediaCreationRender);
            const bool sasOff = !exportSettings->IsSameAsSource();
            // Direct out in a rendered export has two forms. With the kOldDirectOutToggle off,
            // newDirectOut is true and direct is false whatever m_option2 says. With it on,
            // newDirectOut is false and direct depends on m_option2 being 1. For same as source
            // both are false.
            const bool newDirectOut =
                sasOff && fmt.m_kind == kDirectOutKind && !FTF_GetToggle(kOldDirectOutToggle);
            const bool direct = newDirectOut ? false
                                             : sasOff && fmt.m_kind == kDirectOutKind &&
                                                   fmt.m_option2 == 1;
            AudioMixDownControler::ClearFIFOcache();
            if (newDirectOut) state.audioPassActive = true;
            // The flag raised above is meant for the writer's constructor alone. The guard catches
            // an error from it so that the flag is lowered first and the error raised again
            // afterwards.
            const XError made = QEL_GUARD([&] {
                run.audioWriter = new AudioMixdownExportQuickTime(
                    monitor, trackGroup, run.destination.get(), 3, in, out, run.labels,
                    audio.rate, audio.bytes, &state, fmt, setting->GetTrackMode(),
                    setting->GetKeepDisabledAudio(), exportSettings->GetUseInOut(), run.manager,
                    direct, volumeGroup);
            });
            if (newDirectOut) state.audioPassActive = false;
            if (!made.IsEmpty()) xraisexerror(made);
            // The state only borrows the pointer; the run disposes the writer.
            state.audioWriter = run.audioWriter;
            if (masterWanted) {
                run.soundMaster = SoundMasterConsumer::New(run.labels, double(audio.rate),
                                                           fmt.m_kind == kDirectOutKind);
                state.soundMasterConsumer = run.soundMaster;
            }
        }

        // 15. Video.
        if (hasVideo) {
            AMediaDesc* desc = FindBestMediaDesc(trackGroup, 0, trackGroup->GetLength(), 2, false);
            run.strategy.reset(NewQTVideoExpConsumerStrategy(state, fourChar, rate16, v,
                                                             Qel_gVideoFormat(), desc));
            // The strategy is handed a second reference, so run.manager keeps its own for the
            // clean-up whatever the call does with its argument.
            NUXPtr<QTWrapper::IQTExportManager> given = run.manager;
            run.strategy->SetQTExportManager(given);
            run.videoConsumer =
                GenVideoExpConsumer::New(label, v, run.strategy.get(), false, false, progress);
            state.videoConsumer = run.videoConsumer;
            // Without a consumer no video resource is claimed, and CheckTracks treats the export
            // as having no video.
            if (run.videoConsumer != nullptr) {
                run.claimant = new AClaimant(0x2800, false);
                // The result is stored before it is tested: on a refusal the raise leads to
                // CleanUp, which then disposes the claimant without releasing a claim it never
                // had.
                run.claimed = run.claimant->ClaimObject(Get_VDM3_GlobalMisc()->GetVideoClaim());
                if (!run.claimed) +XError("BIN_EXPORT_VIDEO_RESOURCE_NOT_AVAILABLE");
            }
        }

        // 16. Checks.
        CheckTracks(m, run, *setting, trackGroup, in, out);

        // 17. Dispatch; neither writer takes the fast-start choice.
        const int16_t aspect = setting->HasAspect() ? int16_t(setting->GetAspect()) : 0;
        const bool fastStart = q::FastStart(*setting);
        // Asked once more because steps 9 and 12 can have turned the choice off; the rendered path
        // below is then taken.
        if (setting->IsSameAsSource()) {
            if (progress != nullptr) {
                progress->SetMessage(Translated16("Export Same as Source...").c_str());
            }
            qtExportSameAsSource(run.factory.Get(), run.manager, &state, trackGroup, v, in, out,
                                 chooser, run.destination.get(), aspect, audioProjectSetting,
                                 audio.rate, progress);
            // Leaves only the guarded lambda, so CleanUp still runs. The finishing of the movie
            // below is for rendered exports only.
            return;
        }
        const std::u16string message = ExportingMessage(*run.destination);
        if (auto* qt = dynamic_cast<QTExportSetting*>(setting)) {
            run.hostProgress = qt->GetQTProgressCallback();
        }
        // With a host callback the message is not set here; only an export without one writes it
        // straight to the progress object.
        if (!run.hostProgress && progress != nullptr) progress->SetMessage(message.c_str());
        m.SetProgressCallback(run.hostProgress.Get());
        qtExportUsingProcedures(run.factory.Get(), run.manager, &state, trackGroup, v, in, out,
                                chooser, run.destination.get(), aspect, audioProjectSetting,
                                progress, audio.rate);
        uint32_t fileType = 0;
        // Component exports can produce other file types, and reopening and fast start apply only
        // to a QuickTime movie. A storage that cannot be opened again is passed over without an
        // error.
        if (m.GetExportFileType(&fileType) == 0 && fileType == QTWrapper::kQTMovieFileType) {
            NUXPtr<INUXString> path = PathString(*run.factory.Get(), *run.destination);
            if (m.OpenMovieStorage(path.Get(), 1) == 0) {
                m.FinishReopenedMovie();
                m.CloseMovieStorage();
            }
            // Comes after the storage is closed, since this step works on the file through its
            // locator.
            if (fastStart) MakeFastStartMovie(run.destination.get(), progress);
        }
    });
    // An empty kept error tells CleanUp to leave the finished file in place; otherwise the file
    // goes first and the error is raised after that.
    CleanUp(run, kept);
    if (!kept.IsEmpty()) xraisexerror(kept);
}
