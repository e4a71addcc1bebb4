#pragma once

// The video export strategy of the Dolby Vision analysis: it writes no file.
// For every frame it computes the level-1 metadata (min, mid, max) and stores
// it in the analysis player's results under the frame's global sample index.
// Each frame is one DolbyVisionDeferredTask, run at once (synchronous mode)
// or handed to the play's deferred-task executor (asynchronous mode).
//
// The strategy must outlive the play it serves: PostOp and the destructor
// wait for the tasks still in flight.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/VideoExportStrategyIntf.h"

#include "ImportExport/QelExport.h"
#include "ImportExport/common/VideoExportStrategy.h"

class APlayContext;
class DolbyVisionL1Analyzer;
class QELDeferredTaskExecutor;
namespace DolbyVision {
class AnalysisPlayer;
}
class DolbyVisionTaskBook;

class QEL_EXPORT DolbyVisionExportStrategy : public VideoExportStrategy {
public:
    // progressText: shown with the frame count after each frame (null: no
    // progress); copied.
    DolbyVisionExportStrategy(IExportSetting* setting, const char* progressText);
    // A copy has its own analyzer (a clone of the other's) and no tasks.
    DolbyVisionExportStrategy(const DolbyVisionExportStrategy& other);
    DolbyVisionExportStrategy& operator=(const DolbyVisionExportStrategy& other);
    ~DolbyVisionExportStrategy() override;

    bool IsXDCAMHDAncData() override { return false; }
    void PreLoad(APlayer* player, const videoVitals_t& vitals, const VideoInfo_t& info) override;
    void EarlyPreLoad(PlayThing* thing, APlayer* player) override {}
    void PostOp() override;
    // Offers 32-bit float components (only with "/Tessary/ComponentFormatFloat"),
    // then 16 bits, then 8.
    bool CheckComponentFormat(PlayThing* upstream) override;
    bool CheckPageSize(PlayThing* thing) override { return false; }
    void ProcessSample(char* buffer, const videoVitals_t& vitals, const VideoInfo_t& info,
                       int32_t samplesAlreadyRead, int32_t samplesToRead,
                       NVS::AVideoSample* inputSample, const VELK::SampleRequest& request) override;
    void ProcessSample(char* buffer, const videoVitals_t& vitals, const VideoInfo_t& info,
                       int32_t current, int32_t total, NVS::AVideoSample* sample) override;
    bool HasDataForFrame(int32_t frame) override { return true; }
    bool UseQuickTimeMemoryFunction() override { return false; }
    bool UpdateConsumerVideoVitals(videoVitals_t&, NVS::AVideoSample*) override { return false; }
    void DumpDottyLabel(std::ostream& out) override {}
    int32_t GetPreferredBitDepth() override;
    bool Is10BitPreferred() override { return true; }
    // Asynchronous mode: true until the request's frame has ended (stored,
    // failed or cancelled).
    bool IsSampleRequestInProgress(const VELK::SampleRequest& request) override;
    bool IsAsyncExporter() override { return !m_synchronous; }

    // With it on, frames after a play's first are filtered against the
    // previous frame's result.
    void SetDynamicInterpolationMode(bool on) { m_dynamicInterpolation = on; }
    bool GetDynamicInterpolationMode() const { return m_dynamicInterpolation; }

    // Read by the constructor only: strategies made afterwards follow a change.
    static bool GetUseAsyncExecution();
    static void SetUseAsyncExecution(bool use);
    static std::atomic<bool> sCanUseAsyncExecution;

protected:
    // The colour space and EOTF of analysis versions 2 and 3; a protocol
    // selector of 0 raises "CORE_UNABLE_TO_DO", others give "".
    virtual std::string GetAnalysisColorSpace() const;
    virtual std::string GetAnalysisEOTF() const;

private:
    friend class DolbyVisionDeferredTask;

    // Until no task of this strategy is in flight.
    void WaitForTasks() const;

    APlayer* mp_player = nullptr;
    APlayContext* mp_playContext = nullptr;
    QELDeferredTaskExecutor* mp_executor = nullptr;
    std::unique_ptr<DolbyVisionL1Analyzer> mpAnalyzer;
    DolbyVision::AnalysisPlayer* mpAnalysisPlayer = nullptr;
    bool m_hasProgressText = false;
    std::string m_progressText;
    bool m_synchronous;
    bool m_dynamicInterpolation = false;
    double m_fps = 0;
    std::unique_ptr<DolbyVisionTaskBook> mp_book;
};
