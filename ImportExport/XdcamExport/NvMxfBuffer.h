#pragma once

// The byte buffer that every operation of the XDCAM MXF encoder fills with
// one finished piece of the file. The multiplexer owns the buffers and hands
// their bytes to the export writer.

#include <cstdint>
#include <memory>

namespace NvGenericXDCAM_MXF {

class Buffer {
public:
    virtual ~Buffer() = default;

    // Four operations of the interface that nothing calls; they keep the
    // slots of the ones below where callers of the interface expect them.
    virtual bool Reserved1() { return false; }
    virtual bool Reserved2() { return false; }
    virtual bool Reserved3() { return false; }
    virtual bool Reserved4() { return false; }

    virtual uint32_t GetSize() const = 0;
    // False when n exceeds the capacity.
    virtual bool SetSize(uint32_t n) = 0;
    virtual uint32_t GetCapacity() const = 0;
    // Room for n bytes. An owned buffer too small for n is replaced by a new
    // block of n zero bytes (its contents and size are dropped); an attached
    // buffer answers only whether n fits. False when no room can be had.
    virtual bool Reserve(uint32_t n) = 0;
    virtual uint8_t* GetData() = 0;
    // The same bytes, read-only (not a slot of its own).
    const uint8_t* GetData() const { return const_cast<Buffer*>(this)->GetData(); }
    // Points the buffer at the caller's block of n bytes (size and capacity
    // n). Refused by an owned buffer and for a null block of some bytes.
    virtual bool Attach(uint8_t* data, uint32_t n) = 0;
};

class BufferImp : public Buffer {
public:
    // A buffer for Attach, owning nothing.
    BufferImp() = default;
    // An owned buffer of `capacity` zero bytes, size 0.
    explicit BufferImp(uint32_t capacity);
    BufferImp(const BufferImp&) = delete;
    BufferImp& operator=(const BufferImp&) = delete;

    uint32_t GetSize() const override { return m_size; }
    bool SetSize(uint32_t n) override;
    uint32_t GetCapacity() const override { return m_capacity; }
    bool Reserve(uint32_t n) override;
    uint8_t* GetData() override { return mp_data; }
    using Buffer::GetData;
    bool Attach(uint8_t* data, uint32_t n) override;

private:
    bool m_owned = false;
    uint32_t m_size = 0;
    uint32_t m_capacity = 0;
    std::unique_ptr<uint8_t[]> m_block;  // the owned block
    uint8_t* mp_data = nullptr;
};

}  // namespace NvGenericXDCAM_MXF
