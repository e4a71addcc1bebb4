/*
 * Keeps one picture, coded or uncompressed, with its format in a reference-counted sample and
 * counts the samples alive. The last Set call decides which format getter answers and which gives
 * null. Only stream 1 holds anything; other streams give null or 0.
 */
#include "engine/NVSVideoSample.h"

#include "sim/Kit.h"

namespace {

qelsim::detail::LiveCounter& SamplesAlive() {
    // Never deleted, so a sample released during program exit can still be counted.
    static auto* count = new qelsim::detail::LiveCounter("video samples");
    return *count;
}

}  // namespace

namespace NVS {

AVideoSample* AVideoSample::New() {
    auto* sample = new AVideoSample;
    SamplesAlive().Up();
    return sample;
}

void AVideoSample::Release() {
    // fetch_sub returns the count before the drop, so exactly one caller sees 1 and deletes.
    if (m_refs.fetch_sub(1) == 1) {
        delete this;
        SamplesAlive().Down();
    }
}

const CompressedFormat* AVideoSample::GetCompressedFormat(int32_t stream) const {
    return stream == 1 && m_compressed ? &m_compressedFormat : nullptr;
}

const UncompressedFormat* AVideoSample::GetUncompressedFormat(int32_t stream) const {
    return stream == 1 && !m_compressed ? &m_uncompressedFormat : nullptr;
}

uint8_t* AVideoSample::GetData(int32_t stream) {
    return stream == 1 && !m_data.empty() ? m_data.data() : nullptr;
}

int32_t AVideoSample::GetDataSize(int32_t stream) const {
    return stream == 1 ? static_cast<int32_t>(m_data.size()) : 0;
}

int32_t AVideoSample::GetBufferSize(int32_t stream) const {
    return stream == 1 ? static_cast<int32_t>(m_data.capacity()) : 0;
}

void AVideoSample::SetCompressed(const CompressedFormat& format, std::vector<uint8_t> bytes) {
    m_compressed = true;
    m_compressedFormat = format;
    // Must be read before the move below empties bytes.
    m_compressedFormat.size = static_cast<int32_t>(bytes.size());
    m_data = std::move(bytes);
}

void AVideoSample::SetUncompressed(const UncompressedFormat& format, std::vector<uint8_t> pixels) {
    m_compressed = false;
    m_uncompressedFormat = format;
    m_data = std::move(pixels);
}

}  // namespace NVS
