#pragma once

// The video strategy of the Windows Media export: every frame the player
// renders becomes one uncompressed 4:2:2 picture of the export's raster,
// handed to the writer object with its time stamp (100 ns). In a pass that
// also feeds audio, video never runs more than a second ahead of the audio
// already written.

#include <cstdint>
#include <vector>

#include "engine/TrackLabel.h"

#include "ImportExport/common/VideoExportStrategy.h"

class WMExportImpl;

class WMVideoExpConsumerStrategy : public VideoExportStrategy {
public:
    // Raises "WM_EXP_CONS_INVALID_PARAM" without a writer. inputs: the video
    // inputs of the pass, ending with kWMInputListEnd (null: none).
    static WMVideoExpConsumerStrategy* New(_TrackLabel_t label, const videoVitals_t& vitals,
                                           const int32_t* inputs, unsigned long unused,
                                           WMExportImpl* writer);

    explicit WMVideoExpConsumerStrategy(IExportSetting* setting);
    WMVideoExpConsumerStrategy(const WMVideoExpConsumerStrategy&) = default;
    WMVideoExpConsumerStrategy& operator=(const WMVideoExpConsumerStrategy&) = default;
    ~WMVideoExpConsumerStrategy() override;

    void IWMVideoExpConsumer(_TrackLabel_t label, const videoVitals_t& vitals,
                             const int32_t* inputs, unsigned long unused, WMExportImpl* writer);

    bool IsXDCAMHDAncData() override { return false; }
    void PreLoad(APlayer* player, const videoVitals_t& vitals, const VideoInfo_t& info) override;
    QEL::AttrFrameLayout GetRequiredFrameLayout(PlayThing* thing) override;
    using VideoExportStrategy::ProcessSample;
    void ProcessSample(char* buffer, const videoVitals_t& vitals, const VideoInfo_t& info,
                       int32_t current, int32_t total, NVS::AVideoSample* sample) override;
    bool ShouldContinueToProcessSample(int32_t pending) override;

    uint64_t VideoTime() const { return m_videoTime; }

private:
    WMExportImpl* mp_writer = nullptr;
    uint64_t m_videoTime = 0;
    std::vector<int32_t> m_inputs;  // ends with kWMInputListEnd; empty: no list
    std::vector<char> m_frameBuffer;
    std::vector<char> m_resizeBuffer;
};

// Whether a frame of these vitals and this layout needs a resize to the
// setting's destination raster; interlaced frames can be resized only as full
// frames (binExportGetFullFrame).
bool WMFrameNeedsResize(const IExportSetting& setting, const videoVitals_t& vitals,
                        const VideoInfo_t& info);
