#pragma once

// The engine's colour-management description of a picture's colour space:
// primaries, transfer characteristic and reference levels, as the XML that
// movie containers and writers record.

#include <cstdint>
#include <string>

#include "nux/NUXUID.h"

namespace ColorManagement {

// -1: not known.
struct ReferenceLevels {
    int32_t bitsPerComponent = -1;
    int32_t black = -1;
    int32_t white = -1;
};

class ColorSpaceDescriptor {
public:
    // The empty identifier (all zero) stands for an unknown primaries or
    // transfer characteristic.
    ColorSpaceDescriptor(const _nuxUID& primaries, const _nuxUID& transfer,
                         const ReferenceLevels& levels);

    const _nuxUID& GetPrimaries() const { return m_primaries; }
    const _nuxUID& GetTransferCharacteristic() const { return m_transfer; }
    const ReferenceLevels& GetReferenceLevels() const { return m_levels; }

    // One line of XML: "<ColorSpace>" with the primaries, the transfer
    // characteristic and the levels.
    std::string GetXmlDescription() const;

private:
    _nuxUID m_primaries;
    _nuxUID m_transfer;
    ReferenceLevels m_levels;
};

}  // namespace ColorManagement
