// The Windows Media stand-in's state, call log and controls.

#include <cstdio>

#include "sim/Kit.h"
#include "sim/Utf.h"
#include "wm/WmSim.h"

namespace qelsim::wmsim {
namespace {

constexpr const char* kComponent = "wm";

// The list is needed in two places, at the first use of State and after a reset, so both start
// from the same languages.
std::vector<WmLanguage> DefaultLanguages() {
    return {{0x0409, "en-us"},
            {0x040C, "fr-fr"},
            {0x0407, "de-de"},
            {0x0411, "ja-jp"},
            {0x0410, "it-it"}};
}

void Reset() {
    Records& r = State();
    // Assigns in place, so a reference obtained from State stays valid across a reset. The count
    // of live objects is not touched, as objects may still be held.
    r = Records{};
    r.languages = DefaultLanguages();
    detail::ClearCallLog(kComponent);
}

// Constructing this object at program start registers Reset.
ResetRegistrar g_reset(Reset);

}  // namespace

detail::LiveCounter& LiveObjects() {
    static auto* count = new detail::LiveCounter("wm objects");
    return *count;
}

Records& State() {
    // The initialiser runs once, on first use, so State works whatever the order of static
    // initialisation. The object is never deleted and can still be used while other statics are
    // destroyed.
    static auto* records = [] {
        auto* r = new Records;
        r->languages = DefaultLanguages();
        return r;
    }();
    return *records;
}

std::optional<HRESULT> Scripted(const char* name) { return detail::CountCall(kComponent, name); }

void Log(const char* name, std::string arguments, HRESULT answer) {
    // The answer is logged as hexadecimal text, so S_OK appears as 0x00000000.
    detail::LogCall({kComponent, name, {std::move(arguments)}, Hex(uint32_t(answer)), 0});
}

std::string Hex(uint32_t value) {
    // The text takes ten characters and a terminator.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

std::string GuidText(const GUID& g) {
    // The text is 36 characters long, 8-4-4-4-12 with hyphens, plus a terminator. The first two
    // bytes of Data4 form the fourth group.
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1,
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

std::string Utf8(std::u16string_view text) { return detail::ToUtf8(text); }
std::u16string Utf16(std::string_view text) { return detail::ToUtf16(text); }

WmStreamRecord RecordOf(const StreamData& d) {
    WmStreamRecord r;
    r.number = d.number;
    r.name = Utf8(d.name);
    r.connection = Utf8(d.connection);
    // False for any major type other than video, not for audio alone.
    r.video = d.major == WMMEDIATYPE_Video;
    r.bitrate = d.bitrate;
    r.bufferWindow = d.bufferWindow;
    r.quality = d.quality;
    r.maxKeyFrameSpacing = d.maxKeyFrameSpacing;
    r.language = Utf8(d.language);
    r.extensions = d.extensions;
    r.extensionSizes = d.extensionSizes;
    r.properties = d.properties;
    r.type = d.type;
    return r;
}

}  // namespace qelsim::wmsim

namespace qelsim {

using namespace wmsim;

void FailWmCallAt(std::string_view call, uint32_t k, int32_t result) {
    // The call name has to be spelled as it is passed to Call, for example
    // "IWMWriter.BeginWriting". The planned result then replaces the whole body of that call.
    PlanFault(kComponent, call, k, FaultAction::Answer(result), FaultCounting::FromNow);
}

std::vector<std::string> WmCalls() {
    std::vector<std::string> out;
    // Joins call and answer, so a successful call ends in "=0x00000000".
    for (const LoggedCall& c : CallLogOf(kComponent)) out.push_back(c.Text() + "=" + c.answer);
    return out;
}

uint64_t WmCallCount(std::string_view call) { return CallCount(kComponent, call); }

void SetLanguages(const std::vector<WmLanguage>& languages) { State().languages = languages; }
std::vector<WmLanguage> Languages() { return State().languages; }

void SetMaxPreprocessingPasses(uint32_t input, uint32_t passes) {
    // The input is not checked against a profile, so this can be set before a writer exists. An
    // explicit 0 is kept and differs from having no entry.
    State().maxPasses[input] = passes;
}

// These getters return copies, which later calls on a writer do not change.
std::vector<WmStreamRecord> WriterProfileStreams() { return State().profileStreams; }
std::string WriterProfileName() { return State().profileName; }
std::vector<WmMediaType> WriterInputTypes() { return State().inputTypes; }
std::vector<std::string> WriterSettings() { return State().settings; }
std::vector<WmSampleRecord> WmSamples() { return State().samples; }
int64_t WmLiveObjects() { return LiveObjects().Count(); }

}  // namespace qelsim
