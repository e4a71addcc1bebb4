/*
 * Holds the engine's process-wide settings in one object and puts the setters, getters and call
 * log of the simulator around it. The free functions write or read fields of State(), and a
 * registered reset puts those fields back to their defaults. A recorded engine call is split into
 * name, arguments and answer on its way into the log and joined to one text again when it is read.
 * The visitor at the end consults the same state to count offline media.
 */
#include "EngineState.h"

#include "core/FourCC.h"
#include "engine/SequenceQueries.h"
#include "qelsim/Media.h"
#include "qelsim/Sim.h"
#include "sim/Kit.h"

namespace qelsim {
namespace engine {

// Built on first use, so static initializers elsewhere can call it in any order. Callers get the
// live object, not a copy.
EngineState& State() {
    static EngineState state;
    return state;
}

namespace {

// These defaults repeat the member initializers of EngineState. A new field needs its default in
// both places, or a value set by one test stays for the next.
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
    s.rawAudioVitals = DefaultRawAudioVitals();
    // A global outside EngineState, so it has to be put back by name.
    Qel_gDisplayResolutionChanged = false;
});

}  // namespace
}  // namespace engine

// Keyed by the address of the media; a second call for the same media replaces its number. Zero or
// less makes the entry count for nothing in OnlineSourceVisitor.
void SetMediaOfflineForWalks(const AMediaDesc* media, int32_t walks) {
    engine::State().offlineWalks[media] = walks;
}

PlayCapabilities DefaultPlayCapabilities() {
    PlayCapabilities c;
    c.compressionTypes = {FourCC("NONE")};
    // D-10 (IMX 50/40/30) and DV25 of both standards, which the engine encodes itself.
    c.compressionIds = {160, 161, 162, 140, 141};
    c.pixelFormats = {FourCC("BGRA"), FourCC("R888"), FourCC("Y422")};
    c.componentFormats = {1, 2, 16};
    return c;
}

void SetPlayCapabilities(const PlayCapabilities& capabilities) {
    engine::State().capabilities = capabilities;
}
// The reference is to the live state, so a later SetPlayCapabilities or reset changes what the
// holder sees.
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
audioVitals_t DefaultRawAudioVitals() { return audioVitals_t{2, 48000, 2, 0, 0}; }
void SetRawAudioVitals(const audioVitals_t& vitals) { engine::State().rawAudioVitals = vitals; }

namespace {

constexpr const char* kComponent = "engine";

// "Name(arguments)=answer": the arguments are kept as one text, as the engine
// writes them.
LoggedCall Parse(std::string text) {
    LoggedCall call{kComponent, {}, {}, {}, 0};
    // The first opening and the last closing parenthesis are taken, so nested ones stay in the
    // arguments: "Seek(Pos(3), 1)=0" gives the call "Seek", the one argument "Pos(3), 1" and the
    // answer "0".
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open ||
        (close + 1 < text.size() && text[close + 1] != '=')) {
        // Text of another form, such as "Flush" or "Seek(1) late", is kept whole as the call's
        // name.
        call.call = std::move(text);
        return call;
    }
    call.call = text.substr(0, open);
    // "Name()" gets no argument at all, not one empty argument.
    if (close > open + 1) call.arguments.push_back(text.substr(open + 1, close - open - 1));
    // Skips the ")=". With nothing after the equals sign the answer is empty, and TextOf then
    // leaves the sign out.
    if (close + 1 < text.size()) call.answer = text.substr(close + 2);
    return call;
}

std::string TextOf(const LoggedCall& call) {
    return call.answer.empty() ? call.Text() : call.Text() + "=" + call.answer;
}

}  // namespace

void RecordEngineCall(std::string call) { detail::LogCall(Parse(std::move(call))); }

std::vector<std::string> EngineCalls() { return EngineCallsStartingWith(""); }

std::vector<std::string> EngineCallsStartingWith(std::string_view prefix) {
    std::vector<std::string> out;
    for (const auto& call : CallLogOf(kComponent)) {
        std::string text = TextOf(call);
        // The prefix is compared with the joined text, so it may reach past the name into the
        // arguments. An empty prefix matches the whole log.
        if (text.starts_with(prefix)) out.push_back(std::move(text));
    }
    return out;
}

void ClearEngineCalls() { detail::ClearCallLog(kComponent); }

}  // namespace qelsim

void OnlineSourceVisitor::Visit(const AMediaDesc& media) {
    auto& walks = qelsim::engine::State().offlineWalks;
    // Looked up with find, since operator[] would add an entry for each media visited.
    const auto it = walks.find(&media);
    // A media that is both not online and listed still adds one, not two. The count grows from
    // visit to visit.
    if (!qelsim::IsOnline(&media) || (it != walks.end() && it->second > 0)) ++m_offline;
}
