#pragma once

// The engine's file descriptors, as its AAF toolkit reads them from a file
// mob, under the media descriptor (engine/AMediaDesc.h): a picture
// descriptor (DIDDescriptor, the video media with its vitals) with its two
// kinds, CDCI (colour-difference) and RGBA; a sound descriptor
// (DSoundDescriptor, the audio media with its vitals) with the PCM, WAVE and
// AIFC kinds; and a data descriptor (ANC data). Callers tell the kinds apart
// with dynamic_cast; VideoMediaDesc and AudioMediaDesc are the names by which
// callers ask for any picture or any sound descriptor.
//
// Each class is made with its New (rate and length of the media) and ends
// through Dispose; a file mob owns its descriptor.

#include <cstdint>
#include <optional>

#include "engine/AMediaDesc.h"
#include "engine/VideoVitals.h"
#include "nux/NUXUID.h"

struct AttrRational {
    int32_t numerator = 0;
    int32_t denominator = 1;
    bool operator==(const AttrRational&) const = default;
};

// A rectangle of the picture: position X, position Y, width, height.
struct AttrBoundsBox {
    AttrRational positionX;
    AttrRational positionY;
    AttrRational width;
    AttrRational height;
    bool operator==(const AttrBoundsBox&) const = default;
};

class DFileDescriptor : public AMediaDesc {
protected:
    DFileDescriptor(int16_t kind, ExactEditRate_t rate, int32_t length)
        : AMediaDesc(kind, rate, length) {}
    ~DFileDescriptor() override;
};

class DIDDescriptor : public DFileDescriptor {
public:
    // The stream's raster, rate and compression.
    const videoVitals_t& GetVideoVitals() const { return m_vitals; }
    void SetVideoVitals(const videoVitals_t& vitals) { m_vitals = vitals; }

    // The media is stored one frame per file (every frame of it at index 0).
    bool IsFrameWise() const { return m_frameWise; }
    void SetFrameWise(bool frameWise) { m_frameWise = frameWise; }
    // Bytes before the first frame's data in the file.
    int64_t GetFrameStartOffset() const { return m_frameStartOffset; }
    void SetFrameStartOffset(int64_t offset) { m_frameStartOffset = offset; }

    // The box the descriptor stores itself (its framing of the picture).
    const AttrBoundsBox& GetFramingBounds() const { return m_framing; }
    void SetFramingBounds(const AttrBoundsBox& box) { m_framing = box; }

    // The valid, essence and source boxes, in that order. May raise.
    virtual void GetBounds(AttrBoundsBox& valid, AttrBoundsBox& essence,
                           AttrBoundsBox& source) const;
    void SetBounds(const AttrBoundsBox& valid, const AttrBoundsBox& essence,
                   const AttrBoundsBox& source);

    // The component-format flag word of the pixels (one bit per layout).
    uint32_t GetComponentFormat() const { return m_componentFormat; }
    void SetComponentFormat(uint32_t flags) { m_componentFormat = flags; }

    // Colour primaries and transfer characteristic labels, when the file has them.
    const std::optional<_nuxUID>& GetColorPrimaries() const { return m_colorPrimaries; }
    void SetColorPrimaries(const std::optional<_nuxUID>& id) { m_colorPrimaries = id; }
    const std::optional<_nuxUID>& GetTransferCharacteristic() const { return m_transfer; }
    void SetTransferCharacteristic(const std::optional<_nuxUID>& id) { m_transfer = id; }

protected:
    DIDDescriptor(ExactEditRate_t rate, int32_t length);
    ~DIDDescriptor() override = default;

private:
    videoVitals_t m_vitals;
    bool m_frameWise = false;
    int64_t m_frameStartOffset = 0;
    AttrBoundsBox m_framing;
    AttrBoundsBox m_valid;
    AttrBoundsBox m_essence;
    AttrBoundsBox m_source;
    uint32_t m_componentFormat = 0;
    std::optional<_nuxUID> m_colorPrimaries;
    std::optional<_nuxUID> m_transfer;
};

class DCDCIDescriptor : public DIDDescriptor {
public:
    static DCDCIDescriptor* New(ExactEditRate_t rate, int32_t length);

    int32_t GetBlackReferenceLevel() const { return m_black; }
    int32_t GetWhiteReferenceLevel() const { return m_white; }
    void SetReferenceLevels(int32_t black, int32_t white) {
        m_black = black;
        m_white = white;
    }
    // The file's levels are not to be trusted (a writer that leaves them 0).
    bool IgnoreReferenceLevels() const { return m_ignoreLevels; }
    void SetIgnoreReferenceLevels(bool ignore) { m_ignoreLevels = ignore; }

protected:
    explicit DCDCIDescriptor(ExactEditRate_t rate = {}, int32_t length = 0)
        : DIDDescriptor(rate, length) {}
    ~DCDCIDescriptor() override = default;

private:
    int32_t m_black = 0;
    int32_t m_white = 0;
    bool m_ignoreLevels = false;
};

class DRGBADescriptor : public DIDDescriptor {
public:
    static DRGBADescriptor* New(ExactEditRate_t rate, int32_t length);

    const std::optional<int32_t>& GetComponentMinRef() const { return m_minRef; }
    const std::optional<int32_t>& GetComponentMaxRef() const { return m_maxRef; }
    void SetComponentRefs(std::optional<int32_t> minRef, std::optional<int32_t> maxRef) {
        m_minRef = minRef;
        m_maxRef = maxRef;
    }

protected:
    explicit DRGBADescriptor(ExactEditRate_t rate = {}, int32_t length = 0)
        : DIDDescriptor(rate, length) {}
    ~DRGBADescriptor() override = default;

private:
    std::optional<int32_t> m_minRef;
    std::optional<int32_t> m_maxRef;
};

class DSoundDescriptor : public DFileDescriptor {
public:
    // Bytes per sample, sample rate and channel count of the sound.
    const audioVitals_t& GetAudioVitals() const { return m_vitals; }
    void SetAudioVitals(const audioVitals_t& vitals) { m_vitals = vitals; }
    int32_t GetBitsPerSample() const { return m_vitals.bytesPerSample * 8; }
    int32_t GetNumChannels() const { return m_vitals.numChannels; }
    // Whether the samples are stored little-endian (`which` is not used).
    virtual bool IsLittleEndian(int32_t which) const;
    // Bytes before the first sample in the file.
    int64_t GetDataOffset() const { return m_dataOffset; }
    void SetDataOffset(int64_t offset) { m_dataOffset = offset; }

protected:
    DSoundDescriptor(ExactEditRate_t rate, int32_t length);
    ~DSoundDescriptor() override = default;

private:
    audioVitals_t m_vitals;
    int64_t m_dataOffset = 0;
};

// Raw PCM samples; little-endian unless set otherwise.
class PCMAudioDescriptor : public DSoundDescriptor {
public:
    static PCMAudioDescriptor* New(ExactEditRate_t rate, int32_t length);

    bool IsLittleEndian(int32_t which) const override;
    void SetLittleEndian(bool littleEndian) { m_littleEndian = littleEndian; }

protected:
    PCMAudioDescriptor(ExactEditRate_t rate, int32_t length) : DSoundDescriptor(rate, length) {}
    ~PCMAudioDescriptor() override = default;

private:
    bool m_littleEndian = true;
};

// A WAVE file's sound: little-endian samples after the file's header chunks.
class WAVEDescriptor : public DSoundDescriptor {
public:
    static WAVEDescriptor* New(ExactEditRate_t rate, int32_t length);

    bool IsLittleEndian(int32_t which) const override;

protected:
    WAVEDescriptor(ExactEditRate_t rate, int32_t length) : DSoundDescriptor(rate, length) {}
    ~WAVEDescriptor() override = default;
};

// An AIFF-C file's sound: big-endian samples after the file's header chunks.
class AIFCDescriptor : public DSoundDescriptor {
public:
    static AIFCDescriptor* New(ExactEditRate_t rate, int32_t length);

    bool IsLittleEndian(int32_t which) const override;

protected:
    AIFCDescriptor(ExactEditRate_t rate, int32_t length) : DSoundDescriptor(rate, length) {}
    ~AIFCDescriptor() override = default;
};

// ANC data media: one KL-wrapped SMPTE 436M element per frame.
class DDataDescriptor : public DFileDescriptor {
public:
    static DDataDescriptor* New(ExactEditRate_t rate, int32_t length);

protected:
    DDataDescriptor(ExactEditRate_t rate, int32_t length);
    ~DDataDescriptor() override = default;
};

using VideoMediaDesc = DIDDescriptor;
using AudioMediaDesc = DSoundDescriptor;
