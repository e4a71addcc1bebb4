#pragma once

// The host's codec components, created through the plug-in host's component
// factory by class id: data formats that describe a stream, buffer
// descriptors that carry one buffer of it, and codecs that turn buffers of
// one format into buffers of another.

#include "nux/INUXUnknown.h"

inline constexpr _nuxUID IID_ICodecDataFormat =
    NUXUIDFromString("1362DECE-B30F-4C19-88C6-09CCFB8952AA");
inline constexpr _nuxUID IID_ICodecBufferDescriptor =
    NUXUIDFromString("5EE783FE-2038-4A12-8236-C1A87D5803D0");
inline constexpr _nuxUID IID_IAudioCodec = NUXUIDFromString("CB9F835E-FA9F-4593-A9BF-3540622EE010");

// A data format: a list of format settings (in the order given), the
// sample-rate and channel flags, and attributes addressed by id.
class ICodecDataFormat : public INUXUnknown {
public:
    virtual int32_t AddFormatSetting(uint32_t value) = 0;
    virtual int32_t SetSampleRateFlags(uint32_t flags) = 0;
    virtual int32_t SetChannelFlags(uint32_t flags) = 0;
    virtual int32_t SetAttribute(const _nuxUID& id, uint32_t value) = 0;
    virtual int32_t SetBooleanAttribute(const _nuxUID& id, bool value) = 0;
    virtual int32_t SetSignedAttribute(const _nuxUID& id, int32_t value) = 0;
    // NUX_E_INVALIDARG for an attribute never set.
    virtual int32_t GetAttribute(const _nuxUID& id, uint32_t* value) = 0;

protected:
    ~ICodecDataFormat() = default;
};

// One buffer handed to or filled by a codec: planes of bytes by plane number
// (not owned) and attributes addressed by id.
class ICodecBufferDescriptor : public INUXUnknown {
public:
    virtual int32_t SetPlane(uint32_t plane, void* data, uint32_t bytes) = 0;
    virtual int32_t ClearPlanes() = 0;
    virtual int32_t SetAttribute(const _nuxUID& id, uint32_t value) = 0;
    virtual int32_t GetAttribute(const _nuxUID& id, uint32_t* value) = 0;

protected:
    ~ICodecBufferDescriptor() = default;
};

// An audio codec: opened once with its input and output formats, then each
// Encode turns the input buffer into the output buffer; an input with no
// planes flushes what the codec holds.
class IAudioCodec : public INUXUnknown {
public:
    virtual int32_t Open(ICodecDataFormat* input, ICodecDataFormat* output) = 0;
    virtual int32_t Encode(ICodecBufferDescriptor* input, ICodecBufferDescriptor* output) = 0;

protected:
    ~IAudioCodec() = default;
};
