#include "EngineState.h"

#include "core/FourCC.h"
#include "engine/SequenceQueries.h"
#include "qelsim/Media.h"
#include "qelsim/Sim.h"

namespace qelsim {
namespace engine {

EngineState& State() {
    static EngineState state;
    return state;
}

namespace {

const ResetRegistrar g_reset([] {
    EngineState& s = State();
    s.targetFormat = QelTargetFormat{};
    s.sourceFormat = 1;
    s.stereoscopic = Stereoscopic::kSSProjectFormatNone;
    s.offlineWalks.clear();
    s.capabilities = DefaultPlayCapabilities();
    s.stallLimit = 1000;
    s.videoClaimAvailable = true;
    s.autoDumpOnExport = false;
    s.globalMisc = VDM3_GlobalMisc{};
    s.masterFaderRefusal.clear();
    s.mixdownWriterUnavailable = false;
    s.skippedANCFrame = -1;
    s.playFrameLimit = -1;
    Qel_gDisplayResolutionChanged = false;
    std::lock_guard lock(s.logMutex);
    s.calls.clear();
});

}  // namespace
}  // namespace engine

void SetMediaOfflineForWalks(const AMediaDesc* media, int32_t walks) {
    engine::State().offlineWalks[media] = walks;
}

PlayCapabilities DefaultPlayCapabilities() {
    PlayCapabilities c;
    c.compressionTypes = {FourCC("NONE")};
    // D-10 (IMX 50/40/30) and DV25 of both standards, which the engine encodes itself.
    c.compressionIds = {160, 161, 162, 140, 141};
    c.pixelFormats = {FourCC("BGRA"), FourCC("R888"), FourCC("Y422")};
    c.componentFormats = {1, 2};
    return c;
}

void SetPlayCapabilities(const PlayCapabilities& capabilities) {
    engine::State().capabilities = capabilities;
}
const PlayCapabilities& GetPlayCapabilities() { return engine::State().capabilities; }

void SetStallLimit(int32_t steps) { engine::State().stallLimit = steps; }
int32_t GetStallLimit() { return engine::State().stallLimit; }
void SetVideoClaimAvailable(bool available) { engine::State().videoClaimAvailable = available; }
void SetAutoDumpOnExport(bool on) { engine::State().autoDumpOnExport = on; }
void SetMasterFaderRefusal(const std::string& code) { engine::State().masterFaderRefusal = code; }
void SetMixdownWriterUnavailable(bool unavailable) {
    engine::State().mixdownWriterUnavailable = unavailable;
}
void SetSkippedANCFrame(int32_t frame) { engine::State().skippedANCFrame = frame; }
void SetPlayFrameLimit(int32_t frames) { engine::State().playFrameLimit = frames; }

void RecordEngineCall(std::string call) {
    auto& s = engine::State();
    std::lock_guard lock(s.logMutex);
    s.calls.push_back(std::move(call));
}

const std::vector<std::string>& EngineCalls() { return engine::State().calls; }

std::vector<std::string> EngineCallsStartingWith(std::string_view prefix) {
    auto& s = engine::State();
    std::lock_guard lock(s.logMutex);
    std::vector<std::string> out;
    for (const auto& call : s.calls) {
        if (call.starts_with(prefix)) out.push_back(call);
    }
    return out;
}

void ClearEngineCalls() {
    auto& s = engine::State();
    std::lock_guard lock(s.logMutex);
    s.calls.clear();
}

}  // namespace qelsim

void OnlineSourceVisitor::Visit(const AMediaDesc& media) {
    auto& walks = qelsim::engine::State().offlineWalks;
    const auto it = walks.find(&media);
    if (!qelsim::IsOnline(&media) || (it != walks.end() && it->second > 0)) ++m_offline;
}
