/*
 * Drives the picture side of the export, one sample per call. For D-10 and DV, ProcessSample
 * itself writes the finished frame and its sound to the Mux; for HD it only feeds the MPEG
 * encoder, whose output handler does the writing. In both cases m_frame is the next frame to
 * process, and the engine is told to go on only when the Mux is ready for that frame. Progress
 * goes to a progress object or to the progress bar.
 */
#include "ImportExport/XdcamExport/XDCAMExportStrategy.h"

#include <atomic>
#include <cmath>

#include "core/FourCC.h"
#include "core/Progress.h"
#include "core/Translate.h"
#include "core/XError.h"
#include "engine/Attributes.h"
#include "engine/IExportProgress.h"
#include "engine/PlayThing.h"
#include "threads/TimeAPI.h"

#include "ImportExport/XdcamExport/Mux.h"
#include "ImportExport/XdcamExport/NvMxfVideoFormat.h"

namespace mxf = NvGenericXDCAM_MXF;

namespace {

constexpr int64_t kHDProgressInterval = 1000;  // milliseconds
// When the HD progress was last shown, process-wide.
std::atomic<int64_t> s_lastHDProgress{0};

std::string Narrow(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) out.push_back(c < 0x80 ? char(c) : '?');
    return out;
}

void ShowProgress(const std::u16string& path, int32_t position, int32_t total) {
    DisplayTherm(XdcamProgressText(path).c_str(), position, total, true);
}

}  // namespace

uint32_t GetXdcamInputVCID(uint32_t xdcamFormat, double editRate) {
    switch (xdcamFormat) {
        case mxf::ksVideoFormat_IMX50:
            return 160;
        case mxf::ksVideoFormat_IMX40:
            return 161;
        case mxf::ksVideoFormat_IMX30:
            return 162;
        case mxf::ksVideoFormat_DV25:
            // The rate is truncated, not rounded: 25.0 gives 141, while 29.97 becomes 29 and gives
            // 140.
            return int32_t(editRate) == 25 ? 141 : 140;
        default:
            +XError("XDCAM: Invalid compression type.");
    }
    return 0;
}

std::string XdcamProgressText(const std::u16string& path) {
    const size_t slash = path.find_last_of(u"\\/");
    // For "out/a.mxf" the slash is at 3 and the name starts at 4, "a.mxf". A path without a slash
    // is taken whole, and one ending in a slash gives an empty name.
    const std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
    return std::string(stx_func("Exporting to ")) + Narrow(name);
}

// --- D-10 and DV ------------------------------------------------------------------

XDCAMExportStrategy::XDCAMExportStrategy(uint32_t xdcamFormat, Mux* mux, int32_t frameCount,
                                         const char16_t* path)
    : mp_mux(mux), m_xdcamFormat(xdcamFormat), m_path(path ? path : u"") {
    mp_mux->SetTotalFrameCount(frameCount);
}

uint32_t XDCAMExportStrategy::GetInputVCID() const {
    return GetXdcamInputVCID(m_xdcamFormat, mp_mux->GetEditRate());
}

bool XDCAMExportStrategy::GetInputCodecSpec(int32_t* spec) {
    if (spec) *spec = int32_t(GetInputVCID());
    return true;
}

// The caller's compression is ignored; the question put to the engine depends on the export format
// and the Mux's edit rate. The flag is set before asking, so it is true even when the answer is
// false.
bool XDCAMExportStrategy::CheckCompressionType(PlayThing* thing, uint32_t, bool* flag) {
    if (flag) *flag = true;
    uint32_t vcid = GetInputVCID();
    return thing->CanUProduce(QEL::kAttrCompressionId, &vcid);
}

// The reply is false whatever CanUProduce answers; only the request itself is made.
bool XDCAMExportStrategy::CheckPageSize(PlayThing* thing) {
    int32_t page = 4096;
    thing->CanUProduce(QEL::kAttrPageSize, &page);
    return false;
}

QEL::AttrFrameLayout XDCAMExportStrategy::GetRequiredFrameLayout(PlayThing*) {
    return {FourCC("UDEF"), -1, false};
}

void XDCAMExportStrategy::ProcessSample(char*, const videoVitals_t&, const VideoInfo_t&,
                                        int32_t position, int32_t total,
                                        NVS::AVideoSample* sample) {
    mp_mux->SetTotalFrameCount(total);
    // Comes before this frame's own write, so frames still pending are dealt with first. The sound
    // follows under the same frame number as its picture.
    mp_mux->WritePendingSDFrames();
    mp_mux->WriteSDVideoFrame(sample, m_frame);
    // DV takes its sound as sound elements, the IMX formats through the D-10 audio call.
    if (m_xdcamFormat == mxf::ksVideoFormat_DV25) {
        mp_mux->WriteSoundElements(m_frame, total);
    } else {
        mp_mux->WriteD10Audio(m_frame);
    }
    if (mp_progress) {
        mp_progress->SetProgress(position, total);
        // The abort is looked at once the frame and its sound have been handed over, and it raises
        // before m_frame advances. Without a progress object this path has no abort test.
        if (mp_progress->IsAborted()) +XError("BASE_USER_ABORT");
    } else {
        ShowProgress(m_path, position, total);
    }
    ++m_frame;
}

bool XDCAMExportStrategy::ShouldContinueToProcessSample(int32_t) {
    // Asks about the next frame by this strategy's own count; the engine's argument is not used.
    return mp_mux->IsFrameReady(m_frame);
}

bool XDCAMExportStrategy::ForceEncode() { return mp_mux->ForceReencode(); }

// --- HD ---------------------------------------------------------------------------

XDCAMHDExportStrategy::XDCAMHDExportStrategy(Mux* mux, MPEGExportSetting* setting,
                                             MPEGEncodeOutputHandler* handler, int32_t frameCount,
                                             const char16_t* path, bool showProgress)
    : MPEGExportStrategy(setting, handler, false),
      mp_mux(mux),
      m_path(path ? path : u""),
      m_showXdcamProgress(showProgress) {
    // The output handler reads this total back for each picture's sound elements. The HD
    // ProcessSample below does not set it again, unlike the one for D-10 and DV.
    mp_mux->SetTotalFrameCount(frameCount);
}

void XDCAMHDExportStrategy::ProcessSample(char* buffer, const videoVitals_t& vitals,
                                          const VideoInfo_t& info, int32_t position,
                                          int32_t total, NVS::AVideoSample* sample) {
    MPEGExportStrategy::ProcessSample(buffer, vitals, info, position, total, sample);
    if (m_showXdcamProgress) {
        const int64_t now = Threads::TimeAPI::NowMilliseconds();
        // Redraws at most about once a second, with the time shared by all HD exports in the
        // process. The last frame is shown regardless: with a total of 300, position 299 gives 300
        // >= 300.
        if (now - s_lastHDProgress.load() >= kHDProgressInterval || position + 1 >= total) {
            ShowProgress(m_path, position, total);
            s_lastHDProgress.store(now);
        }
    }
    // Counts samples given to the encoder. The output handler keeps its own count of coded
    // pictures, and the two can differ while the encoder holds pictures back.
    ++m_frame;
}

bool XDCAMHDExportStrategy::ShouldContinueToProcessSample(int32_t) {
    return mp_mux->IsFrameReady(m_frame);
}

bool XDCAMHDExportStrategy::ForceEncode() { return mp_mux->ForceReencode(); }

bool XDCAMHDWithANCExportStrategy::ShouldContinueToProcessSample(int32_t) {
    return HasDataForFrame(m_frame);
}

bool XDCAMHDWithANCExportStrategy::HasDataForFrame(int32_t frame) {
    // The ANC element is looked up only once the Mux reports the frame ready.
    return mp_mux->IsFrameReady(frame) && mp_mux->HasANCDataForFrame(frame);
}
