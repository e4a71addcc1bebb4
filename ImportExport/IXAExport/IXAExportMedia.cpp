/*
 * Plays ranges of a track group through consumers that feed a container writer's sample consumer.
 * ExportTrackGroupToIXA checks its input, sets up the writer's tracks, creates one synchronizer
 * shared by all ranges, plays the ranges in list order, then flushes and cleans up. For a range,
 * PlayExportRange decides which kinds of track take part and BuildAndPlayRange builds the
 * consumers and a play context and steps it to the end. Errors are caught at each level so that
 * clean-up runs first, and the earliest error is the one that goes on.
 */
#include "ImportExport/IXAExport/IXAExportMedia.h"

#include <algorithm>
#include <memory>
#include <new>

#include "core/FourCC.h"
#include "core/XError.h"
#include "engine/AAttrList.h"
#include "engine/AClaimant.h"
#include "engine/AComposition.h"
#include "engine/APlayContext.h"
#include "engine/AncExpConsumer.h"
#include "engine/AudioMixdownWriter.h"
#include "engine/AudioPrefs.h"
#include "engine/GenVideoExpConsumer.h"
#include "engine/SequenceQueries.h"
#include "engine/SoundMasterConsumer.h"
#include "engine/VCInfo.h"
#include "ixa/IXAExportStrategies.h"
#include "ixa/IXAExportSynchronizer.h"
#include "ixa/IXAExportTrackInfo.h"
#include "ixa/IXASampleConsumer.h"

#include "ImportExport/QTExport/QTExportUtils.h"
#include "base/ErrorBoundary.h"
#include "base/LogicAssert.h"
#include "componentbase/NUXCall.h"

namespace {

constexpr ClaimPriority kExportClaimPriority = 0x2800;
constexpr uint32_t kPlayFlagsMediaOffline = 0x110000;
constexpr uint32_t kPlayFlags = 0x114000;
constexpr int32_t kMaxDevices = 5;  // four consumers and the null that ends the list
constexpr int32_t kSampleRateCvtrQuality = 7;
constexpr int32_t kPlayModeExport = 2;

// The writer tracks the track info has, in set-up order.
std::vector<int32_t> ConsumerTracks(const IXAExportTrackInfo& trackInfo) {
    std::vector<int32_t> tracks;
    if (trackInfo.HasVideo()) tracks.push_back(trackInfo.GetVideoTrackIndex());
    if (trackInfo.HasAudio()) {
        // Audio tracks are consecutive in the writer: a first index of 1 and three tracks give 1,
        // 2 and 3. Set-up and clean-up both use this list, so they cover the same tracks.
        for (int32_t i = 0; i < trackInfo.GetNumAudioTracks(); ++i) {
            tracks.push_back(trackInfo.GetFirstAudioTrackIndex() + i);
        }
    }
    if (trackInfo.HasData()) tracks.push_back(trackInfo.GetDataTrackIndex());
    return tracks;
}

// Goes through all tracks even when one fails, so a bad track does not leave the later ones open.
// The first failure is raised at the end; later ones are dropped.
void CleanupTracks(IXA::ISampleConsumer* sampleConsumer, const std::vector<int32_t>& tracks) {
    QEL_LOGIC_ASSERT(sampleConsumer);
    std::exception_ptr first;
    for (int32_t trackIndex : tracks) {
        try {
            // The call's text is the error's text.
            // clang-format off
            NUX_CALL(sampleConsumer->Cleanup (trackIndex));
            // clang-format on
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

// Cleans up after a failure that another error reports: the clean-up's own
// failure is logged and dropped.
void CleanupAfterFailure(IXA::ISampleConsumer* sampleConsumer, const std::vector<int32_t>& tracks) {
    QEL_GUARD([&] { CleanupTracks(sampleConsumer, tracks); });
}

// One range is checked alone too: a reversed range inside a list of ranges
// would not show in the list's overall span.
void CheckRange(int32_t startOffset, int32_t stopOffset) {
    QEL_LOGIC_ASSERT(stopOffset >= startOffset);
}

// Puts the track group's IN and OUT marks back when the export ends.
class SavedMarks {
public:
    // Reads the marks at construction, so it must be created before PlayExportRange moves them.
    // Being a destructor's work, the restoring also happens when an error leaves the export.
    explicit SavedMarks(ATrackGroup* group)
        : mp_group(group), m_in(CMGetMarkIn(group)), m_out(CMGetMarkOut(group)) {}
    SavedMarks(const SavedMarks&) = delete;
    SavedMarks& operator=(const SavedMarks&) = delete;
    ~SavedMarks() {
        CMSetMarkIn(mp_group, m_in);
        CMSetMarkOut(mp_group, m_out);
    }

private:
    ATrackGroup* mp_group;
    int32_t m_in;
    int32_t m_out;
};

// What stays the same for all ranges of one export. Several members are references to the
// parameters and locals of ExportTrackGroupToIXA, so the struct must not outlive that call. The
// offsets here span the whole range list; the range being played is passed beside it.
struct CallContext {
    ATrackGroup* group;
    ATrackLabelList* audioTrackList;
    const videoVitals_t& vitals;
    const PlayerUncompressedVideoParameters& uncompressed;
    const AudioMixdownFormat_t& mixdownFormat;
    audioClock_t audioClock;
    int32_t bytesPerSample;
    EditRate_t editRate;
    const std::vector<int32_t>& trackIndices;
    IXAExportTrackInfo& trackInfo;
    IXAExportSynchronizer& synchronizer;
    IExportPlayerParams* playerParams;
    int32_t startOffset;
    int32_t stopOffset;
    bool mediaOffline;
    ProxyMode proxyMode;
};

// What one range builds; Release gives it all back, the play context first.
class RangeObjects {
public:
    RangeObjects() = default;
    RangeObjects(const RangeObjects&) = delete;
    RangeObjects& operator=(const RangeObjects&) = delete;
    ~RangeObjects() { Release(); }

    // The range's clean-up, once; a failure in it is answered (none: empty).
    XError Release() {
        // PlayExportRange calls this itself to learn of a failure, and the destructor calls it
        // again; the second call does nothing.
        if (m_released) return XError();
        m_released = true;
        XError kept;
        // Each step is guarded by itself, so one that fails does not keep the rest from running.
        // The first failure is kept as the answer.
        auto step = [&](auto&& body) {
            XError e = QEL_GUARD(body);
            if (kept.IsEmpty()) kept = std::move(e);
        };
        // Gives back the claimed resource while the claimant still exists; the object itself goes
        // further down.
        if (claimant) step([&] { Claimant()->Release(); });
        // Also after a range that failed before its play context was made.
        if (MonitorSettingCallback reset = GetMonitorSettingCallback()) step([&] { reset(0); });
        // The player is stopped and let go before the consumers it was created with.
        if (play) step([&] { Play()->Stop(); });
        play.Release();
        if (attributes) {
            step([&] {
                Attributes()->RemoveAttribute("_AUDIO_MIX_PREFS");
                Attributes()->RemoveAttribute("_AUDIO_EQ_PREFS");
            });
            attributes.Release();
        }
        // Undoes the caching of a range that got as far as creating its mix writer, so the next
        // range does not start with this one's audio.
        if (mixWriterMade) {
            mixWriterMade = false;
            step([] { AudioMixDownControler::ClearFIFOcache(); });
        }
        // The consumers hold plain pointers to the strategies and the audio exporter, so they are
        // let go before those are destroyed. Keep this order when adding a consumer.
        claimant.Release();
        mixWriter.Release();
        soundMaster.Release();
        videoConsumer.Release();
        ancConsumer.Release();
        videoStrategy.reset();
        ancStrategy.reset();
        exporter.reset();
        return kept;
    }

    AAttrList* Attributes() const { return static_cast<AAttrList*>(attributes.Get()); }
    APlayContext* Play() const { return static_cast<APlayContext*>(play.Get()); }
    AClaimant* Claimant() const { return static_cast<AClaimant*>(claimant.Get()); }

    AObjSmartPtr attributes;
    std::unique_ptr<IXAAudioExporter> exporter;
    AObjSmartPtr mixWriter;
    bool mixWriterMade = false;
    AObjSmartPtr soundMaster;
    std::unique_ptr<IXAVideoExportStrategy> videoStrategy;
    AObjSmartPtr videoConsumer;
    std::unique_ptr<IXAAncExportStrategy> ancStrategy;
    AObjSmartPtr ancConsumer;
    AObjSmartPtr claimant;
    AObjSmartPtr play;

private:
    bool m_released = false;
};

// A kind is played when the track group has tracks of it and the writer has a track for it. The
// video label names the one video track that is rendered.
struct RangePlan {
    _TrackLabel_t videoLabel;
    bool video;
    bool audio;
    bool data;
};

// Objects go into o as soon as they are made, before they are checked or used. A failure at any
// point then leaves them to Release, and nothing needs undoing here.
void BuildAndPlayRange(const CallContext& c, const ExportRange& range, const RangePlan& plan,
                       RangeObjects& o) {
    // These defaults reach the player parameters unchanged when the range has no video.
    int32_t bitDepth = 8;
    bool progressive = false;
    AAttrList* appContext = AAttrList::New();
    o.attributes.Reset(appContext);
    QEL_LOGIC_ASSERT(appContext);
    PrecompMediaPrefs* precompMediaPrefs = PrecompMediaPrefs::New();
    QEL_LOGIC_ASSERT(precompMediaPrefs);
    appContext->SetAttribute("_MEDIA_PREFS", precompMediaPrefs);
    appContext->SetAttribute("_AUDIO_EQ_PREFS", AAudioEQPrefs::GetDefault(), false);
    appContext->SetAttribute("_AUDIO_SRATE_CVTR_PREFS",
                             ASampleRateCvtrPrefs::New(kSampleRateCvtrQuality));

    const float groupRate = float(EditRateFromExactEditRate(c.group->GetExactEditRate()));
    const int32_t audioRate = AudioClockToIntRate(c.audioClock);
    AConsumer* devices[kMaxDevices] = {};
    int32_t numDevices = 0;
    // Counts a consumer even when the array is full but does not store it. The assertion below
    // then sees the excess count, and nothing is written past the end.
    auto add = [&](AConsumer* consumer) {
        if (numDevices < kMaxDevices) devices[numDevices] = consumer;
        ++numDevices;
    };

    if (plan.audio) {
        ATrackLabelList* audioTrackList = c.audioTrackList;
        QEL_LOGIC_ASSERT(audioTrackList);
        precompMediaPrefs->SetAudioRate(audioRate);
        // Audio without video still needs the group's rate in the preferences. When video takes
        // part too, its branch follows with the real compression and format, so it must stay after
        // this one.
        precompMediaPrefs->SetVideoFormat(0, groupRate, precompMediaPrefs->GetVideoFormat());
        AudioMixDownControler::ClearFIFOcache();
        o.exporter = std::make_unique<IXAAudioExporter>(
            &c.synchronizer, c.trackInfo.GetFirstAudioTrackIndex(), c.trackInfo.GetNumAudioTracks(),
            c.trackIndices, c.bytesPerSample);
        // The player parameters may be null; the export then counts as not in place.
        const bool inplace = c.playerParams && c.playerParams->isInplaceEditMode();
        // The mix writer gets the span of the whole range list, although a new one is made for
        // every range with audio.
        AudioExportMixWriter* mixdownWriter = CreateGenAudioMixdownExportWriter(
            c.group, kAudioExportFileGeneric, c.startOffset, c.stopOffset, 1, audioTrackList,
            audioRate, c.bytesPerSample, o.exporter.get(), c.mixdownFormat, false, true, inplace);
        o.mixWriter.Reset(mixdownWriter);
        o.mixWriterMade = true;
        QEL_LOGIC_ASSERT(mixdownWriter);
        add(mixdownWriter);
        // Adds a second audio consumer, so audio can take two of the four places.
        if (c.group->HasAudioMasterTracks()) {
            SoundMasterConsumer* master = SoundMasterConsumer::New(
                audioTrackList, audioRate, c.mixdownFormat.GetFormat() == kMixdownDirectOut);
            o.soundMaster.Reset(master);
            add(master);
        }
    }

    if (plan.video) {
        precompMediaPrefs->SetVideoFormat(c.vitals.compressionId, groupRate, c.vitals.videoFormat);
        const bool forceEncode = c.playerParams && c.playerParams->getForceEncode();
        o.videoStrategy = std::make_unique<IXAVideoExportStrategy>(
            c.vitals, c.uncompressed, &c.synchronizer, c.trackInfo.GetVideoTrackIndex(),
            forceEncode, false);
        GenVideoExpConsumer* consumer = GenVideoExpConsumer::New(
            plan.videoLabel, c.vitals, o.videoStrategy.get(), false, false, nullptr);
        o.videoConsumer.Reset(consumer);
        add(consumer);
        // Compression id 0 stands for uncompressed video, which has no codec to ask: layout and
        // depth come from the uncompressed parameters. Depths are reduced to two cases, so 8 bits
        // give 8, while 10 and 12 bits both give 10.
        if (c.vitals.compressionId == 0) {
            const uint32_t layout = c.uncompressed.frameLayout.code;
            progressive = layout == FourCC("FRAM") || layout == FourCC("SFLD");
            bitDepth =
                BitDepthFromComponentFlags(uint32_t(c.uncompressed.componentType)) > 8 ? 10 : 8;
        } else {
            progressive = vcProgressive(c.vitals.compressionId) == 1;
            bitDepth = vcGetBitsPerComponent(c.vitals.compressionId, c.vitals.videoFormat, 0, 0);
        }
    }

    if (plan.data) {
        o.ancStrategy = std::make_unique<IXAAncExportStrategy>(
            c.group->GetExactEditRate(), &c.synchronizer, c.trackInfo.GetDataTrackIndex());
        auto* consumer = new AncExpConsumer(o.ancStrategy.get(), true);
        o.ancConsumer.Reset(consumer);
        add(consumer);
    }

    const int32_t maxDevices = kMaxDevices;
    // Holds because PlayExportRange returns early when no kind takes part. The upper limit keeps a
    // place for the null: mix writer, sound master, video and data make 4, which is below 5, and
    // the null goes to index 4.
    QEL_LOGIC_ASSERT(numDevices > 0);
    QEL_LOGIC_ASSERT(numDevices < maxDevices);
    devices[numDevices] = nullptr;

    // The non-throwing form gives null when memory runs out, which is then raised as the export's
    // own error.
    auto* claimant = new (std::nothrow) AClaimant(kExportClaimPriority, false);
    if (!claimant) +XError("BIN_EXPORT_MEDIA_OUT_OF_MEMORY_ERR");
    o.claimant.Reset(claimant);
    // The video resource is claimed before the player is created; a refusal ends the range here,
    // and Release cleans up what was built.
    if (!claimant->ClaimObject(Get_VDM3_GlobalMisc()->GetVideoClaim())) {
        +XError("BIN_EXPORT_VIDEO_RESOURCE_NOT_AVAILABLE");
    }

    APlayContext* player = APlayContext::New(nullptr, devices, 1.0);
    o.play.Reset(player);
    QEL_LOGIC_ASSERT(player);
    // The mix preferences are made from the player's own list, so this must happen before
    // SetAttributeList gives the player the new list. A player without a list passes null.
    AAttrList* own = player->GetAttributeList();
    appContext->SetAttribute(
        "_AUDIO_MIX_PREFS",
        AAudioMixPrefs::New(own ? own->GetAttribute("_AUDIO_MIX_PREFS") : nullptr));
    player->SetAttributeList(appContext);
    player->SetTrackGroup(c.group);

    if (c.playerParams) {
        // Depth and progressive output must be stored before setParams, which applies the
        // parameters to the player.
        c.playerParams->setBitDepth(bitDepth);
        c.playerParams->setProgressiveOutput(progressive);
        c.playerParams->setParams(player);
    }
    if (o.videoStrategy) {
        // Read back from the player after setParams, so the strategy follows what the parameters
        // chose. Asking earlier would miss that setting.
        o.videoStrategy->SetAllowNonstandardAvcSplicing(player->GetAllowNonstandardAvcSplicing());
    }
    player->SetModeValue(kPlayModeExport);
    player->SetProxyMode(c.proxyMode);
    player->SetProxyFormat(0);
    player->SetPlayRange(range.start, range.length(),
                         c.mediaOffline ? kPlayFlagsMediaOffline : kPlayFlags, 100);
    if (AutoDumpOnExport()) GraphPlayerPipe(player, "IXAExportDump", true);
    if (c.playerParams && c.playerParams->isInplaceEditMode()) {
        // The start offset as time in microseconds: offset 50 at 25 per second is 2 seconds, or
        // 2000000. Both the synchronizer and the player must know the range before the first step.
        const auto startMicroseconds = int64_t(double(range.start) / c.editRate * 1000000.0);
        c.synchronizer.SetPlayContext(player, startMicroseconds);
        player->SetInplaceRange(range.start, range.length());
    }

    ALocateBufferMgr::ClearCache();
    // The work happens inside Step, so the body is empty. An error thrown by a step leaves through
    // the guard in PlayExportRange.
    while (player->Step() != APlayContext::kPlayEnded) {
    }
    // The exporter may still be busy when playing has ended. Waiting here keeps the strategies and
    // consumers alive until it is done, since the caller releases them next.
    c.synchronizer.WaitForExporterToComplete();
}

void PlayExportRange(const CallContext& c, const ExportRange& range) {
    // The group's own marks are moved to the range and not put back here; SavedMarks restores them
    // after the last range.
    CMSetMarkIn(c.group, range.start);
    CMSetMarkOut(c.group, range.stop);
    const int32_t videoTracks = c.group->GetNumTracksOfKind(kTrackKindVideo);
    // The label's number is the count of video tracks, so a group with three of them is rendered
    // from number 3.
    const RangePlan plan{NewTrackLabel(kTrackKindVideo, int16_t(videoTracks)),
                         videoTracks > 0 && c.trackInfo.HasVideo(),
                         c.group->GetNumTracksOfKind(kTrackKindAudio) > 0 && c.trackInfo.HasAudio(),
                         c.group->GetNumTracksOfKind(kTrackKindData) > 0 && c.trackInfo.HasData()};
    // A range with nothing to play is passed over without an error.
    if (!plan.video && !plan.audio && !plan.data) return;

    RangeObjects objects;
    // The error is held as a value so that the objects can be released first. An error from
    // playing takes precedence; one from the release is raised when playing succeeded.
    XError rangeError = QEL_GUARD([&] { BuildAndPlayRange(c, range, plan, objects); });
    // Everything of the range is given back before its error goes on.
    XError cleanupError = objects.Release();
    if (!rangeError.IsEmpty()) xraisexerror(rangeError);
    if (!cleanupError.IsEmpty()) xraisexerror(cleanupError);
}

void OverrideTrackIndices(const ExportInfo& exportInfo, IXAExportTrackInfo& trackInfo) {
    // An index is taken when it is given and the track info already has that kind of track;
    // otherwise the kind is switched off. So 4 stays 4 for an existing kind, while -1, or 4 for a
    // lacking kind, becomes kNoIXATrack. The override can move or remove tracks but not add a
    // kind.
    auto pick = [](int32_t given, bool has) { return given != -1 && has ? given : kNoIXATrack; };
    trackInfo.SetVideoTrackIndex(pick(exportInfo.videoTrackIndex, trackInfo.HasVideo()));
    trackInfo.SetFirstAudioTrackIndex(pick(exportInfo.firstAudioTrackIndex, trackInfo.HasAudio()));
    trackInfo.SetDataTrackIndex(pick(exportInfo.dataTrackIndex, trackInfo.HasData()));
}

}  // namespace

// Modes 1 to 5 select a mixdown; 0 and any other number give kMixdownNone instead of an error. The
// flag matters for mode 3, direct out, and is ignored elsewhere.
AudioMixdownFormat_t MakeAudioMixdownFormat(int32_t audioMixMode, bool flag) {
    uint8_t kind = kMixdownNone;
    switch (audioMixMode) {
        case 1:
            kind = kMixdownStereo;
            break;
        case 2:
            kind = kMixdownMono;
            break;
        case 3:
            kind = kMixdownDirectOut;
            break;
        case 4:
            kind = kMixdown51;
            break;
        case 5:
            kind = kMixdown71;
            break;
        default:
            break;
    }
    AudioMixdownFormat_t format(kind);
    format.m_option1 = 2;
    if (audioMixMode == 3) {
        format.m_option2 = flag ? 1 : 0;
        format.m_value = flag ? 1 : 0;
    }
    return format;
}

// Either all tracks are set up or the error is raised with the earlier ones cleaned up. With
// tracks 0, 1 and 2 and a failure at 2, tracks 0 and 1 are cleaned up; the failing track is not,
// as it never entered the done list.
void SetupSampleConsumer(IXA::ISampleConsumer* sampleConsumer, IXAExportTrackInfo* trackInfo) {
    QEL_LOGIC_ASSERT(sampleConsumer);
    std::vector<int32_t> done;
    for (int32_t trackIndex : ConsumerTracks(*trackInfo)) {
        try {
            // The call's text is the error's text.
            // clang-format off
            NUX_CALL(sampleConsumer->Setup (trackIndex, 0));
            // clang-format on
        } catch (...) {
            // The tracks set up so far are not left open in the writer.
            CleanupAfterFailure(sampleConsumer, done);
            throw;
        }
        done.push_back(trackIndex);
    }
}

// The track info must be the same as at set-up, since the list of tracks is derived from it again.
// Unlike the clean-up after a failure, this one raises its error.
void CleanupSampleConsumer(IXA::ISampleConsumer* sampleConsumer, IXAExportTrackInfo* trackInfo) {
    CleanupTracks(sampleConsumer, ConsumerTracks(*trackInfo));
}

// Needs at least one range, offsets that are not negative and end within the group, and non-null
// group, master mob and sample consumer. The input checks come before SetupSampleConsumer, so a
// call they reject leaves the writer's tracks untouched.
void ExportTrackGroupToIXA(ATrackGroup* trackGroupToPlay, const ExportInfo& exportInfo,
                           ATrackLabelList* audioTrackList, AComposition* outputMasterMob,
                           const videoVitals_t& vitals,
                           PlayerUncompressedVideoParameters& outputUncompressedVideoParameters,
                           AudioMixdownFormat_t mixdownFormat, audioClock_t audioClock,
                           int32_t outputAudioBitsPerSample,
                           const std::vector<int32_t>& trackIndices,
                           IXA::ISampleConsumer* sampleConsumer, IExportPlayerParams* playerParams,
                           IExportProgress* progress, bool mediaOffline, bool overrideFlag,
                           ProxyMode proxyMode) {
    const std::vector<ExportRange>& exportRangeList = exportInfo.exportRangeList;
    QEL_LOGIC_ASSERT(!exportRangeList.empty());
    int32_t startOffset = exportRangeList.front().start;
    int32_t stopOffset = exportRangeList.front().stop;
    int32_t totalLength = stopOffset - startOffset;
    // The total is the sum of the lengths, not the span: ranges 0 to 100 and 500 to 600 span 0 to
    // 600 but total 200. The synchronizer gets the sum, the mix writer the span.
    if (exportRangeList.size() > 1) {
        totalLength = 0;
        for (const ExportRange& range : exportRangeList) {
            startOffset = std::min(startOffset, range.start);
            stopOffset = std::max(stopOffset, range.stop);
            totalLength += range.length();
        }
    }

    QEL_LOGIC_ASSERT(trackGroupToPlay);
    QEL_LOGIC_ASSERT(startOffset >= 0);
    QEL_LOGIC_ASSERT(stopOffset >= startOffset);
    for (const ExportRange& range : exportRangeList) CheckRange(range.start, range.stop);
    // The conditions' texts are the errors' texts.
    // clang-format off
    QEL_LOGIC_ASSERT(trackGroupToPlay->GetLength () >= stopOffset);
    QEL_LOGIC_ASSERT(outputMasterMob);
    QEL_LOGIC_ASSERT(sampleConsumer);
    if (vitals.compressionId == 0) {
        QEL_LOGIC_ASSERT(outputUncompressedVideoParameters.IsValid ());
    }
    // clang-format on

    IXAExportTrackInfo trackInfo(outputMasterMob, trackIndices);
    // Must come before the set-up: the writer's tracks, the synchronizer and the clean-up all use
    // the indices as they stand afterwards.
    if (exportInfo.overrideTrackIndices) OverrideTrackIndices(exportInfo, trackInfo);
    SetupSampleConsumer(sampleConsumer, &trackInfo);

    // From here on a failure cleans up the tracks that were set up.
    const std::vector<int32_t> tracks = ConsumerTracks(trackInfo);
    int32_t bytesPerSample = 0;
    EditRate_t editRate = 0;
    std::unique_ptr<IXAExportSynchronizer> synchronizer;
    try {
        bytesPerSample = outputAudioBitsPerSample / 8;
        // Whole bytes are required: 24 bits give 3, while 20 bits fail here. The tracks are
        // already set up by now, hence the check inside the try block.
        QEL_LOGIC_ASSERT((outputAudioBitsPerSample % 8) == 0);
        editRate = TrueNTSCEditRate(EditRateFromExactEditRate(outputMasterMob->GetExactEditRate()));
        // Fractional: 1601.6 samples per edit unit at 29.97 and 48 kHz.
        const double audioSamplesPerEditUnit = AudioClockToClockRate(audioClock) / editRate;
        // One synchronizer serves all ranges, so its total length and progress run across range
        // borders instead of starting again.
        synchronizer = std::make_unique<IXAExportSynchronizer>(
            sampleConsumer, &trackInfo, trackIndices, totalLength, editRate,
            audioSamplesPerEditUnit, bytesPerSample, progress, overrideFlag);
    } catch (...) {
        CleanupAfterFailure(sampleConsumer, tracks);
        throw;
    }

    // Taken before the first range changes the marks, and destroyed after the writer's tracks have
    // been cleaned up.
    SavedMarks marks(trackGroupToPlay);
    // The values are matched to the members by position, so a new member of CallContext needs its
    // value at the same place here.
    const CallContext context{
        trackGroupToPlay, audioTrackList, vitals,         outputUncompressedVideoParameters,
        mixdownFormat,    audioClock,     bytesPerSample, editRate,
        trackIndices,     trackInfo,      *synchronizer,  playerParams,
        startOffset,      stopOffset,     mediaOffline,   proxyMode};
    // The first range that fails ends the loop; the remaining ranges and the flush are skipped.
    // The flush follows the last range because the synchronizer is shared by them all.
    XError callError = QEL_GUARD([&] {
        for (const ExportRange& range : exportRangeList) PlayExportRange(context, range);
        synchronizer->Flush();
    });
    if (callError.IsEmpty()) {
        // After a successful export a clean-up failure is an error of the export and goes to the
        // caller. After a failed one it is logged, and the original error is raised.
        CleanupSampleConsumer(sampleConsumer, &trackInfo);
        return;
    }
    CleanupAfterFailure(sampleConsumer, tracks);
    xraisexerror(callError);
}
