#pragma once

// The codec toolkit's parameter node: a component that carries a dictionary
// of typed values addressed by path strings ("image_width", "frame_rate").
// Created through the toolkit's component factory with NUXCompID_CTNode and
// IID_ICTNode.

#include <cstdint>

#include "core/FourCC.h"
#include "nux/INUXUnknown.h"

namespace codecs {

inline constexpr _nuxUID NUXCompID_CTNode =
    NUXUIDFromString("5359423E-0750-4B3F-AF10-0C5DD3F207B3");
inline constexpr _nuxUID IID_ICTNode = NUXUIDFromString("547D3F96-35B5-4646-B8A4-A6DCC7E3A6FD");

// Types of the dictionary's values ("pod ids").
inline constexpr uint32_t kPodUInt8 = FourCC("vui1");     // 1 byte
inline constexpr uint32_t kPodUInt32 = FourCC("vui4");    // 4 bytes, native order
inline constexpr uint32_t kPodRational = FourCC("vrat");  // rational_t, 8 bytes
inline constexpr uint32_t kPodString = FourCC("vstr");    // the characters, no terminator

struct rational_t {
    int32_t num;
    int32_t den;
};

class ICTDictionary {
public:
    // Stores `size` bytes of a value of type `podId` at `path`, replacing what
    // was there. False when the value is refused.
    virtual bool Set(const char* path, uint32_t podId, const void* data, uint32_t size) = 0;
    // The value at `path`: its type, bytes and size (valid while the
    // dictionary is unchanged). False when the path holds nothing.
    virtual bool Get(const char* path, uint32_t* podId, const void** data,
                     uint32_t* size) const = 0;

protected:
    ~ICTDictionary() = default;
};

class ICTNode : public INUXUnknown {
public:
    virtual int32_t SetHeader(uint32_t nodeKey, uint32_t nodeFlags) = 0;
    // The node's own dictionary (not referenced; lives as long as the node).
    virtual ICTDictionary* GetDictionary() = 0;
    // The text stored at `key` (a string value), or null when there is none.
    // Flags 0: the node's own values only.
    virtual const char* QueryValue(const char* key, uint32_t flags) = 0;
    // A new node (referenced) holding a copy of the header and dictionary.
    virtual int32_t Clone(ICTNode** copy) = 0;

protected:
    ~ICTNode() = default;
};

}  // namespace codecs
