/*
 * Answers each engine request with a video sample whose ancillary buffer carries the packets of
 * the requested frame. The attribute and domain methods settle edit rate, format and output domain
 * beforehand, and ExecuteRequest uses the domain chosen there. It copies the packets out of the
 * plug-in between BeginFrame and EndFrame, and only then allocates and fills the buffer.
 */
#include "ImportExport/AncDataImport/AncPluginProducer.h"

#include <memory>
#include <vector>

#include "core/XError.h"
#include "engine/NVSVideoSample.h"

#include "ImportExport/CaptionExport/ANCFrameElement.h"

namespace {

constexpr uint32_t kAttrEditRate = 0x30100000;
constexpr uint32_t kAttrEditRateOut = 0x40100000;
constexpr uint32_t kAttrFormat = 0x35000000;
constexpr uint32_t kAttrListed = 0x37777777;
constexpr uint32_t kAttributes[] = {kAttrEditRate, kAttrFormat, kAttrListed};
constexpr int32_t kAncillaryStream = 2;
constexpr int32_t kAncillaryDomain = 14;

struct SampleRelease {
    void operator()(NVS::AVideoSample* sample) const { sample->Release(); }
};
using SamplePtr = std::unique_ptr<NVS::AVideoSample, SampleRelease>;

// The unary plus raises the error. It binds after the AddParam chain, so all four parameters are
// in the error by then.
[[noreturn]] void RaiseUnable(const char* className, const char* action, int32_t value) {
    +XError("CORE_UNABLE_TO_DO")
         .AddParam("str className", className)
         .AddParam("str methodName", "ExecuteRequest")
         .AddParam("str preventedAction", action)
         .AddParam("int32 unableValue", value);
}

}  // namespace

AncPluginProducer::AncPluginProducer(AncSDK::IADPProducer* producer, _TrackLabel_t, double editRate)
    : m_editRate(editRate), mp_producer(producer) {
    // Domain 14 is the starting value; CanUProduceDomain replaces it when another accepted domain
    // is asked for.
    SetOutputDomain(14);
    SetInputDomain(0);
    mp_producer->AddRef();
}

AncPluginProducer::~AncPluginProducer() { mp_producer->Release(); }

const char* AncPluginProducer::GetDottyNodeStyle() const {
    return "shape=ellipse, style=filled, color=\"#ffffbf\", group=consumer";
}

void AncPluginProducer::DumpDottyLabel(std::ostream& out) { out << "DataEssenceNullProducer"; }

bool AncPluginProducer::EqualLabels(_TrackLabel_t label, bool) {
    return label.kind == kTrackKindData;
}

int32_t AncPluginProducer::GetAttrList(const uint32_t** list) {
    *list = kAttributes;
    return int32_t(std::size(kAttributes));
}

bool AncPluginProducer::GetValue(uint32_t attribute, void* value) {
    // Both rate ids read the same member, so a rate taken over by CanUProduce shows up under
    // either one.
    if (attribute == kAttrEditRate || attribute == kAttrEditRateOut) {
        *static_cast<double*>(value) = m_editRate;
        return true;
    }
    if (attribute == kAttrFormat) {
        *static_cast<uint32_t*>(value) = m_formatValue;
        return true;
    }
    return false;
}

// Asking about an edit rate is not a pure query: the offered rate is accepted and stored. A format
// is only compared with the fixed value.
bool AncPluginProducer::CanUProduce(uint32_t attribute, void* value) {
    if (attribute == kAttrEditRate) {
        m_editRate = *static_cast<const double*>(value);
        return true;
    }
    if (attribute == kAttrFormat) return *static_cast<const uint32_t*>(value) == m_formatValue;
    return false;
}

bool AncPluginProducer::CanUProduceDomain(hwDomain domain) {
    if (domain != 14 && domain != 16 && domain != 22 && domain != 23) return false;
    // Accepting a domain also switches the output to it, and the next ExecuteRequest asks for its
    // sample in that domain.
    SetOutputDomain(domain);
    return true;
}

VELK::ExecState AncPluginProducer::ExecuteRequest(const VELK::SampleRequest& request,
                                                  NVS::AVideoSample** out) {
    *out = nullptr;
    NVS::AVideoSample* raw = nullptr;
    if (!GetVideoSample(&raw, GetOutputDomain(), m_sampleNumber) || raw == nullptr)
        RaiseUnable("SccDataProducer", "GetVideoSample()", 0);
    // Owned from here on, so a raise or an early return releases the sample; only the release() at
    // the end passes it to the caller.
    SamplePtr sample(raw);

    uint16_t count = 0;
    // The frame is chosen by the request's sample index. A count of 0 is valid: the element is
    // then 22 bytes, the 20 of key and length plus the 2-byte packet count.
    int32_t result = mp_producer->BeginFrame(request.sampleIndex, &count);
    if (NUXFAILED(result))
        RaiseUnable("SccDataProducer", "AncSDK::IADPProducer::BeginFrame()", result);

    std::vector<ADPPacketHeader> headers(count, ADPPacketHeader{});
    std::vector<ADPPacketPayload> payloads(count, ADPPacketPayload{});
    for (uint16_t i = 0; i < count; ++i) {
        result = mp_producer->GetPacket(&headers[i], &payloads[i]);
        if (NUXFAILED(result)) {
            // The plug-in's frame is ended before the error leaves.
            mp_producer->EndFrame(false);
            RaiseUnable("SccDataProducer", "AncSDK::IADPProducer::GetPacket()", result);
        }
    }
    // The sizes are the plug-in's word: summed in 64 bits, and an element
    // that cannot carry them is refused before any buffer is asked for.
    size_t size = 0;
    try {
        size = ANCFrameElementSize(headers.data(), count);
    } catch (...) {
        mp_producer->EndFrame(false);
        throw;
    }
    // The packets now sit in the local vectors, so the plug-in's frame can end before the element
    // is written.
    mp_producer->EndFrame(true);

    const int32_t answer = sample->AllocateAncillaryBuffer(kAncillaryStream, {uint64_t(size), 0});
    // These two answers count as no data instead of an error: the caller's pointer stays null and
    // the sample is released.
    if (answer == 7 || answer == 9) return VELK::kExecNoData;
    if (answer != 0) {
        +XError("CORE_MEM_ALLOC_FAILED")
             .AddParam("str className", "DataEssenceNullProducer")
             .AddParam("str methodName", "ExecuteRequest")
             .AddParam("size_t bytesRequested", uint64_t(size))
             .AddParam("int32 memAllocID", 0);
    }
    sample->OpenBuffer(kAncillaryStream);
    uint8_t* buffer = sample->GetBufferPointer(kAncillaryStream);
    const int32_t domain = kAncillaryDomain;
    uint8_t* data = sample->GetAncillaryDataPtr(kAncillaryStream, &domain);
    if (data == nullptr || buffer == nullptr)
        RaiseUnable("DataEssenceNullProducer", "GetAncillaryDataPtr()", 0);
    // The size passed is that of the buffer really allocated, so the writer checks the room again
    // before its first byte.
    WriteANCFrameElement(headers.data(), payloads.data(), count, data,
                         sample->AncillaryData().size());
    sample->CloseBuffer(kAncillaryStream);
    *out = sample.release();
    return VELK::kExecDone;
}
