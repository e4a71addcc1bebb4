// The producer's side of a play: the samples a producer node asks its output
// for and their ancillary buffers. Each can be made to fail through the fault
// plan, component "engine": "GetVideoSample" (no sample),
// "AllocateAncillaryBuffer" (the fault's result is the answer: 7, 9, ...),
// "GetAncillaryDataPtr" (null).

#include <limits>

#include "engine/AProducer.h"
#include "engine/NVSVideoSample.h"

#include "Log.h"
#include "sim/Kit.h"

using qelsim::engine::Log;

namespace {

constexpr int32_t kAncillaryStream = 2;
// Beyond this an ancillary buffer is refused as out of memory.
constexpr uint64_t kLargestAncillaryBuffer = uint64_t(64) << 20;
constexpr int32_t kOutOfMemory = 3;

}  // namespace

bool AProducer::GetVideoSample(NVS::AVideoSample** sample, hwDomain domain, int32_t n) {
    if (sample == nullptr) return false;
    *sample = nullptr;
    if (qelsim::detail::CountCall("engine", "GetVideoSample")) {
        Log("producer.GetVideoSample(%d)=none", domain);
        return false;
    }
    *sample = NVS::AVideoSample::New();
    return true;
}

namespace NVS {

int32_t AVideoSample::AllocateAncillaryBuffer(int32_t stream,
                                              const BufferDescription& description) {
    if (auto answer = qelsim::detail::CountCall("engine", "AllocateAncillaryBuffer")) {
        Log("sample.AllocateAncillaryBuffer(%llu)=%d",
            static_cast<unsigned long long>(description.byteCount), *answer);
        return *answer;
    }
    if (stream != kAncillaryStream || description.byteCount > kLargestAncillaryBuffer)
        return kOutOfMemory;
    m_ancillary.assign(size_t(description.byteCount), 0);
    return 0;
}

void AVideoSample::OpenBuffer(int32_t) {}

uint8_t* AVideoSample::GetBufferPointer(int32_t stream) {
    return stream == kAncillaryStream && !m_ancillary.empty() ? m_ancillary.data() : nullptr;
}

uint8_t* AVideoSample::GetAncillaryDataPtr(int32_t stream, const int32_t*) {
    if (qelsim::detail::CountCall("engine", "GetAncillaryDataPtr")) return nullptr;
    return GetBufferPointer(stream);
}

void AVideoSample::CloseBuffer(int32_t) {}

}  // namespace NVS
