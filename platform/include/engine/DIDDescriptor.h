#pragma once

// The engine's file descriptors, as its AAF toolkit reads them from a file
// mob: a picture descriptor (DIDDescriptor) with its two kinds, CDCI
// (colour-difference) and RGBA, and a sound descriptor. Callers tell the kinds
// apart with dynamic_cast.

#include <cstdint>
#include <optional>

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

class DFileDescriptor {
public:
    DFileDescriptor() = default;
    DFileDescriptor(const DFileDescriptor&) = default;
    DFileDescriptor& operator=(const DFileDescriptor&) = default;
    virtual ~DFileDescriptor();
};

class DIDDescriptor : public DFileDescriptor {
public:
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

private:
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
    int32_t GetBlackReferenceLevel() const { return m_black; }
    int32_t GetWhiteReferenceLevel() const { return m_white; }
    void SetReferenceLevels(int32_t black, int32_t white) {
        m_black = black;
        m_white = white;
    }
    // The file's levels are not to be trusted (a writer that leaves them 0).
    bool IgnoreReferenceLevels() const { return m_ignoreLevels; }
    void SetIgnoreReferenceLevels(bool ignore) { m_ignoreLevels = ignore; }

private:
    int32_t m_black = 0;
    int32_t m_white = 0;
    bool m_ignoreLevels = false;
};

class DRGBADescriptor : public DIDDescriptor {
public:
    const std::optional<int32_t>& GetComponentMinRef() const { return m_minRef; }
    const std::optional<int32_t>& GetComponentMaxRef() const { return m_maxRef; }
    void SetComponentRefs(std::optional<int32_t> minRef, std::optional<int32_t> maxRef) {
        m_minRef = minRef;
        m_maxRef = maxRef;
    }

private:
    std::optional<int32_t> m_minRef;
    std::optional<int32_t> m_maxRef;
};

class DSoundDescriptor : public DFileDescriptor {};
