// The caption plug-ins of the plug-in host stand-in: the default caption
// decoder (an AncSDK::IADPProcessor that writes a QEL caption file) and the
// caption producer (an AncSDK::IADPProducer that reads one), with the
// producer category's definitions (qelsim/Anc.h).

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "ancsdk/IADPProcessor.h"
#include "ancsdk/IADPProducer.h"
#include "engine/Timecode.h"
#include "nux/INUXComponentCategories.h"
#include "nux/SimNux.h"
#include "nux/SimObject.h"
#include "qelsim/Anc.h"
#include "qelsim/Sim.h"

#include "sim/Kit.h"

namespace qelsim::detail {

// These specializations tie each interface type to its id at compile time, so templates can find
// the id from the type alone.
template <>
struct InterfaceId<AncSDK::IADPProcessor> {
    static constexpr _nuxUID value = AncSDK::IID_IADPProcessor;
};
template <>
struct InterfaceId<AncSDK::IADPProducer> {
    static constexpr _nuxUID value = AncSDK::IID_IADPProducer;
};
template <>
struct InterfaceId<INUXComponentCategories> {
    static constexpr _nuxUID value = IID_INUXComponentCategories;
};
template <>
struct InterfaceId<INUXEnumDefinitions> {
    static constexpr _nuxUID value = IID_INUXEnumDefinitions;
};
template <>
struct InterfaceId<INUXDefinitionAttributes> {
    static constexpr _nuxUID value = IID_INUXDefinitionAttributes;
};

}  // namespace qelsim::detail

namespace qelsim {

const _nuxUID kCaptionProducerClassId = NUXUIDFromString("A3C0D1E2-5B4F-4C6A-8E9D-0F1A2B3C4D51");

namespace {

// Each plug-in has two ids: the class id a caller asks for and an implementation id under which
// its factory is registered. AddCaptionClasses links the two.
constexpr _nuxUID kProcessorImplClassId = NUXUIDFromString("A3C0D1E2-5B4F-4C6A-8E9D-0F1A2B3C4D52");
constexpr _nuxUID kProducerImplClassId = NUXUIDFromString("A3C0D1E2-5B4F-4C6A-8E9D-0F1A2B3C4D53");
// 64 MiB. Open tests it after each block, so an oversized input is given up at most one block past
// the limit.
constexpr size_t kMaxCaptionFileBytes = size_t(64) << 20;

// Allocated once and never freed, so plug-in objects released during program shutdown still find
// their counter.
detail::LiveCounter& PluginsAlive() {
    static auto* count = new detail::LiveCounter("caption plug-in objects");
    return *count;
}

// Overrides set by tests, with the call counters that decide when they apply. One instance serves
// all producers, so hold the mutex for each access.
struct Scripts {
    std::mutex mutex;
    std::vector<AncProducerDefinition> definitions;
    // Keyed by call number, counted from 1 since the last reset across all producers, not by frame
    // number.
    std::map<uint32_t, uint16_t> packetCounts;
    std::map<uint32_t, ADPPacketHeader> headers;
    std::optional<std::string> openTimecode;
    uint32_t beginFrames = 0;
    uint32_t getPackets = 0;
};

Scripts& scripts() {
    static auto* s = new Scripts;
    return *s;
}

// Empties the contents and keeps the object, so references from scripts() stay valid; zeroing the
// counters makes the next counted call number 1 again.
ResetRegistrar g_reset([] {
    std::lock_guard lock(scripts().mutex);
    scripts().definitions.clear();
    scripts().packetCounts.clear();
    scripts().headers.clear();
    scripts().openTimecode.reset();
    scripts().beginFrames = 0;
    scripts().getPackets = 0;
});

// Counts the call against the fault plan and logs it.
std::optional<int32_t> Call(const char* call, std::vector<std::string> arguments) {
    // Logged before counting, so a call that the fault plan makes fail still shows in the log. A
    // value returned here is to be handed straight back by the plug-in method in place of its
    // work.
    detail::LogCall({"ancsdk", call, std::move(arguments), {}, 0});
    return detail::CountCall("ancsdk", call);
}

std::string Text(const char* text) { return text != nullptr ? text : "(null)"; }

std::string HeaderText(const ADPPacketHeader& h) {
    char text[96];
    std::snprintf(text, sizeof text, "%u %u %u %u %u %u", unsigned(h.lineNumber),
                  unsigned(h.wrappingType), unsigned(h.payloadSampleCoding),
                  unsigned(h.payloadSampleCount), unsigned(h.payloadArrayElementCount),
                  unsigned(h.payloadArrayElementSize));
    return text;
}

std::string HexText(const uint8_t* bytes, size_t n) {
    std::string out;
    // Room for two hex digits and the terminator.
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X", bytes[i]);
        out += b;
    }
    return out;
}

// "HH:MM:SS:FF", ";" before the frames for drop-frame.
std::optional<timecode_t> ParseTimecode(const std::string& text, uint32_t fps) {
    // Exactly five conversions must succeed: a sixth means text was left over after the frames.
    // "01:02:03;04" has 11 characters and gives 1, 2, 3, the separator ";" and 4, hence
    // drop-frame.
    int h = 0, m = 0, s = 0, f = 0;
    char sep = 0;
    char rest = 0;
    if (text.size() != 11 ||
        std::sscanf(text.c_str(), "%2d:%2d:%2d%c%2d%c", &h, &m, &s, &sep, &f, &rest) != 5)
        return std::nullopt;
    // %2d also accepts a sign, hence the test for negative frames. The upper bound depends on the
    // rate: frame 24 passes at 25 frames per second, frame 25 does not.
    if ((sep != ':' && sep != ';') || h > 23 || m > 59 || s > 59 || f < 0 || uint32_t(f) >= fps)
        return std::nullopt;
    return TCConstruct(h, m, s, f, fps, sep == ';');
}

std::string TimecodeText(const timecode_t& tc) {
    char text[32];
    TCToStr(tc, text, sizeof text, 0);
    return text;
}

// Gathers the whole clip in memory and writes it once, in EndProcessing. Init comes first, then
// each frame runs BeginFrame, ProcessPacket per packet and EndFrame. m_ready and m_inFrame turn
// calls made out of order into NUX_E_UNEXPECTED.
class CaptionProcessor : public detail::StandInObject<AncSDK::IADPProcessor> {
public:
    CaptionProcessor() : StandInObject(&PluginsAlive()) {}

    int32_t Init(const char* path, const char* startTimecode, int32_t rateCode, uint16_t width,
                 uint16_t height) override {
        if (auto r =
                Call("processor.Init", {Text(path), Text(startTimecode), std::to_string(rateCode),
                                        std::to_string(width), std::to_string(height)}))
            return *r;
        if (path == nullptr || *path == '\0') return NUX_E_POINTER;
        m_path = path;
        // Discards what an earlier run gathered, the drop-frame flag included, so SetDropFrame has
        // to come after Init.
        m_file = CaptionFile();
        m_file.rateCode = rateCode;
        m_file.width = width;
        m_file.height = height;
        // Used when no start is given: counting then begins at zero at the rate's frame count. A
        // start that is given must parse, so an empty string is refused where a null is accepted.
        m_first = timecode_t{0, 0, 0, CaptionRateFps(rateCode)};
        if (startTimecode != nullptr) {
            auto tc = ParseTimecode(startTimecode, CaptionRateFps(rateCode));
            if (!tc) return NUX_E_INVALIDARG;
            m_first = *tc;
            m_file.start = startTimecode;
        }
        m_ready = true;
        return NUX_S_OK;
    }
    int32_t SetDropFrame(int32_t dropFrame) override {
        if (auto r = Call("processor.SetDropFrame", {std::to_string(dropFrame)})) return *r;
        m_file.dropFrame = dropFrame != 0;
        return NUX_S_OK;
    }
    int32_t BeginProcessing() override {
        if (auto r = Call("processor.BeginProcessing", {})) return *r;
        return m_ready ? NUX_S_OK : NUX_E_UNEXPECTED;
    }
    int32_t BeginFrame(uint32_t frame, uint16_t packetCount) override {
        if (auto r =
                Call("processor.BeginFrame", {std::to_string(frame), std::to_string(packetCount)}))
            return *r;
        if (!m_ready) return NUX_E_UNEXPECTED;
        // packetCount is only logged; the packets stored are those that ProcessPacket delivers. A
        // frame left open by a missing EndFrame is overwritten here.
        m_frame = CaptionFileFrame{FrameTimecode(frame), {}};
        m_inFrame = true;
        return NUX_S_OK;
    }
    int32_t ProcessPacket(uint16_t index, const ADPPacketHeader* header,
                          const ADPPacketPayload* payload) override {
        // Tested before the call is logged, unlike in the other methods, because the log entry
        // itself reads the header and the payload.
        if (header == nullptr || payload == nullptr) return NUX_E_POINTER;
        // Multiplied in 64 bits and capped at the payload array, so neither the log nor the copy
        // below reads past it whatever the header claims.
        const size_t n = std::min<uint64_t>(
            uint64_t(header->payloadSampleCount) * header->payloadArrayElementSize,
            ADPPacketPayload::kSize);
        if (auto r = Call("processor.ProcessPacket",
                          {std::to_string(index), HeaderText(*header), HexText(payload->bytes, n)}))
            return *r;
        if (!m_inFrame) return NUX_E_UNEXPECTED;
        m_frame.packets.push_back(
            CaptionFilePacket{*header, std::vector<uint8_t>(payload->bytes, payload->bytes + n)});
        return NUX_S_OK;
    }
    int32_t EndFrame(bool ok) override {
        if (auto r = Call("processor.EndFrame", {ok ? "1" : "0"})) return *r;
        if (!m_ready) return NUX_E_UNEXPECTED;
        // A frame that could not begin is kept as one without packets, so the
        // file stays frame for frame with the clip.
        if (!m_inFrame)
            m_frame = CaptionFileFrame{FrameTimecode(uint32_t(m_file.frames.size())), {}};
        // A failed frame keeps its timecode and its place and loses just its packets.
        if (!ok) m_frame.packets.clear();
        m_file.frames.push_back(std::move(m_frame));
        // m_frame has been moved from, so a packet arriving before the next BeginFrame must be
        // refused.
        m_inFrame = false;
        return NUX_S_OK;
    }
    int32_t EndProcessing(bool ok) override {
        if (auto r = Call("processor.EndProcessing", {ok ? "1" : "0"})) return *r;
        // An aborted run, or one without a successful Init, reports success and leaves any
        // existing output untouched.
        if (!ok || !m_ready) return NUX_S_OK;
        return WriteFile() ? NUX_S_OK : NUX_E_FAIL;
    }

private:
    std::string FrameTimecode(uint32_t frame) const {
        timecode_t tc = m_first;
        // The flag from SetDropFrame decides here and overrides the separator of the start
        // timecode, so the frame texts agree with the dropframe record.
        tc.flags = m_file.dropFrame ? kTimecodeDropFrame : 0;
        // Adds the offset to the frames field alone, without carrying: a zero start and frame 30
        // reach TCToStr with 30 in that field.
        tc.frames += int32_t(frame);
        return TimecodeText(tc);
    }

    // Writes under a temporary name and renames at the end, so the final path never shows
    // half-written text. Both failure paths remove the temporary.
    bool WriteFile() const {
        const std::string temporary = m_path + ".partial";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << WriteCaptionFileText(m_file);
            // A write error may surface only when the buffer is flushed, so this test must come
            // before the rename. The enclosing scope also closes the stream first.
            if (!out.flush()) {
                std::remove(temporary.c_str());
                return false;
            }
        }
        if (std::rename(temporary.c_str(), m_path.c_str()) != 0) {
            std::remove(temporary.c_str());
            return false;
        }
        return true;
    }

    std::string m_path;
    CaptionFile m_file;
    timecode_t m_first{};
    CaptionFileFrame m_frame;
    bool m_ready = false;
    bool m_inFrame = false;
};

// Open reads and parses everything; the later calls serve frames from memory. Init and BeginFrame
// need a successful Open, and GetPacket works only between BeginFrame and EndFrame.
class CaptionProducer : public detail::StandInObject<AncSDK::IADPProducer> {
public:
    CaptionProducer() : StandInObject(&PluginsAlive()) {}

    int32_t Open(const char* path, int32_t flags, char* timecode) override {
        if (auto r = Call("producer.Open", {Text(path), std::to_string(flags)})) return *r;
        if (path == nullptr || timecode == nullptr) return NUX_E_POINTER;
        std::ifstream in(path, std::ios::binary);
        if (!in) return NUX_E_FAIL;
        std::string text;
        char block[65536];
        // The last block is usually short, which makes read fail although data arrived; gcount
        // keeps it. An input of 70000 bytes arrives as 65536 and then 4464.
        while (in.read(block, sizeof block) || in.gcount() > 0) {
            text.append(block, size_t(in.gcount()));
            if (text.size() > kMaxCaptionFileBytes) return NUX_E_FAIL;
        }
        std::string error;
        auto file = ParseCaptionFileText(text, &error);
        // The parser's message with its line number is dropped here; the caller sees just the
        // general failure.
        if (!file) return NUX_E_FAIL;
        m_file = std::move(*file);
        std::string start = m_file.start;
        {
            std::lock_guard lock(scripts().mutex);
            // Replaces the reported start for this call and leaves m_file as parsed, so a test can
            // present text that the parser would refuse.
            if (scripts().openTimecode) start = *scripts().openTimecode;
        }
        // The whole buffer is the plug-in's to write, its last byte included.
        std::memset(timecode, 0, AncSDK::kADPTimecodeBufferSize);
        // A shorter start is followed by the zeros just written. One that fills the buffer has no
        // terminator, so the caller must bound its own reading.
        std::memcpy(timecode, start.data(),
                    std::min<size_t>(start.size(), AncSDK::kADPTimecodeBufferSize));
        m_open = true;
        return NUX_S_OK;
    }
    int32_t Init(const char* path, const char* startTimecode, int32_t rateCode,
                 int32_t* frameCount) override {
        // path is only logged here; the frames are those that Open read.
        if (auto r =
                Call("producer.Init", {Text(path), Text(startTimecode), std::to_string(rateCode)}))
            return *r;
        if (frameCount == nullptr) return NUX_E_POINTER;
        if (!m_open) return NUX_E_UNEXPECTED;
        // Checked against the rate the caller passes, not the one stored with the captions: a
        // start at frame 29 is refused for a 25 fps code. A null or empty start skips the check.
        if (startTimecode != nullptr && *startTimecode != '\0' &&
            !ParseTimecode(startTimecode, CaptionRateFps(rateCode)))
            return AncSDK::ADP_E_TIMECODE_RATE;
        *frameCount = int32_t(m_file.frames.size());
        return NUX_S_OK;
    }
    int32_t BeginProcessing() override {
        if (auto r = Call("producer.BeginProcessing", {})) return *r;
        return m_open ? NUX_S_OK : NUX_E_UNEXPECTED;
    }
    int32_t BeginFrame(int32_t frame, uint16_t* packetCount) override {
        if (auto r = Call("producer.BeginFrame", {std::to_string(frame)})) return *r;
        if (packetCount == nullptr) return NUX_E_POINTER;
        if (!m_open || frame < 0 || size_t(frame) >= m_file.frames.size())
            return NUX_E_INDEX_OUT_OF_RANGE;
        // Points into m_file, so it holds until EndFrame clears it or the frame list is replaced.
        // Resetting m_next lets a frame be read again from its first packet.
        m_frame = &m_file.frames[size_t(frame)];
        m_next = 0;
        *packetCount = uint16_t(m_frame->packets.size());
        std::lock_guard lock(scripts().mutex);
        // Only calls that got this far are counted, so nth means the nth successful BeginFrame.
        // The scripted number changes just the report; GetPacket still ends at the packets really
        // present.
        auto scripted = scripts().packetCounts.find(++scripts().beginFrames);
        if (scripted != scripts().packetCounts.end()) *packetCount = scripted->second;
        return NUX_S_OK;
    }
    int32_t GetPacket(ADPPacketHeader* header, ADPPacketPayload* payload) override {
        if (auto r = Call("producer.GetPacket", {})) return *r;
        if (header == nullptr || payload == nullptr) return NUX_E_POINTER;
        if (m_frame == nullptr || m_next >= m_frame->packets.size())
            return NUX_E_INDEX_OUT_OF_RANGE;
        const CaptionFilePacket& packet = m_frame->packets[m_next++];
        *header = packet.header;
        // Copies just the packet's own bytes; the rest of the caller's payload keeps its contents.
        std::memcpy(payload->bytes, packet.bytes.data(),
                    std::min<size_t>(packet.bytes.size(), ADPPacketPayload::kSize));
        std::lock_guard lock(scripts().mutex);
        // The scripted header replaces the real one after the payload was copied, so a test can
        // make the two disagree.
        auto scripted = scripts().headers.find(++scripts().getPackets);
        if (scripted != scripts().headers.end()) *header = scripted->second;
        return NUX_S_OK;
    }
    int32_t EndFrame(bool ok) override {
        if (auto r = Call("producer.EndFrame", {ok ? "1" : "0"})) return *r;
        // Makes GetPacket fail with NUX_E_INDEX_OUT_OF_RANGE until the next BeginFrame.
        m_frame = nullptr;
        return NUX_S_OK;
    }
    int32_t EndProcessing(bool ok) override {
        if (auto r = Call("producer.EndProcessing", {ok ? "1" : "0"})) return *r;
        return NUX_S_OK;
    }

private:
    CaptionFile m_file;
    const CaptionFileFrame* m_frame = nullptr;
    size_t m_next = 0;
    bool m_open = false;
};

// A definition of the producer category, read by size and value.
class ProducerDefinition : public nuxsim::SimObject<INUXDefinitionAttributes> {
public:
    explicit ProducerDefinition(AncProducerDefinition definition)
        : m_definition(std::move(definition)) {}

    int32_t GetAttributeSize(const _nuxUID& attribute, const _nuxUID& valueType,
                             uint32_t* size) override {
        if (size == nullptr) return NUX_E_POINTER;
        *size = 0;
        std::vector<uint8_t> bytes;
        // A definition may report a size that differs from its data, which lets a test probe how a
        // caller copes. Without one the true size is given.
        std::optional<uint32_t> reported;
        if (!Value(attribute, valueType, bytes, reported)) return NUX_E_INVALIDARG;
        *size = reported.value_or(uint32_t(bytes.size()));
        return NUX_S_OK;
    }
    int32_t GetAttributeValue(const _nuxUID& attribute, const _nuxUID& valueType, void* buffer,
                              uint32_t size) override {
        if (buffer == nullptr) return NUX_E_POINTER;
        std::vector<uint8_t> bytes;
        std::optional<uint32_t> reported;
        if (!Value(attribute, valueType, bytes, reported)) return NUX_E_INVALIDARG;
        // Compares with the real number of bytes, not the reported one, so the copy below stays
        // within the size the caller states.
        if (bytes.size() > size) return NUX_E_INVALIDARG;
        std::memcpy(buffer, bytes.data(), bytes.size());
        return NUX_S_OK;
    }

private:
    // The attribute and value type must both match and the field must be set; an unset field
    // behaves as if the definition lacked that attribute. Both getters go through here, so they
    // agree on which attributes exist.
    bool Value(const _nuxUID& attribute, const _nuxUID& valueType, std::vector<uint8_t>& bytes,
               std::optional<uint32_t>& reported) const {
        if (attribute == NUXAttrID_ClassID && valueType == NUXValueType_UID &&
            m_definition.classId) {
            bytes.resize(sizeof(_nuxUID));
            std::memcpy(bytes.data(), &*m_definition.classId, sizeof(_nuxUID));
            reported = m_definition.classIdReportedSize;
            return true;
        }
        if (attribute == AncSDK::ADPAttrID_Extensions && valueType == NUXValueType_Text &&
            m_definition.extensions) {
            bytes.assign(m_definition.extensions->begin(), m_definition.extensions->end());
            // The terminator is part of the value, so the extension "qcc" has a size of 4.
            bytes.push_back(0);
            reported = m_definition.extensionsReportedSize;
            return true;
        }
        return false;
    }

    AncProducerDefinition m_definition;
};

// Owns a copy of the list taken when the walk began, so definitions added or reset later do not
// disturb it.
class DefinitionWalk : public nuxsim::SimObject<INUXEnumDefinitions> {
public:
    explicit DefinitionWalk(std::vector<AncProducerDefinition> definitions)
        : m_definitions(std::move(definitions)) {}

    int32_t Next(const _nuxUID& iid, void** out) override {
        if (out == nullptr) return NUX_E_POINTER;
        *out = nullptr;
        // Counted before the position moves, so a planned failure skips no definition and the next
        // call returns the same one.
        if (auto r = detail::CountCall("nux", "EnumNext")) return *r;
        if (m_next >= m_definitions.size()) return NUX_E_INDEX_OUT_OF_RANGE;
        // The position advances even if the object does not offer iid.
        return nuxsim::NewAndQuery<ProducerDefinition>(iid, out, m_definitions[m_next++]);
    }

private:
    std::vector<AncProducerDefinition> m_definitions;
    size_t m_next = 0;
};

class Categories : public nuxsim::SimObject<INUXComponentCategories> {
public:
    Categories() : SimObject(false) {}

    int32_t EnumerateCategory(const _nuxUID& category, INUXEnumDefinitions** out) override {
        if (out == nullptr) return NUX_E_POINTER;
        *out = nullptr;
        if (auto r = detail::CountCall("nux", "EnumerateCategory")) return *r;
        std::vector<AncProducerDefinition> definitions;
        // Another category yields an empty walk and not an error; its first Next reports the end.
        if (category == AncSDK::CATID_ADPProducer) {
            // The built-in producer always comes first, followed by those that tests added, in the
            // order of adding.
            definitions.push_back({kCaptionProducerClassId, std::nullopt, "qcc", std::nullopt});
            std::lock_guard lock(scripts().mutex);
            definitions.insert(definitions.end(), scripts().definitions.begin(),
                               scripts().definitions.end());
        }
        return nuxsim::NewAndQuery<DefinitionWalk>(
            IID_INUXEnumDefinitions, reinterpret_cast<void**>(out), std::move(definitions));
    }
};

}  // namespace

void AddAncProducerDefinition(const AncProducerDefinition& definition) {
    std::lock_guard lock(scripts().mutex);
    scripts().definitions.push_back(definition);
}

// nth starts at 1; a second call with the same nth replaces the first. Calls already counted are
// not revisited, so script before the run reaches nth.
void ScriptProducerPacketCount(uint32_t nth, uint16_t count) {
    std::lock_guard lock(scripts().mutex);
    scripts().packetCounts[nth] = count;
}

void ScriptProducerPacketHeader(uint32_t nth, const ADPPacketHeader& header) {
    std::lock_guard lock(scripts().mutex);
    scripts().headers[nth] = header;
}

// Applies to each later Open, not just the next one, until the scripts are reset.
void ScriptProducerOpenTimecode(std::string text) {
    std::lock_guard lock(scripts().mutex);
    scripts().openTimecode = std::move(text);
}

// Counts live processors and producers together; definitions, walks and category objects do not
// enter this counter. A result above its earlier value points to a reference not yet released.
int32_t AncPluginObjects() { return int32_t(PluginsAlive().Count()); }

namespace nuxsim {

void AddCaptionClasses(const BuiltInClassAdder& add) {
    // Both ids must match between the definition and the factory registered beside it, or the
    // class id leads to no factory.
    add(NewBuiltInDefinition(AncSDK::CLSID_DefaultCaptionDecoder, kProcessorImplClassId,
                             u"DefaultCaptionDecoder"),
        kProcessorImplClassId, NUXPtr<INUXClassFactory>(new SimClassFactory<CaptionProcessor>));
    add(NewBuiltInDefinition(kCaptionProducerClassId, kProducerImplClassId,
                             u"QEL Caption File Producer"),
        kProducerImplClassId, NUXPtr<INUXClassFactory>(new SimClassFactory<CaptionProducer>));
}

// Creates a new object for each call, so the caller releases what it receives.
int32_t QueryCategories(void** out) {
    return NewAndQuery<Categories>(IID_INUXComponentCategories, out);
}

}  // namespace nuxsim
}  // namespace qelsim
