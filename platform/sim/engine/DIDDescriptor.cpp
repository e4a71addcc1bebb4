/*
 * Holds a picture's valid, essence and source bounds, which are set and read together; the boxes
 * are stored as given, without comparing them.
 */
#include "engine/DIDDescriptor.h"

DFileDescriptor::~DFileDescriptor() = default;

void DIDDescriptor::GetBounds(AttrBoundsBox& valid, AttrBoundsBox& essence,
                              AttrBoundsBox& source) const {
    valid = m_valid;
    essence = m_essence;
    source = m_source;
}

void DIDDescriptor::SetBounds(const AttrBoundsBox& valid, const AttrBoundsBox& essence,
                              const AttrBoundsBox& source) {
    m_valid = valid;
    m_essence = essence;
    m_source = source;
}
