/*
 * Exports a composition to one XDCAM MXF file by playing it through engine consumers that feed a
 * shared mux. The entry points build an XdcamExporter, whose Export counts the tracks, refuses
 * what cannot be written, describes the file in Setup and then runs the play. The encoder fills
 * one staging buffer with the header and later the footer, and the mux passes both to the
 * ExportWriter. The range and the audio counts must be known before Setup, because the file
 * description is built from them. Errors during the play are caught, so that player, attributes
 * and consumers are released before a status is answered or the error is raised again.
 */
#include "ImportExport/XdcamExport/XdcamExporter.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

#include "core/Console.h"
#include "core/Dialog.h"
#include "core/Translate.h"
#include "core/XError.h"
#include "engine/AncExpConsumer.h"
#include "engine/AudioCompUtils.h"
#include "engine/AudioMixdownWriter.h"
#include "engine/MonitorSettingInterface.h"
#include "engine/ExportPlayerParams.h"
#include "engine/GenVideoExpConsumer.h"
#include "engine/NLEMXFLabel.h"
#include "engine/ProjectGlobals.h"
#include "engine/ProjectType.h"
#include "engine/SequenceQueries.h"
#include "engine/VCInfo.h"
#include "threads/Sema.h"

#include "ImportExport/XdcamExport/EncodeFactory.h"
#include "ImportExport/XdcamExport/XDCAMAudioExport.h"
#include "ImportExport/XdcamExport/XDCAMEncodeOutputHandler.h"
#include "ImportExport/XdcamExport/XDCAMExportStrategy.h"
#include "ImportExport/XdcamExport/XdcamExportSetting.h"
#include "ImportExport/XdcamExport/XdcamVCIDs.h"
#include "base/ErrorBoundary.h"

namespace mxf = NvGenericXDCAM_MXF;

namespace {

// Read by Refuse and after a failed play. Errors raised directly, such as those for an invalid
// setting, do not depend on it.
bool s_propagateXDCamErrors = false;

constexpr int16_t kVideoKind = 1;
constexpr int16_t kAudioKind = 2;
constexpr int16_t kDataKind = 16;
constexpr int32_t kMaxAudioTracks = 16;  // XDCAM_AUDIO_CHANNELS_MAX
constexpr int32_t kSampleRate = 48000;
// Counts checks, not waits: 31 checks have 30 pauses between them, as no pause follows the last
// one.
constexpr int32_t kOnlineAttempts = 31;
constexpr uint32_t kExportPlayFlags = 0x100400;
constexpr size_t kTapeIDBufferSize = 64;

constexpr const char* kNoMemory = "XDCAM: Unable to allocate memory";
constexpr const char* kOddFrames =
    "Error writing to XDCAM media: Writing to XDCAM media in this video format requires the "
    "sequence contain an even number of frames. Adding or removing a single frame from this "
    "sequence will allow successful write back.";
constexpr const char* kNeedTracks =
    "Export To XDCAM requires at least one video track and one audio track.";
constexpr const char* kNothingToExport =
    "Export To XDCAM requires at least one frame to export.";
constexpr const char* kTooManyChannelsDialog =
    "There are too many audio channels. This XDCAM format only supports %d audio channels.";
constexpr const char* kTooManyChannels = "There are too many audio channels for this XDCAM format.";
constexpr const char* kTooManyTracks = "The number of audio tracks exceeds the maximum allowed.";
constexpr const char* kMediaOffline = "There is media offline in the composition.";
constexpr const char* kNoSpaceDialog = "XDCAM: Insufficient free space avaliable";
constexpr const char* kNoSpace =
    "There is not enough space on your storage device to hold this export.";
constexpr const char* kBitDepthNotice = "Audio bit depth is set to %d to match this XDCAM format.";
constexpr const char* kShortPlay = "XDCAM: The export ended before its last frame.";
constexpr const char* kNoMixWriter = "XDCAM: Unable to create the audio mix-down.";

// Relies on the order of the format values: whatever is not above ksVideoFormat_IMX30 counts as
// D-10, so a new value placed below it would be treated as D-10 too.
bool IsD10(uint32_t format) { return format <= mxf::ksVideoFormat_IMX30; }

// A translated text with its one "%d" or "%s" replaced (the text is never
// used as a format).
std::string FillIn(const char* translated, const std::string& value) {
    std::string text = translated;
    // The first marker found ends the search, and one occurrence is replaced. With "8", "only
    // supports %d audio channels" becomes "only supports 8 audio channels"; a translation without
    // a marker comes back unchanged.
    for (const char* marker : {"%d", "%s"}) {
        const size_t at = text.find(marker);
        if (at != std::string::npos) return text.replace(at, 2, value);
    }
    return text;
}

// Expects a text that is already translated; the button label alone is looked up here.
void ShowOK(const std::string& text) { UIdialog(text.c_str(), stx_func("OK"), 1, 0); }

mxf::NvMxfTimeStamp ToMxfTime(int64_t secondsSince1970) {
    const std::time_t t = std::time_t(secondsSince1970);
    std::tm utc{};
    // Breaks the time down as UTC, so the stamps in the file do not depend on the time zone of the
    // host.
    gmtime_r(&t, &utc);
    mxf::NvMxfTimeStamp s;
    // tm_year counts from 1900 and tm_mon from 0: the values 124 and 0 become year 2024, month 1.
    s.year = uint16_t(utc.tm_year + 1900);
    s.month = uint8_t(utc.tm_mon + 1);
    s.day = uint8_t(utc.tm_mday);
    s.hour = uint8_t(utc.tm_hour);
    s.minute = uint8_t(utc.tm_min);
    s.second = uint8_t(utc.tm_sec);
    return s;
}

// The host's monitor follows no play while an export runs.
void TellMonitor(bool exporting) {
    // A host may have installed no monitor interface; then there is nobody to tell.
    if (auto* monitor = QELCallbackGlobals::gMonitorSettingInterfaceP) {
        monitor->SetExportInProgress(exporting);
    }
}

// The monitor's answer goes before the global one, which serves when no monitor is installed.
Stereoscopic::SSProjectFormat_e StereoscopicFormat() {
    auto* monitor = QELCallbackGlobals::gMonitorSettingInterfaceP;
    return monitor ? monitor->GetStereoscopicProjectFormat() : Qel_gStereoscopic();
}

// The play context: stopped and released once.
struct PlayContextDeleter {
    // The play is stopped before it is disposed. Cleanup calls this deleter directly on a released
    // pointer and makes the null check itself.
    void operator()(APlayContext* play) const {
        play->Stop();
        play->Dispose();
    }
};
using PlayContextPtr = std::unique_ptr<APlayContext, PlayContextDeleter>;

// Attribute lists are given back through Dispose, not delete, so a plain unique_ptr would release
// them the wrong way.
struct AttrListDeleter {
    void operator()(AAttrList* list) const { list->Dispose(); }
};
using AttrListPtr = std::unique_ptr<AAttrList, AttrListDeleter>;

}  // namespace

// --- entry points ------------------------------------------------------------------

bool GetPropogateXDCamErrors() { return s_propagateXDCamErrors; }
void SetPropogateXDCamErrors(bool propagate) { s_propagateXDCamErrors = propagate; }

bool ExportToXdcamFile(AComposition* composition, const PrecomputeChooser* chooser,
                       const XdcamExportSetting* setting, ExportWriter* writer, bool interactive) {
    return ExportToXdcamFileWithStatus(composition, chooser, setting, writer, nullptr,
                                       interactive) == XdcamExportSuccess;
}

XdcamExportStatus ExportToXdcamFileWithStatus(AComposition* composition,
                                              const PrecomputeChooser* chooser,
                                              const XdcamExportSetting* setting,
                                              ExportWriter* writer, IExportProgress* progress,
                                              bool interactive) {
    // The writer's file is this export's: whatever does not end in a whole
    // file (a refusal, a failure, a cancel, an error raised) leaves none.
    XdcamExportStatus status = XdcamExportNotExportable;
    try {
        // Built inside the try block because the constructor raises on a missing or unknown
        // setting, and the writer's file has to go in that case as well.
        XdcamExporter exporter(setting);
        status = exporter.Export(composition, writer, chooser, progress, interactive);
    } catch (...) {
        // The writer can be null here: Export raises an error for exactly that case, and it passes
        // through this handler.
        if (writer) writer->CloseAndDelete();
        throw;
    }
    // After a failed play, Play has already called CloseAndDelete, so a writer must accept that
    // call twice.
    if (status != XdcamExportSuccess && writer) writer->CloseAndDelete();
    return status;
}

// --- XdcamExporter -------------------------------------------------------------------

XdcamExporter::XdcamExporter(const XdcamExportSetting* setting)
    : m_editRate(QelTargetFormat::TargetRate::GetExactRateFromTrueRate(Qel_gTargetFormat().trueRate)),
      mp_setting(setting),
      m_dynamicCompression(setting ? setting->GetVCID() : 0) {
    // The unary plus raises the error. The initialiser list uses id 0 for a null setting so that
    // this check is reached before the pointer is used.
    if (!setting) +XError("Invalid call, no export setting");
    // From here on one of two sources describes the compression: a valid m_dynamicCompression or a
    // non-null mp_vcInfo. GetVCID and BuildVideoParams use mp_vcInfo without a null check on the
    // strength of this.
    if (!m_dynamicCompression.IsValid()) {
        mp_vcInfo = VCInfo::Get(setting->GetVCID(), Qel_gVideoFormat());
        if (!mp_vcInfo) +XError("XDCAM: Invalid compression type.");
    }
}

// Finds an empty list after a completed Cleanup and then does nothing.
XdcamExporter::~XdcamExporter() { DeleteConsumers(); }

void XdcamExporter::TrackListDeleter::operator()(ATrackLabelList* list) const { list->Dispose(); }

uint32_t XdcamExporter::GetVCID() const {
    return m_dynamicCompression.IsValid() ? m_dynamicCompression.GetVCID() : mp_vcInfo->GetID();
}

// Asks the engine for the track labels, limited to enabled tracks if the setting says so, then
// takes out disabled audio tracks unless inactive ones are to be exported. A null list is passed
// on, and CheckExportable refuses it.
XdcamExporter::TrackList XdcamExporter::GetTracks(ATrackGroup* group) const {
    TrackList tracks(
        CMGetTracks(group, kCMTracksAll + (mp_setting->UseEnabledTracks() ? kCMTracksEnabledOnly : 0)));
    if (!tracks || mp_setting->IsExportingInactiveAudioTracks()) return tracks;
    // Walks the group and not the label list, so removing a label does not disturb the loop.
    // Disabled video and data tracks are left alone here.
    for (int32_t i = 0; i < group->GetNumTracks(); ++i) {
        const ATrack* track = group->GetTrack(i);
        if (track && track->GetLabel().kind == kAudioKind && IsTrackDisabled(track)) {
            tracks->Remove(track->GetLabel());
        }
    }
    return tracks;
}

XdcamExportStatus XdcamExporter::Export(AComposition* composition, ExportWriter* writer,
                                        const PrecomputeChooser* chooser,
                                        IExportProgress* progress, bool interactive) {
    if (!composition || !writer) +XError(stx_func("Invalid call"));
    // Set before the checks, because CheckExportable reads the export range from it.
    mp_trackGroup = composition;
    TrackList tracks = GetTracks(composition);
    bool hasANC = false;
    if (tracks) {
        // Tracks and streams are counted apart. The stream count is held against the limit of a
        // device; the track count is held against the file limits and gives the number of mux
        // channels for a file.
        m_numAudioTracksInComp = tracks->CountKind(kAudioKind);
        m_numAudioStreams =
            mcAudCompUtils::CalcAudioStreamCountForTrackList(composition, tracks.get());
        // One data track is enough to ask for ancillary data; the flag goes to the encoder and,
        // for LongGOP, selects the matching strategies in Play.
        hasANC = tracks->CountKind(kDataKind) > 0;
    }
    // Every refusal comes before the encoder is built from the counts.
    const XdcamExportStatus refused = CheckExportable(tracks.get(), interactive);
    if (refused != XdcamExportSuccess) return refused;
    Setup(composition, hasANC);
    return ExportFileToXDCAM(writer, tracks.get(), chooser, progress, hasANC, interactive);
}

// The dialog comes before the raise, so an interactive user sees the reason in either mode. A null
// dialog shows nothing, and a negative dialogValue leaves the translated text as it is.
XdcamExportStatus XdcamExporter::Refuse(XdcamExportStatus status, const char* dialog,
                                        const char* error, bool interactive,
                                        int32_t dialogValue) {
    if (interactive && dialog) {
        ShowOK(dialogValue >= 0 ? FillIn(stx_func(dialog), std::to_string(dialogValue))
                                : std::string(stx_func(dialog)));
    }
    if (s_propagateXDCamErrors) +XError(error);
    return status;
}

// Besides checking, this sets m_in and m_out, on which the duration in the header and the play
// range depend. The first rule that fails decides the status and the message.
XdcamExportStatus XdcamExporter::CheckExportable(ATrackLabelList* tracks, bool interactive) {
    GetExportOffsets(mp_trackGroup, 0, &m_in, &m_out, mp_setting->UseMarks());
    const bool device = mp_setting->IsExportToDevice();
    const int32_t rate = IntFromEditRate(m_editRate);
    // Applies to device exports at 50 or 60 frames per second: a range from 0 to 101 holds 101
    // frames and is refused, while the same range at 25 passes this test.
    if (device && (m_out - m_in) % 2 != 0 && (rate == 50 || rate == 60)) {
        return Refuse(XdcamExportNotExportable, kOddFrames, kOddFrames, interactive);
    }
    if (!tracks || tracks->CountKind(kVideoKind) < 1 || tracks->CountKind(kAudioKind) < 1) {
        return Refuse(XdcamExportNotExportable, kNeedTracks, kNeedTracks, interactive);
    }
    // m_out is exclusive, so 10 to 10 is an empty range. Passing this test makes m_out - m_in
    // positive, which the later unsigned casts need.
    if (m_out <= m_in) {
        return Refuse(XdcamExportNotExportable, kNothingToExport, kNothingToExport, interactive);
    }
    const int32_t deviceChannels = mp_setting->GetNumAudioChannelsSupportedByDevice();
    // A device count of 2 or less switches this check off. With 4 device channels, four streams
    // pass and five are refused.
    if (device && deviceChannels > 2 && deviceChannels < m_numAudioStreams) {
        return Refuse(XdcamExportTooManyAudio, kTooManyChannelsDialog, kTooManyChannels,
                      interactive, deviceChannels);
    }
    // Holds for devices and files alike and has no dialog, so a user is told nothing at this
    // point. 16 tracks pass, 17 are refused.
    if (m_numAudioTracksInComp > kMaxAudioTracks) {
        return Refuse(XdcamExportTooManyAudio, nullptr, kTooManyTracks, interactive);
    }
    // The AES3 element of D-10 carries eight channels.
    if (!device && IsD10(mp_setting->GetXdcamFormat()) && m_numAudioTracksInComp > kMuxD10Channels) {
        return Refuse(XdcamExportTooManyAudio, kTooManyChannelsDialog, kTooManyChannels,
                      interactive, kMuxD10Channels);
    }
    return XdcamExportSuccess;
}

// A device gets its fixed channel count whatever the number of tracks; a file gets one channel per
// audio track. After CheckExportable the minimum cuts nothing off, since more than 16 tracks have
// been refused.
int32_t XdcamExporter::MuxChannelCount() const {
    if (mp_setting->IsExportToDevice()) return mp_setting->GetNumAudioChannelsSupportedByDevice();
    return std::min(m_numAudioTracksInComp, kMaxAudioTracks);
}

void XdcamExporter::Setup(ATrackGroup* trackGroup, bool hasANC) {
    mp_trackGroup = trackGroup;
    // Must come first: it creates the composition that the encoder is built from. The exporter
    // keeps ownership and the encoder receives a plain pointer.
    BuildEncodeParams();
    mp_encoder = mxf::CreateXdcamEncoder(mp_composition.get(), hasANC);
    if (!mp_encoder) +XError(kNoMemory);
    // One buffer serves the header and the footer in turn, so its content has to reach the writer
    // before the next partition is built.
    mp_staging = std::make_unique<mxf::BufferImp>(kMuxStagingSize);
    // make_unique throws when the object itself cannot be created; this tests the memory the
    // buffer holds.
    if (!mp_staging->GetData()) +XError(kNoMemory);
}

// Collects what the encoder must know about the file. The range, the track count and the
// compression have to be settled before it runs.
void XdcamExporter::BuildEncodeParams() {
    mp_composition = std::make_unique<NvMxfComposition>();
    NvMxfComposition& c = *mp_composition;
    // The lower bound keeps a negative count from turning into a huge unsigned one: -1 would
    // become 4294967295.
    c.SetAudioChannelCount(uint32_t(std::max(MuxChannelCount(), 0)));

    char tapeID[kTapeIDBufferSize] = {};
    // A track group that is not a composition has no times or attributes to offer; the stamps then
    // stay as they were and the tape name is empty.
    if (auto* composition = dynamic_cast<AComposition*>(mp_trackGroup)) {
        c.SetCreationTime(ToMxfTime(composition->GetCreationTime()));
        c.SetModificationTime(ToMxfTime(composition->GetModificationTime()));
        std::string value;
        if (composition->GetAttribute("TapeID", value)) {
            // At most 63 characters: the buffer stays terminated.
            std::memcpy(tapeID, value.data(), std::min(value.size(), kTapeIDBufferSize - 1));
        }
    }
    c.SetTapeName(tapeID);

    switch (mp_setting->GetAudioBitDepth()) {
        case 16:
            c.SetAudioQuantization(mxf::AUDIO_QUANTIZATION_16);
            break;
        case 24:
            c.SetAudioQuantization(mxf::AUDIO_QUANTIZATION_24);
            break;
        default:
            +XError("Wrong value for audio quantization");
    }
    BuildVideoParams();
    // The other formats set no bit rate here.
    if (mp_setting->GetXdcamFormat() == mxf::ksVideoFormat_LongGOP) {
        c.SetBitRate(uint32_t(std::max(mp_setting->GetBitRate(), 0)));
    }
    c.SetEditRate(m_editRate);
    NLEMXF_SMPTE_UL label{};
    // Without a label for this compression, raster and rate, the picture coding of the composition
    // is left untouched.
    if (vcIDtoMXFessenceCodingLabel(GetVCID(), Qel_gVideoFormat(), m_editRate, &label)) {
        mxf::UL coding;
        // Copies as many bytes as a UL holds, so label.bytes may not be shorter than that.
        std::memcpy(coding.data(), label.bytes, coding.size());
        c.SetPictureEssenceCoding(coding);
    }
}

// Takes the raster, scan, GOP and profile from the toolkit's compression or from the engine's
// VCInfo, then adds aspect ratio, audio wrapping, duration and start timecode. Combinations that
// cannot be described raise an error.
void XdcamExporter::BuildVideoParams() {
    NvMxfComposition& c = *mp_composition;
    const uint32_t format = mp_setting->GetXdcamFormat();
    uint32_t storedWidth = 0, storedHeight = 0, displayWidth = 0, displayHeight = 0;
    uint32_t gop = 0, profileLevel = 0, lineMap[2] = {0, 0};
    bool progressive = false;
    const VCInfo* legacy = mp_vcInfo;
    if (m_dynamicCompression.IsValid()) {
        const auto& dc = m_dynamicCompression;
        storedWidth = uint32_t(dc.GetSampledWidth());
        storedHeight = uint32_t(dc.GetSampledHeight());
        displayWidth = dc.GetDisplayWidth();
        displayHeight = dc.GetDisplayHeight();
        // The toolkit's answer is not a plain yes or no; 1 alone counts as progressive.
        progressive = dc.GetProgressive() == 1;
        // GOP and profile of the toolkit's compression are those of its
        // engine counterpart.
        legacy = VCInfo::Get(dc.GetLegacyVCID(), Qel_gVideoFormat());
        // Without an engine counterpart the GOP length and the profile stay 0.
        if (legacy) {
            gop = legacy->GetGOPLength();
            profileLevel = MPEGExportSetting::GetProfileLevelIdentification(*legacy);
        }
    } else {
        storedWidth = mp_vcInfo->GetStoredWidth();
        storedHeight = mp_vcInfo->GetStoredHeight();
        displayWidth = mp_vcInfo->GetDisplayWidth();
        displayHeight = mp_vcInfo->GetDisplayHeight();
        progressive = mp_vcInfo->IsProgressive();
        gop = mp_vcInfo->GetGOPLength();
        profileLevel = MPEGExportSetting::GetProfileLevelIdentification(*mp_vcInfo);
        lineMap[0] = mp_vcInfo->GetVideoLineMap(0);
        lineMap[1] = mp_vcInfo->GetVideoLineMap(1);
    }
    // Rounds up to whole macroblock rows of 16 lines: 1080 lines are 67.5 rows and become 68 rows
    // or 1088 lines, 540 are 33.75 rows and become 544. 720 is 45 full rows and stays.
    const uint32_t stored = storedHeight == 540 ? 544 : storedHeight == 1080 ? 1088 : storedHeight;
    c.SetStoredSize(storedWidth, stored);
    c.SetSampledSize(storedWidth, stored);
    c.SetSampledOffset(0, 0);
    if (IsD10(format)) {
        // The offset below is an unsigned difference and would wrap if the display were taller
        // than the stored picture. With 512 stored and 486 displayed lines it would be 26.
        if (stored < displayHeight) +XError("storedHeight >= displayHeight");
        c.SetDisplay(displayWidth, displayHeight, 0, stored - displayHeight);
    } else {
        // The raster as coded, before the stored lines are rounded up to
        // whole macroblock rows.
        c.SetDisplay(displayWidth, displayHeight, 0, 0);
    }
    switch (mp_setting->GetAspectRatio()) {
        case 1:
            c.SetAspectRatio(4, 3);
            break;
        case 2:
            c.SetAspectRatio(16, 9);
            break;
        default:
            +XError("Invalid aspect ratio");
    }
    c.SetVideoLineMap(lineMap[0], lineMap[1]);
    if (format == mxf::ksVideoFormat_LongGOP) {
        c.SetGOPLength(gop);
        c.SetProfileAndLevel(profileLevel);
    }
    c.SetVideoFormat(mxf::VideoFormat(format));
    // The audio wrapping follows from the format: AES3 for D-10, WAVE for DV 25 and LongGOP. A
    // format in neither group ends here with an error.
    if (IsD10(format)) {
        c.SetAudioCompression(mxf::AUDIO_COMPRESSION_AES3);
    } else if (format == mxf::ksVideoFormat_DV25 || format == mxf::ksVideoFormat_LongGOP) {
        c.SetAudioCompression(mxf::AUDIO_COMPRESSION_WAVE);
    } else {
        +XError("Invalid video format");
    }
    // FinishFile compares this value with the number of frames written, so it must describe the
    // same range that Play plays.
    c.SetDuration(uint32_t(m_out - m_in));

    bool failed = false;
    timecode_t start{};
    bool haveStart = false;
    // The start timecode is sought in steps: the mark-in if marks are used, then the start of the
    // group, then the default for 0. A mark-in with an fps of 0 counts as not found.
    if (mp_setting->UseMarks()) {
        start = GetNamedTC(mp_trackGroup, kNamedTCMarkIn, 1, 0, &failed);
        haveStart = start.fps != 0 && !failed;
    }
    if (!haveStart) {
        start = GetNamedTC(mp_trackGroup, kNamedTCStart, 1, 0, &failed);
        if (failed) start = TCGetDefault(0);
    }
    c.SetStartTimecode(start);
    c.SetProgressive(progressive);
}

bool XdcamExporter::WaitForMediaOnline() {
    for (int32_t attempt = 1; attempt <= kOnlineAttempts; ++attempt) {
        // A new visitor for each attempt, so that sources found offline earlier do not weigh on
        // the next result.
        OnlineSourceVisitor visitor(1);
        // Visits the whole length of the group, not just the part between m_in and m_out; offline
        // media outside the marks therefore holds up the export as well.
        CMVisitSources(mp_trackGroup, visitor, 0, 0x7FFFFFFF);
        if (visitor.AllOnline()) return true;
        if (attempt < kOnlineAttempts) Threads::Sema(nullptr, 1).Decrement("Sleeping", -2000000);
    }
    return false;
}

XdcamExportStatus XdcamExporter::ExportFileToXDCAM(ExportWriter* writer, ATrackLabelList* tracks,
                                                   const PrecomputeChooser* chooser,
                                                   IExportProgress* progress, bool hasANC,
                                                   bool interactive) {
    if (!WaitForMediaOnline()) {
        return Refuse(XdcamExportMediaOffline, kMediaOffline, kMediaOffline, interactive);
    }
    // The setting may replace the requested depth: a DV 25 export to a device asked for 24 bits
    // runs at 16, and the user hears of it here.
    if (interactive &&
        mp_setting->GetAudioBitDepth() != mp_setting->GetOriginallyRequestedAudioBitDepth()) {
        ShowOK(FillIn(stx_func(kBitDepthNotice), std::to_string(mp_setting->GetAudioBitDepth())));
    }
    // Fills the staging buffer and writes nothing to the file yet. Play sends the buffer on, so
    // nothing may reuse it in between.
    if (!mp_encoder->WriteHeaderPartition(mp_staging.get())) {
        +XError("XDCAM: Unable to write the header partition.");
    }
    // Judged by the raster of the project, not by the export format.
    const bool isHD = !Qel_ProjectTypeUtils::VideoFormatTypeIsSD(Qel_gVideoFormat());
    if (!mp_encoder->EstimateFileSize(isHD, writer->GetFreeSpace())) {
        // The mux has not been created at this point, so Cleanup writes no footer; it resets the
        // monitor. The file is deleted later, by the entry point, because the status is not a
        // success.
        Cleanup(nullptr, nullptr, writer);
        return Refuse(XdcamExportNoSpace, kNoSpaceDialog, kNoSpace, interactive);
    }
    // Created after the space check and before the strategies, which take it by plain pointer. It
    // stays owned by the exporter.
    mp_mux = std::make_unique<Mux>(mp_encoder.get(), EditRateFromExactEditRate(m_editRate),
                                   mp_setting, writer, MuxChannelCount());
    return Play(writer, tracks, chooser, progress, hasANC, interactive);
}

// Builds a strategy for the format, wraps it and the audio mix-down in consumers, and lets the
// player drive them over the range. Whatever goes wrong during the play ends up in kept, and the
// resources are released on both paths.
XdcamExportStatus XdcamExporter::Play(ExportWriter* writer, ATrackLabelList* tracks,
                                      const PrecomputeChooser* chooser, IExportProgress* progress,
                                      bool hasANC, bool interactive) {
    const uint32_t format = mp_setting->GetXdcamFormat();
    const bool hd = format == mxf::ksVideoFormat_LongGOP;
    const int32_t frames = m_out - m_in;
    // The setting is asked for its id and the toolkit's id takes its place when the toolkit
    // encodes.
    const uint32_t vcid = IsXdcamCodecToolkitEncodeEnabled()
                              ? LegacyToDynamicVCID(mp_setting->GetVCID())
                              : mp_setting->GetVCID();
    videoVitals_t vitals;
    fillVideoVitals(&vitals, vcid, Qel_gVideoFormat(), Qel_gSourceFormat());
    _TrackLabel_t videoLabel{};
    tracks->GetNthOfKind(kVideoKind, 1, videoLabel);

    // The adapters outlive the play context and the consumers.
    std::unique_ptr<MPEGExportSetting> mpegSetting;
    std::unique_ptr<XDCAMEncodeOutputHandler> handler;
    std::unique_ptr<VideoExportStrategyIntf> strategy;
    std::unique_ptr<XdcamANCExportStrategy> ancStrategy;
    XDCAMExportStrategy* sdStrategy = nullptr;
    if (hd) {
        mpegSetting = std::make_unique<MPEGExportSetting>(vcid, Qel_gVideoFormat(), m_editRate,
                                                          mp_setting->ForceReencode());
        // Taken from the file description, so that the MPEG stream and the MXF header start at the
        // same timecode.
        mpegSetting->SetStartingTimeCode(mp_composition->GetStartTimecode());
        // Handler, video strategy and ancillary strategy change together: with ancillary data
        // present, picture and data reach the same mux through separate consumers.
        if (hasANC) {
            handler = std::make_unique<XDCAMEncodeWithANCOutputHandler>(mp_mux.get());
            strategy = std::make_unique<XDCAMHDWithANCExportStrategy>(
                mp_mux.get(), mpegSetting.get(), handler.get(), frames, writer->GetPath(),
                interactive);
            ancStrategy = std::make_unique<XdcamANCExportStrategy>(mp_mux.get());
        } else {
            handler = std::make_unique<XDCAMEncodeOutputHandler>(mp_mux.get());
            strategy = std::make_unique<XDCAMHDExportStrategy>(mp_mux.get(), mpegSetting.get(),
                                                               handler.get(), frames,
                                                               writer->GetPath(), interactive);
        }
    } else {
        auto sd = std::make_unique<XDCAMExportStrategy>(format, mp_mux.get(), frames,
                                                        writer->GetPath());
        // Keeps a plain pointer before the move empties sd. It is needed below for GetInputVCID
        // and stays null for LongGOP.
        sdStrategy = sd.get();
        strategy = std::move(sd);
    }
    XDCAMAudioExport audioExport(mp_mux.get());

    m_consumers.clear();
    m_consumers.push_back(GenVideoExpConsumer::New(videoLabel, vitals, strategy.get(), false, true,
                                                   progress));
    AudioMixDownControler::ClearFIFOcache();
    AudioMixdownFormat_t mixFormat(kMixdownDirectOut);
    AudioExportMixWriter* mixWriter = CreateGenAudioMixdownExportWriter(
        mp_trackGroup, kAudioExportFileGeneric, m_in, m_out, 0, nullptr, kSampleRate,
        int32_t(mp_setting->GetNumBytesPerAudioSample()), &audioExport, mixFormat,
        mp_setting->UseEnabledTracks(), mp_setting->IsExportingInactiveAudioTracks(),
        mp_setting->UseMarks());
    // A null entry would end the list early and hide the ancillary consumer behind it, so a
    // missing mix writer is left out and reported under the guard.
    if (mixWriter) m_consumers.push_back(mixWriter);
    AAttrList* attributesRaw = nullptr;
    AMediaPrefs* mediaPrefs = nullptr;
    PrecompMediaPrefs* precompPrefs = nullptr;
    DetermineCorrectPlayContextForMixDown(&attributesRaw, &mediaPrefs, &precompPrefs, kSampleRate);
    AttrListPtr attributes(attributesRaw);
    if (ancStrategy) m_consumers.push_back(new AncExpConsumer(ancStrategy.get(), false));
    // The player gets the array without a length; the null marks its end and must stay last.
    // DeleteConsumers skips it.
    m_consumers.push_back(nullptr);

    // Declared outside the guard, so that a play that failed halfway can still be stopped and
    // disposed by Cleanup.
    PlayContextPtr play;
    XError kept = QEL_GUARD([&] {
        // Every engine channel goes somewhere: without the mix writer no
        // frame would ever have its audio.
        if (!mixWriter && mp_mux->GetChannelCount() > 0) +XError(kNoMixWriter);
        if (sdStrategy && precompPrefs) {
            // The SD strategy names the compression it takes as input; LongGOP exports leave the
            // preferences as they were determined.
            precompPrefs->SetVideoFormat(sdStrategy->GetInputVCID(),
                                         float(EditRateFromExactEditRate(m_editRate)),
                                         Qel_gVideoFormat());
        }
        play.reset(APlayContext::New(nullptr, m_consumers.data(), 1.0));
        if (attributes) play->SetAttributeList(attributes.get());
        play->SetTrackGroup(mp_trackGroup);
        SetPlayerParamsForExport(play.get(), vcIs10Bit(GetVCID()) ? 10 : 8,
                                 mp_composition->IsProgressive(), StereoscopicFormat(), chooser,
                                 nullptr, nullptr);
        TellMonitor(true);
        // Goes out before the first Step, because the header has to precede the frames that the
        // consumers write through the same mux.
        mp_mux->WriteToWriter(mp_staging->GetData(), mp_staging->GetSize());  // the header
        // The second argument is a length and not an end: marks at 100 and 250 give a start of 100
        // and 150 frames.
        play->SetPlayRange(m_in, frames, kExportPlayFlags, 100);
        // The body is empty because Step does the work by driving the consumers. An error raised
        // there leaves the loop and is caught by the guard.
        while (play->Step() != APlayContext::kPlayEnded) {
        }
        // Still under the guard, so a file that turns out too short or cannot be closed is treated
        // like a failed play.
        FinishFile(writer);
    });

    XdcamExportStatus status = XdcamExportSuccess;
    if (!kept.IsEmpty()) {
        // A cancel arrives as an error too and is told apart by its code; other errors answer
        // NotExportable.
        status = kept.FindCode("BASE_USER_ABORT") ? XdcamExportUserAbort : XdcamExportNotExportable;
        const std::string line = FillIn(
            stx_func("ExportFileToXDCAM returns false because of [%s] exception\n"),
            kept.ExpandText());
        dprintf1("%s", line.c_str());
        writer->CloseAndDelete();
        if (s_propagateXDCamErrors) {
            // Releasing both pointers hands them to Cleanup and prevents a second disposal by the
            // unique_ptrs. This happens before the raise, while the strategies are still alive for
            // the consumers.
            Cleanup(play.release(), attributes.release(), nullptr);
            xraisexerror(kept);
        }
    }
    // No writer is passed, because the file has by now been finished or deleted.
    Cleanup(play.release(), attributes.release(), nullptr);
    return status;
}

void XdcamExporter::FinishFile(ExportWriter* writer) {
    // Frames still held back must be written first; otherwise the count below would miss them and
    // they would land behind the footer.
    mp_mux->WritePendingSDFrames();
    // A file whose header promises more frames than it holds is no file.
    if (mp_encoder->GetFrameCount() != mp_composition->GetDuration()) {
        +XError(kShortPlay)
             .AddParam("int32 framesWritten", mp_encoder->GetFrameCount())
             .AddParam("int32 duration", mp_composition->GetDuration());
    }
    // Overwrites the header in the staging buffer, which has long been written by then.
    if (!mp_encoder->WriteFooterPartition(mp_staging.get())) {
        +XError("XDCAM: Unable to write the footer partition.");
    }
    mp_mux->WriteToWriter(mp_staging->GetData(), mp_staging->GetSize());
    // Comes last, once the footer has been handed over, so a finished file is a complete one.
    writer->Finish();
}

// Clearing the list afterwards keeps a later call, such as the one from the destructor, from
// disposing a consumer twice.
void XdcamExporter::DeleteConsumers() {
    for (AConsumer* consumer : m_consumers) {
        if (consumer) consumer->Dispose();
    }
    m_consumers.clear();
}

// Takes over the player and the attributes. The player is stopped before the consumers go, since
// it holds pointers to them.
void XdcamExporter::Cleanup(APlayContext* playContext, AAttrList* attributes,
                            ExportWriter* writer) {
    const XError failure = QEL_GUARD([&] {
        if (playContext) PlayContextDeleter()(playContext);
        if (attributes) attributes->Dispose();
        if (mp_mux && mp_encoder && writer) FinishFile(writer);
        DeleteConsumers();
        TellMonitor(false);
    });
    // The original error is kept inside the new one, so its cause is not lost.
    if (!failure.IsEmpty()) xraisexerror(XError("XDCAM: Cleanup failed.", failure));
}
