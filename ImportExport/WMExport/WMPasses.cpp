// The plays of the export: one per preprocessing pass and one that writes,
// each into the consumers of its pass (the engine's Windows Media audio mix
// writer, a sound master consumer where master tracks play, and the video
// consumer over WMVideoExpConsumerStrategy).

#include <algorithm>
#include <limits>

#include "core/Assert.h"
#include "core/Progress.h"
#include "engine/APlayContext.h"
#include "engine/ExportPlayerParams.h"
#include "engine/GenVideoExpConsumer.h"
#include "engine/MonitorSettingInterface.h"
#include "engine/SequenceQueries.h"
#include "engine/SoundMasterConsumer.h"

#include "ImportExport/WMExport/WMExportImpl.h"
#include "ImportExport/WMExport/WMVideoExpConsumerStrategy.h"
#include "ImportExport/common/ExportCommon.h"
#include "base/ErrorBoundary.h"

namespace {

// Stands in front of the keys that belong to the whole export. GetProfileInt joins prefix and name
// without a separator, so "WM" and "WM_PRXRB" look up "WMWM_PRXRB".
constexpr std::string_view kGlobalPrefix = "WM";
constexpr int32_t kAudioFileType = 5;
constexpr uint32_t kPreprocessFlags = 0x400;
constexpr uint32_t kWriteFlags = 0x100400;
constexpr int32_t kPlaySpeed = 100;

// Stops and disposes of a play when its owner goes.
struct PlayOwner {
    APlayContext* play = nullptr;
    // PlayRange sets play to null after its own Stop and Dispose, so this acts only when an
    // exception leaves before that point. Without the null test a finished play would be disposed
    // of twice.
    ~PlayOwner() {
        if (play == nullptr) return;
        play->Stop();
        play->Dispose();
    }
};

bool Progressive() { return Qel_gTargetFormat().scanKind == 1; }

}  // namespace

// WMAddConsumer adds the video and the audio value, 24 + 24 = 48, to bound the consumer array of a
// pass.
int32_t MaxConsumersOfKind(int16_t kind) {
    switch (kind) {
        case kTrackKindVideo:
        case kTrackKindAudio:
            return 24;
        case 13:
            return 0;
        case kTrackKindData:
            return 1;
        default:
            return 2;
    }
}

// The consumers go before the strategies: the video consumer holds a bare pointer to a strategy
// that m_strategies owns, and clearing that first would leave the pointer dangling during Dispose.
// A second call finds an empty array and disposes of nothing.
void WMExportImpl::ReleasePass(std::vector<AConsumer*>& consumers) {
    for (AConsumer* consumer : consumers) {
        if (consumer != nullptr) consumer->Dispose();
    }
    consumers.clear();
    m_strategies.clear();
}

// Builds the whole set inside one guard: if a step fails, the consumers already added are disposed
// of before the error is reported, so a caller never plays half a set. It can also return normally
// with an empty array, which both passes turn into "BASE_USER_ABORT".
void WMExportImpl::WMAddConsumer(ATrackGroup* trackGroup, std::vector<AConsumer*>& consumers,
                                 int32_t pass, int32_t mode) {
    XError kept = GuardXError(__FILE__, __LINE__, [&] {
        const size_t capacity =
            size_t(MaxConsumersOfKind(kTrackKindVideo) + MaxConsumersOfKind(kTrackKindAudio));
        auto add = [&](AConsumer* consumer) {
            if (consumer == nullptr) AObjSmartPtr::RaisePointeeNull();
            // One of the 48 places stays free for the null that PlayRange appends, so 47 consumers
            // fit and the next is refused. The refused one is not in the array yet, where
            // ReleasePass would find it, so it has to be disposed of here.
            if (consumers.size() + 1 >= capacity) {
                consumer->Dispose();
                +XError("WMAddConsumer_NO_MORE_DEVICES_AVALABLE");
            }
            consumers.push_back(consumer);
        };
        ATrackLabelList* enabledTracks =
            CMGetTracks(trackGroup, mp_exportSetting->GetTrackMode() ? 5 : 1);
        FTL_ASSERT(enabledTracks != NULL);
        AObjPtr<ATrackLabelList> tracks(enabledTracks);
        if (tracks.Get() == nullptr) AObjSmartPtr::RaisePointeeNull();
        // The loop walks the track group but removes from the separate label list, so a removal
        // does not shift the index. It has to run before the mix format check below, which is
        // handed the reduced list.
        if (!mp_exportSetting->GetKeepDisabledAudio()) {
            for (int32_t i = 0; i < trackGroup->GetNumTracks(); ++i) {
                const _TrackLabel_t label = trackGroup->GetTrackLabel(i);
                if (label.kind == kTrackKindAudio && IsTrackDisabled(trackGroup->GetTrack(i)))
                    tracks->Remove(label);
            }
        }
        CheckAudioExportMixFormatMasterFader(trackGroup, tracks.Get(), m_mixdownFormat, nullptr);

        // Selects the inputs that still want data in this pass. With allowances of 1 and 2, pass 1
        // lists both inputs, pass 2 only the second; the writing pass is 0 and lists every input
        // of the kind. The end mark is added only to a list with entries, so empty() still means
        // that no input qualifies.
        auto inputsOf = [&](uint32_t kind) {
            std::vector<int32_t> list;
            for (const WMInputRecord& r : m_inputs) {
                if (r.kind == kind && r.preprocessingPasses >= uint32_t(pass))
                    list.push_back(int32_t(r.input));
            }
            if (!list.empty()) list.push_back(kWMInputListEnd);
            return list;
        };

        // Cleared before anything can fail and set only once the mix writer is in the array, so a
        // pass without audio does not inherit the answer of the pass before.
        m_passFeedsAudio = false;
        const std::vector<int32_t> audio = inputsOf(kWMKindAudio);
        if (mode != 1 && !audio.empty()) {
            const int32_t rate = WMBaseSampleRate();
            IExportSetting* cached = GetCachedExportSetting();
            FTL_ASSERT(cached);
            const uint8_t offsets = cached != nullptr && cached->GetUseInOut() ? 1 : 0;
            // The sample size goes over in whole bytes, rounded up: 16 bits give 15 / 8 + 1 = 2,
            // 20 and 24 bits both give 3.
            add(AudioMixdownExportWindowsMedia(nullptr, trackGroup, kAudioFileType, m_in, m_out,
                                               m_mixFlag, rate, (m_audioBits - 1) / 8 + 1,
                                               audio.data(), this, m_mixdownFormat,
                                               mp_exportSetting->GetTrackMode(),
                                               mp_exportSetting->GetKeepDisabledAudio(), offsets));
            m_passFeedsAudio = true;
            if (tracks->CountKind(kTrackKindMasterAudio) > 0)
                add(SoundMasterConsumer::New(tracks.Get(), double(rate), false));
        }
        const std::vector<int32_t> video = inputsOf(kWMKindVideo);
        // A video input alone is not enough: without a video track in the list no video consumer
        // is made, and if there is no audio consumer either the array stays empty.
        if (mode != 0 && !video.empty() && tracks->CountKind(kTrackKindVideo) > 0) {
            // Two fields resized apart would be two pictures: such an export
            // stops here rather than inside the play.
            if (m_videoVitals.fieldCount == 2 && !binExportGetFullFrame() &&
                (mp_exportSetting->GetDestWidth() != m_videoVitals.width ||
                 mp_exportSetting->GetDestHeight() != m_videoVitals.fieldHeight * 2))
                +XError("WM_INTERLACED_RESIZE_NEEDS_FULL_FRAMES");
            _TrackLabel_t label = NewTrackLabel(kTrackKindVideo, 1);
            tracks->GetNthOfKind(kTrackKindVideo, 1, label);
            int32_t duration = 0, scale = 0;
            const auto unused = (unsigned long)GetFrameDuration(&duration, &scale);
            // The strategy is stored before its consumer is made because the consumer gets only a
            // bare pointer. Growth of the vector moves the owning pointers, not the strategies, so
            // that address stays valid until ReleasePass.
            m_strategies.emplace_back(
                WMVideoExpConsumerStrategy::New(label, m_videoVitals, video.data(), unused, this));
            add(GenVideoExpConsumer::New(label, m_videoVitals, m_strategies.back().get(), true,
                                         false, nullptr));
        }
    });
    if (kept.IsEmpty()) return;
    // Has to precede Report, which does not return.
    ReleasePass(consumers);
    Report(kept, true);
}

// Takes the consumers over: once the guarded play has ended or failed they are disposed of and the
// caller's array is empty. An error of the play is held in kept until that cleanup is done, then
// raised again.
void WMExportImpl::PlayRange(ATrackGroup* trackGroup, std::vector<AConsumer*>& consumers,
                             int32_t in, int32_t out, int32_t bitDepth, uint32_t flags) {
    // The engine gets a copy that ends in a null, so the caller's array holds consumers only and
    // its size stays their number.
    std::vector<AConsumer*> list = consumers;
    list.push_back(nullptr);
    PlayOwner owner;
    owner.play = APlayContext::New(nullptr, list.data(), 1.0);
    if (owner.play == nullptr) AObjSmartPtr::RaisePointeeNull();
    owner.play->SetTrackGroup(trackGroup);
    const bool progressive = Progressive();
    SetPlayerParamsForExport(owner.play, bitDepth, progressive,
                             mp_exportSetting->GetStereoscopicProjectFormat(), mp_chooser, nullptr,
                             nullptr);
    XError kept = GuardXError(__FILE__, __LINE__, [&] {
        // The second argument is a length, not an end: in 100 and out 250 play 150.
        owner.play->SetPlayRange(in, out - in, flags, kPlaySpeed);
        DisplayWait(true, -1, true);
        // Each pass plays the same range from its start, so both times begin at zero again; values
        // left by an earlier pass would otherwise carry into this one.
        m_videoTime = 0;
        m_audioTime = 0;
        while (owner.play->Step() != APlayContext::kPlayEnded) {
        }
    });
    // After the play (and after a failed one): the player's parameters go
    // back to the monitor's, the consumers and the mixer's cache go.
    owner.play->Stop();
    owner.play->Dispose();
    owner.play = nullptr;
    Qel_MonitorSettingInterface* monitor = QELCallbackGlobals::gMonitorSettingInterfaceP;
    FTL_ASSERT(monitor);
    if (monitor != nullptr)
        SetPlayerParamsForExport(nullptr, 0, progressive, monitor->GetStereoscopicProjectFormat(),
                                 mp_chooser, nullptr, nullptr);
    ReleasePass(consumers);
    AudioMixDownControler::ClearFIFOcache();
    if (!kept.IsEmpty()) xraisexerror(kept);
}

void WMExportImpl::RunPreprocessingPasses(ATrackGroup* trackGroup, int32_t in, int32_t out) {
    XError kept = GuardXError(__FILE__, __LINE__, [&] {
        int32_t prx = 0;
        // The return leaves only the guarded body; kept is then empty and the method ends without
        // an error. A PRX profile therefore goes straight to the writing pass.
        if ((GetProfileInt(kGlobalPrefix, "WM_PRXRB", &prx) && prx != 0) || !m_hasInputList) return;
        if (!mp_writer) +XError("WMUpdateWriterInputs_ipWMWriter_IS_NULL");
        uint32_t plays = 0;
        XError setup = GuardXError(__FILE__, __LINE__, [&] {
            for (WMInputRecord& r : m_inputs) {
                // An input skipped here keeps its own pass count untouched and does not raise the
                // number of plays.
                if (r.requestedPasses <= 1) continue;
                if (!mp_preprocessor && FAILED(mp_writer->QueryInterface(
                                            IID_IWMWriterPreprocessor, mp_preprocessor.OutVoid())))
                    +XError("WM_QI_IID_IWMWriterPreprocessor_FAILED");
                DWORD max = 0;
                if (FAILED(mp_preprocessor->GetMaxPreprocessingPasses(r.input, 0, &max)))
                    +XError("WM_GetMaxPreprocessingPasses_FAILED");
                if (max == 0) +XError("WM_GetMaxPreprocessingPasses_Reported_0");
                r.preprocessingPasses = max;
                if (FAILED(mp_preprocessor->SetNumPreprocessingPasses(r.input, 0, max)))
                    +XError("WM_SetNumPreprocessingPasses_FAILED");
                if (FAILED(mp_preprocessor->BeginPreprocessingPass(r.input, 0)))
                    +XError("WM_BeginPreprocessingPass_FAILED");
                // The input with the highest allowance sets the number of plays: allowances of 2
                // and 1 make two, and WMAddConsumer leaves the second input out of the later one.
                plays = std::max(plays, max);
            }
            // Passes count from 1 because 0 would select every input, as the writing pass does.
            for (uint32_t pass = 1; pass <= plays && mp_preprocessor; ++pass) {
                std::vector<AConsumer*> consumers;
                WMAddConsumer(trackGroup, consumers, int32_t(pass), 2);
                if (consumers.empty()) +XError("BASE_USER_ABORT");
                PlayRange(trackGroup, consumers, in, out, 0, kPreprocessFlags);
            }
        });
        // The passes begun end, also after an error.
        XError ending = GuardXError(__FILE__, __LINE__, [&] {
            if (!mp_preprocessor) return;
            for (const WMInputRecord& r : m_inputs) {
                if (r.requestedPasses > 1 && r.preprocessingPasses > 0 &&
                    FAILED(mp_preprocessor->EndPreprocessingPass(r.input, 0)))
                    +XError("WM_EndPreprocessingPass_FAILED");
            }
        });
        // Released before either error is raised, so a failed run does not keep the interface. The
        // error of the passes comes first, since one from ending them may only follow from it.
        mp_preprocessor.Reset();
        if (!setup.IsEmpty()) xraisexerror(setup);
        if (!ending.IsEmpty()) xraisexerror(ending);
    });
    // An error that WMAddConsumer has already shown arrives here as "BASE_USER_ABORT" and is
    // raised again without a second dialog.
    if (!kept.IsEmpty()) Report(kept, true);
}

void WMExportImpl::RunWritingPass(ATrackGroup* trackGroup, int32_t in, int32_t out) {
    XError kept = GuardXError(__FILE__, __LINE__, [&] {
        if (!m_hasInputList) return;
        if (!mp_writer) +XError("WMUpdateWriterInputs_ipWMWriter_IS_NULL");
        std::vector<AConsumer*> consumers;
        WMAddConsumer(trackGroup, consumers, 0, 2);
        if (consumers.empty()) +XError("BASE_USER_ABORT");
        PlayRange(trackGroup, consumers, in, out, 8, kWriteFlags);
        // The input list is used up only by a play that succeeded; a further call then returns at
        // once until the inputs are set up again.
        m_inputs.clear();
        m_hasInputList = false;
    });
    if (!kept.IsEmpty()) Report(kept, true);
}
