#pragma once

// Control of the Windows Media stand-in (wmsdk/WMSdk.h, wmsdk/MLang.h).
//
// Every method of its objects and its two factories is a call of the
// component "wm" of the stand-ins' kit (qelsim/Kit.h), named
// "Interface.Method" ("IWMWriter.BeginWriting", "IWMProfile.AddStream",
// "WMCreateWriter", "IMultiLanguage.EnumRfc1766"): FailWmCallAt scripts the
// k-th call of one to answer a result, and each call is logged with its
// arguments and answer (WmCalls).
//
// What the stand-in holds:
// - system profiles (SystemProfiles), for either version 7.0 or 8.0;
// - codecs: audio 0 "Windows Media Audio 9.2" (formats: 0 "48 kbps, 44 kHz,
//   mono", 1 "128 kbps, 44 kHz, stereo", 2 "192 kbps, 48 kHz, 5.1 channel"),
//   audio 1 "Windows Media Audio 9 Voice" (one mono format); video 0
//   "Windows Media Video 9", 1 "Windows Media Video 9 Advanced Profile" (each
//   with two formats; the last is the one a custom profile takes);
// - languages (Languages): the LCIDs and RFC 1766 names the enumerator gives;
// - the writer: one input per stream of its profile, in stream order; input
//   formats PCM (and IEEE float first) for audio, YUY2, UYVY and RGB24 for
//   video. BeginWriting opens the file; every sample written is coded into it
//   (video with FFmpeg's wmv2 coder from the UYVY input; mono or stereo 16-bit
//   audio with wmav2, one packet per 2048 samples or less; any other audio as
//   PCM, one packet per sample); EndWriting finishes it. The ASF stream of an
//   input carries the RFC 1766 language of its profile stream and the
//   "AspectRatioX" / "AspectRatioY" attributes of its stream number as its
//   sample aspect ratio. Packet times are the sample times.
// - LoadProfileByData reads PRX documents: UTF-16, at most kMaxPrxCharacters
//   characters, no document type declaration (so no entities),
//   <profile><streamconfig majortype= streamnumber= streamname= bitrate=
//   bufferwindow=><wmmediatype subtype=><waveformatex nChannels=
//   nSamplesPerSec= wBitsPerSample=/> or <videoinfoheader
//   avgtimeperframe=><bitmapinfoheader biwidth= biheight=/></videoinfoheader>
//   </wmmediatype></streamconfig>...</profile>; anything else answers
//   0xC00D0BBB.

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "win/Guid.h"

namespace qelsim {

constexpr size_t kMaxPrxCharacters = 1u << 20;

// The k-th call of `call` from now answers result (k 1: the next).
void FailWmCallAt(std::string_view call, uint32_t k, int32_t result);
// The calls of the component "wm", "Interface.Method(arguments)=answer".
std::vector<std::string> WmCalls();
uint64_t WmCallCount(std::string_view call);

struct WmSystemProfile {
    std::string name;
    bool audio;  // an audio stream (stream 1)
    bool video;  // a video stream (after the audio one)
    int32_t channels;
    int32_t sampleRate;
    int32_t width;
    int32_t height;
};
// Version 0x70000 or 0x80000 (any other version answers none).
std::vector<WmSystemProfile> SystemProfiles(uint32_t version);

struct WmLanguage {
    uint32_t lcid;
    std::string rfc1766;
};
// Reset: en-us, fr-fr, de-de, ja-jp, it-it.
void SetLanguages(const std::vector<WmLanguage>& languages);
std::vector<WmLanguage> Languages();

// What GetMaxPreprocessingPasses answers for an input (reset: 2 for every input).
void SetMaxPreprocessingPasses(uint32_t input, uint32_t passes);

// A media type as a stand-in object took it: the record's fields and the
// format block's bytes.
struct WmMediaType {
    GUID majortype;
    GUID subtype;
    bool fixedSizeSamples;
    bool temporalCompression;
    uint32_t sampleSize;
    GUID formattype;
    std::vector<uint8_t> format;
};

// The streams of the profile the writer was given (SetProfile), in order.
struct WmStreamRecord {
    uint16_t number;
    std::string name;        // UTF-8
    std::string connection;  // UTF-8
    bool video;
    uint32_t bitrate;
    uint32_t bufferWindow;
    uint32_t quality;
    int64_t maxKeyFrameSpacing;
    std::string language;  // RFC 1766, "" when none was set
    std::vector<GUID> extensions;
    std::vector<uint16_t> extensionSizes;
    std::vector<std::string> properties;  // "name=value" of the property vault
    WmMediaType type;
};
std::vector<WmStreamRecord> WriterProfileStreams();
std::string WriterProfileName();

// The media type of each input the writer was given (SetInputProps), by input.
std::vector<WmMediaType> WriterInputTypes();
// "input:name=value" of SetInputSetting and "stream:name=value" of AddAttribute.
std::vector<std::string> WriterSettings();

// Every sample handed to the writer or the preprocessor, in order.
struct WmSampleRecord {
    bool preprocessed;
    uint32_t input;
    uint64_t time;
    uint32_t size;
    int32_t contentType;  // the content-type property's byte, -1 when not set
};
std::vector<WmSampleRecord> WmSamples();

// Objects of the stand-in alive now (they also count among the live objects
// the test host checks, as "wm objects").
int64_t WmLiveObjects();

}  // namespace qelsim
