#pragma once

// The host's MPEG-1 Layer II audio codec component and the ids of its
// formats, buffer descriptors and attributes.
//
// Formats: the compressed format's settings are, in order, 1 (audio), 2
// (MPEG-1), 2 (Layer II), 4 (elementary stream). Sample-rate flags: 0x1 8 kHz,
// 0x2 11.025, 0x4 16, 0x8 22.05, 0x10 24, 0x20 32, 0x40 44.1, 0x80 48, 0x100
// 96 kHz. Channel flags (the header's modes as bits): 0x1 stereo, 0x8 single
// channel. The uncompressed format's sample format: 0x80 signed 8-bit, 0x10
// signed 16-bit, 0x100 signed 32-bit PCM, little-endian, one plane per channel.
// Input planes: 2 the first channel, 4 the second; output plane 1.

#include "codec/CodecComponents.h"

inline constexpr _nuxUID CLSID_CodecUncompressedDataFormat =
    NUXUIDFromString("665EEF3B-C718-4ED4-AA8E-1A14C80CAD8F");
inline constexpr _nuxUID CLSID_CodecCompressedDataFormat =
    NUXUIDFromString("32D9AD59-7BE6-4B35-800D-91C4D2D7CFFB");
inline constexpr _nuxUID CLSID_CodecBufferDescriptor =
    NUXUIDFromString("71A56D37-8ED7-40ED-8C2F-982ACCEB3534");
inline constexpr _nuxUID CLSID_MPEG1L2AudioCodec =
    NUXUIDFromString("0D1A96DD-D121-40B7-8C2F-2CE305CF7186");

// Uncompressed format: the sample format flag.
inline constexpr _nuxUID CodecAttr_SampleFormat =
    NUXUIDFromString("EA3E958F-23B2-4CB6-9D50-ED90985C8259");
// Compressed format.
inline constexpr _nuxUID CodecAttr_BitRate =
    NUXUIDFromString("7F3850DC-16F7-4E7F-AD99-86D67954616D");
inline constexpr _nuxUID CodecAttr_LargestFrameBytes =
    NUXUIDFromString("DE552A3B-A123-439C-A13B-D65D9F84F35C");
// 0xFFFFFFFF: the codec's choice (no emphasis; padding as the rate needs).
inline constexpr _nuxUID CodecAttr_Emphasis =
    NUXUIDFromString("F7D62418-C188-48F0-9A99-3AD49C19ADF2");
inline constexpr _nuxUID CodecAttr_Padding =
    NUXUIDFromString("54FFF675-EFDC-4624-A42C-E77D5866C1D0");
inline constexpr _nuxUID CodecAttr_Original =
    NUXUIDFromString("2CF0DD4F-A1AD-4A3C-BB64-55671D7EC451");  // boolean
inline constexpr _nuxUID CodecAttr_ErrorProtection =
    NUXUIDFromString("A3F48251-C6CC-4328-BA26-3A13DC2087A5");  // signed: 1 CRC-16 per frame
inline constexpr _nuxUID CodecAttr_CodingBits =
    NUXUIDFromString("6FABE0CC-C07E-4D74-B924-C7D05CD43C9F");  // 16
inline constexpr _nuxUID CodecAttr_SamplesPerFrame =
    NUXUIDFromString("D2C87F5D-D812-47EE-B034-4E0CD6C07E73");  // 1152
// Output buffer descriptor: the bytes the codec wrote.
inline constexpr _nuxUID CodecAttr_CodedBytes =
    NUXUIDFromString("3138C9DF-CCB2-4EDA-BE25-F845D360F079");

inline constexpr uint32_t kCodecInputPlaneFirst = 2;
inline constexpr uint32_t kCodecInputPlaneSecond = 4;
inline constexpr uint32_t kCodecOutputPlane = 1;
