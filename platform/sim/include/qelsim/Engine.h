#pragma once

// Control of the engine stand-in: the project globals, the online state of
// media, what the play things can produce, the player's stall guard and the
// log of engine calls that tests read to see what reached the engine, in order.

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/AMediaDesc.h"
#include "engine/AObject.h"
#include "engine/ProjectGlobals.h"
#include "engine/VideoVitals.h"

namespace qelsim {

// Owns an engine object and disposes of it.
struct Disposer {
    void operator()(AObject* object) const {
        if (object != nullptr) object->Dispose();
    }
};
template <class T>
using Owned = std::unique_ptr<T, Disposer>;

// --- project globals (reset: QelTargetFormat's defaults, source format 1, 2D) ---
void SetTargetFormat(const QelTargetFormat& format);
void SetSourceFormat(int32_t sourceFormat);
void SetStereoscopic(Stereoscopic::SSProjectFormat_e format);

// --- media ---------------------------------------------------------------------
// The media counts as offline for the next `walks` walks over the sources
// (CMVisitSources), then as online again (unless its descriptor says offline).
void SetMediaOfflineForWalks(const AMediaDesc* media, int32_t walks);

// --- play things ---------------------------------------------------------------
// What the play thing upstream of a video consumer accepts when a strategy asks
// (PlayThing::CanUProduce), and how it lays out the frames it produces.
struct PlayCapabilities {
    std::set<uint32_t> compressionTypes;  // 0x10100000: four-character codes
    std::set<uint32_t> compressionIds;    // 0x10200000: VCIDs the engine can encode
    std::set<uint32_t> pixelFormats;      // 0x30600000
    std::set<int32_t> componentFormats;   // 0x30700000
    bool acceptsPageSize = true;          // 0x41300000
    // 0x30300000 and the layout of two-field frames: 'IFLD' or 'SPFD'.
    uint32_t twoFieldLayout = 0x49464C44;
    int32_t blankTop = 0;     // black lines above each field's picture
    int32_t blankBottom = 0;  // black lines below it
};
// 'NONE'; the compressions of the real encoders; 'BGRA', 'R888', 'Y422'; 8 and 10 bits.
PlayCapabilities DefaultPlayCapabilities();
void SetPlayCapabilities(const PlayCapabilities& capabilities);
const PlayCapabilities& GetPlayCapabilities();

// Steps in a row without any consumer moving after which a play fails with
// "QELSIM_PLAYER_STALLED" (default 1000).
void SetStallLimit(int32_t steps);
int32_t GetStallLimit();

// Whether the engine's video resource can be claimed (AClaimant::ClaimObject).
void SetVideoClaimAvailable(bool available);
void SetAutoDumpOnExport(bool on);
// Whether the host has installed its monitor-setting interface
// (QELCallbackGlobals::gMonitorSettingInterfaceP; reset: installed). The
// installed one answers the project's stereoscopic format and logs
// "monitor.SetExportInProgress(1)" and "(0)".
void SetMonitorSettingInterfaceInstalled(bool installed);
// The error code with which CheckAudioExportMixFormatMasterFader refuses every
// mix (empty: it accepts them).
void SetMasterFaderRefusal(const std::string& code);

// --- scripted faults of a play (reset: none) ----------------------------------
// CreateGenAudioMixdownExportWriter answers no writer.
void SetMixdownWriterUnavailable(bool unavailable);
// ANC consumers hand nothing over for this frame of a play (0-based; -1: none):
// ProcessANCData is not called for it, the next frame follows as usual.
void SetSkippedANCFrame(int32_t frame);
// Plays end after at most this many frames of the range they were given
// (-1: the whole range).
void SetPlayFrameLimit(int32_t frames);

// The project's raw audio (GetGlobalAudioRateMonitor()->GetRawAudioVitals();
// reset: 16-bit stereo at 48 kHz).
audioVitals_t DefaultRawAudioVitals();
void SetRawAudioVitals(const audioVitals_t& vitals);

// --- the engine call log -------------------------------------------------------
// Each entry is "Name(arguments)", e.g. "strategy.ProcessSample(3/10)", or
// "Name(arguments)=answer"; the component "engine" of the stand-ins' call log
// (qelsim/Kit.h), the arguments as one text. A text of another form is logged
// as a call of that name without arguments.
void RecordEngineCall(std::string call);
std::vector<std::string> EngineCalls();
// The entries that begin with prefix, in order.
std::vector<std::string> EngineCallsStartingWith(std::string_view prefix);
void ClearEngineCalls();

}  // namespace qelsim
