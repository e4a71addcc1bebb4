#pragma once

// The engine's Dolby Vision analysis play: a play context whose video export
// strategy stores each frame's level-1 results (min, mid, max in PQ) under
// the frame's global sample index, where the engine picks them up.
//
//   DolbyVision::AnalysisPlayer* player = DolbyVision::AnalysisPlayer::New(nullptr,
//   consumers, 1.0); player->mProtocolSelector = 1;            // version 4 analysis APlayContext*
//   play = player->GetPlayContext();
//   ... play as any play context ...
//   player->GetAnalysisResults()->GetResult(n, min, mid, max);
//   play->Dispose();                          // the analysis player goes with it

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "engine/APlayContext.h"

namespace DolbyVision {

// Results per global sample index; shared by the engine and the tasks of a
// play, guarded by its own lock.
class AnalysisResults {
public:
    void Reset();
    // False (and the earlier result kept) when the index already has one.
    bool AddResult(int32_t sample, double min, double mid, double max);
    bool GetResult(int32_t sample, double& min, double& mid, double& max) const;
    size_t Count() const;

private:
    mutable std::mutex m_mutex;
    std::map<int32_t, std::array<double, 3>> m_results;
};

class AnalysisPlayer {
public:
    // A play context that is also an analysis player (consumers as for
    // APlayContext::New).
    static AnalysisPlayer* New(AProducer** producers, AConsumer** consumers, double speed);

    virtual std::shared_ptr<AnalysisResults> GetAnalysisResults() = 0;
    // The play context this player is; its Dispose ends both.
    virtual APlayContext* GetPlayContext() = 0;

    // 1: analysis version 4; 0: a protocol before version 4; others: version 2.
    int32_t mProtocolSelector = 1;
    // Added to each request's sample index to give its global sample index.
    int32_t mBaseSampleIndex = 0;

protected:
    virtual ~AnalysisPlayer() = default;
};

}  // namespace DolbyVision
