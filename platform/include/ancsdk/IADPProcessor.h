#pragma once

// The caption processor plug-in: it is handed the ANC packets of every frame
// of an export, decodes the captions and writes the caption file in its own
// format. Reached through the plug-in host's component factory; the host's
// default one is the class CLSID_DefaultCaptionDecoder.
//
// Calls of one export, in order: Init, SetDropFrame, BeginProcessing; per
// frame BeginFrame, ProcessPacket for each packet, EndFrame; EndProcessing.

#include <cstdint>

#include "ancsdk/ADPPacket.h"
#include "nux/INUXUnknown.h"

namespace AncSDK {

inline constexpr _nuxUID IID_IADPProcessor =
    NUXUIDFromString("BC144D9C-3AD8-332A-B584-6A8CDE52B8B3");
inline constexpr _nuxUID CLSID_DefaultCaptionDecoder =
    NUXUIDFromString("3278703A-C412-3B10-9681-0528EBEDEEC9");

class IADPProcessor : public INUXUnknown {
public:
    // path: the caption file (UTF-8); startTimecode: the first frame's
    // timecode as text ("HH:MM:SS:FF", ";" before the frames when drop-frame)
    // or null; rateCode: the caption frame-rate code; the raster size.
    virtual int32_t Init(const char* path, const char* startTimecode, int32_t rateCode,
                         uint16_t width, uint16_t height) = 0;
    virtual int32_t SetDropFrame(int32_t dropFrame) = 0;
    virtual int32_t BeginProcessing() = 0;
    virtual int32_t BeginFrame(uint32_t frame, uint16_t packetCount) = 0;
    // The payload holds the packet's payload sample count x element size
    // bytes (at most ADPPacketPayload::kSize); bytes beyond mean nothing.
    virtual int32_t ProcessPacket(uint16_t index, const ADPPacketHeader* header,
                                  const ADPPacketPayload* payload) = 0;
    // ok: the frame was handed over whole.
    virtual int32_t EndFrame(bool ok) = 0;
    // ok: false after a cancel (the file is then not kept).
    virtual int32_t EndProcessing(bool ok) = 0;

protected:
    ~IADPProcessor() = default;
};

}  // namespace AncSDK
