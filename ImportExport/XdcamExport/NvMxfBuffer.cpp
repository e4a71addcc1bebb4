/*
 * Keeps a buffer's size, capacity and data pointer in step, whether it owns its block or borrows
 * the caller's.
 */
#include "ImportExport/XdcamExport/NvMxfBuffer.h"

#include <new>

namespace NvGenericXDCAM_MXF {

BufferImp::BufferImp(uint32_t capacity) : m_owned(true) {
    m_block = std::make_unique<uint8_t[]>(capacity);
    mp_data = m_block.get();
    m_capacity = capacity;
}

bool BufferImp::SetSize(uint32_t n) {
    if (n > m_capacity) return false;
    m_size = n;
    return true;
}

bool BufferImp::Reserve(uint32_t n) {
    if (n <= m_capacity) return true;
    if (!m_owned) return false;
    // The new block is allocated before the old one is released, so a failed allocation returns
    // false with contents, size and capacity unchanged.
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[n]());
    if (!block) return false;
    m_block = std::move(block);
    mp_data = m_block.get();
    m_capacity = n;
    m_size = 0;
    return true;
}

bool BufferImp::Attach(uint8_t* data, uint32_t n) {
    if (m_owned || (data == nullptr && n > 0)) return false;
    mp_data = data;
    m_size = n;
    m_capacity = n;
    return true;
}

}  // namespace NvGenericXDCAM_MXF
