/*
 * Control enters through the two factory functions at the end. The profile manager hands out
 * profiles, a profile hands out stream configurations, and a configuration queried for its media
 * properties gives access to a media type record of variable length. The writer takes a finished
 * profile, describes its inputs, and then receives samples in buffers it allocated itself. Results
 * come back through out-pointers and an HRESULT reports the outcome, so an out-pointer means
 * something only after SUCCEEDED. The structures are read and written as raw bytes, which is why
 * their sizes are asserted at compile time.
 */
#pragma once

// The Windows Media Format SDK as the Windows Media export calls it: the
// profile manager and its profiles, stream configurations with their media
// types, the codec enumeration, the writer with its inputs, samples, the
// advanced writer, header information and the preprocessor.
//
// The SDK's interfaces are component objects of the framework's shape
// (QueryInterface, AddRef, Release); their ids are those of the SDK. Media
// types are the SDK's record followed, in one allocation, by their format
// block; format blocks have the public layouts of WAVEFORMATEX,
// WAVEFORMATEXTENSIBLE and VIDEOINFOHEADER (little-endian, packed as on
// Windows). Times are in units of 100 ns.

#include <cstdint>
#include <string_view>
#include <utility>

#include "nux/INUXUnknown.h"
#include "nux/NUXUID.h"
#include "win/Guid.h"
#include "win/WinTypes.h"

using QWORD = uint64_t;
using REFERENCE_TIME = int64_t;
using LCID = uint32_t;
using WMIID = _nuxUID;

// Parses through _nuxUID, then copies field by field, which keeps the function usable in constant
// expressions. "73647561-0000-0010-8000-00AA00389B71" gives Data1 0x73647561, Data2 0, Data3
// 0x0010 and Data4 80 00 00 AA 00 38 9B 71.
constexpr GUID GuidFromString(std::string_view text) {
    const _nuxUID u = NUXUIDFromString(text);
    GUID g;
    g.Data1 = u.Data1;
    g.Data2 = u.Data2;
    g.Data3 = u.Data3;
    for (int i = 0; i < 8; ++i) g.Data4[i] = u.Data4[i];
    return g;
}

// --- format blocks ---------------------------------------------------------------

#pragma pack(push, 1)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    // For PCM this is nSamplesPerSec times nBlockAlign, and nBlockAlign is nChannels times
    // wBitsPerSample / 8: stereo 16-bit at 48000 Hz has a block of 4 bytes and 192000 bytes per
    // second.
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    // Counts the bytes that follow this 18-byte header, not the header itself: 22 for a
    // WAVEFORMATEXTENSIBLE, since 40 - 18 = 22.
    WORD cbSize;
};
// The plain header comes first, so a block can be read as WAVEFORMATEX until wFormatTag turns out
// to be WAVE_FORMAT_EXTENSIBLE. Check the block's length before reading the fields behind it.
struct WAVEFORMATEXTENSIBLE {
    WAVEFORMATEX Format;
    // May be smaller than the container size in Format.wBitsPerSample, as with 24 valid bits in
    // 32-bit containers.
    WORD wValidBitsPerSample;
    DWORD dwChannelMask;
    GUID SubFormat;
};
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // For uncompressed RGB the sign gives the row order: positive means the bottom row comes
    // first, negative the top row. Take the absolute value before computing sizes.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    // In units of 100 ns, so 25 frames per second is 400000. Rates such as 30000/1001 have no
    // exact value here and round to 333667.
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};
#pragma pack(pop)
// Holds only under the 1-byte packing above; with natural alignment the trailing WORD would be
// padded and the size would be 20, shifting whatever follows the header.
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(VIDEOINFOHEADER) == 88);

constexpr WORD WAVE_FORMAT_PCM = 1;
constexpr WORD WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// The SDK's media type record; 88 bytes as on 64-bit Windows.
struct WM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    // Names the layout behind pbFormat: WMFORMAT_VideoInfo for VIDEOINFOHEADER,
    // WMFORMAT_WaveFormatEx for WAVEFORMATEX. Compare it, and cbFormat, before casting the
    // pointer.
    GUID formattype;
    INUXUnknown* pUnk;
    ULONG cbFormat;
    // Points at the format block behind the record, so a plain struct copy still refers to the
    // source's block. A lasting copy needs cbFormat more bytes and this pointer aimed at them.
    BYTE* pbFormat;
};
// This record has natural alignment, unlike the format blocks: the fields up to formattype take 60
// bytes, 4 of padding align pUnk at 64, cbFormat sits at 72 with 4 more of padding, and pbFormat
// ends at 88.
static_assert(sizeof(WM_MEDIA_TYPE) == 88);

// --- GUIDs -----------------------------------------------------------------------

inline constexpr GUID WMMEDIATYPE_Video = GuidFromString("73646976-0000-0010-8000-00AA00389B71");
inline constexpr GUID WMMEDIATYPE_Audio = GuidFromString("73647561-0000-0010-8000-00AA00389B71");
inline constexpr GUID WMMEDIASUBTYPE_PCM = GuidFromString("00000001-0000-0010-8000-00AA00389B71");
inline constexpr GUID WMMEDIASUBTYPE_UYVY = GuidFromString("59565955-0000-0010-8000-00AA00389B71");
inline constexpr GUID WMMEDIASUBTYPE_RGB555 =
    GuidFromString("E436EB7C-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID WMMEDIASUBTYPE_RGB24 = GuidFromString("E436EB7D-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID WMMEDIASUBTYPE_RGB32 = GuidFromString("E436EB7E-524F-11CE-9F53-0020AF0BA770");
// I420 and IYUV name the same layout, a Y plane followed by U and V at quarter size; YV12 stores V
// before U. Mixing them up swaps the colours without any error.
inline constexpr GUID WMMEDIASUBTYPE_I420 = GuidFromString("30323449-0000-0010-8000-00AA00389B71");
inline constexpr GUID WMMEDIASUBTYPE_IYUV = GuidFromString("56555949-0000-0010-8000-00AA00389B71");
inline constexpr GUID WMMEDIASUBTYPE_YV12 = GuidFromString("32315659-0000-0010-8000-00AA00389B71");
inline constexpr GUID WMMEDIASUBTYPE_YUY2 = GuidFromString("32595559-0000-0010-8000-00AA00389B71");
inline constexpr GUID WMMEDIASUBTYPE_YVYU = GuidFromString("55595659-0000-0010-8000-00AA00389B71");
inline constexpr GUID WMFORMAT_VideoInfo = GuidFromString("05589F80-C356-11CE-BF01-00AA0055595A");
inline constexpr GUID WMFORMAT_WaveFormatEx =
    GuidFromString("05589F81-C356-11CE-BF01-00AA0055595A");
// A sample extension id serves in two places: a stream declares it with
// IWMStreamConfig2::AddDataUnitExtension, and a sample then carries its value through
// INSSBuffer3::SetProperty.
inline constexpr GUID WM_SampleExtensionGUID_ContentType =
    GuidFromString("D590DC20-07BC-436C-9CF7-F3BBFBF1A4DC");
inline constexpr GUID WM_SampleExtensionGUID_Timecode =
    GuidFromString("399595EC-8667-4E2D-8FDB-98814CE76C1E");

// Interface ids are kept as _nuxUID, the framework's own id type; the media type ids above are
// GUID because the WM_MEDIA_TYPE fields are.
inline constexpr WMIID IID_IWMProfileManager =
    NUXUIDFromString("D16679F2-6CA0-472D-8D31-2F5D55AEE155");
inline constexpr WMIID IID_IWMProfileManager2 =
    NUXUIDFromString("7A924E51-73C1-494D-8019-23D37ED9B89A");
inline constexpr WMIID IID_IWMProfile = NUXUIDFromString("96406BDB-2B2B-11D3-B36B-00C04F6108FF");
inline constexpr WMIID IID_IWMProfile3 = NUXUIDFromString("00EF96CC-A461-4546-8BCD-C9A28F0E06F5");
inline constexpr WMIID IID_IWMStreamConfig =
    NUXUIDFromString("96406BDC-2B2B-11D3-B36B-00C04F6108FF");
inline constexpr WMIID IID_IWMStreamConfig2 =
    NUXUIDFromString("7688D8CB-FC0D-43BD-9459-5A8DEC200CFA");
inline constexpr WMIID IID_IWMStreamConfig3 =
    NUXUIDFromString("CB164104-3AA9-45A7-9AC9-4DAEE131D6E1");
inline constexpr WMIID IID_IWMMediaProps = NUXUIDFromString("96406BCE-2B2B-11D3-B36B-00C04F6108FF");
inline constexpr WMIID IID_IWMVideoMediaProps =
    NUXUIDFromString("96406BCF-2B2B-11D3-B36B-00C04F6108FF");
inline constexpr WMIID IID_IWMInputMediaProps =
    NUXUIDFromString("96406BD5-2B2B-11D3-B36B-00C04F6108FF");
inline constexpr WMIID IID_IWMPropertyVault =
    NUXUIDFromString("7E51F487-4D93-4F98-8AB4-27D0565ADC51");
inline constexpr WMIID IID_IWMCodecInfo3 = NUXUIDFromString("72995A79-5090-42A4-9C8C-D9D0B6D34BE5");
inline constexpr WMIID IID_IWMWriter = NUXUIDFromString("96406BD4-2B2B-11D3-B36B-00C04F6108FF");
inline constexpr WMIID IID_IWMWriterAdvanced2 =
    NUXUIDFromString("962DC1EC-C046-4DB8-9CC7-26CEAE500817");
inline constexpr WMIID IID_IWMHeaderInfo3 =
    NUXUIDFromString("15CC68E3-27CC-4ECD-B222-3F5D02D80BD5");
inline constexpr WMIID IID_IWMWriterPreprocessor =
    NUXUIDFromString("FC54A285-38C4-45B5-AA23-85B9F7CB424B");
inline constexpr WMIID IID_INSSBuffer = NUXUIDFromString("E1CD3524-03D7-11D2-9EED-006097D2D7CF");
inline constexpr WMIID IID_INSSBuffer3 = NUXUIDFromString("C87CEAAF-75BE-4BC4-84EB-AC2798507672");

// --- results and versions ----------------------------------------------------------

constexpr HRESULT NS_E_INVALID_INPUT_FORMAT = static_cast<HRESULT>(0xC00D0BB8u);
constexpr HRESULT NS_E_INVALID_OUTPUT_FORMAT = static_cast<HRESULT>(0xC00D0BBBu);
constexpr HRESULT NS_E_AUDIO_CODEC_NOT_INSTALLED = static_cast<HRESULT>(0xC00D0BC2u);
constexpr HRESULT NS_E_AUDIO_CODEC_ERROR = static_cast<HRESULT>(0xC00D0BC3u);
constexpr HRESULT NS_E_VIDEO_CODEC_NOT_INSTALLED = static_cast<HRESULT>(0xC00D0BC4u);
constexpr HRESULT NS_E_VIDEO_CODEC_ERROR = static_cast<HRESULT>(0xC00D0BC5u);
constexpr HRESULT NS_E_CODEC_SETTING_REFUSED = static_cast<HRESULT>(0xC00D0BCDu);
constexpr HRESULT NS_E_LATE_OPERATION = static_cast<HRESULT>(0xC00D002Eu);
constexpr HRESULT NS_E_INVALID_DATA = static_cast<HRESULT>(0xC00D002Fu);

using WMT_VERSION = uint32_t;
// The major version sits above the low 16 bits (0x90000 is 9 << 16), so versions can be compared
// as plain numbers.
constexpr WMT_VERSION WMT_VER_7_0 = 0x70000;
constexpr WMT_VERSION WMT_VER_8_0 = 0x80000;
constexpr WMT_VERSION WMT_VER_9_0 = 0x90000;

enum WMT_ATTR_DATATYPE : int32_t {
    WMT_TYPE_DWORD = 0,
    WMT_TYPE_STRING = 1,
    WMT_TYPE_BINARY = 2,
    // Passed as the 4-byte BOOL and not as a C++ bool, so the value pointer must refer to a BOOL
    // and the size is 4.
    WMT_TYPE_BOOL = 3,
    WMT_TYPE_QWORD = 4,
    WMT_TYPE_WORD = 5,
    WMT_TYPE_GUID = 6,
};

// Names of settings and properties.
inline constexpr const char16_t* g_wszVBREnabled = u"_VBRENABLED";
// Together with the enabling flag this selects the kind of variable bit rate: one pass goes with a
// quality target, two passes with an average bit rate, which the maximum rate and buffer window
// may limit further.
inline constexpr const char16_t* g_wszNumPasses = u"_PASSESUSED";
inline constexpr const char16_t* g_wszVBRQuality = u"_VBRQUALITY";
inline constexpr const char16_t* g_wszVBRBitrateMax = u"_RMAX";
inline constexpr const char16_t* g_wszVBRBufferWindowMax = u"_BMAX";
inline constexpr const char16_t* g_wszInterlacedCoding = u"InterlacedCoding";
inline constexpr const char16_t* g_wszAspectRatioX = u"AspectRatioX";
inline constexpr const char16_t* g_wszAspectRatioY = u"AspectRatioY";

// --- interfaces ------------------------------------------------------------------------

class IWMMediaProps : public INUXUnknown {
public:
    // Yields the major type alone, so audio and video can be told apart without sizing and
    // fetching the whole record.
    virtual HRESULT GetType(GUID* type) = 0;
    // The media type and its format block into type (size bytes); with a null
    // type, the size it needs.
    virtual HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) = 0;
    // Changes this properties object only. For a stream that already belongs to a profile, the
    // change takes effect there once IWMProfile::ReconfigStream is called.
    virtual HRESULT SetMediaType(const WM_MEDIA_TYPE* type) = 0;
};

class IWMVideoMediaProps : public IWMMediaProps {
public:
    // Times are in 100 ns units here, so a key frame every 8 seconds is 80000000.
    virtual HRESULT GetMaxKeyFrameSpacing(LONGLONG* time) = 0;
    virtual HRESULT SetMaxKeyFrameSpacing(LONGLONG time) = 0;
    virtual HRESULT GetQuality(DWORD* quality) = 0;
    virtual HRESULT SetQuality(DWORD quality) = 0;
};

class IWMInputMediaProps : public IWMMediaProps {
public:
    virtual HRESULT GetConnectionName(WCHAR* name, WORD* length) = 0;
};

class IWMStreamConfig : public INUXUnknown {
public:
    virtual HRESULT GetStreamType(GUID* type) = 0;
    virtual HRESULT GetStreamNumber(WORD* number) = 0;
    // Numbers run from 1 to 63 and must be unique within a profile.
    virtual HRESULT SetStreamNumber(WORD number) = 0;
    // The name into name (length characters with the terminator); with a null
    // name, the length it needs.
    virtual HRESULT GetStreamName(WCHAR* name, WORD* length) = 0;
    virtual HRESULT SetStreamName(const WCHAR* name) = 0;
    virtual HRESULT GetConnectionName(WCHAR* name, WORD* length) = 0;
    virtual HRESULT SetConnectionName(const WCHAR* name) = 0;
    virtual HRESULT GetBitrate(DWORD* bitrate) = 0;
    virtual HRESULT SetBitrate(DWORD bitrate) = 0;
    virtual HRESULT GetBufferWindow(DWORD* milliseconds) = 0;
    // Window and bit rate together set the buffer size: 5000 ms at 1000000 bits per second is
    // 5000000 bits, or 625000 bytes.
    virtual HRESULT SetBufferWindow(DWORD milliseconds) = 0;
};

class IWMStreamConfig2 : public IWMStreamConfig {
public:
    virtual HRESULT AddDataUnitExtension(GUID extension, WORD size, const BYTE* info,
                                         DWORD infoSize) = 0;
};

class IWMStreamConfig3 : public IWMStreamConfig2 {
public:
    // Takes a name such as en-us, the form that IMultiLanguage::GetRfc1766FromLcid produces from
    // an LCID.
    virtual HRESULT SetLanguage(const WCHAR* rfc1766) = 0;
    virtual HRESULT GetLanguage(WCHAR* rfc1766, WORD* length) = 0;
};

class IWMPropertyVault : public INUXUnknown {
public:
    virtual HRESULT SetProperty(const WCHAR* name, WMT_ATTR_DATATYPE type, const BYTE* value,
                                DWORD size) = 0;
};

class IWMProfile : public INUXUnknown {
public:
    virtual HRESULT SetName(const WCHAR* name) = 0;
    virtual HRESULT GetStreamCount(DWORD* count) = 0;
    // Takes the stream number, not a zero-based index, so counting from 0 up to GetStreamCount
    // does not visit the streams.
    virtual HRESULT GetStreamByNumber(WORD number, IWMStreamConfig** stream) = 0;
    virtual HRESULT ReconfigStream(IWMStreamConfig* stream) = 0;
    // The new configuration is not yet part of the profile; fill it in first, then pass it to
    // AddStream.
    virtual HRESULT CreateNewStream(const GUID& type, IWMStreamConfig** stream) = 0;
    virtual HRESULT AddStream(IWMStreamConfig* stream) = 0;
};

// Adds no methods; it gives a pointer queried with IID_IWMProfile3 a type of its own.
class IWMProfile3 : public IWMProfile {};

class IWMProfileManager : public INUXUnknown {
public:
    virtual HRESULT CreateEmptyProfile(WMT_VERSION version, IWMProfile** profile) = 0;
    // text: a terminated UTF-16 PRX document.
    virtual HRESULT LoadProfileByData(const WCHAR* text, IWMProfile** profile) = 0;
    virtual HRESULT GetSystemProfileCount(DWORD* count) = 0;
    virtual HRESULT LoadSystemProfile(DWORD index, IWMProfile** profile) = 0;
};

class IWMProfileManager2 : public IWMProfileManager {
public:
    // Call it before GetSystemProfileCount and LoadSystemProfile, since the count and the meaning
    // of an index depend on the version chosen.
    virtual HRESULT SetSystemProfileVersion(WMT_VERSION version) = 0;
};

class IWMCodecInfo3 : public INUXUnknown {
public:
    // Enumeration is nested: a major type has codecs, and each codec index has its own format
    // indexes, so a format index means nothing without its codec.
    virtual HRESULT GetCodecInfoCount(const GUID& type, DWORD* count) = 0;
    virtual HRESULT GetCodecFormatCount(const GUID& type, DWORD codec, DWORD* count) = 0;
    virtual HRESULT GetCodecFormat(const GUID& type, DWORD codec, DWORD format,
                                   IWMStreamConfig** stream) = 0;
    virtual HRESULT GetCodecName(const GUID& type, DWORD codec, WCHAR* name, DWORD* length) = 0;
    virtual HRESULT GetCodecFormatDesc(const GUID& type, DWORD codec, DWORD format,
                                       IWMStreamConfig** stream, WCHAR* text, DWORD* length) = 0;
    // Changes which formats the codec lists, so set it before GetCodecFormatCount and drop format
    // indexes obtained earlier.
    virtual HRESULT SetCodecEnumerationSetting(const GUID& type, DWORD codec, const WCHAR* name,
                                               WMT_ATTR_DATATYPE dataType, const BYTE* value,
                                               DWORD size) = 0;
};

class INSSBuffer : public INUXUnknown {
public:
    virtual HRESULT GetLength(DWORD* length) = 0;
    // Sets the bytes in use, which must not exceed GetMaxLength. Set it after filling the buffer,
    // as the writer takes this length as the sample's size.
    virtual HRESULT SetLength(DWORD length) = 0;
    virtual HRESULT GetMaxLength(DWORD* length) = 0;
    virtual HRESULT GetBuffer(BYTE** buffer) = 0;
    virtual HRESULT GetBufferAndLength(BYTE** buffer, DWORD* length) = 0;
};

class INSSBuffer3 : public INSSBuffer {
public:
    virtual HRESULT SetProperty(GUID id, const void* value, DWORD size) = 0;
};

class IWMWriter : public INUXUnknown {
public:
    // Comes first among the writer's calls, because the inputs derive from the profile. Input
    // properties and the output name follow, then BeginWriting, the samples and EndWriting.
    virtual HRESULT SetProfile(IWMProfile* profile) = 0;
    virtual HRESULT SetOutputFilename(const WCHAR* path) = 0;
    virtual HRESULT GetInputCount(DWORD* count) = 0;
    virtual HRESULT GetInputProps(DWORD input, IWMInputMediaProps** props) = 0;
    virtual HRESULT SetInputProps(DWORD input, IWMInputMediaProps* props) = 0;
    virtual HRESULT GetInputFormatCount(DWORD input, DWORD* count) = 0;
    // Lists formats the input can accept; the one picked takes effect only when handed to
    // SetInputProps.
    virtual HRESULT GetInputFormat(DWORD input, DWORD format, IWMInputMediaProps** props) = 0;
    virtual HRESULT BeginWriting() = 0;
    virtual HRESULT EndWriting() = 0;
    virtual HRESULT AllocateSample(DWORD size, INSSBuffer** sample) = 0;
    // S_OK, or a failure; the stand-in may answer S_FALSE as a refusal.
    virtual HRESULT WriteSample(DWORD input, QWORD time, DWORD flags, INSSBuffer* sample) = 0;
};

class IWMWriterAdvanced2 : public INUXUnknown {
public:
    virtual HRESULT SetInputSetting(DWORD input, const WCHAR* name, WMT_ATTR_DATATYPE type,
                                    const BYTE* value, WORD size) = 0;
};

class IWMHeaderInfo3 : public INUXUnknown {
public:
    // Stream 0 addresses the file as a whole, other numbers a single stream.
    virtual HRESULT AddAttribute(WORD stream, const WCHAR* name, WORD* index,
                                 WMT_ATTR_DATATYPE type, WORD language, const BYTE* value,
                                 DWORD size) = 0;
};

class IWMWriterPreprocessor : public INUXUnknown {
public:
    // Ask for the maximum before setting a number of passes; 0 means the input takes no
    // preprocessing. Each pass is bracketed by its begin and end calls and finishes before the
    // samples are written for good.
    virtual HRESULT GetMaxPreprocessingPasses(DWORD input, DWORD flags, DWORD* passes) = 0;
    virtual HRESULT SetNumPreprocessingPasses(DWORD input, DWORD flags, DWORD passes) = 0;
    virtual HRESULT BeginPreprocessingPass(DWORD input, DWORD flags) = 0;
    virtual HRESULT PreprocessSample(DWORD input, QWORD time, DWORD flags, INSSBuffer* sample) = 0;
    virtual HRESULT EndPreprocessingPass(DWORD input, DWORD flags) = 0;
};

// The SDK's two factories. reserved must be null.
HRESULT WMCreateWriter(INUXUnknown* reserved, IWMWriter** writer);
// On success the caller owns one reference and gives it up with Release.
HRESULT WMCreateProfileManager(IWMProfileManager** manager);
