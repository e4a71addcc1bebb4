#pragma once

// The engine's per-frame video strategy interface, called by the video export
// consumer (GenVideoExpConsumer). The virtual operations stand in their slot
// order (0 is the destructor). Slots with a body here are the engine's own
// implementations; the others every strategy supplies.
//
// How the consumer calls it: SetExportConsumer; GetSamplesToRead with the
// frames of the range; NeedSplicer -- when it answers true the engine encodes
// or splices the pictures with the setting given and no picture is negotiated;
// otherwise CheckCompressionType, and for uncompressed frames CheckPixelFormat,
// CheckComponentFormat, CheckPageSize, GetRequiredFrameLayout and EarlyPreLoad;
// then PreLoad once; then per frame ShouldContinueToProcessSample and
// HasDataForFrame (the frame waits while either answers false),
// UpdateConsumerVideoVitals, ProcessSample (slot 18, which by default calls
// slot 19) and UpdateProgress; an asynchronous strategy is then asked
// IsSampleRequestInProgress until its requests are done; PostOp after the last.

#include <cstdint>
#include <ostream>

#include "engine/Attributes.h"
#include "engine/VideoVitals.h"

#include "velk/SampleRequest.h"

class APlayer;
class GenVideoExpConsumer;
class PlayThing;
class SplicerSetting;
namespace NVS {
class AVideoSample;
}

class VideoExportStrategyIntf {
public:
    VideoExportStrategyIntf() = default;
    VideoExportStrategyIntf(const VideoExportStrategyIntf&) = default;
    VideoExportStrategyIntf& operator=(const VideoExportStrategyIntf&) = default;

    virtual ~VideoExportStrategyIntf() = default;                       // 0
    virtual void SetExportConsumer(GenVideoExpConsumer* consumer) = 0;  // 1
    virtual bool ShouldDoQuickExport() = 0;                             // 2
    virtual bool IsXDCAMHDAncData() = 0;                                // 3
    virtual bool GetInputCodecSpec(int32_t* spec) = 0;                  // 4
    virtual void PreLoad(APlayer* player, const videoVitals_t& vitals,
                         const VideoInfo_t& info) = 0;                 // 5
    virtual void EarlyPreLoad(PlayThing* thing, APlayer* player) = 0;  // 6
    virtual void PostOp() = 0;                                         // 7
    virtual bool CheckCompressionType(PlayThing* thing, uint32_t compression,
                                      bool* flag) = 0;                          // 8
    virtual bool CheckPixelFormat(PlayThing* thing) = 0;                        // 9
    virtual bool CheckComponentFormat(PlayThing* thing) = 0;                    // 10
    virtual QEL::AttrComponentFormat GetComponentFormat() { return 1; }         // 11
    virtual bool CheckPageSize(PlayThing* thing) = 0;                           // 12
    virtual QEL::AttrFrameLayout GetRequiredFrameLayout(PlayThing* thing) = 0;  // 13
    virtual unsigned char FrameIsFieldOneTopped() = 0;                          // 14
    virtual int16_t GetDestWidth() = 0;                                         // 15
    virtual int16_t GetDestHeight() = 0;                                        // 16
    virtual int32_t GetSamplesToRead(int32_t n) = 0;                            // 17
    virtual void ProcessSample(char* buffer, const videoVitals_t& vitals, const VideoInfo_t& info,
                               int32_t current, int32_t total, NVS::AVideoSample* sample,
                               const VELK::SampleRequest& request) {  // 18
        ProcessSample(buffer, vitals, info, current, total, sample);
    }
    virtual void ProcessSample(char* buffer, const videoVitals_t& vitals, const VideoInfo_t& info,
                               int32_t current, int32_t total,
                               NVS::AVideoSample* sample) = 0;            // 19
    virtual bool ShouldContinueToProcessSample(int32_t pending) = 0;      // 20
    virtual bool HasDataForFrame(int32_t frame) = 0;                      // 21
    virtual bool UseQuickTimeMemoryFunction() = 0;                        // 22
    virtual bool NeedSplicer(SplicerSetting** setting) { return false; }  // 23
    virtual bool UpdateConsumerVideoVitals(videoVitals_t& vitals,
                                           NVS::AVideoSample* sample) {  // 24
        return false;
    }
    virtual void DumpDottyLabel(std::ostream& out) {}                             // 25
    virtual int32_t GetPreferredBitDepth() { return 8; }                          // 26
    virtual bool Is10BitPreferred() { return false; }                             // 27
    virtual bool ForceEncode() { return false; }                                  // 28
    virtual bool IsSampleRequestInProgress(const VELK::SampleRequest& request) {  // 29
        return false;
    }
    virtual void UpdateProgress() {}                  // 30
    virtual bool IsAsyncExporter() { return false; }  // 31
};
