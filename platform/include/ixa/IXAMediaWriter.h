#pragma once

// The media-access writer plug-ins' interfaces: a media writer writes the
// clips it is given (as AAF files) and the samples the engine plays into its
// sample consumers. Two kinds exist: a container writer writes one container
// file, a volume writer writes into a writeback volume.
//
// Component-framework interfaces: results are 32-bit codes, negative on
// failure. The slot numbers in the comments are the plug-in binary
// interface's (0-2 are INUXUnknown's); unused slots are left out.

#include <cstdint>

#include "ixa/IXAAAFClips.h"
#include "nux/INUXString.h"
#include "nux/INUXValue.h"

namespace IXA {

class ISampleConsumer;

inline constexpr _nuxUID IID_IMediaWriter =
    NUXUIDFromString("2B0E8F60-5C43-4D71-9A2E-7C61F0D3B5A4");
inline constexpr _nuxUID IID_IMediaContainerWriter =
    NUXUIDFromString("764814E5-E670-4144-8155-064F5EB56DE4");
inline constexpr _nuxUID IID_IMediaVolumeWriter =
    NUXUIDFromString("BF555BD5-A4FA-4E60-B471-83661F877C4B");
inline constexpr _nuxUID IID_IParametersXML =
    NUXUIDFromString("45FFBAE6-E8F4-48E9-A4A9-1C85BD8D063A");
inline constexpr _nuxUID IID_IUncompressedImageConsumer =
    NUXUIDFromString("DBAD9912-8384-40BB-B039-54F095ADF0D7");

// Writer parameter: the media formats whose files the writer can replace a
// range of in place, as a JSON array of format descriptors
// (engine/FormatDescriptor.h) in a string value.
inline constexpr _nuxUID kParamID_SupportedFormats =
    NUXUIDFromString("7E5B2CF6-2FD2-4D1A-9068-221406835063");

// EndWrite: the writer cannot take the media as they are; they must be re-encoded.
inline constexpr int32_t IXA_E_REENCODE_NEEDED = static_cast<int32_t>(0xA0020001u);
// SetContainerPath: a file of that path exists already.
inline constexpr int32_t IXA_E_FILE_EXISTS = static_cast<int32_t>(0x80000008u);

// Bits of GetWriterCapabilities.
inline constexpr uint32_t kWriterCapNoAudioParameters = 0x8;  // also a flattening option
inline constexpr uint32_t kWriterCapTrackExport = 0x20;
// Bits of GetVolumeCapabilities.
inline constexpr uint32_t kVolumeCapWantsFullSequences = 0x1;
inline constexpr uint32_t kVolumeCapFlatten = 0x2;  // a flattening option

class IMediaWriter : public INUXUnknown {
public:
    virtual int32_t BeginWrite() = 0;  // 3
    // The parameter's current value, with a reference; a failure when the
    // writer has no such parameter.
    virtual int32_t GetParameter(const _nuxUID& parameter, INUXValue** value) = 0;  // 4
    virtual int32_t SetParameter(const _nuxUID& parameter, INUXValue* value) = 0;   // 5
    // The consumer of the samples of one track group (index in the order the
    // groups were flattened), with a reference.
    virtual int32_t GetSampleConsumer(uint32_t groupIndex, ISampleConsumer** consumer) = 0;  // 7
    virtual int32_t EndWrite() = 0;                                                          // 9
    virtual int32_t AbortWrite() = 0;                                                        // 10
    virtual int32_t GetWriterCapabilities(uint32_t* flags) = 0;                              // 13
    // A container writer takes the file's path, a volume writer the volume's
    // root. The writer may rewrite the text (the path it will really use).
    virtual int32_t SetContainerPath(INUXString* path) = 0;  // 17

protected:
    ~IMediaWriter() = default;
};

class IMediaContainerWriter : public IMediaWriter {
public:
    virtual int32_t AddAAFClips(IAAFClips* clips) = 0;  // 19

protected:
    ~IMediaContainerWriter() = default;
};

class IMediaVolumeWriter : public IMediaWriter {
public:
    virtual int32_t GetVolumeCapabilities(uint32_t* flags) = 0;         // 16
    virtual int32_t AddAAFClips(IAAFClips* clips) = 0;                  // 23
    virtual int32_t AddAAFSequences(IAAFSequences* sequences) = 0;      // 24
    virtual int32_t AddFullAAFSequences(IAAFSequences* sequences) = 0;  // 25

protected:
    ~IMediaVolumeWriter() = default;
};

// The writer's settings as one XML text (from the export dialog).
class IParametersXML : public INUXUnknown {
public:
    virtual int32_t SetValues(INUXString* text) = 0;  // 6

protected:
    ~IParametersXML() = default;
};

// A writer that takes uncompressed pictures tells the image format it wants.
// Each value is a code of the media-access framework's image vocabulary.
class IUncompressedImageConsumer : public INUXUnknown {
public:
    virtual int32_t GetImageFormat(uint32_t* pixelFormat, uint32_t* chromaSubSampling,
                                   uint32_t* componentType, uint32_t* componentRangeType,
                                   uint32_t* colorSpace, uint32_t* temporalFieldOrder,
                                   uint32_t* frameBufferLayout,
                                   uint32_t* bufferLineOrientation) = 0;

protected:
    ~IUncompressedImageConsumer() = default;
};

}  // namespace IXA
