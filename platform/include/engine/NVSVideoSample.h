#pragma once

// The engine's video sample: the buffer of one frame that a consumer hands to
// its strategy, with a description of what it holds (a compressed picture or
// uncompressed pixels) and an ancillary buffer. Stream 1 is the picture; the
// queries answer null / 0 for any other stream. Reference counted: whoever
// keeps a sample beyond the call it came with takes a reference.

#include <atomic>
#include <cstdint>
#include <vector>

namespace NVS {

struct CompressedFormat {
    uint32_t compressionId = 0;  // VCID
    int32_t size = 0;            // bytes of the coded picture
    int32_t signalStandard = 0;  // the video format of the picture
};

struct UncompressedFormat {
    uint32_t compressionId = 0;  // 0: plain pixels
    int32_t componentType = 1;   // 1 8-bit, 2 16-bit (10 bits in the top of each word), 32 float
    uint32_t pixelFormat = 0;    // 'BGRA', 'R888', 'Y422'
    int32_t width = 0;
    int32_t height = 0;  // lines of the buffer
    int32_t rowBytes = 0;
    int32_t dataOffset = 0;  // of the first pixel in the buffer
};

class AVideoSample {
public:
    // A sample with one reference, owned by the caller.
    static AVideoSample* New();

    void AddRef() { m_refs.fetch_add(1); }
    void Release();

    const CompressedFormat* GetCompressedFormat(int32_t stream) const;
    const UncompressedFormat* GetUncompressedFormat(int32_t stream) const;
    uint8_t* GetData(int32_t stream);
    int32_t GetDataSize(int32_t stream) const;    // bytes in use
    int32_t GetBufferSize(int32_t stream) const;  // bytes allocated
    uint8_t* GetPixelBuffer() { return GetData(1); }

    // ANC data that travels with the frame.
    std::vector<uint8_t>& AncillaryData() { return m_ancillary; }

    // The producer's side of the ancillary buffer (stream 2): made with the
    // description's byte count (0 made; 7 or 9: none for now, ask again;
    // any other answer: it cannot be made), then opened, written through
    // its two pointers (both at its start; the second for the domain given)
    // and closed.
    struct BufferDescription {
        uint64_t byteCount = 0;
        uint32_t flags = 0;
    };
    int32_t AllocateAncillaryBuffer(int32_t stream, const BufferDescription& description);
    void OpenBuffer(int32_t stream);
    uint8_t* GetBufferPointer(int32_t stream);
    uint8_t* GetAncillaryDataPtr(int32_t stream, const int32_t* domain);
    void CloseBuffer(int32_t stream);

    // Filled by the engine.
    void SetCompressed(const CompressedFormat& format, std::vector<uint8_t> bytes);
    void SetUncompressed(const UncompressedFormat& format, std::vector<uint8_t> pixels);

private:
    AVideoSample() = default;
    ~AVideoSample() = default;

    std::atomic<int32_t> m_refs{1};
    bool m_compressed = false;
    CompressedFormat m_compressedFormat;
    UncompressedFormat m_uncompressedFormat;
    std::vector<uint8_t> m_data;
    std::vector<uint8_t> m_ancillary;
};

}  // namespace NVS
