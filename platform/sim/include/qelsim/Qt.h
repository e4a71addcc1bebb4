#pragma once

// Control of the QuickTime wrapper's stand-in (CLSID_QTWrapper through the
// plug-in host): its calls, faults planned for them, and the export
// components it knows. Reset before every test.
//
// Every operation of IQTExportManager is a call of the component "qt" named
// as the operation ("CreateMovieStorage", "AddMediaSample", ...), counted
// and logged with its arguments and answer (qelsim/Kit.h): PlanFault("qt",
// "EndMediaEdits", 1, FaultAction::Answer(-50)) makes the next EndMediaEdits
// answer -50 without doing anything. GetExportManager of the component is
// the call "GetExportManager". Callbacks the stand-in makes are logged as
// "callback.GetData", "callback.GetExportInfo" and "callback.Progress".
//
// The stand-in writes real movies: ftyp, wide, mdat, moov (moov last; see
// QtWriterOptions), with the tracks, sample tables, data references, image
// and sound descriptions, timecode track and pixel aspect the calls made.

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <string>
#include <vector>

#include "qelsim/Kit.h"
#include "qtwrapper/QTWrapper.h"

namespace qelsim {

inline constexpr const char* kQtComponent = "qt";

// The calls of the stand-in since the reset, in order.
std::vector<LoggedCall> QtCalls();
// The names of those calls, in order ("CreateMovieStorage", ...).
std::vector<std::string> QtCallNames();

struct QtWriterOptions {
    // Bytes of a 'free' atom written between 'ftyp' and 'wide' of every new
    // movie (0: none), so that a fast-start rewrite can move the movie atom
    // there instead of shifting the media data.
    uint32_t freeBytesBeforeMdat = 0;
    // Chunk offsets as 'co64' even when they fit 32 bits.
    bool chunkOffsets64 = false;
};
void SetQtWriterOptions(const QtWriterOptions& options);

// An export component the stand-in knows, by subtype and manufacturer.
struct QtExportComponent {
    uint32_t subType = 0;       // 'MooV'
    uint32_t manufacturer = 0;  // 'appl'
    uint32_t fileType = 0;      // GetExportFileType
    uint32_t flags = 0;         // GetExportComponentFlags
    bool audioCodecSupported = true;
};
// Known at reset: the QuickTime movie ('MooV', 'appl', file type 'MooV',
// flags 0x40), also the default component.
void AddQtExportComponent(const QtExportComponent& component);

// Describes the interleaved PCM samples of a sound track (AddMediaSample)
// or sound data source (the data callback) of the manager, as the engine's
// QuickTime audio writer does: channels, 1 to 4 bytes per sample, their byte
// order. 16-bit samples are stored as they come ('twos' or 'sowt'); 8, 24
// and 32-bit ones big-endian ('twos', 'in24', 'in32'). Without it a sound
// track takes 2 channels of 16-bit big-endian samples. Answers -50 for a
// manager not of the stand-in or a format out of range.
int32_t SetQtSoundFormat(QTWrapper::IQTExportManager* manager, int32_t trackId, int32_t channels,
                         int32_t bytesPerSample, bool littleEndian);

// True on a thread inside ExportFromProcedures: the only place where the
// wrapper calls the data callback, and so where a rendered export's frames
// and sound buffers are pulled.
bool InExportFromProcedures();

// Pixel formats RequestPixelFormat grants: at reset 'NVZ1' (8-bit) only.
void SetQtPixelFormatAccepted(uint32_t pixelFormat, bool accepted);

// A movie file as its movie atom describes it, to check reference movies:
// per track its data references (the absolute path an alias points to, ""
// for the movie file itself), every sample with the data reference it lies
// in, and its edits (media time -1: an empty edit). ReadQtMovie throws
// std::runtime_error when the file holds no readable movie.
struct QtReadSample {
    int32_t dataRef = 1;  // 1-based index into dataRefs
    uint32_t format = 0;  // the four-char of its description
    uint64_t offset = 0;
    uint32_t size = 0;
    uint32_t duration = 0;
    int32_t displayOffset = 0;
    bool sync = true;
};
struct QtReadEdit {
    int64_t duration = 0;  // movie time scale
    int64_t mediaTime = 0;
    int32_t rate = 0x10000;
};
struct QtReadTrack {
    int32_t id = 0;
    uint32_t handler = 0;  // 'vide', 'soun', 'tmcd'
    int32_t timeScale = 0;
    std::vector<std::string> dataRefs;
    std::vector<QtReadSample> samples;
    std::vector<QtReadEdit> edits;
};
struct QtReadMovie {
    int32_t timeScale = 0;
    std::vector<QtReadTrack> tracks;
    const QtReadTrack* Find(uint32_t handler, int n = 0) const;
};
QtReadMovie ReadQtMovie(const std::string& path);

}  // namespace qelsim
