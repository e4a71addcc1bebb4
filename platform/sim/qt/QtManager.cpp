// The QuickTime wrapper component and its export manager: every operation is
// counted against the fault plan and logged as a call of "qt", then handed
// to the movie writer (QtMovie.h).

#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "core/FileLocator.h"
#include "core/FourCC.h"
#include "nux/SimObject.h"
#include "qelsim/Qt.h"

#include "qt/QtSession.h"
#include "qt/QtSim.h"
#include "sim/Kit.h"

namespace qelsim::detail {

// A specialisation has to be declared before anything instantiates the template for that type, so
// both stand ahead of the classes built on these interfaces.
template <>
struct InterfaceId<QTWrapper::IQTExportManager> {
    static constexpr _nuxUID value = NUXUIDFromString("6B1D2E80-3C4F-4A57-9B21-0E5D7C9A4F11");
};
// This id is taken from the interface's own constant instead of being spelled out again, so the
// two cannot drift apart.
template <>
struct InterfaceId<QTWrapper::IQTWrapper> {
    static constexpr _nuxUID value = QTWrapper::IID_IQTWrapper;
};

}  // namespace qelsim::detail

namespace qelsim::qtsim {
namespace {

using namespace QTWrapper;

std::string FourCharText(uint32_t code) {
    std::string text = "'";
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xFF);
        text.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    }
    return text + "'";
}

// The POSIX path of a host path in a string object ("" for none or a path
// the file locator refuses).
std::string PathText(INUXString* text) {
    const char* utf8 = nullptr;
    // The order matters: the object is tested before it is called, the call's result before the
    // pointer, and the pointer before its first character. An empty string ends here and never
    // reaches the locator.
    if (!text || NUXFAILED(text->GetUTF8(&utf8)) || !utf8 || !*utf8) return {};
    try {
        const std::unique_ptr<AFileLocator> locator(AFileLocator::New());
        locator->SetPath(utf8);
        return locator->GetPosixPath();
    } catch (...) {
        // A path the locator throws on reads like no path at all, so the session's own handling of
        // an empty path decides the result. Left to escape, the exception would become kQTInternal
        // in Slot instead.
        return {};
    }
}

// The text of a string object, as it is.
std::string PlainText(INUXString* text) {
    // A null object, a failed read and an empty string all come back as "". A caller that must
    // tell null apart has to test for it first, as SetSourceIDText does.
    const char* utf8 = nullptr;
    if (!text || NUXFAILED(text->GetUTF8(&utf8)) || !utf8) return {};
    return utf8;
}

// Renders a string argument for the log, keeping apart the cases the two functions above merge:
// null is (null), a failed read is (unreadable), and an empty string is a pair of quotes. The text
// is logged as the caller passed it, not as the POSIX path the session gets.
std::string Text(INUXString* text) {
    if (!text) return "(null)";
    const char* utf8 = nullptr;
    if (NUXFAILED(text->GetUTF8(&utf8)) || !utf8) return "(unreadable)";
    return std::string("\"") + utf8 + "\"";
}

// Decimal text for the log. std::to_string has no 16-bit overload, so an int16_t is promoted to
// int and keeps its sign, and an int64_t offset keeps its full width. A bool would print as 0 or
// 1, which is why those go through Flag.
template <class T>
std::string Num(T value) {
    return std::to_string(value);
}

std::string Flag(bool value) { return value ? "true" : "false"; }

// The longest result, 0x and eight digits with the terminator, takes 11 of the 16 bytes. Signed
// callers cast to the unsigned type of their own width first: an int16_t of -256 cast to uint16_t
// logs as 0xFF00, where sign extension would give 0xFFFFFF00.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// Declared ahead because the registry below holds pointers to a class that in turn uses the
// registry in its constructor and destructor.
class ExportManager;

// Every manager alive, so that a reset returns each to its initial state.
struct Managers {
    // Guards alive, and is held for the whole of a reset or a SetSoundFormat call, not just the
    // lookup. It is not recursive, so code run under it must not create or destroy a manager,
    // since both lock it again.
    std::mutex mutex;
    std::set<ExportManager*> alive;
};
// Allocated once on first use and deliberately never deleted: a manager released during static
// destruction can still lock the mutex and erase itself. The function-local static also makes it
// usable from other static initialisers, whatever their order.
Managers& managers() {
    static auto* m = new Managers;
    return *m;
}

// The scriptable face of one Session. Each interface method turns its arguments into log text and
// passes a lambda with the real work to Slot, so counting, planned faults, exceptions and logging
// are handled in one place. Arguments the session has no use for still appear in the log. A new
// operation should follow the same pattern, or it will be missing from the fault plan and the log.
class ExportManager : public nuxsim::SimObject<IQTExportManager> {
public:
    // The members are built before this body runs, so a reset on another thread that finds the
    // pointer in the set meets a complete session.
    ExportManager() : SimObject(false) {
        std::lock_guard lock(managers().mutex);
        managers().alive.insert(this);
    }
    // Runs before m_session is destroyed, so whoever looks through the set under the lock finds
    // only managers whose session still exists.
    ~ExportManager() override {
        std::lock_guard lock(managers().mutex);
        managers().alive.erase(this);
    }

    // Clears the session but keeps the object, so interface pointers held by callers stay usable
    // after a reset. It bypasses Slot and leaves no log entry.
    void Reset() { m_session.Reset(); }
    // The manager's work, for the stand-ins' own calls (SetSoundFormat).
    Session& GetSession() { return m_session; }

    // Only the path reaches the session; creator, script and flags are logged and have no further
    // effect.
    int32_t CreateMovieStorage(INUXString* path, uint32_t creator, int32_t script,
                               uint32_t flags) override {
        return Slot("CreateMovieStorage",
                    {Text(path), FourCharText(creator), Num(script), Hex(flags)},
                    [&] { return m_session.CreateMovieStorage(PathText(path)); });
    }
    int32_t CloseMovieStorage() override {
        return Slot("CloseMovieStorage", {}, [&] { return m_session.CloseMovieStorage(); });
    }
    int32_t UpdateMovieInStorage() override {
        return Slot("UpdateMovieInStorage", {}, [&] { return m_session.UpdateMovieInStorage(); });
    }
    int32_t SetFieldOrder(int32_t fieldOneTopped) override {
        return Slot("SetFieldOrder", {Num(fieldOneTopped)},
                    [&] { return m_session.SetFieldOrder(fieldOneTopped); });
    }
    // Sizes are 16.16 fixed point and the volume is 8.8, hence hexadecimal in the log: a width of
    // 1920 shows as 0x7800000 and a volume of 1.0 as 0x100. The session receives the fixed-point
    // values unconverted.
    int32_t NewMovieTrack(int32_t width16_16, int32_t height16_16, int16_t volume8_8,
                          int32_t* trackId) override {
        return Slot(
            "NewMovieTrack",
            {Hex(uint32_t(width16_16)), Hex(uint32_t(height16_16)), Hex(uint16_t(volume8_8))},
            [&] { return m_session.NewMovieTrack(width16_16, height16_16, volume8_8, trackId); });
    }
    int32_t NewTrackMedia(int32_t trackId, uint32_t mediaType, int32_t timeScale) override {
        return Slot("NewTrackMedia", {Num(trackId), FourCharText(mediaType), Num(timeScale)},
                    [&] { return m_session.NewTrackMedia(trackId, mediaType, timeScale); });
    }
    int32_t SetMovieTimeScale(int32_t timeScale) override {
        return Slot("SetMovieTimeScale", {Num(timeScale)},
                    [&] { return m_session.SetMovieTimeScale(timeScale); });
    }
    int32_t SetAspectRatio(int16_t horizontal, int16_t vertical) override {
        return Slot("SetAspectRatio", {Num(horizontal), Num(vertical)},
                    [&] { return m_session.SetAspectRatio(horizontal, vertical); });
    }
    int32_t SetSourceIDText(INUXString* text) override {
        return Slot("SetSourceIDText", {Text(text)}, [&] {
            // Null is refused here because PlainText would turn it into "", which is passed on as
            // a valid, empty text.
            return text ? m_session.SetSourceIDText(PlainText(text)) : kQTParamErr;
        });
    }
    int32_t AddTimecodeTrack(int16_t hours, int16_t minutes, int16_t seconds, int16_t frames,
                             int32_t timeScale, int32_t frameDuration, bool dropFrame) override {
        return Slot("AddTimecodeTrack",
                    {Num(hours), Num(minutes), Num(seconds), Num(frames), Num(timeScale),
                     Num(frameDuration), Flag(dropFrame)},
                    [&] {
                        return m_session.AddTimecodeTrack(hours, minutes, seconds, frames,
                                                          timeScale, frameDuration, dropFrame);
                    });
    }
    int32_t CreateRefTrackFromAudioMix(INUXString* path, int32_t rate) override {
        return Slot("CreateRefTrackFromAudioMix", {Text(path), Num(rate)},
                    [&] { return m_session.CreateRefTrackFromAudioMix(PathText(path), rate); });
    }
    // The quality is logged but not handed on, so it does not influence the filler file.
    int32_t CreateDVFillerFile(int32_t trackId, bool pal, int32_t frameCount, int32_t width,
                               int32_t height, int32_t quality, INUXString* path) override {
        return Slot("CreateDVFillerFile",
                    {Num(trackId), Flag(pal), Num(frameCount), Num(width), Num(height),
                     Num(quality), Text(path)},
                    [&] {
                        return m_session.CreateDVFillerFile(trackId, pal, frameCount, width,
                                                            height, PathText(path));
                    });
    }
    // The session is told only which track is meant; the preload values and hints are kept in the
    // log alone.
    int32_t SetTrackLoadSettings(int32_t trackId, int32_t preloadTime, int32_t preloadDuration,
                                 int32_t preloadFlags, int32_t defaultHints) override {
        return Slot("SetTrackLoadSettings",
                    {Num(trackId), Num(preloadTime), Num(preloadDuration), Num(preloadFlags),
                     Hex(uint32_t(defaultHints))},
                    [&] { return m_session.SetTrackLoadSettings(trackId); });
    }
    // Begin and End share one session call and differ only in the flag, so the rules about editing
    // state belong in Session::SetMediaEditing.
    int32_t BeginMediaEdits(int32_t trackId) override {
        return Slot("BeginMediaEdits", {Num(trackId)},
                    [&] { return m_session.SetMediaEditing(trackId, true); });
    }
    int32_t EndMediaEdits(int32_t trackId) override {
        return Slot("EndMediaEdits", {Num(trackId)},
                    [&] { return m_session.SetMediaEditing(trackId, false); });
    }
    int32_t AddMediaDataRef(INUXString* path, INUXString* localPath, int32_t trackId,
                            int16_t* dataRefIndex) override {
        return Slot("AddMediaDataRef", {Text(path), Text(localPath), Num(trackId)}, [&] {
            // Cleared before the session is asked, so a failure that writes nothing leaves 0 and
            // not a stale index. A planned fault skips this body and leaves the caller's value as
            // it was.
            if (dataRefIndex) *dataRefIndex = 0;
            // A path this machine cannot reach (a network path) is followed
            // as its local path.
            std::string target = PathText(path);
            // The fallback applies when the first path is null, empty, unreadable or refused by
            // the locator, not when the file is merely absent. If both fail, the session gets an
            // empty target.
            if (target.empty()) target = PathText(localPath);
            return m_session.AddMediaDataRef(target, trackId, dataRefIndex);
        });
    }
    int32_t InsertMediaIntoTrack(int32_t trackId, int32_t trackStart, int32_t mediaTime,
                                 int32_t mediaDuration, int32_t rate16_16) override {
        return Slot("InsertMediaIntoTrack",
                    {Num(trackId), Num(trackStart), Num(mediaTime), Num(mediaDuration),
                     Hex(uint32_t(rate16_16))},
                    [&] {
                        return m_session.InsertMediaIntoTrack(trackId, trackStart, mediaTime,
                                                              mediaDuration, rate16_16);
                    });
    }
    int32_t GetTrackDuration(int32_t trackId, int32_t* duration) override {
        return Slot("GetTrackDuration", {Num(trackId)},
                    [&] { return m_session.GetTrackDuration(trackId, duration); });
    }
    int32_t GetMediaDuration(int32_t trackId, int32_t* duration) override {
        return Slot("GetMediaDuration", {Num(trackId)},
                    [&] { return m_session.GetMediaDuration(trackId, duration); });
    }
    int32_t DisposeMovieTrack(int32_t trackId) override {
        return Slot("DisposeMovieTrack", {Num(trackId)},
                    [&] { return m_session.DisposeMovieTrack(trackId); });
    }
    // Of the twenty arguments all are logged but just seven describe the source to the session. To
    // make another one take effect, Session::VideoSource needs a field for it.
    int32_t SetupVideoDataSource(int32_t sourceKind, uint32_t makerCompression, int32_t sourceType,
                                 uint32_t fourChar, int32_t videoFormatCode, bool makerCodec,
                                 bool keepLevels, bool progressive, int16_t width, int16_t height,
                                 int32_t displayValue, int16_t storedWidth, int16_t storedHeight,
                                 int16_t dataRefIndex, int16_t fieldCount, int16_t depth,
                                 int32_t temporalQuality, int32_t spatialQuality,
                                 int32_t keyFrameRate, bool is4x3) override {
        return Slot(
            "SetupVideoDataSource",
            {Num(sourceKind),      Hex(makerCompression), Num(sourceType),   FourCharText(fourChar),
             Num(videoFormatCode), Flag(makerCodec),      Flag(keepLevels),  Flag(progressive),
             Num(width),           Num(height),           Num(displayValue), Num(storedWidth),
             Num(storedHeight),    Num(dataRefIndex),     Num(fieldCount),   Num(depth),
             Num(temporalQuality), Num(spatialQuality),   Num(keyFrameRate), Flag(is4x3)},
            [&] {
                // The fields are filled by position, and depth comes before dataRefIndex and
                // fieldCount, unlike in the parameter list. All three are int16_t, so a swap would
                // compile without a complaint.
                return m_session.SetupVideoDataSource(Session::VideoSource{
                    sourceKind, fourChar, width, height, depth, dataRefIndex, fieldCount});
            });
    }
    // Ends in the same session call as CreateImageDescription below, with the same four values;
    // only the log name and the logged arguments differ.
    int32_t CreateVideoFormatImageDescription(uint32_t fourChar, int16_t width, int16_t height,
                                              int16_t fieldCount, int32_t displayValue,
                                              int32_t formatCode, bool keepLevels, bool progressive,
                                              uint32_t makerCompression, bool is4x3) override {
        return Slot(
            "CreateVideoFormatImageDescription",
            {FourCharText(fourChar), Num(width), Num(height), Num(fieldCount), Num(displayValue),
             Num(formatCode), Flag(keepLevels), Flag(progressive), Hex(makerCompression),
             Flag(is4x3)},
            [&] { return m_session.CreateImageDescription(fourChar, width, height, fieldCount); });
    }
    int32_t CreateImageDescription(uint32_t fourChar, int16_t width, int16_t height,
                                   int16_t fieldCount, int32_t displayValue, int32_t formatCode,
                                   bool keepLevels, bool progressive, uint16_t familyProfile,
                                   uint32_t chromaCode, uint32_t bitDepthCode,
                                   uint16_t colourSpaceCode, int32_t reserved1, int32_t reserved2,
                                   int32_t reserved3) override {
        return Slot(
            "CreateImageDescription",
            {FourCharText(fourChar), Num(width), Num(height), Num(fieldCount), Num(displayValue),
             Num(formatCode), Flag(keepLevels), Flag(progressive), Num(familyProfile),
             Num(chromaCode), Num(bitDepthCode), Num(colourSpaceCode), Num(reserved1),
             Num(reserved2), Num(reserved3)},
            [&] { return m_session.CreateImageDescription(fourChar, width, height, fieldCount); });
    }
    // Does the same as FinishVideoSource further down; the two can be told apart only by their
    // names in the fault plan and the log.
    int32_t DisposeVideoSource() override {
        return Slot("DisposeVideoSource", {}, [&] { return m_session.EndVideoSource(); });
    }
    // There is nothing to do for this call, but going through Slot still lets a test see it or
    // plan a failure for it.
    int32_t NoteNextSample(int32_t makerCompression, int32_t size, int32_t kind) override {
        return Slot("NoteNextSample", {Num(makerCompression), Num(size), Num(kind)},
                    [] { return kQTNoErr; });
    }
    int32_t CreateSampleTable(int32_t timeScale) override {
        return Slot("CreateSampleTable", {Num(timeScale)},
                    [&] { return m_session.CreateSampleTable(timeScale); });
    }
    int32_t EndSampleTable(int32_t trackId) override {
        return Slot("EndSampleTable", {Num(trackId)},
                    [&] { return m_session.EndSampleTable(trackId); });
    }
    int32_t AddSampleReferencesToTable(int64_t dataOffset, int32_t size, int32_t duration,
                                       int64_t displayOffset, int32_t flags) override {
        return Slot(
            "AddSampleReferencesToTable",
            {Num(dataOffset), Num(size), Num(duration), Num(displayOffset), Hex(uint32_t(flags))},
            [&] {
                return m_session.AddSampleReference(dataOffset, size, duration, displayOffset,
                                                    flags);
            });
    }
    // The time scale is logged but not passed to the session. Positions, counts and offsets stay
    // 64-bit all the way, so values beyond 4 GB are not cut.
    int32_t StartAudioSamplesRefList(int32_t trackId, int32_t timeScale, int32_t sampleBits,
                                     int32_t channels, bool littleEndian, int16_t dataRefIndex,
                                     int64_t start, int64_t count, int64_t dataOffset) override {
        return Slot(
            "StartAudioSamplesRefList",
            {Num(trackId), Num(timeScale), Num(sampleBits), Num(channels), Flag(littleEndian),
             Num(dataRefIndex), Num(start), Num(count), Num(dataOffset)},
            [&] {
                return m_session.StartAudioSamplesRefList(trackId, sampleBits, channels,
                                                          littleEndian, dataRefIndex, start, count,
                                                          dataOffset);
            });
    }
    int32_t OpenMovieStorage(INUXString* path, int32_t flag) override {
        return Slot("OpenMovieStorage", {Text(path), Num(flag)},
                    [&] { return m_session.OpenMovieStorage(PathText(path)); });
    }
    int32_t FinishReopenedMovie() override {
        return Slot("FinishReopenedMovie", {}, [&] { return m_session.FinishReopenedMovie(); });
    }
    // Subtype, manufacturer and codec select the component; type, flags and rate are only logged.
    int32_t SetExportComponent(uint32_t type, uint32_t subtype, uint32_t manufacturer,
                               uint32_t flags, uint32_t codec, int32_t rate16_16) override {
        return Slot("SetExportComponent",
                    {FourCharText(type), FourCharText(subtype), FourCharText(manufacturer),
                     Hex(flags), FourCharText(codec), Hex(uint32_t(rate16_16))},
                    [&] { return m_session.SetExportComponent(subtype, manufacturer, codec); });
    }
    int32_t ClearExportComponent() override {
        return Slot("ClearExportComponent", {}, [&] {
            m_session.ClearExportComponent();
            return kQTNoErr;
        });
    }
    int32_t GetExportFileType(uint32_t* fileType) override {
        return Slot("GetExportFileType", {}, [&] {
            // Checked inside the body and not before Slot, so a call with a null pointer is still
            // counted and logged, with kQTParamErr as its result. The other getters do the same.
            if (!fileType) return kQTParamErr;
            *fileType = m_session.Component().fileType;
            return kQTNoErr;
        });
    }
    // The log records whether a callback was given, not its address, which would differ from run
    // to run. Null is passed on to the session like any other value.
    int32_t SetProgressCallback(IQTProgressCallback* callback) override {
        return Slot("SetProgressCallback", {Flag(callback != nullptr)}, [&] {
            m_session.SetProgressCallback(callback);
            return kQTNoErr;
        });
    }
    int32_t EndExport() override {
        return Slot("EndExport", {}, [&] {
            m_session.EndExport();
            return kQTNoErr;
        });
    }
    int32_t SetDataCallback(IQTExportDataCallback* callback) override {
        return Slot("SetDataCallback", {Flag(callback != nullptr)}, [&] {
            m_session.SetDataCallback(callback);
            return kQTNoErr;
        });
    }
    int32_t ClearDataCallback() override {
        return Slot("ClearDataCallback", {}, [&] {
            m_session.SetDataCallback(nullptr);
            return kQTNoErr;
        });
    }
    int32_t ExportFromProcedures(INUXString* path, int32_t* status) override {
        return Slot("ExportFromProcedures", {Text(path)}, [&] {
            // The export has two results. Its own outcome goes to *status while the call returns
            // kQTNoErr, so a caller must look at both. The pointer is tested first, so no export
            // runs whose outcome could not be reported.
            if (!status) return kQTParamErr;
            *status = m_session.ExportFromProcedures(PathText(path));
            return kQTNoErr;
        });
    }
    int32_t AddMediaSample(int32_t trackId, const char* const* data, int32_t dataOffset,
                           int32_t size, int32_t duration, int32_t numberOfSamples, int32_t flags,
                           int32_t* sampleTime) override {
        // The data comes through a pointer to a pointer. The log entry is true only when both
        // levels are non-null, and the pointer is handed on in either case.
        return Slot("AddMediaSample",
                    {Num(trackId), Flag(data && *data), Num(dataOffset), Num(size), Num(duration),
                     Num(numberOfSamples), Hex(uint32_t(flags))},
                    [&] {
                        return m_session.AddMediaSample(trackId, data, dataOffset, size, duration,
                                                        numberOfSamples, flags, sampleTime);
                    });
    }
    int32_t AddDataSource(int32_t* trackId, uint32_t mediaType, uint32_t exportType,
                          int32_t timeScale) override {
        // The track id is read for the log before the session runs, so the entry shows the value
        // the caller brought in, not the one it may get back. The export type is logged only.
        return Slot("AddDataSource",
                    {trackId ? Num(*trackId) : "(null)", FourCharText(mediaType),
                     FourCharText(exportType), Num(timeScale)},
                    [&] { return m_session.AddDataSource(trackId, mediaType, timeScale); });
    }
    int32_t FinishVideoSource() override {
        return Slot("FinishVideoSource", {}, [&] { return m_session.EndVideoSource(); });
    }
    int32_t SetVideoExportSettings(uint32_t codec, int16_t depth, uint32_t quality,
                                   bool sameAsSource, int16_t width, int16_t height) override {
        return Slot("SetVideoExportSettings",
                    {FourCharText(codec), Num(depth), Num(quality), Flag(sameAsSource), Num(width),
                     Num(height)},
                    [&] {
                        // The codec is the one setting that is kept; depth, quality, size and
                        // sameAsSource end in the log.
                        m_session.SetExportCodec(codec);
                        return kQTNoErr;
                    });
    }
    int32_t PrepareExportCleanup() override {
        return Slot("PrepareExportCleanup", {}, [] { return kQTNoErr; });
    }
    int32_t CheckExportComponent(uint32_t* componentSubType, uint32_t* componentManufacturer,
                                 const void* settings, int32_t settingsSize, uint32_t* codec,
                                 int16_t* depth, uint32_t* quality, uint32_t* keyFrameRate,
                                 double* frameRate, uint32_t* dataRate, uint8_t* fastStart,
                                 int32_t* warn) override {
        // These texts are built before the body's checks, so each pointer is tested here on its
        // own. A null codec is logged as (null) and then refused in the body.
        return Slot(
            "CheckExportComponent",
            {componentSubType ? FourCharText(*componentSubType) : "(null)",
             componentManufacturer ? FourCharText(*componentManufacturer) : "(null)",
             Num(settingsSize), codec ? FourCharText(*codec) : "(null)"},
            [&] {
                // Null settings are accepted with a size of 0 and refused with a positive one; a
                // negative size is refused in either case. The two component pointers and warn are
                // not tested here but passed to the session.
                if (!codec || !depth || !quality || !keyFrameRate || !frameRate || !dataRate ||
                    !fastStart || settingsSize < 0 || (settingsSize > 0 && !settings)) {
                    return kQTParamErr;
                }
                const int32_t result =
                    m_session.CheckExportComponent(componentSubType, componentManufacturer, warn);
                // The codec is taken over only after the check succeeds, so a refused component
                // leaves the earlier export codec in force.
                if (result == 0) m_session.SetExportCodec(*codec);
                return result;
            });
    }
    int32_t GetExportComponentDefaults(uint32_t* codec, int16_t* depth, uint32_t* quality,
                                       uint32_t* keyFrameRate, double* frameRate,
                                       uint32_t* dataRate, uint8_t* fastStart) override {
        return Slot("GetExportComponentDefaults", {}, [&] {
            // All seven outputs are tested before the first is written, so a refused call changes
            // none of them.
            if (!codec || !depth || !quality || !keyFrameRate || !frameRate || !dataRate ||
                !fastStart) {
                return kQTParamErr;
            }
            *codec = FourCC("jpeg");
            *depth = 24;
            *quality = 0x200;
            *keyFrameRate = 0;
            *frameRate = 0.0;
            *dataRate = 0;
            *fastStart = 0;
            return kQTNoErr;
        });
    }
    int32_t GetExportComponentFlags(uint32_t* flags) override {
        return Slot("GetExportComponentFlags", {}, [&] {
            if (!flags) return kQTParamErr;
            *flags = m_session.Component().flags;
            return kQTNoErr;
        });
    }
    int32_t GetExportComponentSubType(uint32_t* subType) override {
        return Slot("GetExportComponentSubType", {}, [&] {
            if (!subType) return kQTParamErr;
            *subType = m_session.Component().subType;
            return kQTNoErr;
        });
    }
    int32_t IsAudioCodecSupported(bool* supported) override {
        return Slot("IsAudioCodecSupported", {}, [&] {
            if (!supported) return kQTParamErr;
            *supported = m_session.Component().audioCodecSupported;
            return kQTNoErr;
        });
    }
    int32_t AddImageDescriptionAtoms(const char* colourXml, int32_t colourLength,
                                     const char* boundsXml, int32_t boundsLength) override {
        // Only the two lengths are logged, not the XML itself.
        return Slot("AddImageDescriptionAtoms", {Num(colourLength), Num(boundsLength)}, [&] {
            return m_session.AddImageDescriptionAtoms(colourXml, colourLength, boundsXml,
                                                      boundsLength);
        });
    }
    int32_t SetVideoPresent(bool present) override {
        return Slot("SetVideoPresent", {Flag(present)}, [] { return kQTNoErr; });
    }
    int32_t RequestPixelFormat(uint32_t pixelFormat) override {
        // Answers from PixelFormatAccepted alone: the session is not touched and the accepted
        // format is not remembered.
        return Slot("RequestPixelFormat", {FourCharText(pixelFormat)},
                    [&] { return PixelFormatAccepted(pixelFormat) ? kQTNoErr : kQTParamErr; });
    }

private:
    // Counts and logs one operation; a planned fault answers (or raises)
    // without the body. The body's exceptions never leave the component.
    template <class Body>
    int32_t Slot(const char* name, std::vector<std::string> arguments, Body&& body) {
        int32_t result = kQTNoErr;
        // Counting comes first, so calls the body later refuses count too. With a planned result
        // the body is skipped and outputs keep the caller's values. This stands outside the try,
        // so an exception raised by the plan does reach the caller, and no log entry is written.
        if (auto planned = detail::CountCall(kQtComponent, name)) {
            result = *planned;
        } else {
            try {
                result = body();
            } catch (...) {
                // Turns any exception into a result code. Outputs the body wrote before the throw
                // are not undone.
                result = kQTInternal;
            }
        }
        // Logged last because the result is part of the entry. If a body leads to another
        // operation, for example through a callback, the inner call is therefore logged before the
        // outer one, though it was counted after it.
        detail::LogCall(
            LoggedCall{kQtComponent, name, std::move(arguments), std::to_string(result), 0});
        return result;
    }

    Session m_session;
};

// The entry object, which owns at most one export manager and hands out that same one on each
// request.
class WrapperComponent : public nuxsim::SimObject<IQTWrapper> {
public:
    WrapperComponent() : SimObject(false) {}

    int32_t GetExportManager(IQTExportManager** manager) override {
        // Returns before counting, so unlike the manager's own operations a call with a null
        // pointer leaves no trace in the fault plan or the log.
        if (!manager) return NUX_E_POINTER;
        *manager = nullptr;
        int32_t result = NUX_S_OK;
        if (auto planned = detail::CountCall(kQtComponent, "GetExportManager")) {
            result = *planned;
        } else {
            // Created on the first successful request and kept, so later requests see the same
            // session with its state. The caller gets a reference of its own on top of the one
            // held here, and has to release it.
            if (!m_manager) m_manager.Attach(AddRefed(new ExportManager));
            *manager = m_manager.Get();
            (*manager)->AddRef();
        }
        detail::LogCall(
            LoggedCall{kQtComponent, "GetExportManager", {}, std::to_string(result), 0});
        return result;
    }

private:
    // Takes the reference that m_manager will own before the pointer is attached; the caller's
    // reference in GetExportManager is separate.
    static ExportManager* AddRefed(ExportManager* manager) {
        manager->AddRef();
        return manager;
    }

    NUXPtr<ExportManager> m_manager;
};

// Runs with the registry locked for the whole loop, so the set cannot change under the iteration.
// Session::Reset must therefore not lead to a manager being created or released for the last time.
const ResetRegistrar g_reset([] {
    std::lock_guard lock(managers().mutex);
    for (ExportManager* manager : managers().alive) manager->Reset();
});

constexpr _nuxUID kWrapperImplClassId = NUXUIDFromString("5D0E3C41-2B7A-4C55-9E0F-6A1B2C3D4E31");

}  // namespace

// Registers the wrapper class alone; an export manager is not made through a class factory here
// but through GetExportManager.
void AddQtWrapperClasses(const nuxsim::BuiltInClassAdder& add) {
    add(nuxsim::NewBuiltInDefinition(CLSID_QTWrapper, kWrapperImplClassId, u"QuickTime Wrapper"),
        kWrapperImplClassId,
        NUXPtr<INUXClassFactory>(new nuxsim::SimClassFactory<WrapperComponent>()));
}

// Compares the pointer with the managers alive and never dereferences it, so null or a foreign
// implementation gives kQTParamErr. The lock is held through the session call, which keeps a found
// manager from leaving the registry meanwhile. The call bypasses Slot, so it is neither counted
// nor logged.
int32_t SetSoundFormat(IQTExportManager* manager, int32_t trackId, const SoundFormat& format) {
    std::lock_guard lock(managers().mutex);
    for (ExportManager* known : managers().alive) {
        if (static_cast<IQTExportManager*>(known) == manager) {
            return known->GetSession().SetSoundFormat(trackId, format);
        }
    }
    return kQTParamErr;
}

}  // namespace qelsim::qtsim

namespace qelsim {

std::vector<LoggedCall> QtCalls() { return CallLogOf(kQtComponent); }

// Takes the sample size in bytes, whereas StartAudioSamplesRefList takes bits: 16-bit sound is 2
// here and 16 there.
int32_t SetQtSoundFormat(QTWrapper::IQTExportManager* manager, int32_t trackId, int32_t channels,
                         int32_t bytesPerSample, bool littleEndian) {
    return qtsim::SetSoundFormat(manager, trackId,
                                 qtsim::SoundFormat{channels, bytesPerSample, littleEndian});
}

// Keeps the log's order and its repetitions, so a test can compare whole call sequences without
// the arguments.
std::vector<std::string> QtCallNames() {
    std::vector<std::string> names;
    for (const LoggedCall& call : QtCalls()) names.push_back(call.call);
    return names;
}

}  // namespace qelsim
