#pragma once

// What one export manager does: the current movie storage and the tracks it
// builds, the video source and its image descriptions, the sample table of
// references, the export component and the export from procedures. The
// manager (QtManager.cpp) counts and logs each operation and hands it here.

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "nux/NUXPtr.h"
#include "qelsim/Qt.h"
#include "qtwrapper/QTWrapper.h"

#include "qt/QtMovie.h"
#include "qt/QtSim.h"

namespace qelsim::qtsim {

// The controls of qelsim/Qt.h, as the managers read them.
QtWriterOptions CurrentWriterOptions();
QtExportComponent DefaultExportComponent();
bool FindExportComponent(uint32_t subType, uint32_t manufacturer, QtExportComponent& out);
bool PixelFormatAccepted(uint32_t pixelFormat);

// Marks the calling thread as inside an export from procedures while it lives.
class ExportThreadMark {
public:
    ExportThreadMark();
    ~ExportThreadMark();
    ExportThreadMark(const ExportThreadMark&) = delete;
    ExportThreadMark& operator=(const ExportThreadMark&) = delete;
};

class Session {
public:
    Session() : m_component(DefaultExportComponent()) {}
    // Back to the initial state: a storage still open is closed without
    // writing its movie, the callbacks are released.
    void Reset();

    int32_t CreateMovieStorage(const std::string& path);
    int32_t OpenMovieStorage(const std::string& path);
    int32_t CloseMovieStorage();
    int32_t UpdateMovieInStorage();
    int32_t FinishReopenedMovie();
    int32_t SetFieldOrder(int32_t fieldOneTopped);
    int32_t NewMovieTrack(int32_t width, int32_t height, int16_t volume, int32_t* trackId);
    int32_t NewTrackMedia(int32_t trackId, uint32_t mediaType, int32_t timeScale);
    int32_t SetMovieTimeScale(int32_t timeScale);
    int32_t SetAspectRatio(int16_t horizontal, int16_t vertical);
    int32_t SetSourceIDText(const std::string& text);
    int32_t AddTimecodeTrack(int16_t hours, int16_t minutes, int16_t seconds, int16_t frames,
                             int32_t timeScale, int32_t frameDuration, bool dropFrame);
    int32_t SetTrackLoadSettings(int32_t trackId);
    int32_t SetMediaEditing(int32_t trackId, bool editing);
    int32_t InsertMediaIntoTrack(int32_t trackId, int32_t trackStart, int32_t mediaTime,
                                 int32_t mediaDuration, int32_t rate);
    int32_t GetTrackDuration(int32_t trackId, int32_t* duration);
    int32_t GetMediaDuration(int32_t trackId, int32_t* duration);
    int32_t DisposeMovieTrack(int32_t trackId);

    struct VideoSource {
        int32_t kind = 0;
        uint32_t fourChar = 0;
        int16_t width = 0;
        int16_t height = 0;
        int16_t depth = 0;
        int16_t dataRefIndex = 1;
        int16_t fieldCount = 0;
    };
    int32_t SetupVideoDataSource(const VideoSource& source);
    int32_t CreateImageDescription(uint32_t fourChar, int16_t width, int16_t height,
                                   int16_t fieldCount);
    int32_t AddImageDescriptionAtoms(const char* colourXml, int32_t colourLength,
                                     const char* boundsXml, int32_t boundsLength);
    int32_t EndVideoSource();

    int32_t CreateSampleTable(int32_t timeScale);
    int32_t AddSampleReference(int64_t dataOffset, int32_t size, int32_t duration,
                               int64_t displayOffset, int32_t flags);
    int32_t EndSampleTable(int32_t trackId);
    int32_t StartAudioSamplesRefList(int32_t trackId, int32_t sampleBits, int32_t channels,
                                     bool littleEndian, int16_t dataRefIndex, int64_t start,
                                     int64_t count, int64_t dataOffset);

    // References into other files (QtRefMovie.cpp); paths are POSIX paths.
    int32_t AddMediaDataRef(const std::string& target, int32_t trackId, int16_t* index);
    int32_t CreateDVFillerFile(int32_t trackId, bool pal, int32_t frameCount, int32_t width,
                               int32_t height, const std::string& path);
    int32_t CreateRefTrackFromAudioMix(const std::string& path, int32_t rate);

    int32_t AddMediaSample(int32_t trackId, const char* const* data, int32_t dataOffset,
                           int32_t size, int32_t duration, int32_t numberOfSamples, int32_t flags,
                           int32_t* sampleTime);
    int32_t SetSoundFormat(int32_t trackId, const SoundFormat& format);

    // The export component.
    int32_t SetExportComponent(uint32_t subType, uint32_t manufacturer, uint32_t codec);
    void ClearExportComponent();
    int32_t CheckExportComponent(uint32_t* subType, uint32_t* manufacturer, int32_t* warn);
    const QtExportComponent& Component() const { return m_component; }
    void SetExportCodec(uint32_t codec) { m_exportCodec = codec; }

    // The export from procedures.
    void SetDataCallback(QTWrapper::IQTExportDataCallback* callback) {
        m_dataCallback.Reset(callback);
    }
    void SetProgressCallback(QTWrapper::IQTProgressCallback* callback) {
        m_progressCallback.Reset(callback);
    }
    int32_t AddDataSource(int32_t* trackId, uint32_t mediaType, int32_t timeScale);
    // The status of the export.
    int32_t ExportFromProcedures(const std::string& path);
    void EndExport() { m_dataSources.clear(); }

private:
    struct DataSource {
        int32_t trackId = 0;
        uint32_t mediaType = 0;
        int32_t timeScale = 0;
        VideoSource video;
    };
    struct ReferenceSample {
        int64_t offset;
        int32_t size;
        int32_t duration;
        int64_t displayOffset;
        int32_t flags;
    };
    int32_t RunExport(const std::string& path);

    int32_t EndStorage(bool write);
    Track* FindTrack(int32_t trackId, int32_t& result);
    // The track's index of the description (added when it differs from the last one).
    uint32_t UseDescription(Track& track, const std::vector<uint8_t>& entry);
    std::vector<uint8_t> SoundEntry(const Track& track, const SoundFormat& format,
                                    int16_t dataRefIndex) const;
    SoundFormat FormatOf(int32_t trackId) const;
    // samples sound samples of size bytes (in the format) added as one chunk.
    int32_t AddSoundChunk(Track& track, const SoundFormat& format, const uint8_t* bytes,
                          int32_t size, int64_t samples, int32_t duration = 1);
    void ApplyFieldOrder(VideoDescription& description) const;
    // The video entry with the 'pasp' of the movie's aspect (as it is without one).
    std::vector<uint8_t> WithAspect(const std::vector<uint8_t>& entry) const;

    std::unique_ptr<MovieFile> m_file;
    int32_t m_fieldOrder = -1;
    int16_t m_aspectH = 0;  // the picture aspect of the current storage (0: none set)
    int16_t m_aspectV = 0;
    bool m_haveSource = false;
    VideoSource m_source;
    bool m_haveDescription = false;
    VideoDescription m_description;
    bool m_tableOpen = false;
    int32_t m_tableScale = 0;
    std::vector<ReferenceSample> m_table;
    std::map<int32_t, SoundFormat> m_soundFormats;
    QtExportComponent m_component;
    uint32_t m_exportCodec = 0;
    std::vector<DataSource> m_dataSources;
    NUXPtr<QTWrapper::IQTExportDataCallback> m_dataCallback;
    NUXPtr<QTWrapper::IQTProgressCallback> m_progressCallback;
    bool m_exporting = false;
};

}  // namespace qelsim::qtsim
