/*
 * Decides whether a sequence may replace part of an existing destination clip, and prepares the
 * settings for that run. PrepareRun settles which marks to use, fetches the writer's supported
 * formats through a cache shared by all threads, and then has ValidateAgainstDestination compare
 * format, source material, duration, edit rate and tracks. The checks add their messages to one
 * error text, shown in a single dialog at the end. An empty optional means the run may go on,
 * while a value is the result code to return. Settings are both input and output.
 */
#include "ImportExport/IXAExport/PartialReplacement.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "core/Console.h"
#include "core/Translate.h"
#include "engine/AComponent.h"
#include "engine/AComposition.h"
#include "engine/DIDDescriptor.h"
#include "engine/ExactEditRate.h"
#include "engine/FormatDescriptor.h"
#include "engine/ProjectGlobals.h"
#include "engine/SequenceQueries.h"
#include "engine/VCFrameSize.h"
#include "engine/VCInfo.h"
#include "ftf/FTF.h"
#include "ixa/IXAManager.h"
#include "kov/KOVWrapper.h"
#include "nux/INUXValue.h"

#include "ImportExport/IXAExport/IXAExporter.h"
#include "ImportExport/IXAExport/IXAMessages.h"

namespace PartialReplacement {
namespace {

constexpr const char* kIncompatibleFormat =
    "The media format is incompatible. Please make sure that the project resolution and frame "
    "rate match the destination file.\n";
constexpr const char* kNotSupported = "Selected file is not supported for partial replacement\n";
constexpr const char* kUnreadableFormats =
    "The writer plug-in's supported formats are not a JSON array of format descriptors.";
constexpr const char* kNoDestination =
    "A partial replacement needs a sequence and a destination clip.";
constexpr const char* kAllowVBEToggle = "/Tessary/InsertEditAllowVBE";
constexpr int32_t kSpannedCrumbKind = 2;

// --- the writer's supported formats ---

// The plug-in's JSON text: UTF-8 within the length its value gives, or
// UTF-16 code units within the value's size; never read past the value.
std::u16string TextOf(INUXValue* value) {
    const uint32_t size = value->GetSize();
    const auto* data = static_cast<const uint8_t*>(value->GetData());
    if (data == nullptr || size == 0) return {};
    _nuxUID type{};
    if (NUXSUCCEEDED(value->GetTypeID(&type)) && type == NUXTypeID_UTF8String) {
        // This must come before the subtraction below: size is unsigned, so size - 4 would wrap to
        // a huge number for a smaller value.
        if (size < 4) return {};
        uint32_t length = 0;
        // The length is copied byte by byte because data has no promised alignment for a uint32_t.
        std::copy_n(data, 4, reinterpret_cast<uint8_t*>(&length));
        // A stated length is cut to what the value holds: with size 10 and a stated 20, only 6
        // bytes are read.
        length = std::min(length, size - 4);
        std::string utf8(reinterpret_cast<const char*>(data + 4), length);
        // The text ends at the first NUL. Without one, find answers npos and substr keeps
        // everything.
        utf8 = utf8.substr(0, utf8.find('\0'));
        icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
        return std::u16string(text.getBuffer(), size_t(text.length()));
    }
    // An odd last byte is dropped: size 7 gives 3 code units and 6 copied bytes.
    std::u16string text(size / 2, u'\0');
    std::copy_n(data, text.size() * 2, reinterpret_cast<uint8_t*>(text.data()));
    return text.substr(0, text.find(u'\0'));
}

// The writer's list as it answers it now; empty when it gives none.
FormatKeyList AskWriter(const _nuxUID& writerUID) {
    std::u16string json;
    {
        // Writer and value live only in this block. The text is copied into json, so parsing needs
        // neither of them.
        NUXPtr<IXA::IMediaContainerWriter> writer =
            IXA_Manager::Instance().CreateMediaContainerWriter(writerUID);
        if (!writer) return {};
        NUXPtr<INUXValue> value;
        if (NUXFAILED(writer->GetParameter(kWriterParamSupportedFormats, value.Out())) || !value) {
            return {};
        }
        json = TextOf(value.Get());
    }
    std::vector<std::shared_ptr<FormatDescriptor::Wrapper>> descriptors;
    if (!FormatDescriptor::JsonArrayToFD(json, descriptors)) {
        // Half a list is no list: nothing of it is taken.
        PrintIXAConsoleLine(stx_func(kUnreadableFormats));
        return {};
    }
    FormatKeyList keys;
    for (const auto& descriptor : descriptors) keys.emplace_back(descriptor);
    // The list leaves here sorted, and the cache stores and hands it out in that order.
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The mutex guards lists. An empty entry means no list is known yet, so a writer that gave none is
// asked again at the next request.
struct SupportedFormatCache {
    std::mutex mutex;
    std::map<_nuxUID, FormatKeyList, NuxUIDLess> lists;
};

SupportedFormatCache& Cache() {
    // A local static is built on first use, and the language makes that construction thread-safe.
    static SupportedFormatCache cache;
    return cache;
}

// --- the checks ---

void Append(std::string& errorText, const char* text) { errorText += stx_func(text); }

ExactEditRate_t ProjectRate() {
    return QelTargetFormat::TargetRate::GetExactRateFromTrueRate(Qel_gTargetFormat().trueRate);
}

bool RasterMatchesProject(const PartialReplacementSettings& settings) {
    AComposition* destination = settings.destination;
    const auto* picture = dynamic_cast<const DIDDescriptor*>(
        FindBestMediaDesc(destination, 0, destination->GetLength(), 0, false));
    // A destination without a picture descriptor has no raster to compare, so it passes this
    // check.
    if (picture == nullptr) return true;
    const QelTargetFormat& target = Qel_gTargetFormat();
    const videoVitals_t& vitals = picture->GetVideoVitals();
    // The rate compared is the one in the settings, not one read from the destination here.
    return EqualExactEditRate(settings.videoEditRate, ProjectRate()) &&
           vitals.width == target.rasterWidth &&
           vitals.fieldHeight * vitals.fieldCount == target.rasterHeight &&
           (vitals.fieldCount == 1) == (target.scanKind == 1);
}

bool HasFramesOfOneSize(uint32_t compressionID) {
    // A compression that is not dynamic is settled by the engine's variable-frame-size query
    // alone; the tests below need a dynamic one.
    if (!KOVWrapper::IsVCIDDynamic(compressionID)) return !vcIsVariableFrameSize(compressionID);
    const KOVWrapper::DynamicCompression compression(compressionID);
    if (compression.GetPictureItemPattern() == 1 || compression.IsHexor()) return true;
    const int32_t frameType = KOVWrapper::GetCompressedFrameType(compression, true);
    // The exception for AVC needs the toggle, and even then covers only frame types 1 and 2.
    return FTF_GetToggle(kAllowVBEToggle) && compression.IsAVC() &&
           (frameType == 1 || frameType == 2);
}

// The query of the destination's compression in the project's video format;
// none when the engine does not know the compression there.
std::optional<VideoFormatKey> QueryOf(uint32_t compressionID) {
    const QelTargetFormat& target = Qel_gTargetFormat();
    if (KOVWrapper::IsVCIDDynamic(compressionID)) {
        VideoFormatKey query{KOVWrapper::DynamicCompression(compressionID)};
        // A dynamic compression's query carries no resolutionID, whereas the one built from VCInfo
        // below carries the compression ID.
        query.resolutionID.reset();
        return query;
    }
    const VCInfo* info = VCInfo::Get(compressionID, target.videoFormat);
    if (info == nullptr) return std::nullopt;
    VideoFormatKey query(*info, target);
    query.resolutionID = compressionID;
    return query;
}

// The mob a source clip's media comes from: its source mob, or for a mob of
// application code 5, the source of that mob's track of the same label.
const AComposition* SourceMobOf(const ASourceClip& clip) {
    constexpr int32_t kRelinkedAppCode = 5;
    const AComposition* source = clip.GetSourceMob();
    if (source == nullptr || source->GetAppCode() != kRelinkedAppCode) return source;
    const ATrack* track = source->FindTrackByLabel(clip.GetSourceTrack());
    const ASequence* segments = track ? track->GetComponent() : nullptr;
    // The first source clip in the track decides, and only one level is followed. Without a track,
    // segments or such a clip, the relinked mob itself is the answer.
    for (int32_t i = 0; segments && i < segments->GetNumComponents(); ++i) {
        if (const auto* inner = dynamic_cast<const ASourceClip*>(segments->GetComponent(i))) {
            return inner->GetSourceMob();
        }
    }
    return source;
}

// The engine's audio tracks each carry one channel.
int32_t ChannelsOfTrack(const ATrack&) { return 1; }

struct TrackCounts {
    int32_t video = 0;
    int32_t audioChannels = 0;
    int32_t data = 0;
};

// Video tracks are not counted here, so video stays 0 in the result. Audio and data counts depend
// on the settings' track filters.
TrackCounts CountSequenceTracks(AComposition* sequence, const PartialReplacementSettings& s) {
    TrackCounts counts;
    for (int32_t i = sequence->GetNumTracks() - 1; i >= 0; --i) {
        const ATrack* track = sequence->GetTrack(i);
        const _TrackLabel_t label = track->GetLabel();
        if (label.kind == kTrackKindAudio) {
            // The two audio filters work independently: an enabled-only run drops the track here,
            // and a disabled track also needs exportInactiveAudioTracks to be counted.
            if (s.useEnabledTracks && !CMGetTrackEnable(sequence, label)) continue;
            if (!s.exportInactiveAudioTracks && IsTrackDisabled(track)) continue;
            counts.audioChannels += ChannelsOfTrack(*track);
        } else if (label.kind == kTrackKindData) {
            // Data tracks answer only to the enabled-only setting; exportInactiveAudioTracks does
            // not affect them.
            if (s.useEnabledTracks && !CMGetTrackEnable(sequence, label)) continue;
            ++counts.data;
        }
    }
    return counts;
}

// No filter applies on this side: the destination's tracks count whether enabled or not, since its
// layout is what the sequence has to fit.
TrackCounts CountDestinationTracks(AComposition* destination) {
    TrackCounts counts;
    for (int32_t i = 0; i < destination->GetNumTracks(); ++i) {
        const ATrack* track = destination->GetTrack(i);
        switch (track->GetLabel().kind) {
            case kTrackKindVideo:
                ++counts.video;
                break;
            case kTrackKindAudio:
                counts.audioChannels += ChannelsOfTrack(*track);
                break;
            case kTrackKindData:
                ++counts.data;
                break;
            default:
                break;
        }
    }
    return counts;
}

// A question whose answer 1 keeps the mode, 2 is DirectOut and anything
// else (Cancel, or the dialog closed) fails the check.
bool AskAudioMix(const char* question, const char* buttons, PartialReplacementSettings& s) {
    switch (ShowIXADialog(question, buttons, 1)) {
        case 1:
            return true;
        case 2:
            s.audioMixMode = kAudioMixMode_DirectOut;
            return true;
        default:
            return false;
    }
}

// The destination's channel count picks the mix mode. The user is asked only where the sequence
// has the same count, because a mix and a direct copy are then both possible. A cancelled question
// fails the check without adding to errorText.
bool ChooseAudioMix(int32_t sequenceChannels, int32_t destinationChannels,
                    PartialReplacementSettings& s, std::string& errorText) {
    switch (destinationChannels) {
        case 1:
            s.audioMixMode = kAudioMixMode_Mono;
            return true;
        case 2:
            s.audioMixMode = kAudioMixMode_Stereo;
            // Stereo is already set when this is evaluated: 5 channels into 2 are mixed without a
            // question, while 2 into 2 ask, and answer 2 changes the mode to DirectOut.
            return sequenceChannels != 2 ||
                   AskAudioMix("Audio mix is ambiguous. Mix to Stereo or as Direct Out?",
                               "Stereo|DirectOut|Cancel", s);
        case 6:
            s.audioMixMode = kAudioMixMode_51;
            return sequenceChannels != 6 ||
                   AskAudioMix("Audio mix is ambiguous. Mix to 5.1 surround or as Direct Out?",
                               "Surround|DirectOut|Cancel", s);
        case 8:
            s.audioMixMode = kAudioMixMode_71;
            return sequenceChannels != 8 ||
                   AskAudioMix("Audio mix is ambiguous. Mix to 7.1 surround or as Direct Out?",
                               "Surround|DirectOut|Cancel", s);
        default:
            s.audioMixMode = kAudioMixMode_DirectOut;
            // Other layouts have no mix mode, so the counts must be equal: 4 into 4 passes, 3 into
            // 4 fails with a message.
            if (sequenceChannels == destinationChannels) return true;
            Append(errorText,
                   "Direct out stream count of sequences does not match then destination clip.\n");
            dprintf1(
                "Counted %d audio streams in selected sequence, counted %d channels in "
                "destination file\n",
                sequenceChannels, destinationChannels);
            return false;
    }
}

}  // namespace

FormatKeyList SupportedFormats(const _nuxUID& writerUID) {
    SupportedFormatCache& cache = Cache();
    {
        std::lock_guard lock(cache.mutex);
        // Indexing creates an empty entry for a new writer, which the code below fills. The list
        // is returned by value, so it is copied while the lock is held.
        const FormatKeyList& cached = cache.lists[writerUID];
        if (!cached.empty()) return cached;
    }
    // The plug-in is asked without the lock held; a list another thread
    // filled meanwhile is kept.
    FormatKeyList asked = AskWriter(writerUID);
    std::lock_guard lock(cache.mutex);
    FormatKeyList& entry = cache.lists[writerUID];
    // Only an empty entry is filled, so a failed request does not wipe out a list that another
    // thread stored.
    if (entry.empty()) entry = std::move(asked);
    return entry;
}

// An empty optional means the choice is made and the run may go on. IN-OUT marks are used when
// useSpannedMarkers stays false; the question appears only when both kinds of marks exist.
std::optional<int32_t> ChooseMarks(AComposition* sequence, PartialReplacementSettings& settings) {
    // Cleared first, so that a value left in the caller's settings cannot decide the run.
    settings.useSpannedMarkers = false;
    const bool marks = IXA_Exporter::CompHasMarks(sequence);
    const bool crumbs = IXA_Exporter::CompHasSpannedCrumbs(sequence);
    if (!marks && !crumbs) {
        ShowIXADialog("Marks not set properly", "OK");
        return kIXAResultUnexpected;
    }
    if (!marks) {
        settings.useSpannedMarkers = true;
        return std::nullopt;
    }
    if (!crumbs) return std::nullopt;
    switch (ShowIXADialog("What marks should be used in partial replacement?",
                          "IN-OUT|Spanned markers|Cancel", 2)) {
        case 1:
            return std::nullopt;
        case 2:
            settings.useSpannedMarkers = true;
            return std::nullopt;
        default:
            // Cancel, or the dialog closed without an answer.
            return kIXAResultUserAbort;
    }
}

std::optional<int32_t> PrepareRun(AComposition* sequence, const _nuxUID& writerUID,
                               PartialReplacementSettings& settings) {
    if (sequence == nullptr || settings.destination == nullptr) {
        PrintIXAConsoleLine(stx_func(kNoDestination));
        return kIXAResultUnexpected;
    }
    // The marks are settled before the plug-in is asked, so a user who cancels here does not wait
    // for the format list.
    if (const std::optional<int32_t> refused = ChooseMarks(sequence, settings)) return refused;
    const FormatKeyList formats = SupportedFormats(writerUID);
    if (formats.empty()) {
        ShowIXADialog("Can't retreive list of supported formats from plugin", "OK");
        return kIXAResultUnexpected;
    }
    std::string errorText;
    if (ValidateAgainstDestination(sequence, settings, formats, errorText)) return std::nullopt;
    // The text is empty when the sole reason was a cancelled audio mix question; no dialog follows
    // the user's own choice.
    if (!errorText.empty()) ShowIXADialog(errorText, "OK");
    // A failed check and a cancelled question both answer the user-abort code, so the caller
    // cannot tell them apart by it.
    return kIXAResultUserAbort;
}

// Stops at the first failed test, so it adds at most one message: raster and rate first, then
// frame size, then the writer's list.
bool CheckMediaFormatCompatibility(const FormatKeyList& supportedFormats,
                                   const PartialReplacementSettings& settings,
                                   std::string& errorText) {
    if (!RasterMatchesProject(settings)) {
        Append(errorText, kIncompatibleFormat);
        return false;
    }
    if (!HasFramesOfOneSize(settings.compressionID)) {
        Append(errorText, kNotSupported);
        return false;
    }
    const std::optional<VideoFormatKey> query = QueryOf(settings.compressionID);
    // A compression the engine does not know gives no query and ends as not supported, the same as
    // one missing from the list.
    if (query && FindMatchingFormatKey(supportedFormats.cbegin(), supportedFormats.cend(),
                                       *query) != supportedFormats.cend()) {
        return true;
    }
    Append(errorText, kNotSupported);
    return false;
}

// Answers true when there is an overlap, so true is the bad outcome here, unlike in
// CheckMediaFormatCompatibility. It reports the first clip found and looks no further.
bool CheckSourceDestinationOverlap(AComposition* sequence, AComposition* destination,
                                   std::string& errorText) {
    const ExactEditRate_t rate = sequence->GetExactEditRate();
    for (int32_t t = 0; t < sequence->GetNumTracks(); ++t) {
        const ATrack* track = sequence->GetTrack(t);
        const int16_t kind = track->GetLabel().kind;
        if (kind != kTrackKindVideo && kind != kTrackKindAudio) continue;
        const ASequence* segments = track->GetComponent();
        int32_t position = 0;
        for (int32_t i = 0; i < segments->GetNumComponents(); ++i) {
            const AComponent* segment = segments->GetComponent(i);
            const int32_t start = position;
            // The position moves on before any segment is skipped, so the lengths of other
            // segments count too: after segments of 100 and 50, the next one starts at 150.
            position += segment->GetLength();
            const auto* clip = dynamic_cast<const ASourceClip*>(segment);
            // A clip of no length shows nothing of its source.
            if (clip == nullptr || clip->GetLength() <= 0) continue;
            const AComposition* source = SourceMobOf(*clip);
            if (source == nullptr || source->GetMobID() != destination->GetMobID()) continue;
            // The start is counted in the segment's edit rate and converted, so the message gives
            // a frame number in the sequence's own rate.
            const int32_t frame = ConvertEUs(start, segment->GetExactEditRate(), rate);
            errorText += stx_func(
                "Destination material cannot be used as source material "
                "(starting at frame number: ");
            errorText += std::to_string(frame);
            errorText += stx_func(") for insert edit operation.\n");
            return true;
        }
    }
    return false;
}

bool ReportDurationMismatch(AComposition* sequence, const PartialReplacementSettings& settings,
                            std::string& errorText) {
    // Widening to 64 bits first keeps the subtraction from overflowing. Lengths of 1000 and 1010
    // give -10, reported as shorter by 10 frames.
    const int64_t difference =
        int64_t(sequence->GetLength()) - int64_t(settings.destination->GetLength());
    if (difference == 0) return false;
    errorText += stx_func("The sequence duration is ");
    errorText += stx_func(difference > 0 ? "longer" : "shorter");
    errorText += " (" + std::to_string(std::llabs(difference)) + " frames) ";
    errorText += stx_func("than the destination clip duration.\n");
    return true;
}

bool ValidateAgainstDestination(AComposition* sequence, PartialReplacementSettings& settings,
                                const FormatKeyList& supportedFormats, std::string& errorText) {
    // A failed check only clears passed and the next one still runs, so the user sees all the
    // problems in one dialog.
    bool passed = CheckMediaFormatCompatibility(supportedFormats, settings, errorText);
    if (CheckSourceDestinationOverlap(sequence, settings.destination, errorText)) passed = false;
    if (ReportDurationMismatch(sequence, settings, errorText)) passed = false;
    if (!EqualEditRate(EditRateFromExactEditRate(sequence->GetExactEditRate()),
                       EditRateFromExactEditRate(settings.destination->GetExactEditRate()))) {
        Append(errorText,
               "EditRate of the sequence is different then EditRate of destination "
               "clip.\n");
        passed = false;
    }

    const TrackCounts ours = CountSequenceTracks(sequence, settings);
    const TrackCounts theirs = CountDestinationTracks(settings.destination);
    // The indexes count from 0 and rest on the order video, audio, data in the destination. With 1
    // video and 4 audio tracks, audio starts at 1 and data at 5.
    settings.firstAudioTrackIndex = theirs.video;
    settings.dataTrackIndex = theirs.video + theirs.audioChannels;
    if (ours.data != theirs.data) {
        Append(errorText,
               "Sequence contains different amount of data tracks then destination clip.\n");
        passed = false;
    }
    // Without audio in the sequence there is nothing to mix: the destination's channel count is
    // not compared and audioMixMode keeps its value.
    if (ours.audioChannels == 0) return passed;
    if (!ChooseAudioMix(ours.audioChannels, theirs.audioChannels, settings, errorText)) {
        passed = false;
    }
    return passed;
}

}  // namespace PartialReplacement

bool IXA_Exporter::CompHasMarks(AComposition* comp) {
    if (comp == nullptr) return false;
    const int32_t in = CMGetMarkIn(comp);
    const int32_t out = CMGetMarkOut(comp);
    // Both marks must be set, and an in mark equal to the out mark still counts. An out mark
    // before the in mark does not.
    return in != kNoMark && out != kNoMark && in <= out;
}

bool IXA_Exporter::CompHasSpannedCrumbs(AComposition* comp) {
    if (comp == nullptr) return false;
    const ATrack* first = comp->GetTrack(0);
    // Only the first track's component is searched, over the full length of the composition. The
    // unique_ptr frees the list that the call returns.
    std::unique_ptr<ACrumbList> crumbs(CMGetCrumbRange(first ? first->GetComponent() : nullptr, 0,
                                                       comp->GetLength(),
                                                       PartialReplacement::kSpannedCrumbKind));
    // A missing list and an empty one both mean that there are no spanned markers.
    return crumbs && !crumbs->crumbs.empty();
}
