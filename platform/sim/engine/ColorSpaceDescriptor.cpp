/*
 * Describes a color space as nested XML text built from its primaries, transfer characteristic and
 * reference levels. The text is put together from the inside out on each call, so nothing is
 * cached.
 */
#include "engine/ColorSpaceDescriptor.h"

namespace ColorManagement {

namespace {

std::string Element(const char* name, const std::string& value) {
    // The value goes in unchanged, which is what allows finished elements to be nested as the
    // value of an outer one.
    return std::string("<") + name + ">" + value + "</" + name + ">";
}

// A null ID leaves its element present but empty.
std::string IdText(const _nuxUID& id) { return id == NUXUID_Null ? "" : NUXUIDToString(id); }

}  // namespace

ColorSpaceDescriptor::ColorSpaceDescriptor(const _nuxUID& primaries, const _nuxUID& transfer,
                                           const ReferenceLevels& levels)
    : m_primaries(primaries), m_transfer(transfer), m_levels(levels) {}

std::string ColorSpaceDescriptor::GetXmlDescription() const {
    std::string levels = Element("BitsPerComponent", std::to_string(m_levels.bitsPerComponent)) +
                         Element("Black", std::to_string(m_levels.black)) +
                         Element("White", std::to_string(m_levels.white));
    return Element("ColorSpace", Element("ColorPrimaries", IdText(m_primaries)) +
                                     Element("TransferCharacteristic", IdText(m_transfer)) +
                                     Element("ReferenceLevels", levels));
}

}  // namespace ColorManagement
