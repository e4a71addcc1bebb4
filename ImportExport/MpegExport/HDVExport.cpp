/*
 * Plays a track group twice, once for audio and once for video, then may multiplex the two results
 * into a transport stream. ExportToMpegFile works out the frame range and runs RunExport under a
 * guard, then CleanUp under a second one, so files and players are given up after a failure as
 * well. ExportState carries what the two share. The multiplex library gets its failures back as
 * return values, so their text goes into g_mux, and RunExport turns it into an XError once the
 * library has returned. ResetMuxProgress and SetMuxProgressScale have to run, in that order,
 * before the multiplex.
 */
#include "ImportExport/MpegExport/HDVExport.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "core/Console.h"
#include "core/Dialog.h"
#include "core/Progress.h"
#include "core/Translate.h"
#include "core/XError.h"
#include "engine/AAttrList.h"
#include "engine/APlayContext.h"
#include "engine/AudioMixdownWriter.h"
#include "engine/GenVideoExpConsumer.h"
#include "engine/MPEGExportSetting.h"
#include "engine/MonitorSettingInterface.h"
#include "engine/SequenceQueries.h"
#include "engine/SoundMasterConsumer.h"
#include "engine/TrackLabel.h"
#include "engine/VCInfo.h"

#include "ImportExport/MpegExport/MPEGExportStrategy.h"
#include "base/ErrorBoundary.h"

using namespace NS_ParseTS3;

namespace {

const std::u16string kTsExtension = u".m2t";
const std::u16string kAudioExtension = u".mpa";
const std::u16string kVideoExtension = u".mpg";

constexpr const char* kNeedsTracks =
    "Export To HDV requires at least one video track and one audio track.";
constexpr const char* kNotSupported = "HDV Export is not supported in this project or format.";
constexpr const char* kNeedsSpace =
    "Approximately %llu mb are needed for this export. Please free up space or choose another "
    "disk";
constexpr const char* kUserAborted = "MPEG2Muxer: User Aborted";
constexpr const char* kMultiplexing = "Multiplexing";

constexpr int32_t kSampleRate = 48000;
constexpr int32_t kOpenForWriting = kFileOpenNewForWriting;  // 10
constexpr uint32_t kWritePermissions = 0x1FF;
constexpr uint32_t kReadPermissions = 0x124;
constexpr uint32_t kAudioPlayFlags = 0x400;
constexpr uint32_t kVideoPlayFlags = 0x100400;
constexpr int32_t kPlaySpeed = 100;
constexpr size_t kMaxName = 256;
constexpr size_t kMaxPath = 260;
constexpr size_t kMuxErrorBytes = 512;

// The error text belongs to hasError and means nothing without it. scaledLength is the total of
// the progress bar and scale the factor that brings a byte position into the same range, so the
// two are set together.
struct MuxState {
    bool hasError = false;
    char error[kMuxErrorBytes] = {};
    int32_t scaledLength = 0;
    double scale = 1.0;
};
MuxState g_mux;
std::once_flag g_consoleOnce;

void Trace(const char* text) {
    // The text goes through "%s", so a percent sign in it is not taken for a format.
    if (MPEGExportSetting::s_exportSetting.verbose) dprintf1("%s", text);
}

// A problem found before the plays: raised with its text for a caller that
// collects messages, shown in a dialog otherwise.
[[noreturn]] void RaiseProblem(const char* text, std::set<std::string>* messages) {
    // The unary plus on an XError raises it; nothing after such a statement runs.
    if (messages != nullptr) +XError(text);
    // The dialog has told the user already, so the code raised after it is one that
    // ExportToMpegFile passes on without a second dialog.
    UIdialog(text, stx_func("OK"), 1, 0, nullptr, true, __FILE__);
    +XError("BASE_USER_ABORT");
}

// Stops and disposes of a play when its owner goes.
struct PlayOwner {
    APlayContext* play = nullptr;
    // The old play is stopped and disposed of before the new one is taken. Passing the play
    // already held would leave a disposed pointer, so p must be another play or null. Without an
    // argument the owner ends up empty.
    void Reset(APlayContext* p = nullptr) {
        if (play != nullptr) {
            play->Stop();
            play->Dispose();
        }
        play = p;
    }
    ~PlayOwner() { Reset(); }
};

void PlayToEnd(APlayContext* play, int32_t start, int32_t frames, uint32_t flags) {
    play->SetPlayRange(start, frames, flags, kPlaySpeed);
    // The loop ends at kPlayEnded or by an exception out of Step; there is no cancel flag, so
    // whoever wants to stop a play has to raise.
    while (play->Step() != APlayContext::kPlayEnded) {
    }
}

UniqueFileRec OpenForWriting(const AFileLocator& locator) {
    return UniqueFileRec(NVOpenFile(locator, kOpenForWriting, kWritePermissions));
}

// The MPEG-2 strategy of the video pass: a cancel on its progress ends the
// play (the shared strategy only shows it).
class HDVVideoStrategy : public MPEGExportStrategy {
public:
    HDVVideoStrategy(MPEGExportSetting* setting, MPEGEncodeOutputHandler* writer)
        : MPEGExportStrategy(setting, writer, false) {}
    void ProcessSample(char* buffer, const videoVitals_t& vitals, const VideoInfo_t& info,
                       int32_t done, int32_t total, NVS::AVideoSample* sample) override {
        // The progress is shown before the sample is encoded, so a cancelled sample never reaches
        // the encoder or the file.
        if (DisplayTherm(stx_func("Exporting MPEG video..."), done, total, true))
            +XError("BASE_USER_ABORT");
        MPEGExportStrategy::ProcessSample(buffer, vitals, info, done, total, sample);
    }
};

std::string ExpandTopLevel(const XError& error) {
    char text[256];
    error.ExpandString(text, true);
    return text;
}

}  // namespace

// --- the multiplex state -------------------------------------------------------

void RecordFirstMuxError(const char* format, ...) {
    // The first text wins because later ones tend to be consequences. When TSFileWriter::Write
    // fails on a full disk, its text is recorded here, and the general failure that
    // MultiplexToTransportStream reports afterwards is dropped.
    if (g_mux.hasError) return;
    va_list args;
    va_start(args, format);
    // A longer text is cut to 511 characters and its terminator. The flag is set after the text is
    // complete.
    std::vsnprintf(g_mux.error, sizeof g_mux.error, format, args);
    va_end(args);
    g_mux.hasError = true;
}

std::string FirstMuxError() { return g_mux.hasError ? g_mux.error : ""; }

// Clears the error as well as the scale; without it a failure of an earlier export would make
// RunExport raise after a good multiplex. It also zeroes the length, so it comes before
// SetMuxProgressScale.
void ResetMuxProgress() {
    g_mux.hasError = false;
    g_mux.error[0] = '\0';
    g_mux.scaledLength = 0;
    g_mux.scale = 1.0;
}

void SetMuxProgressScale(int64_t length) {
    // The total is 8 percent above the video's length, so the bar stands at about 93 percent (1 /
    // 1.08) when the whole video file has been read. A negative length counts as 0.
    const uint64_t s = uint64_t(double(length < 0 ? 0 : length) * 1.08);
    // The progress takes 32-bit numbers. A length of 1,000,000 gives a total of 1,080,000 and a
    // scale of 1. A length of 4,000,000,000 gives 4,320,000,000, which does not fit: the total
    // becomes 2,147,483,647 and the scale about 0.497, so the last position is shown as about
    // 1,988,410,000.
    if (s < (uint64_t(1) << 31)) {
        g_mux.scaledLength = int32_t(s);
        g_mux.scale = 1.0;
    } else {
        g_mux.scaledLength = std::numeric_limits<int32_t>::max();
        g_mux.scale = 2147483647.0 / double(s);
    }
}

int32_t MuxProgressScaledLength() { return g_mux.scaledLength; }
double MuxProgressScale() { return g_mux.scale; }

bool MuxProgressCallback(void* context) {
    auto* reader = static_cast<ElemStreamFileReader*>(context);
    const int64_t position = reader->Position();
    // Whole MiB read so far: position 3,500,000 gives step 3. m_lastStep starts at 0, so nothing
    // is shown within the first MiB.
    const int32_t step = int32_t(position >> 20);
    // Limits the progress to one update per MiB however often the library calls. A cancel is
    // therefore noticed at the next MiB, not at once.
    if (step <= reader->m_lastStep) return false;
    reader->m_lastStep = step;
    // The caller is the library, which expects a bool, so an XError from the progress is caught
    // here instead of passing through the library's frames.
    XError failure = QEL_GUARD([&] {
        // The file's bytes through the scale into the 32-bit range; the
        // length is the scaled length of the video file.
        const int32_t current = int32_t(double(position) * g_mux.scale);
        if (DisplayTherm(stx_func(kMultiplexing), current, g_mux.scaledLength, true))
            +XError("BASE_USER_ABORT");
    });
    if (failure.IsEmpty()) return false;
    RecordFirstMuxError("%s", kUserAborted);
    return true;
}

// --- readers and writers -------------------------------------------------------

uint32_t ElemStreamFileReader::Read(uint8_t* buffer, uint32_t n) {
    try {
        // Loading here and storing after the read is enough as long as one thread reads; the
        // progress merely loads the position. Two reading threads would get the same bytes.
        const int64_t position = m_position.load();
        const int64_t left = m_length - position;
        // The request is cut to what is left: with a length of 1000, a position of 900 and n of
        // 256 the count is 100. At or past the end it is 0 and the file is not touched.
        const uint32_t count = left <= 0 ? 0 : uint32_t(std::min<int64_t>(left, n));
        if (count == 0) return 0;
        // The offset is given from the start of the file, so the read does not depend on where the
        // file itself stands, and Rewind has nothing to do but set m_position to 0.
        const int32_t got = NVReadFile(m_file.get(), buffer, int32_t(count), position,
                                       kFilePosStart);
        m_position.store(position + got);
        // The bytes that did arrive are still returned; the flag is what tells this early end from
        // a regular one.
        if (uint32_t(got) < count) m_failed.store(true);  // the file is shorter than it was
        return uint32_t(got);
    } catch (...) {
        m_failed.store(true);
        return 0;
    }
}

HRESULT TSFileWriter::Write(const uint8_t* data, uint32_t n) {
    XError failure = QEL_GUARD([&] {
        // Close empties m_file, so a write that comes after it fails with this code rather than
        // use a closed file.
        if (!m_file) +XError("CORE_BAD_FILE_HANDLE");
        // Offset 0 from the end appends, so the order of the calls is the order of the bytes in
        // the stream.
        NVWriteFile(m_file.get(), data, int32_t(n), 0, kFilePosEnd);
    });
    if (failure.IsEmpty()) return S_OK;
    RecordFirstMuxError("MPEG2Muxer: %s", ExpandTopLevel(failure).c_str());
    return E_FAIL;
}

HRESULT TSFileWriter::Close() {
    // A second close answers S_OK and does nothing, which lets MultiplexToTransportStream close
    // the writer whether or not the library has.
    if (!m_file) return S_OK;
    // The handle is released before the close, so a close that fails is not tried again by the
    // destructor, and its failure can be reported from here.
    XError failure = QEL_GUARD([&] { NVCloseFile(m_file.release()); });
    if (failure.IsEmpty()) return S_OK;
    RecordFirstMuxError("MPEG2Muxer: %s", ExpandTopLevel(failure).c_str());
    return E_FAIL;
}

// The product is taken in 64 bits because samplesDone * 100 passes 32 bits after 42,949,672
// samples, about 15 minutes at 48 kHz. The cap at 100 is needed because RunExport counts whole
// seconds: a range of 10.4 seconds has a total of 480,000 but ends near 499,200, which would be
// 104 percent.
void MPEG1L2AudioExporterFileWriter::OutputData(const uint8_t* data, uint32_t n,
                                                uint32_t samplesDone, uint32_t samplesTotal) {
    // A total of 0 (a range under a second) shows no progress rather than
    // divide by it.
    const int32_t percent =
        samplesTotal == 0 ? 0
                          : int32_t(std::min<uint64_t>(100, uint64_t(samplesDone) * 100 / samplesTotal));
    // Asked before the write, so the data of a cancelled call is not written. The progress is also
    // shown for a call with no bytes.
    if (DisplayTherm(stx_func("Encoding Audio..."), percent, 100, true)) +XError("BASE_USER_ABORT");
    if (n > 0) NVWriteFile(mp_file, data, int32_t(n), 0, kFilePosEnd);
}

void MPEGFileWriter::OutputData(const uint8_t* data, int32_t size, const uint8_t* extra,
                                int32_t extraLength, bool) {
    // The extra bytes go directly behind the data, so both parts must be passed in stream order.
    // Either part may be empty.
    if (size > 0) NVWriteFile(mp_file, data, size, 0, kFilePosEnd);
    if (extra != nullptr && extraLength > 0)
        NVWriteFile(mp_file, extra, extraLength, 0, kFilePosEnd);
}

std::unique_ptr<MPEG1L2AudioExporterFileWriter> MakeMPEG1L2AudioExporterFileWriter(fileRec* file) {
    // OutputData appends at the end of the file, so content left in it would come before the new
    // stream. The caller keeps the file open for as long as the writer is fed.
    NVTruncateFile(file, 0);
    return std::make_unique<MPEG1L2AudioExporterFileWriter>(file);
}

std::unique_ptr<MPEGFileWriter> MakeMPEGFileWriter(fileRec* file) {
    NVTruncateFile(file, 0);
    return std::make_unique<MPEGFileWriter>(file);
}

std::unique_ptr<MPEG1L2AudioExporter> MakeMPEG1L2AudioExporter(
    MPEG1L2AudioExporterOutputHandler* outputHandler) {
    return std::make_unique<MPEG1L2AudioExporter>(outputHandler);
}

// --- choices -------------------------------------------------------------------

std::unique_ptr<HDVExportChoice> ChooseHdvType() {
    const QelTargetFormat& target = Qel_gTargetFormat();
    // The true rate is a floating-point number; it is turned into an exact rate first so that
    // rates such as 29.97 are matched without comparing doubles.
    const ExactEditRate_t rate = QelTargetFormat::TargetRate::GetExactRateFromTrueRate(target.trueRate);
    auto is = [&](ExactEditRate_t r) { return EqualExactEditRate(rate, r); };
    auto make = [](int32_t type, uint32_t mux, HDVMuxTableId table) {
        return std::make_unique<HDVExportChoice>(
            HDVExportChoice{type, mux, GetHDVMuxParameterTable(table)});
    };
    // Kind 1 takes the 720p rows, where 25 and 50 (and 29.97 and 59.94) are separate types. Any
    // other kind is handled as 1080 below.
    if (target.formatKind == 1) {
        if (is(ER_25)) return make(MPEGExportSetting::kHDV720p25, 11, HDVMuxTableId::P720_25);
        if (is(ER_50)) return make(MPEGExportSetting::kHDV720p50, 3, HDVMuxTableId::P720_50);
        if (is(ER_29_97))
            return make(MPEGExportSetting::kHDV720p2997, 12, HDVMuxTableId::P720_2997);
        if (is(ER_59_940))
            return make(MPEGExportSetting::kHDV720p5994, 4, HDVMuxTableId::P720_5994);
        +XError("unsupported HDV export format");
    }
    // The 1080 types are interlaced, two fields to a frame, so the rates pair up: a target of 50
    // gets the same 1080i25 type as a target of 25, and 59.94 the same as 29.97.
    if (is(ER_25) || is(ER_50))
        return make(MPEGExportSetting::kHDV1080i25, 5, HDVMuxTableId::I1080_25);
    if (is(ER_59_940) || is(ER_29_97))
        return make(MPEGExportSetting::kHDV1080i2997, 6, HDVMuxTableId::I1080_2997);
    +XError("unrecognized HDV type");
}

// The code selects the video settings in MPEGExportSetting and the bit depth and scan that
// RunExport asks of vcIs10Bit and vcProgressive. RunExport lets through just types that have a
// code here, so its code is never 0; other callers must expect 0.
uint32_t MpegProjectCode(int32_t projType) {
    switch (projType) {
    case 8: return 4029;
    case 11:
    case 20: return 4003;
    case 12:
    case 21: return 4004;
    case 17: return 4062;
    case 18: return 4002;
    case 23: return 4061;
    default: return 0;
    }
}

bool HasVideoAndAudioTracks(ATrackGroup* trackGroup, bool enabledTracksOnly) {
    AObjPtr<ATrackLabelList> tracks(
        CMGetTracks(trackGroup, enabledTracksOnly ? kCMTracksAll | kCMTracksEnabledOnly : kCMTracksAll));
    // The null test comes first, so a group that yields no track list answers false.
    return tracks.Get() != nullptr && tracks->CountKind(kTrackKindVideo) > 0 &&
           tracks->CountKind(kTrackKindAudio) > 0;
}

std::unique_ptr<AFileLocator> MakeSiblingLocator(const AFileLocator* destination,
                                                 const char16_t* extension) {
    if (destination == nullptr || extension == nullptr) return nullptr;
    char16_t path[kMaxPath];
    destination->GetFullPathUTF16(path, kMaxPath);
    const std::u16string full(path);
    // Both kinds of slash count as separators. Without any, the folder is empty and the whole path
    // is the name.
    const size_t separator = full.find_last_of(u"\\/");
    const std::u16string folder =
        separator == std::u16string::npos ? std::u16string() : full.substr(0, separator + 1);
    std::u16string name = full.substr(folder.size());
    if (name.size() >= kMaxName) {
        +XError("CORE_PATH_TOO_LONG").AddParam("int32 capacity", int32_t(kMaxName));
    }
    // The dot is looked for in the name alone, so dots in folders are left as they are. With
    // ".mpa", "/v1.2/clip" becomes "/v1.2/clip.mpa" and "/out/clip.v2.mov" becomes
    // "/out/clip.v2.mpa": just the last extension is replaced. A destination that already has the
    // wanted extension gives its own path.
    const size_t dot = name.rfind(u'.');
    if (dot != std::u16string::npos) name.resize(dot);
    name += extension;
    std::unique_ptr<AFileLocator> sibling(AFileLocator::New());
    // The whole new path or an error: a cut one could name another file.
    sibling->SetPathUTF16((folder + name).c_str());
    return sibling;
}

// --- the multiplex -------------------------------------------------------------

void MultiplexToTransportStream(const HDVExportChoice& choice, const AFileLocator* audioLocator,
                                const AFileLocator* videoLocator, const AFileLocator* tsLocator) {
    if (audioLocator == nullptr || videoLocator == nullptr || tsLocator == nullptr) return;
    UniqueFileRec audioFile(NVOpenFile(*audioLocator, kFileOpenRead, kReadPermissions));
    // The size is asked while audioFile still holds the handle; the reader takes the handle over
    // in the next step. The video file below is treated the same way.
    const int64_t audioLength = NVGetFileSize(audioFile.get());
    ElemStreamFileReader audioReader(std::move(audioFile), audioLength);
    UniqueFileRec videoFile(NVOpenFile(*videoLocator, kFileOpenRead, kReadPermissions));
    const int64_t videoLength = NVGetFileSize(videoFile.get());
    ElemStreamFileReader videoReader(std::move(videoFile), videoLength);
    // The library gets plain pointers to the readers and this writer, so they are declared before
    // the handle and stay alive until it is closed.
    TSFileWriter writer(OpenForWriting(*tsLocator));

    HDVTSMUXHANDLE handle = nullptr;
    HRESULT result = HDVTSMux_Open(&handle, &videoReader, &audioReader, choice.muxType, &writer,
                                   choice.table);
    // The context travels as a void pointer and MuxProgressCallback casts it straight back to
    // ElemStreamFileReader, so it must be exactly that type. It is the video reader because the
    // progress scale was computed from the video's length.
    if (result == S_OK) result = HDVTSMux_Run(&handle, MuxProgressCallback, &videoReader);
    if (result != S_OK) {
        // The text is fetched and copied before the handle is closed below. An open that left no
        // handle, or an empty text, falls back to the result code.
        const char* text = handle != nullptr ? HDVTSMux_FailureText(handle) : "";
        if (text != nullptr && *text != '\0')
            RecordFirstMuxError("MPEG2Muxer: %s", text);
        else
            RecordFirstMuxError("MPEG2Muxer: multiplex failed (0x%08X)", uint32_t(result));
    }
    if (handle != nullptr) HDVTSMux_Close(&handle);
    // Run closed it; a failed open did not.
    writer.Close();
}

// --- the export ----------------------------------------------------------------

namespace {

// Members are destroyed in reverse order, so even if CleanUp raises halfway the players go first,
// then the consumers, the strategy, the writers and exporter, and the files last. Keep that in
// mind when adding or moving a member.
struct ExportState {
    std::unique_ptr<HDVExportChoice> choice;
    std::unique_ptr<MPEGExportSetting> setting;
    AObjPtr<ATrackLabelList> tracks;
    std::unique_ptr<AFileLocator> audioLocator, videoLocator, tsLocator;
    UniqueFileRec audioFile, videoFile;
    std::unique_ptr<MPEG1L2AudioExporterFileWriter> audioWriter;
    std::unique_ptr<MPEG1L2AudioExporter> audioExporter;
    std::unique_ptr<MPEGFileWriter> videoWriter;
    std::unique_ptr<HDVVideoStrategy> strategy;
    std::vector<AObjSmartPtr> consumers;
    AObjPtr<AAttrList> mixdownContext;
    PlayOwner audioPlay, videoPlay;
    // The flags record what has been done, so CleanUp undoes no more than that.
    bool monitorOn = false;
    bool deleteElementary = false;
    bool muxStarted = false;
};

Qel_MonitorSettingInterface* Monitor() { return QELCallbackGlobals::gMonitorSettingInterfaceP; }

void CheckDiskSpace(const AFileLocator& destination, int32_t frames, double rate,
                    int32_t bitRate, std::set<std::string>* messages) {
    // Seconds times bits per second, as KiB rounded to the nearest. 1500 frames at 25 per second
    // and 25,000,000 bit/s are 60 seconds, 187,500,000 bytes or 183,105 KiB. The rate must not be
    // 0.
    const uint64_t kib =
        uint64_t(double(frames) / rate * double(bitRate) * 0.125 / 1024.0 + 0.5);
    // With 8 percent added and the result doubled, the example needs 395,506 KiB. The video file
    // stays on disk while the transport stream of similar size is written; the doubling applies
    // without a multiplex too.
    const uint64_t need = uint64_t(double(kib) * 1.08) * 2;
    if (NvCanCreateAFileOfThisSizeNoLimit(destination, need)) return;
    char text[512];
    // The translated text is used as the format, so a translation must keep its single %llu. The
    // shift turns KiB into MiB: 395,506 is shown as 386.
    std::snprintf(text, sizeof text, stx_func(kNeedsSpace), (unsigned long long)(need >> 10));
    RaiseProblem(text, messages);
}

void RunExport(ExportState& s, ATrackGroup* trackGroup, AFileLocator* destination, bool multiplex,
               bool enabledTracksOnly, bool keepDisabledAudio, bool offsetsFlag,
               Stereoscopic::SSProjectFormat_e stereoFormat, bool mixFlag,
               const PrecomputeChooser* chooser, std::set<std::string>* messages,
               int32_t start, int32_t frames) {
    Trace("Start MPEG export...\n");
    // The tracks, the project type and the disk space are checked before the first file is opened,
    // so a problem found there leaves nothing on disk.
    if (!HasVideoAndAudioTracks(trackGroup, enabledTracksOnly))
        RaiseProblem(stx_func(kNeedsTracks), messages);

    Trace("   Create elementary stream files \n");
    Trace("   Check project type \n");
    const int32_t projType = int32_t(Qel_gProjType());
    switch (projType) {
    case 8: case 11: case 12: case 17: case 18: case 21: case 23: break;
    default: RaiseProblem(stx_func(kNotSupported), messages);
    }
    // Set before any file is created, so a failure in the audio pass removes its file too. Without
    // a multiplex the elementary files are the product and are kept.
    s.deleteElementary = multiplex && !MPEGExportSetting::s_exportSetting.keepElementary;

    Trace("   Get HDV settings \n");
    s.choice = ChooseHdvType();
    const QelTargetFormat& target = Qel_gTargetFormat();
    const ExactEditRate_t exactRate =
        QelTargetFormat::TargetRate::GetExactRateFromTrueRate(target.trueRate);
    const uint32_t code = MpegProjectCode(projType);
    s.setting = std::make_unique<MPEGExportSetting>(code, Qel_gVideoFormat(), exactRate, false);
    // Has to come before the disk check, which reads the bit rate from these settings.
    s.setting->SetParameters(s.choice->settingType);

    Trace("   Check disk space \n");
    const double rate = target.trueRate;
    CheckDiskSpace(*destination, frames, rate, s.setting->GetVideoBitRate(), messages);

    // The argument is 5 for enabled tracks only and 1 for all tracks.
    s.tracks.Reset(CMGetTracks(trackGroup, int32_t(enabledTracksOnly) * 4 + 1));
    if (s.tracks.Get() == nullptr) +XError("ExportToMpegFile - enabledTracks is NULL");
    // Removes the labels from this export's own list; the track group is not changed. The mix
    // writer works from the group itself, so it is passed keepDisabledAudio separately.
    if (!keepDisabledAudio) {
        for (int32_t i = 0; i < trackGroup->GetNumTracks(); ++i) {
            const ATrack* track = trackGroup->GetTrack(i);
            const _TrackLabel_t label = trackGroup->GetTrackLabel(i);
            if (label.kind == kTrackKindAudio && IsTrackDisabled(track)) s.tracks->Remove(label);
        }
    }
    CheckAudioExportMixFormatMasterFader(trackGroup, s.tracks.Get(), AudioMixdownFormat_t(2),
                                         messages);
    const int32_t bitDepth = vcIs10Bit(code) ? 10 : 8;
    const bool progressive = vcProgressive(code) != 0;

    // Audio pass.
    s.audioLocator = MakeSiblingLocator(destination, kAudioExtension.c_str());
    if (!s.audioLocator) AObjSmartPtr::RaisePointeeNull();
    s.audioFile = OpenForWriting(*s.audioLocator);
    AudioMixDownControler::ClearFIFOcache();
    s.audioWriter = MakeMPEG1L2AudioExporterFileWriter(s.audioFile.get());
    s.audioExporter = MakeMPEG1L2AudioExporter(s.audioWriter.get());
    // Counts whole seconds: 260 frames at 25 per second are 10.4 seconds and give 10 * 48,000 =
    // 480,000 samples. The total serves the progress, not the length of the audio.
    uint64_t totalSamples = uint64_t(int64_t(double(frames) / rate)) * kSampleRate;
    // Under a second the whole seconds give 0: the exact count then.
    if (totalSamples == 0) totalSamples = uint64_t(double(frames) / rate * kSampleRate);
    s.audioExporter->SetTotalSamples(totalSamples);
    AudioExportMixWriter* mix = CreateGenAudioMixdownExportWriter(
        trackGroup, kAudioExportFileGeneric, start, start + frames, mixFlag, nullptr, kSampleRate,
        2, s.audioExporter.get(), AudioMixdownFormat_t(2), enabledTracksOnly, keepDisabledAudio,
        offsetsFlag);
    if (mix == nullptr) AObjSmartPtr::RaisePointeeNull();
    // s.consumers owns the consumers while the list holds plain pointers for the player. The list
    // ends with a null pointer, as the video list does.
    s.consumers.emplace_back(mix);
    std::vector<AConsumer*> list{mix};
    s.mixdownContext.Reset(DetermineCorrectPlayContextForMixDown(nullptr, nullptr, nullptr, kSampleRate));
    if (s.tracks->CountKind(kTrackKindMasterAudio) > 0) {
        SoundMasterConsumer* master = SoundMasterConsumer::New(s.tracks.Get(), double(kSampleRate), false);
        s.consumers.emplace_back(master);
        list.push_back(master);
    }
    list.push_back(nullptr);
    s.audioPlay.Reset(APlayContext::New(nullptr, list.data(), 1.0));
    if (s.mixdownContext.Get() != nullptr) s.audioPlay.play->SetAttributeList(s.mixdownContext.Get());
    s.audioPlay.play->SetTrackGroup(trackGroup);
    SetPlayerParamsForExport(s.audioPlay.play, bitDepth, progressive, stereoFormat, chooser,
                             nullptr, nullptr);
    Trace("   Start player for audio \n");
    PlayToEnd(s.audioPlay.play, start, frames, kAudioPlayFlags);
    // The player is disposed of before the consumers it feeds, and both are gone before the video
    // pass fills s.consumers again.
    s.audioPlay.Reset();
    s.consumers.clear();

    // Video pass.
    s.videoLocator = MakeSiblingLocator(destination, kVideoExtension.c_str());
    if (!s.videoLocator) AObjSmartPtr::RaisePointeeNull();
    s.videoFile = OpenForWriting(*s.videoLocator);
    s.tracks->SelectKinds(kTrackKindVideo, 0);
    std::vector<AConsumer*> videoList;
    if (s.tracks->CountKind(kTrackKindVideo) > 0) {
        Trace("   Create Video consumer \n");
        _TrackLabel_t label = NewTrackLabel(kTrackKindVideo, 1);
        s.tracks->GetNthOfKind(kTrackKindVideo, 1, label);
        videoVitals_t vitals;
        FindVideoVitals(trackGroup, 0, &vitals, nullptr);
        s.videoWriter = MakeMPEGFileWriter(s.videoFile.get());
        s.strategy = std::make_unique<HDVVideoStrategy>(s.setting.get(), s.videoWriter.get());
        GenVideoExpConsumer* video =
            GenVideoExpConsumer::New(label, vitals, s.strategy.get(), false, true, nullptr);
        s.consumers.emplace_back(video);
        videoList.push_back(video);
    }
    videoList.push_back(nullptr);
    s.videoPlay.Reset(APlayContext::New(nullptr, videoList.data(), 1.0));
    s.videoPlay.play->SetTrackGroup(trackGroup);
    SetPlayerParamsForExport(s.videoPlay.play, bitDepth, progressive, stereoFormat, chooser,
                             nullptr, nullptr);
    if (Qel_MonitorSettingInterface* monitor = Monitor()) {
        monitor->SetExportInProgress(true);
        // Set after the call, so that CleanUp switches the monitor back just when it was switched
        // here.
        s.monitorOn = true;
    }
    Trace("   Start player \n");
    PlayToEnd(s.videoPlay.play, start, frames, kVideoPlayFlags);

    ResetMuxProgress();
    // Closed explicitly so that a failing close is raised here, and before the multiplex opens the
    // same file for reading. The audio writer still holds the plain pointer, so nothing may feed
    // it from here on.
    NVCloseFile(s.audioFile.release());
    // The size has to be read while the file is still open; it sets the progress scale for the
    // multiplex.
    const int64_t videoLength = NVGetFileSize(s.videoFile.get());
    SetMuxProgressScale(videoLength);
    NVCloseFile(s.videoFile.release());
    // Without video bytes the callback never reaches its first MiB and would show nothing, so the
    // bar is set once here.
    if (videoLength == 0) DisplayTherm(stx_func(kMultiplexing), 99, 100, true);

    if (!multiplex) return;
    Trace("   Start multiplex \n");
    s.tsLocator = MakeSiblingLocator(destination, kTsExtension.c_str());
    // Set when the locator is known and just before the file is opened. A failure in an earlier
    // pass leaves it false, so CleanUp does not delete a transport stream from a previous export.
    s.muxStarted = true;
    MultiplexToTransportStream(*s.choice, s.audioLocator.get(), s.videoLocator.get(),
                               s.tsLocator.get());
    // The library has returned and its handle is closed, so raising is possible again.
    if (g_mux.hasError) +XError(stx_func(g_mux.error));
}

// Runs after success and failure alike and may find any member still unset, so each step has to
// cope with an export that stopped early.
void CleanUp(ExportState& s, bool failed) {
    Trace("   Export cleanup\n");
    // The players go before what they play into.
    s.videoPlay.Reset();
    s.audioPlay.Reset();
    if (AAttrList* context = s.mixdownContext.Detach()) context->Dispose();
    s.consumers.clear();
    // The strategy was built with plain pointers to the setting and the video writer, so it goes
    // before the setting.
    s.strategy.reset();
    s.setting.reset();
    if (s.monitorOn) {
        if (Qel_MonitorSettingInterface* monitor = Monitor()) monitor->SetExportInProgress(false);
    }
    AudioMixDownControler::ClearFIFOcache();
    s.tracks.Reset(nullptr);
    // After a full run both handles are already released and this does nothing. After a failure it
    // closes the files, so that they are closed before they are deleted below.
    s.audioFile.reset();
    s.videoFile.reset();
    if (s.deleteElementary) {
        if (s.audioLocator && s.audioLocator->Exists()) s.audioLocator->Delete();
        if (s.videoLocator && s.videoLocator->Exists()) s.videoLocator->Delete();
    }
    // A transport stream of a failed export is no stream.
    if (failed && s.muxStarted && s.tsLocator && s.tsLocator->Exists()) s.tsLocator->Delete();
    Trace("MPEG export done.\n");
}

}  // namespace

void ExportToMpegFile(ATrackGroup* trackGroup, AFileLocator* destination, bool multiplex,
                      bool enabledTracksOnly, bool keepDisabledAudio, bool offsetsFlag,
                      Stereoscopic::SSProjectFormat_e stereoFormat, bool mixFlag,
                      const PrecomputeChooser* chooser, std::set<std::string>* messages) {
    if (trackGroup == nullptr || destination == nullptr) return;
    int32_t start = 0, end = 0;
    // The end is exclusive: start 100 and end 350 give 250 frames.
    GetExportOffsets(trackGroup, 0, &start, &end, offsetsFlag);
    const int32_t frames = end - start;

    ExportState state;
    XError kept = QEL_GUARD([&] {
        RunExport(state, trackGroup, destination, multiplex, enabledTracksOnly, keepDisabledAudio,
                  offsetsFlag, stereoFormat, mixFlag, chooser, messages, start, frames);
    });
    // Guarded separately, so that a failure while cleaning up cannot hide the one that stopped the
    // export; it counts only if the export itself succeeded.
    XError cleanup = QEL_GUARD([&] { CleanUp(state, !kept.IsEmpty()); });
    if (kept.IsEmpty()) kept = cleanup;
    if (kept.IsEmpty()) return;
    // These two codes go to the caller unchanged, with no dialog. Any other failure is reduced to
    // its text, which is raised for a caller with messages or shown in a dialog otherwise.
    if (kept.FindCode("AUDIO_EXPORT_CANNOT_PROCEED") || kept.FindCode("BASE_USER_ABORT"))
        xraisexerror(kept);
    const std::string text = ExpandTopLevel(kept);
    if (messages != nullptr) +XError(text);
    UIdialog(text.c_str(), stx_func("OK"), 1, 0, nullptr, true, __FILE__);
    +XError("BASE_USER_ABORT");
}

// --- console commands ----------------------------------------------------------

void InitializeMpegExportConsoleCommands() {
    // If a registration raises, std::call_once does not count the call as done and the next caller
    // runs it again from the first command.
    std::call_once(g_consoleOnce, [] {
        AddCommandDef("MpegExportOptions", "str option",
                      [](const ConsoleArgs& args) { MPEGExportSetting::MpegExportOptions(args); },
                      stx_func("Flip MPEG Export Option.\n"
                               "    verbose - turn on/off debug messages.\n"
                               "    elementary - turn on/off elementary stream keeping.\n"
                               "    splicing - turn on/off splicing.\n"
                               "    VBV - observe/ignore VBV constraint.\n"));
        AddCommandDef("StavroOptions",
                      "Boolean overrideStavroQual, uint32 stavroQual, Boolean sceneDetection",
                      [](const ConsoleArgs& args) { MPEGExportSetting::StavroOptions(args); },
                      "Change MPEG Export Stavro Encoder Options.");
    });
}
