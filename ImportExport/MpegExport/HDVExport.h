#pragma once

// The HDV export: the engine plays the track group twice, the audio into an
// MPEG-1 Layer II elementary file (".mpa") and the video through its MPEG-2
// encoder into an elementary file (".mpg"); the transport-stream library then
// multiplexes both into the ".m2t" file. Also the MPEG export's console
// commands and the small file readers and writers that connect the library to
// the engine's files.

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "core/FileLocator.h"
#include "core/Files.h"
#include "engine/ATrackGroup.h"
#include "engine/EncodeOutputHandlers.h"
#include "engine/ExportPlayerParams.h"
#include "engine/ProjectGlobals.h"
#include "engine/ProjectType.h"

#include "ImportExport/MpegExport/MPEGAudioExporter.h"
#include "ImportExport/QelExport.h"
#include "tslib/HDVTSMux.h"

class PrecomputeChooser;

// The setting type, the mux type and the mux parameters of the target format.
struct HDVExportChoice {
    int32_t settingType;
    uint32_t muxType;
    const NS_ParseTS3::HDVMuxParameterTable* table;
};

// Failures are XErrors; with `messages` null the problems found are shown in
// a dialog first and "BASE_USER_ABORT" is raised.
QEL_EXPORT void ExportToMpegFile(ATrackGroup* trackGroup, AFileLocator* destination,
                                 bool multiplex, bool enabledTracksOnly, bool keepDisabledAudio,
                                 bool offsetsFlag, Stereoscopic::SSProjectFormat_e stereoFormat,
                                 bool mixFlag, const PrecomputeChooser* chooser,
                                 std::set<std::string>* messages);
// Registers "MpegExportOptions" and "StavroOptions", once per process.
QEL_EXPORT void InitializeMpegExportConsoleCommands();

// Raises "unsupported HDV export format" (720p) or "unrecognized HDV type"
// (1080) for a rate that HDV does not have.
std::unique_ptr<HDVExportChoice> ChooseHdvType();
uint32_t MpegProjectCode(int32_t projType);
bool HasVideoAndAudioTracks(ATrackGroup* trackGroup, bool enabledTracksOnly);
// The destination's folder and name with its extension replaced; null when
// either is null. A path or name that does not fit raises "CORE_PATH_TOO_LONG".
std::unique_ptr<AFileLocator> MakeSiblingLocator(const AFileLocator* destination,
                                                 const char16_t* extension);

// The video file's reader; its position is read by the progress on another
// thread than the reader thread that moves it.
class ElemStreamFileReader : public NS_ParseTS3::ElementaryStreamReader {
public:
    ElemStreamFileReader(UniqueFileRec file, int64_t length)
        : m_file(std::move(file)), m_length(length) {}
    // Any failure reads as the end of the stream, and ReadFailed tells it.
    uint32_t Read(uint8_t* buffer, uint32_t n) override;
    void Rewind() override { m_position.store(0); }
    bool ReadFailed() const override { return m_failed.load(); }

    int64_t Position() const { return m_position.load(); }
    int64_t Length() const { return m_length; }
    int32_t m_lastStep = 0;  // MiB of the last progress shown

private:
    UniqueFileRec m_file;
    std::atomic<int64_t> m_position{0};
    int64_t m_length;
    std::atomic<bool> m_failed{false};
};

class TSFileWriter : public NS_ParseTS3::TransportStreamWriter {
public:
    explicit TSFileWriter(UniqueFileRec file) : m_file(std::move(file)) {}
    // A failed write or close (a full disk) answers E_FAIL and records its
    // text as the first mux error: nothing is raised through the mux.
    HRESULT Write(const uint8_t* data, uint32_t n) override;
    HRESULT Close() override;

private:
    UniqueFileRec m_file;
};

class MPEG1L2AudioExporterFileWriter : public MPEG1L2AudioExporterOutputHandler {
public:
    explicit MPEG1L2AudioExporterFileWriter(fileRec* file) : mp_file(file) {}
    // Shows "Encoding Audio..."; a cancel there raises "BASE_USER_ABORT".
    void OutputData(const uint8_t* data, uint32_t n, uint32_t samplesDone,
                    uint32_t samplesTotal) override;

private:
    fileRec* mp_file;  // not owned
};

class MPEGFileWriter : public MPEGEncodeOutputHandler {
public:
    explicit MPEGFileWriter(fileRec* file) : mp_file(file) {}
    void OutputData(const uint8_t* data, int32_t size, const uint8_t* extra, int32_t extraLength,
                    bool last) override;

private:
    fileRec* mp_file;  // not owned
};

std::unique_ptr<MPEG1L2AudioExporterFileWriter> MakeMPEG1L2AudioExporterFileWriter(fileRec* file);
std::unique_ptr<MPEGFileWriter> MakeMPEGFileWriter(fileRec* file);
std::unique_ptr<MPEG1L2AudioExporter> MakeMPEG1L2AudioExporter(
    MPEG1L2AudioExporterOutputHandler* outputHandler);

// Multiplexes the two elementary files into the transport stream; a failure
// is recorded as the first mux error. Nothing with any locator null.
void MultiplexToTransportStream(const HDVExportChoice& choice, const AFileLocator* audioLocator,
                                const AFileLocator* videoLocator, const AFileLocator* tsLocator);
// True stops the multiplex (a cancel, recorded as "MPEG2Muxer: User Aborted").
bool MuxProgressCallback(void* videoReader);

// The process-wide multiplex state: one HDV export at a time.
void RecordFirstMuxError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The first mux error recorded since ResetMuxProgress; "" when none.
std::string FirstMuxError();
void ResetMuxProgress();
void SetMuxProgressScale(int64_t length);
int32_t MuxProgressScaledLength();
double MuxProgressScale();
