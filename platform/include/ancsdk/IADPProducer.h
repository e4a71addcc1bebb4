#pragma once

// The caption producer plug-in: reads an ANC data file (a caption file) and
// hands back the ANC packets of each frame. Reached through the plug-in
// host's component factory by the class id that its component definition in
// the category CATID_ADPProducer names; the definition's attribute
// ADPAttrID_Extensions lists the file extensions it reads.
//
// Calls of one import, in order: Open, Init, BeginProcessing; per frame
// BeginFrame, GetPacket for each packet, EndFrame; EndProcessing.

#include <cstdint>

#include "ancsdk/ADPPacket.h"
#include "nux/INUXUnknown.h"

namespace AncSDK {

inline constexpr _nuxUID IID_IADPProducer =
    NUXUIDFromString("519ABB20-9FF2-42BB-82DC-8CEDD4323338");

// The size of the timecode buffer that Open fills.
inline constexpr uint32_t kADPTimecodeBufferSize = 256;
// Init's answer when the file's timecode does not fit the frame rate asked for.
inline constexpr int32_t ADP_E_TIMECODE_RATE = int32_t(0x8000000C);

class IADPProducer : public INUXUnknown {
public:
    // Opens the file (UTF-8 path) and writes its starting timecode as text,
    // terminated, into timecode (kADPTimecodeBufferSize bytes).
    virtual int32_t Open(const char* path, int32_t flags, char* timecode) = 0;
    // The number of frames of ANC data into *frameCount, for the caption
    // frame-rate code and the starting timecode asked for.
    virtual int32_t Init(const char* path, const char* startTimecode, int32_t rateCode,
                         int32_t* frameCount) = 0;
    virtual int32_t BeginProcessing() = 0;
    // The number of packets of that frame into *packetCount.
    virtual int32_t BeginFrame(int32_t frame, uint16_t* packetCount) = 0;
    // The frame's next packet, in order.
    virtual int32_t GetPacket(ADPPacketHeader* header, ADPPacketPayload* payload) = 0;
    virtual int32_t EndFrame(bool ok) = 0;
    virtual int32_t EndProcessing(bool ok) = 0;

protected:
    ~IADPProducer() = default;
};

}  // namespace AncSDK

namespace AncSDK {

// The plug-in host's category of caption producers and the attribute of
// their definitions that lists the extensions they read (text, e.g. "qcc;scc").
inline constexpr _nuxUID CATID_ADPProducer =
    NUXUIDFromString("48A128B3-7DA5-38BB-A792-845694C5B6BA");
inline constexpr _nuxUID ADPAttrID_Extensions =
    NUXUIDFromString("1E737255-8502-4664-A370-EBFA95F45F32");

}  // namespace AncSDK
