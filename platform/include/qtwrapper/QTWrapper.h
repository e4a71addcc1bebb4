#pragma once

// The QuickTime wrapper component: the closed component that writes QuickTime
// movies. It is made once per process through the plug-in host's component
// factory (CLSID_QTWrapper, IID_IQTWrapper) and gives out its export manager.
// The manager writes one movie at a time: the movie storage made or reopened
// last is current until it is closed.
//
// Every operation answers a 32-bit result, 0 on success. Movie-writing
// operations answer QuickTime-style negative codes on failure (kQTParamErr,
// kQTInvalidTrack, ...). Texts (paths, the source id) cross in the framework's
// string object (nux/INUXString.h).
//
// Times: a track's media time is in the media's time scale; the movie's
// times in the movie time scale. Rates, sizes and volumes marked 16.16 or 8.8
// are fixed-point values.

#include <cstdint>

#include "nux/INUXString.h"
#include "nux/INUXUnknown.h"

class IExportProgress;
class QTExportState;

namespace QTWrapper {

inline constexpr _nuxUID CLSID_QTWrapper = NUXUIDFromString("8E40C058-DFB7-415A-987B-573BC50FC5FE");
inline constexpr _nuxUID IID_IQTWrapper = NUXUIDFromString("024F29AE-2898-4EE8-80D8-D4D54DFAC861");
inline constexpr _nuxUID IID_IQTExportDataCallback =
    NUXUIDFromString("FB007EA4-FE92-4EFF-8654-3B08E7107595");
inline constexpr _nuxUID IID_IQTProgressCallback =
    NUXUIDFromString("2CA41BEF-34EA-4696-8CDE-3F4816C51A7F");

// QuickTime-style results of the manager's operations and statuses of
// ExportFromProcedures.
inline constexpr int32_t kQTNoErr = 0;
inline constexpr int32_t kQTFileNotFound = -43;       // fnfErr: no such movie to reopen
inline constexpr int32_t kQTIOErr = -36;              // ioErr: a read or write failed
inline constexpr int32_t kQTEndOfData = -39;          // eofErr: a data source has no more samples
inline constexpr int32_t kQTParamErr = -50;           // paramErr
inline constexpr int32_t kQTUserCanceled = -128;      // userCanceledErr
inline constexpr int32_t kQTInvalidMovie = -2010;     // invalidMovie: no current movie storage
inline constexpr int32_t kQTInvalidTrack = -2009;     // invalidTrack: no such track
inline constexpr int32_t kQTInvalidMedia = -2008;     // invalidMedia: the track has no media
inline constexpr int32_t kQTBadDataRef = -2050;       // badDataRefIndex
inline constexpr int32_t kQTInvalidDuration = -2014;  // the length does not suit the codecs
inline constexpr int32_t kQTInternal = -2034;         // internalQuickTimeError

// Media types.
inline constexpr uint32_t kQTVideoMediaType = 0x76696465;  // 'vide'
inline constexpr uint32_t kQTSoundMediaType = 0x736F756E;  // 'soun'

// The export component of a QuickTime movie and its file type.
inline constexpr uint32_t kQTMovieExportType = 0x73706974;    // 'spit'
inline constexpr uint32_t kQTMovieFileType = 0x4D6F6F56;      // 'MooV'
inline constexpr uint32_t kQTAppleManufacturer = 0x6170706C;  // 'appl'

// Flags of CreateMovieStorage: bit 0 creates the file anew (an existing file
// is replaced); the top nibble is handed to the export component.
inline constexpr uint32_t kQTCreateMovieFileDeleteCurFile = 0x00000001;

// Media sample flags (AddMediaSample, AddSampleReferencesToTable).
inline constexpr int32_t kQTSampleNotSync = 0x00000001;
inline constexpr int32_t kQTSamplePartialSync = 0x00010000;
inline constexpr int32_t kQTSampleDroppable = 0x08000000;
inline constexpr int32_t kQTSampleEarlierDisplayTimesAllowed = 0x40000000;
inline constexpr int32_t kQTSampleDoesNotDependOnOthers = 0x20000000;

// Flags of GetExportComponentFlags.
inline constexpr uint32_t kQTExportNeedsVideo = 0x00000001;
inline constexpr uint32_t kQTExportNeedsAudio = 0x00000002;
inline constexpr uint32_t kQTExportKeepsAspect = 0x00000040;
inline constexpr uint32_t kQTExportAudio44100 = 0x00001000;

class IQTExportDataCallback;
class IQTProgressCallback;

// The movie writer. Operations in the component's slot order.
class IQTExportManager : public INUXUnknown {
public:
    // A new movie at path (replacing a file there); it becomes the current
    // movie storage until CloseMovieStorage. creator and script are the
    // file's creator code and script; flags see above.
    virtual int32_t CreateMovieStorage(INUXString* path, uint32_t creator, int32_t script,
                                       uint32_t flags) = 0;
    // Ends the current movie storage; its movie is written out when changed
    // since the last UpdateMovieInStorage.
    virtual int32_t CloseMovieStorage() = 0;
    // Writes the current movie into its file.
    virtual int32_t UpdateMovieInStorage() = 0;
    // 1: field one is the top field; 0: field two is.
    virtual int32_t SetFieldOrder(int32_t fieldOneTopped) = 0;
    // A new track of the current movie: width and height 16.16, volume 8.8
    // (0 for video, 0x100 for sound). *trackId: its id (1, 2, ...).
    virtual int32_t NewMovieTrack(int32_t width16_16, int32_t height16_16, int16_t volume8_8,
                                  int32_t* trackId) = 0;
    // The track's media: mediaType 'vide' or 'soun', in timeScale units per second.
    virtual int32_t NewTrackMedia(int32_t trackId, uint32_t mediaType, int32_t timeScale) = 0;
    virtual int32_t SetMovieTimeScale(int32_t timeScale) = 0;
    // The picture aspect of the video tracks, horizontal:vertical (4:3, 16:9).
    virtual int32_t SetAspectRatio(int16_t horizontal, int16_t vertical) = 0;
    // A text naming the movie's source, kept in the movie's user data.
    virtual int32_t SetSourceIDText(INUXString* text) = 0;
    // A timecode track starting at hours:minutes:seconds:frames, referenced
    // by every video track; frameDuration in timeScale units.
    virtual int32_t AddTimecodeTrack(int16_t hours, int16_t minutes, int16_t seconds,
                                     int16_t frames, int32_t timeScale, int32_t frameDuration,
                                     bool dropFrame) = 0;
    // A sound track whose media references the samples of a mix-down file
    // (WAVE or AIFF) at path, at rate samples per second.
    virtual int32_t CreateRefTrackFromAudioMix(INUXString* path, int32_t rate) = 0;
    // Writes a DV filler file of frameCount black frames of width x height
    // at path and adds references to it to the track's media; quality is
    // handed to the DV coder.
    virtual int32_t CreateDVFillerFile(int32_t trackId, bool pal, int32_t frameCount, int32_t width,
                                       int32_t height, int32_t quality, INUXString* path) = 0;
    virtual int32_t SetTrackLoadSettings(int32_t trackId, int32_t preloadTime,
                                         int32_t preloadDuration, int32_t preloadFlags,
                                         int32_t defaultHints) = 0;
    // Samples and data references are added to a media between these two.
    virtual int32_t BeginMediaEdits(int32_t trackId) = 0;
    virtual int32_t EndMediaEdits(int32_t trackId) = 0;
    // A data reference of the track's media to the file at path (localPath:
    // the same file as this machine reaches it). *dataRefIndex: its index,
    // 1-based; index 1 of every media is the movie file itself, so the first
    // added reference is 2.
    virtual int32_t AddMediaDataRef(INUXString* path, INUXString* localPath, int32_t trackId,
                                    int16_t* dataRefIndex) = 0;
    // An edit of the track: mediaDuration units of its media from mediaTime,
    // at trackStart of the movie, played at rate (16.16).
    virtual int32_t InsertMediaIntoTrack(int32_t trackId, int32_t trackStart, int32_t mediaTime,
                                         int32_t mediaDuration, int32_t rate16_16) = 0;
    // In the movie time scale.
    virtual int32_t GetTrackDuration(int32_t trackId, int32_t* duration) = 0;
    // In the media's time scale.
    virtual int32_t GetMediaDuration(int32_t trackId, int32_t* duration) = 0;
    virtual int32_t DisposeMovieTrack(int32_t trackId) = 0;
    // Describes the pictures of the next video track written, and begins its
    // image description. sourceKind 1: samples come from the export
    // (AddMediaSample, the data callback); 0: they are references
    // (AddSampleReferencesToTable). fourChar: the samples' codec ('raw '
    // with depth 32 for rendered frames); makerCompression: the engine
    // compression of a maker codec, else 0.
    virtual int32_t SetupVideoDataSource(
        int32_t sourceKind, uint32_t makerCompression, int32_t sourceType, uint32_t fourChar,
        int32_t videoFormatCode, bool makerCodec, bool keepLevels, bool progressive, int16_t width,
        int16_t height, int32_t displayValue, int16_t storedWidth, int16_t storedHeight,
        int16_t dataRefIndex, int16_t fieldCount, int16_t depth, int32_t temporalQuality,
        int32_t spatialQuality, int32_t keyFrameRate, bool is4x3) = 0;
    // The image description of the next samples from the compression's
    // video format (pixel aspect from is4x3, fields from fieldCount).
    virtual int32_t CreateVideoFormatImageDescription(uint32_t fourChar, int16_t width,
                                                      int16_t height, int16_t fieldCount,
                                                      int32_t displayValue, int32_t formatCode,
                                                      bool keepLevels, bool progressive,
                                                      uint32_t makerCompression, bool is4x3) = 0;
    // The image description of the next samples of a dynamic compression.
    virtual int32_t CreateImageDescription(uint32_t fourChar, int16_t width, int16_t height,
                                           int16_t fieldCount, int32_t displayValue,
                                           int32_t formatCode, bool keepLevels, bool progressive,
                                           uint16_t familyProfile, uint32_t chromaCode,
                                           uint32_t bitDepthCode, uint16_t colourSpaceCode,
                                           int32_t reserved1, int32_t reserved2,
                                           int32_t reserved3) = 0;
    // Ends the video source of SetupVideoDataSource.
    virtual int32_t DisposeVideoSource() = 0;
    // What the next sample will be: its maker compression (-1: unchanged,
    // 0: none), its size (-1: unknown) and kind (-1: unchanged).
    virtual int32_t NoteNextSample(int32_t makerCompression, int32_t size, int32_t kind) = 0;
    // A sample table of references in timeScale units per second (filled by
    // AddSampleReferencesToTable, ended into a track's media by EndSampleTable).
    virtual int32_t CreateSampleTable(int32_t timeScale) = 0;
    virtual int32_t EndSampleTable(int32_t trackId) = 0;
    // One sample of the table: size bytes at dataOffset of the data
    // reference of the current video source; duration in the table's scale;
    // displayOffset: its display time minus its decode time; flags: the
    // media sample flags above.
    virtual int32_t AddSampleReferencesToTable(int64_t dataOffset, int32_t size, int32_t duration,
                                               int64_t displayOffset, int32_t flags) = 0;
    // count sound samples from sample start of the data reference
    // dataRefIndex (data beginning at dataOffset of its file), added to the
    // track's media; sampleBits per sample, channels, byte order as given.
    virtual int32_t StartAudioSamplesRefList(int32_t trackId, int32_t timeScale, int32_t sampleBits,
                                             int32_t channels, bool littleEndian,
                                             int16_t dataRefIndex, int64_t start, int64_t count,
                                             int64_t dataOffset) = 0;
    // Reopens the movie at path as the current movie storage (flag 1: for
    // adding tracks to it). kQTFileNotFound without such a movie.
    virtual int32_t OpenMovieStorage(INUXString* path, int32_t flag) = 0;
    // Ends what the reopen of a rendered movie needs before it is closed.
    virtual int32_t FinishReopenedMovie() = 0;
    // The export component of the next ExportFromProcedures: its type,
    // subtype and manufacturer, flags, the video codec and the rate (16.16).
    virtual int32_t SetExportComponent(uint32_t type, uint32_t subtype, uint32_t manufacturer,
                                       uint32_t flags, uint32_t codec, int32_t rate16_16) = 0;
    virtual int32_t ClearExportComponent() = 0;
    // The file type the export component writes ('MooV' for a movie).
    virtual int32_t GetExportFileType(uint32_t* fileType) = 0;
    // Progress of the export and of the movie's finishing; null: none.
    virtual int32_t SetProgressCallback(IQTProgressCallback* callback) = 0;
    // Ends what ExportFromProcedures left open; may be called more than once.
    virtual int32_t EndExport() = 0;
    // The callback that ExportFromProcedures pulls the samples from.
    virtual int32_t SetDataCallback(IQTExportDataCallback* callback) = 0;
    virtual int32_t ClearDataCallback() = 0;
    // Writes the export component's file at path from the data sources
    // (AddDataSource), pulling every sample through the data callback on the
    // calling thread. *status: 0, or the QuickTime-style code that stopped
    // the export (kQTUserCanceled when a callback answered it).
    virtual int32_t ExportFromProcedures(INUXString* path, int32_t* status) = 0;
    // Adds one sample (or numberOfSamples sound samples) of size bytes at
    // *data + dataOffset to the track's media; duration in the media's time
    // scale (per sample for sound); flags: the media sample flags;
    // *sampleTime (when not null): the media time it was added at.
    virtual int32_t AddMediaSample(int32_t trackId, const char* const* data, int32_t dataOffset,
                                   int32_t size, int32_t duration, int32_t numberOfSamples,
                                   int32_t flags, int32_t* sampleTime) = 0;
    // A data source of the next export from procedures: *trackId in (0 or
    // less: the next id) and out; exportType: the export component's subtype.
    virtual int32_t AddDataSource(int32_t* trackId, uint32_t mediaType, uint32_t exportType,
                                  int32_t timeScale) = 0;
    // Ends the video source's image description.
    virtual int32_t FinishVideoSource() = 0;
    // The export's video codec settings for the export component.
    virtual int32_t SetVideoExportSettings(uint32_t codec, int16_t depth, uint32_t quality,
                                           bool sameAsSource, int16_t width, int16_t height) = 0;
    virtual int32_t PrepareExportCleanup() = 0;
    // Checks the export component named by *componentSubType and
    // *componentManufacturer with its settings block and the seven
    // compression values (which it may correct). Answers 1 when the
    // component is not installed (the two values then name the default
    // component, and *warn is nonzero when the user should be told), 0 when it
    // is, negative on failure.
    virtual int32_t CheckExportComponent(uint32_t* componentSubType,
                                         uint32_t* componentManufacturer, const void* settings,
                                         int32_t settingsSize, uint32_t* codec, int16_t* depth,
                                         uint32_t* quality, uint32_t* keyFrameRate,
                                         double* frameRate, uint32_t* dataRate, uint8_t* fastStart,
                                         int32_t* warn) = 0;
    // The seven compression values of the default component.
    virtual int32_t GetExportComponentDefaults(uint32_t* codec, int16_t* depth, uint32_t* quality,
                                               uint32_t* keyFrameRate, double* frameRate,
                                               uint32_t* dataRate, uint8_t* fastStart) = 0;
    // The kQTExport... flags of the checked export component.
    virtual int32_t GetExportComponentFlags(uint32_t* flags) = 0;
    virtual int32_t GetExportComponentSubType(uint32_t* subType) = 0;
    virtual int32_t IsAudioCodecSupported(bool* supported) = 0;
    // Colour-space and bounds XML added to the current image description.
    virtual int32_t AddImageDescriptionAtoms(const char* colourXml, int32_t colourLength,
                                             const char* boundsXml, int32_t boundsLength) = 0;
    virtual int32_t SetVideoPresent(bool present) = 0;
    // Asks for the pixel format of rendered frames; negative: refused.
    virtual int32_t RequestPixelFormat(uint32_t pixelFormat) = 0;

protected:
    ~IQTExportManager() = default;
};

// The component: its one export manager.
class IQTWrapper : public INUXUnknown {
public:
    virtual int32_t GetExportManager(IQTExportManager** manager) = 0;

protected:
    ~IQTWrapper() = default;
};

// Called back by ExportFromProcedures, on its thread, for every sample.
class IQTExportDataCallback : public INUXUnknown {
public:
    // The sample of the data source trackId at time (the media time the
    // export has reached: for video in units of the data source's time
    // scale, for sound in sound samples). *answer: 0 with the sample in
    // *data, *size bytes, *count samples, at *actualTime; kQTEndOfData when
    // the source has no more; kQTUserCanceled; any other negative code stops
    // the export.
    virtual int32_t GetData(int16_t* answer, int32_t trackId, int32_t time, int32_t* actualTime,
                            int32_t* size, int32_t* count, void** data) = 0;
    // The export's frame count, audio sample rate (0: no audio) and time scale.
    virtual int32_t GetExportInfo(void* unused, int32_t* frameCount, int32_t* audioRate,
                                  int32_t* timeScale) = 0;
    virtual int32_t SetExportState(QTExportState* state) = 0;

protected:
    ~IQTExportDataCallback() = default;
};

// Called back with the movie's progress. message 0: the operation starts, 1:
// it goes on (percent of it done, 16.16), 2: it ends; operation 1 is the
// movie's optimisation for playback. *answer: 0, or kQTUserCanceled to stop.
class IQTProgressCallback : public INUXUnknown {
public:
    virtual int32_t Progress(int16_t* answer, int16_t message, int16_t operation,
                             int32_t percent) = 0;
    virtual int32_t SetContext(IExportProgress* context) = 0;

protected:
    ~IQTProgressCallback() = default;
};

}  // namespace QTWrapper
