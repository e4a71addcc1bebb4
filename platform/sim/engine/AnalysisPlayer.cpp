// The Dolby Vision analysis player: a play context with a results store.

#include "engine/DolbyVisionAnalysis.h"

#include "Log.h"
#include "PlaySession.h"

using qelsim::engine::Log;

namespace DolbyVision {

void AnalysisResults::Reset() {
    std::lock_guard lock(m_mutex);
    m_results.clear();
}

bool AnalysisResults::AddResult(int32_t sample, double min, double mid, double max) {
    std::lock_guard lock(m_mutex);
    return m_results.emplace(sample, std::array<double, 3>{min, mid, max}).second;
}

bool AnalysisResults::GetResult(int32_t sample, double& min, double& mid, double& max) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_results.find(sample);
    if (found == m_results.end()) return false;
    min = found->second[0];
    mid = found->second[1];
    max = found->second[2];
    return true;
}

size_t AnalysisResults::Count() const {
    std::lock_guard lock(m_mutex);
    return m_results.size();
}

}  // namespace DolbyVision

namespace qelsim::engine {
namespace {

class AnalysisPlayContext final : public PlayContext, public DolbyVision::AnalysisPlayer {
public:
    explicit AnalysisPlayContext(AConsumer** consumers)
        : PlayContext(consumers), m_results(std::make_shared<DolbyVision::AnalysisResults>()) {}

    std::shared_ptr<DolbyVision::AnalysisResults> GetAnalysisResults() override {
        return m_results;
    }
    APlayContext* GetPlayContext() override { return this; }

private:
    ~AnalysisPlayContext() override = default;

    std::shared_ptr<DolbyVision::AnalysisResults> m_results;
};

}  // namespace
}  // namespace qelsim::engine

DolbyVision::AnalysisPlayer* DolbyVision::AnalysisPlayer::New(AProducer**, AConsumer** consumers,
                                                              double speed) {
    auto* player = new qelsim::engine::AnalysisPlayContext(consumers);
    Log("DolbyVision::AnalysisPlayer::New(consumers=%zu,speed=%g)", player->ConsumerCount(), speed);
    return player;
}
