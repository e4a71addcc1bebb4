// The streams of a custom profile, one per audio or video profile object:
// compressed from an installed codec's format, or uncompressed from the
// tables of PCM wave formats and pixel formats.

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Translate.h"

#include "ImportExport/WMExport/WMExportImpl.h"
#include "base/ErrorBoundary.h"

namespace {

// The position in this table is the format index divided by 6, so a new or moved rate shifts the
// meaning of each later index a profile has stored.
constexpr int32_t kWaveRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
// Six variants for each of the nine rates: three sample sizes, each in mono and stereo. The 9 must
// stay equal to the length of kWaveRates, because this count is the bound that protects the table
// lookup.
constexpr int32_t kWaveFormats = 6 * 9;

// One row of the uncompressed video menu. The row number is the menu value itself, so the order of
// kPixelFormats is part of what a stored profile means.
struct PixelFormat {
    GUID subtype;
    DWORD compression;
    int32_t bits;
};
// Packs the first character into the lowest byte, as a BITMAPINFOHEADER expects: "I420" becomes
// 0x30323449. The array bound of 5 takes four characters plus the terminator, so a literal of
// another length does not compile.
constexpr DWORD FourCCLE(const char (&c)[5]) {
    return DWORD(uint8_t(c[0])) | DWORD(uint8_t(c[1])) << 8 | DWORD(uint8_t(c[2])) << 16 |
           DWORD(uint8_t(c[3])) << 24;
}
const PixelFormat kPixelFormats[] = {
    {WMMEDIASUBTYPE_RGB555, 0, 16},
    {WMMEDIASUBTYPE_RGB24, 0, 24},
    {WMMEDIASUBTYPE_RGB32, 0, 32},
    {WMMEDIASUBTYPE_I420, FourCCLE("I420"), 12},
    {WMMEDIASUBTYPE_IYUV, FourCCLE("IYUV"), 12},
    {WMMEDIASUBTYPE_YV12, FourCCLE("YV12"), 12},
    {WMMEDIASUBTYPE_YUY2, FourCCLE("YUY2"), 16},
    {WMMEDIASUBTYPE_UYVY, FourCCLE("UYVY"), 16},
    {WMMEDIASUBTYPE_YVYU, FourCCLE("YVYU"), 16},
};
constexpr DWORD kBitfields = 3;  // BI_BITFIELDS
constexpr DWORD kRgb = 0;        // BI_RGB

// Reduces UTF-16 to ASCII so that codec texts can be searched with plain literals. It stops at the
// first NUL, which drops the terminator that the Windows Media calls count in their lengths. Each
// unit from 0x80 up becomes a question mark.
std::string Narrow(const std::u16string& text, size_t capacity) {
    std::string out;
    for (char16_t c : text) {
        // The capacity includes room for a terminator, so 256 yields at most 255 characters.
        if (c == u'\0' || out.size() + 1 >= capacity) break;
        out += c < 0x80 ? char(c) : '?';
    }
    return out;
}

// Releases with free, since the blocks it owns come from calloc in GetMediaType or malloc in
// CopyMediaType. The format bytes lie in the same block and need no release of their own.
struct MediaTypeFree {
    void operator()(WM_MEDIA_TYPE* t) const { std::free(t); }
};
using MediaTypePtr = std::unique_ptr<WM_MEDIA_TYPE, MediaTypeFree>;

// The media type of a media-properties object, in one allocation.
MediaTypePtr GetMediaType(IWMMediaProps* props, const char* failure, const char* noMemory) {
    // The first call passes no buffer and only asks for the size, which covers the structure and
    // the format bytes behind it. A size smaller than the structure is rejected, because callers
    // read its fields without checking again.
    DWORD size = 0;
    if (FAILED(props->GetMediaType(nullptr, &size)) || size < sizeof(WM_MEDIA_TYPE))
        +XError(failure);
    MediaTypePtr type(static_cast<WM_MEDIA_TYPE*>(std::calloc(1, size)));
    if (!type) +XError(noMemory);
    if (FAILED(props->GetMediaType(type.get(), &size))) +XError(failure);
    return type;
}

}  // namespace

// An index counts sample size and channels within a rate: the remainder by 6 gives the size, and
// even or odd gives mono or stereo. Index 45 is 45 / 6 = 7, so 44100 Hz; it is odd, so stereo; and
// 45 % 6 / 2 + 1 = 2 bytes, so 16 bits.
void GetUncompressedWaveFormat(int32_t index, int32_t* rate, int32_t* channels, int32_t* bits) {
    if (rate == nullptr || channels == nullptr || bits == nullptr)
        +XError("GetUncompressedWaveFormat_NULL_Param");
    // Valid indexes run from 0 to 53. The check has to come before the table is read, since the
    // index is taken straight from a profile value.
    if (index < 0 || index >= kWaveFormats)
        +XError("CORE_INVALID_VALUE")
             .AddParam("str valName", "WM_A_FormatMenu")
             .AddParam("int32 val", index);
    *rate = kWaveRates[index / 6];
    *channels = index % 2 == 0 ? 1 : 2;
    *bits = 8 * (index % 6 / 2 + 1);
}

void GetUncompressedPixelFormat(int32_t index, GUID* subtype, DWORD* compression, int32_t* bits) {
    if (subtype == nullptr || compression == nullptr || bits == nullptr)
        +XError("GetUncompressedPixelFormat_NULL_Param");
    // The sign is tested first, because a negative index turned into size_t would be a huge number
    // and the error should rest on a clear test. The outputs stay untouched when this raises.
    if (index < 0 || size_t(index) >= std::size(kPixelFormats))
        +XError("CORE_INVALID_VALUE")
             .AddParam("str valName", "WM_V_UncompMenu")
             .AddParam("int32 val", index);
    *subtype = kPixelFormats[index].subtype;
    *compression = kPixelFormats[index].compression;
    *bits = kPixelFormats[index].bits;
}

// Makes a copy that one free releases: the structure comes first and its format bytes follow
// directly. On failure the target pointer is not written, so a caller should start it at null.
HRESULT CopyMediaType(WM_MEDIA_TYPE** copy, const WM_MEDIA_TYPE* source) {
    if (source == nullptr) return E_NOTIMPL;
    if (copy == nullptr) return E_POINTER;
    auto* out = static_cast<WM_MEDIA_TYPE*>(std::malloc(sizeof(WM_MEDIA_TYPE) + source->cbFormat));
    if (out == nullptr) return E_OUTOFMEMORY;
    *out = *source;
    // The structure assignment has just copied the source's pointer, so it must be redirected into
    // the new block before the format bytes are copied through it.
    out->pbFormat = reinterpret_cast<BYTE*>(out) + sizeof(WM_MEDIA_TYPE);
    if (source->cbFormat > 0) std::memcpy(out->pbFormat, source->pbFormat, source->cbFormat);
    *copy = out;
    return S_OK;
}

// Builds the description on the stack and in a local vector, then returns a heap copy through
// CopyMediaType. The caller owns the result and must release it with free. Bad arguments come back
// as E_INVALIDARG instead of being raised.
HRESULT CreateUncompressedVideoMediaType(WM_MEDIA_TYPE** type, const GUID& subtype,
                                         DWORD compression, int32_t bits, const BYTE* palette,
                                         DWORD paletteSize, double fps, int32_t width,
                                         int32_t height) {
    if (type == nullptr) return E_POINTER;
    // Writing the rate test as a negation also rejects NaN, for which every comparison is false. A
    // row must fill whole bytes: at 12 bits a width of 2 gives 24 bits and passes, while a width
    // of 3 gives 36 and is refused.
    if (width <= 0 || height <= 0 || !(fps > 0) || bits <= 0 || (width * bits) % 8 != 0)
        return E_INVALIDARG;
    // Bytes that follow the bitmap header. Up to 8 bits a pixel needs a palette of four-byte
    // entries, so 8 bits gives 4 << 8 = 1024 bytes. Bit fields need three four-byte masks, which
    // is 12 bytes.
    DWORD extra = 0;
    if (bits < 9) extra = 4u << bits;
    if (compression == kBitfields) extra = 12;
    // The caller's table must have exactly the computed size, because that many bytes are copied
    // from it below. When nothing extra is needed, the palette arguments are ignored.
    if (extra != 0 && (palette == nullptr || paletteSize != extra)) return E_INVALIDARG;
    // RGB rows of a DIB are padded to four bytes; the YUV formats are packed.
    const bool rgb = compression == kRgb || compression == kBitfields;
    // An RGB24 row 5 pixels wide has 120 bits; (120 + 31) / 32 * 4 gives 16 bytes, one more than
    // the 15 of pixel data. An I420 row of 640 pixels has 640 * 12 / 8 = 960 bytes, averaged over
    // its planes.
    const uint64_t rowBytes =
        rgb ? (uint64_t(width) * bits + 31) / 32 * 4 : uint64_t(width) * bits / 8;
    const uint64_t sampleSize = rowBytes * uint64_t(height);
    // Both biSizeImage and lSampleSize hold 32 bits, so a larger frame is refused here rather than
    // cut off in the casts below.
    if (sampleSize > 0xFFFFFFFFu) return E_INVALIDARG;

    std::vector<BYTE> format(sizeof(VIDEOINFOHEADER) + extra);
    VIDEOINFOHEADER v{};
    v.rcSource = {0, 0, width, height};
    v.rcTarget = v.rcSource;
    v.dwBitRate = DWORD(double(sampleSize) * fps * 8);
    // Time is counted in units of 100 nanoseconds and the fraction is dropped: 25 frames a second
    // gives 400000, and 29.97 gives 333667.
    v.AvgTimePerFrame = REFERENCE_TIME(10000000.0 / fps);
    v.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    v.bmiHeader.biWidth = width;
    v.bmiHeader.biHeight = height;
    v.bmiHeader.biPlanes = 1;
    v.bmiHeader.biBitCount = WORD(bits);
    v.bmiHeader.biCompression = compression;
    v.bmiHeader.biSizeImage = DWORD(sampleSize);
    std::memcpy(format.data(), &v, sizeof v);
    if (extra != 0) std::memcpy(format.data() + sizeof v, palette, extra);

    WM_MEDIA_TYPE t{};
    t.majortype = WMMEDIATYPE_Video;
    t.subtype = subtype;
    t.bFixedSizeSamples = TRUE;
    t.bTemporalCompression = FALSE;
    t.lSampleSize = ULONG(sampleSize);
    t.formattype = WMFORMAT_VideoInfo;
    t.cbFormat = ULONG(format.size());
    // Points into the local vector, which lives only until this function returns. CopyMediaType
    // duplicates the bytes before that happens.
    t.pbFormat = format.data();
    return CopyMediaType(type, &t);
}

// Sets which formats the codec object lists from now on. The settings stay in that object, so a
// format index is meaningful only after this call has been made with the same codec, VBR and pass
// values.
HRESULT WMExportImpl::SetCodecEnumSettings(const GUID& major, IWMCodecInfo3* codecInfo, DWORD codec,
                                           BOOL vbr, DWORD passes) {
    if (codecInfo == nullptr) return E_FAIL;
    // The 4 is the byte size of a BOOL, and below of a DWORD. If this setting is refused, the pass
    // count is not attempted and the caller gets the first error.
    HRESULT hr = codecInfo->SetCodecEnumerationSetting(major, codec, g_wszVBREnabled, WMT_TYPE_BOOL,
                                                       reinterpret_cast<const BYTE*>(&vbr), 4);
    if (FAILED(hr)) return hr;
    return codecInfo->SetCodecEnumerationSetting(major, codec, g_wszNumPasses, WMT_TYPE_DWORD,
                                                 reinterpret_cast<const BYTE*>(&passes), 4);
}

HRESULT WMExportImpl::CheckStreamMediaType(IWMStreamConfig* stream) {
    if (stream == nullptr) return E_FAIL;
    WMPtr<IWMMediaProps> props;
    if (FAILED(stream->QueryInterface(IID_IWMMediaProps, props.OutVoid())))
        +XError("COULD_NOT_GET_IWMMediaProps");
    // The result is thrown away at once; the call is made for its checks alone. A stream whose
    // media type cannot be read raises here instead of later, when the writer needs it.
    GetMediaType(props.Get(), "GET_MEDIA_TYPES_FAILED", "OUT_OF_MEMORY");
    return S_OK;
}

// --- audio --------------------------------------------------------------------------------

// Makes the stream of a profile object under the writer's convention: on an
// error the stream made so far is released before the error is reported.
template <class Body>
void WMExportImpl::MakeProfileStream(IWMStreamConfig** out, Body&& body) {
    // Tested outside the guard, so a missing output pointer raises directly and never reaches the
    // dialog in Report.
    if (out == nullptr) +XError("WM_NULL_POINTER");
    WMPtr<IWMStreamConfig> stream;
    XError kept = GuardXError(__FILE__, __LINE__, [&] { body(stream); });
    if (!kept.IsEmpty()) {
        // Report leaves by raising an error, so the release has to come first. It also means that
        // the output pointer is written only on success, when Detach passes ownership to the
        // caller.
        stream.Reset();
        Report(kept);
    }
    *out = stream.Detach();
}

// Besides making the stream, this sets m_audioChannels and m_mixdownFormat to match it. The format
// menu value is an index into the codec's list or into the PCM table, depending on the
// uncompressed setting.
void WMExportImpl::AddAudioStreamFromProfileObject(IWMStreamConfig** out) {
    MakeProfileStream(out, [&](WMPtr<IWMStreamConfig>& stream) {
        const std::string& p = m_profileObjectPrefix;
        int32_t language = 0, uncompressed = 0, smpte = 0, format = 0;
        double bufferWindow = 0;
        GetProfileInt(p, "WM_A_LangMenu", &language);
        GetProfileDouble(p, "WM_A_BufWinIE", &bufferWindow);
        if (!GetProfileInt(p, "WM_A_UncompCBox", &uncompressed))
            +XError("No kWM_AudioUncompCBox defined");
        if (!GetProfileInt(p, "WM_A_SMPTEStrmCBox", &smpte))
            +XError("No kWM_AudioSMPTEStreamCBox defined");
        if (!GetProfileInt(p, "WM_A_FormatMenu", &format))
            +XError("No kWM_AudioFormatMenu defined");
        // Stereo is the starting point for each run, so that a mono or surround choice from an
        // earlier profile does not remain when nothing below replaces it.
        m_audioChannels = 2;
        m_mixdownFormat.SetFormat(kMixdownStereo);

        int32_t channels = 2;
        if (uncompressed == 0) {
            int32_t codec = 0, vbr = 0, passes = 0;
            if (!GetProfileInt(p, "WM_A_CodecMenu", &codec))
                +XError("No kWM_AudioCodecMenu defined");
            if (!GetProfileInt(p, "WM_A_VBRCBox", &vbr)) +XError("No kWM_AudioVBRCBox defined");
            if (!GetProfileInt(p, "WM_A_PassesMenu", &passes))
                +XError("No kWM_AudioPassesMenu defined");
            // The audio codec menu counts from 1 and the codec object from 0, hence the
            // subtraction; the video menu is used without one. The settings must precede the
            // description query, since they decide which format the index selects.
            SetCodecEnumSettings(WMMEDIATYPE_Audio, mp_codecInfo.Get(), DWORD(codec - 1), vbr != 0,
                                 DWORD(passes));
            DWORD length = 0;
            if (!mp_codecInfo ||
                FAILED(mp_codecInfo->GetCodecFormatDesc(WMMEDIATYPE_Audio, DWORD(codec - 1),
                                                        DWORD(format), nullptr, nullptr, &length)))
                +XError("WM_GetCodecFormatDesc_FAILED");
            // The length from the first call counts the terminator, so the buffer is large enough
            // for the second call as it stands.
            std::u16string text(length, u'\0');
            if (FAILED(mp_codecInfo->GetCodecFormatDesc(WMMEDIATYPE_Audio, DWORD(codec - 1),
                                                        DWORD(format), nullptr, text.data(),
                                                        &length)))
                +XError("WM_GetCodecFormatDesc_FAILED");
            const std::string description = Narrow(text, 256);
            // The channel count is read from the codec's description text. The first match wins,
            // and a text with none of these words leaves the count at the 2 set above. A
            // description containing "5.1" gives 6 channels: five full ones and the low-frequency
            // one.
            if (description.find("mono") != std::string::npos) {
                channels = 1;
            } else if (description.find("5.1") != std::string::npos) {
                channels = 6;
            } else if (description.find("7.1") != std::string::npos) {
                channels = 8;
            }
        } else {
            int32_t rate = 0, bits = 0;
            GetUncompressedWaveFormat(format, &rate, &channels, &bits);
        }
        // Both branches meet here, so the stored count and the mixdown format come from the same
        // value. Two channels need no line of their own, as stereo was set at the start.
        m_audioChannels = int16_t(channels);
        if (channels == 1) m_mixdownFormat.SetFormat(kMixdownMono);
        if (channels == 6) m_mixdownFormat.SetFormat(kMixdown51);
        if (channels == 8) m_mixdownFormat.SetFormat(kMixdown71);

        DWORD window = DWORD(-1);
        if (uncompressed == 0) {
            CreateCompressedAudioStream(stream.Out());
            // The profile holds the window in seconds and SetBufferWindow takes milliseconds, so
            // 1.5 becomes 1500. Uncompressed audio ignores the profile's value and keeps the
            // 0xFFFFFFFF set above.
            window = DWORD(bufferWindow * 1000);
        } else {
            CreateAudioStream(stream.Out());
        }
        if (!stream || FAILED(stream->SetBufferWindow(window))) +XError("SET_MEDIA_TYPE_FAILED");
        if (smpte != 0 && FAILED(AddSMPTETimecodeExtension(stream.Get())))
            +XError("AddSMPTETimecodeExtension_FAILED");
        // A menu value that maps to zero means that no language is written to the stream; this is
        // not an error.
        if (const LCID lcid = LanguageForMenu(language)) {
            if (FAILED(SetStreamLanguage(stream.Get(), lcid)))
                +XError("SET_STREAM_LANGUAGE_FAILED");
        }
        CheckStreamMediaType(stream.Get());
    });
}

// Fetches the stream ready-made from the codec, so rate, channels and bit rate all follow from the
// chosen format index. It applies the enumeration settings itself and does not depend on the
// caller having done so.
void WMExportImpl::CreateCompressedAudioStream(IWMStreamConfig** out) {
    if (out == nullptr) +XError("WM_NULL_POINTER");
    const std::string& p = m_profileObjectPrefix;
    int32_t codec = 0, format = 0, passes = 1, vbr = 1;
    if (!GetProfileInt(p, "WM_A_CodecMenu", &codec)) Refuse("The Current Profile Requires Audio");
    GetProfileInt(p, "WM_A_FormatMenu", &format);
    GetProfileInt(p, "WM_A_PassesMenu", &passes);
    GetProfileInt(p, "WM_A_VBRCBox", &vbr);
    const HRESULT hr = SetCodecEnumSettings(WMMEDIATYPE_Audio, mp_codecInfo.Get(), DWORD(codec - 1),
                                            vbr != 0, DWORD(passes));
    // A codec may refuse these settings, which is accepted when one pass without VBR was asked
    // for, as that is plain encoding. The same refusal with two passes or with VBR raises, since
    // the export would not be what the profile asks for.
    if (FAILED(hr) && !(hr == NS_E_CODEC_SETTING_REFUSED && passes == 1 && vbr == 0))
        +XError("WM_SetCodecEnumSettings_FAILED");
    if (!mp_codecInfo) +XError("WM_pCodecInfo3_IS_NULL");
    if (FAILED(
            mp_codecInfo->GetCodecFormat(WMMEDIATYPE_Audio, DWORD(codec - 1), DWORD(format), out)))
        +XError("WM_GET_CODEC_FORMAT_FAILED");
}

// Builds a PCM stream from the format table. The new stream stays in a local pointer until each
// step has succeeded, so a failure halfway releases it and leaves the output unwritten.
void WMExportImpl::CreateAudioStream(IWMStreamConfig** out) {
    if (out == nullptr) +XError("WM_NULL_POINTER");
    int32_t format = 0;
    if (!GetProfileInt(m_profileObjectPrefix, "WM_A_FormatMenu", &format))
        Refuse("The Current Profile Requires Audio");
    int32_t rate = 0, channels = 0, bits = 0;
    GetUncompressedWaveFormat(format, &rate, &channels, &bits);
    WAVEFORMATEX wave{};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = WORD(channels);
    wave.nSamplesPerSec = DWORD(rate);
    // One block holds one sample for each channel. Stereo at 16 bits is 2 * 16 / 8 = 4 bytes, and
    // at 48000 Hz that makes 192000 bytes a second.
    wave.nBlockAlign = WORD(channels * bits / 8);
    wave.nAvgBytesPerSec = wave.nBlockAlign * wave.nSamplesPerSec;
    wave.wBitsPerSample = WORD(bits);
    wave.cbSize = 0;
    WM_MEDIA_TYPE type{};
    type.majortype = WMMEDIATYPE_Audio;
    type.subtype = WMMEDIASUBTYPE_PCM;
    type.bFixedSizeSamples = TRUE;
    type.bTemporalCompression = FALSE;
    type.lSampleSize = wave.nBlockAlign;
    type.formattype = WMFORMAT_WaveFormatEx;
    type.cbFormat = sizeof wave;
    // Points at the local structure, so the media type may be used only while this function runs.
    type.pbFormat = reinterpret_cast<BYTE*>(&wave);
    WMPtr<IWMStreamConfig> stream;
    if (FAILED(mp_profile->CreateNewStream(WMMEDIATYPE_Audio, stream.Out())))
        +XError("WM_CREATE_NEW_STREAM_FAILED");
    WMPtr<IWMMediaProps> props;
    if (FAILED(stream->QueryInterface(IID_IWMMediaProps, props.OutVoid())))
        +XError("COULD_NOT_GET_IWMMediaProps");
    if (FAILED(props->SetMediaType(&type))) +XError("SET_MEDIA_TYPE_FAILED");
    // The stream's rate is in bits: 192000 bytes a second become 1536000. It is derived from the
    // wave format so that the two cannot disagree.
    if (FAILED(stream->SetBitrate(wave.nAvgBytesPerSec * 8))) +XError("SET_MEDIA_TYPE_FAILED");
    *out = stream.Detach();
}

// --- video --------------------------------------------------------------------------------

void WMExportImpl::AddVideoStreamFromProfileObject(IWMStreamConfig** out) {
    // The settings are read and the stream is made inside the guarded body, so an error from
    // either maker releases the stream before it is reported.
    MakeProfileStream(out, [&](WMPtr<IWMStreamConfig>& stream) {
        const std::string& p = m_profileObjectPrefix;
        int32_t uncompressed = 0, smpte = 0, language = 0;
        GetProfileInt(p, "WM_V_UncompCBox", &uncompressed);
        GetProfileInt(p, "WM_V_SMPTEStrmCBox", &smpte);
        GetProfileInt(p, "WM_V_LangMenu", &language);
        if (uncompressed == 0) {
            ConfigureVideoStream(stream.Out());
        } else {
            CreateVideoStream(stream.Out());
        }
        if (!stream) +XError("WM_FAILED_TO_CREATE_STREAM_CONFIG");
        if (smpte != 0 && FAILED(AddSMPTETimecodeExtension(stream.Get())))
            +XError("WM_AddSMPTETimecodeExtension_FAILED");
        if (const LCID lcid = LanguageForMenu(language)) {
            if (FAILED(SetStreamLanguage(stream.Get(), lcid)))
                +XError("WM_SetStreamLanguage_FAILED");
        }
    });
}

// Takes a format from the codec as a template and overwrites its size, rate and timing with the
// profile's values. It also decides m_interlaced, which the writer setup and the sample writing
// read later, so it must run before them.
void WMExportImpl::ConfigureVideoStream(IWMStreamConfig** out) {
    if (out == nullptr) +XError("WM_NULL_POINTER");
    const std::string& p = m_profileObjectPrefix;
    int32_t codec = 0, height = 0, width = 0, bitrate = 0, interlace = 1, quality = 0;
    int32_t vbrMode = 0, passes = 1, vbr = 0;
    double fps = 0, bufferWindow = 0, keyFrame = 0;
    GetProfileInt(p, "WM_V_CodecMenu", &codec);
    GetProfileInt(p, "WM_V_HeightIE", &height);
    GetProfileInt(p, "WM_V_WidthIE", &width);
    GetProfileInt(p, "WM_V_BitRateIE", &bitrate);
    GetProfileDouble(p, "WM_V_FPSIE", &fps);
    GetProfileInt(p, "WM_V_ProgInterMenu", &interlace);
    GetProfileInt(p, "WM_V_QualityIE", &quality);
    GetProfileDouble(p, "WM_V_BufWinIE", &bufferWindow);
    GetProfileDouble(p, "WM_V_KeyframeIE", &keyFrame);
    GetProfileInt(p, "WM_V_VBRMenu", &vbrMode);
    GetProfileInt(p, "WM_V_PassesMenu", &passes);
    GetProfileInt(p, "WM_V_VBRCBox", &vbr);
    const auto window = DWORD(bufferWindow * 1000);
    // The profile gives kilobits. The product is formed in 64 bits because 3000000 * 1000 would
    // overflow int32_t, although it fits a DWORD.
    const auto bitsPerSecond = DWORD(int64_t(bitrate) * 1000);

    const HRESULT hr = SetCodecEnumSettings(WMMEDIATYPE_Video, mp_codecInfo.Get(), DWORD(codec),
                                            vbr != 0, DWORD(passes));
    if (FAILED(hr) && !(hr == NS_E_CODEC_SETTING_REFUSED && passes == 1 && vbr == 0))
        +XError("WM_SetCodecEnumSettings_FAILED");
    // The count is taken after the enumeration settings, because they can change it. The last
    // format listed serves as the template, and zero formats must be caught or the subtraction
    // below would wrap around.
    DWORD formats = 0;
    if (!mp_codecInfo ||
        FAILED(mp_codecInfo->GetCodecFormatCount(WMMEDIATYPE_Video, DWORD(codec), &formats)) ||
        formats == 0)
        +XError("WM_GetCodecFormatCount_FAILED");
    WMPtr<IWMStreamConfig> stream;
    if (FAILED(mp_codecInfo->GetCodecFormat(WMMEDIATYPE_Video, DWORD(codec), formats - 1,
                                            stream.Out())))
        +XError("WM_GetCodecFormat_FAILED");

    // Cleared on each run, so that an interlaced export does not mark the next one.
    m_interlaced = 0;
    DWORD nameLength = 0;
    std::string name;
    if (SUCCEEDED(
            mp_codecInfo->GetCodecName(WMMEDIATYPE_Video, DWORD(codec), nullptr, &nameLength))) {
        std::u16string text(nameLength, u'\0');
        if (SUCCEEDED(mp_codecInfo->GetCodecName(WMMEDIATYPE_Video, DWORD(codec), text.data(),
                                                 &nameLength)))
            name = Narrow(text, 256);
    }
    // If the codec name could not be read it is empty and this is false. Progressive export then
    // still works, while interlaced is refused.
    const bool advanced = name.find("Windows Media Video 9 Advanced Profile") != std::string::npos;
    if (interlace == 2) {
        if (!advanced)
            Refuse("Only Windows Media Video 9 Advanced Profile supports interlaced video type !");
        m_interlaced = 1;
    }
    // A frame of 1920 by 1080 passes, as 1080 is 4 * 270. One of 854 by 480 is refused, as 854
    // leaves a remainder of 2.
    if (width % 4 != 0 || height % 4 != 0)
        Refuse("For compressed windows media export, width and height must be multiples of 4!");

    WMPtr<IWMVideoMediaProps> props;
    if (FAILED(stream->QueryInterface(IID_IWMVideoMediaProps, props.OutVoid())))
        +XError("WM_QI_IID_IWMVideoMediaProps_FAILED");
    MediaTypePtr type = GetMediaType(props.Get(), "WM_GetMediaType_FAILED", "WM_OUT_OF_MEMORY");
    // The header is copied out, changed and copied back, so codec data stored behind it in the
    // format block is preserved. With another format type or a shorter block, the template goes
    // back unchanged.
    if (type->formattype == WMFORMAT_VideoInfo && type->cbFormat >= sizeof(VIDEOINFOHEADER)) {
        VIDEOINFOHEADER v;
        std::memcpy(&v, type->pbFormat, sizeof v);
        v.dwBitRate = bitsPerSecond;
        v.rcSource = {0, 0, width, height};
        v.rcTarget = v.rcSource;
        v.bmiHeader.biWidth = width;
        v.bmiHeader.biHeight = height;
        // A rate of zero keeps the template's frame time and avoids the division.
        if (fps > 0) v.AvgTimePerFrame = REFERENCE_TIME(10000000.0 / fps);
        std::memcpy(type->pbFormat, &v, sizeof v);
    }
    // The edited type is only a copy until this call hands it back to the stream.
    if (FAILED(props->SetMediaType(type.get()))) +XError("WM_SetMediaType_FAILED");
    if (FAILED(stream->SetBitrate(bitsPerSecond))) +XError("WM_SetBitrate_FAILED");
    if (FAILED(stream->SetBufferWindow(window))) +XError("WM_SetBufferWindow_FAILED");
    if (FAILED(props->SetQuality(DWORD(quality)))) +XError("WM_SetQuality_FAILED");
    // Converts seconds to units of 100 nanoseconds: a key frame at least every 8 seconds becomes
    // 80000000.
    if (FAILED(props->SetMaxKeyFrameSpacing(LONGLONG(keyFrame * 10000000.0))))
        +XError("WM_SetMaxKeyFrameSpacing_FAILED");

    // VBR for the stream itself is set through its property vault; the earlier enumeration
    // settings only chose among formats. Without VBR the vault is not touched.
    if (vbr != 0) {
        WMPtr<IWMPropertyVault> vault;
        if (FAILED(stream->QueryInterface(IID_IWMPropertyVault, vault.OutVoid())))
            +XError("WM_QI_IID_IWMPropertyVault_FAILED");
        const BOOL enabled = TRUE;
        if (FAILED(vault->SetProperty(g_wszVBREnabled, WMT_TYPE_BOOL,
                                      reinterpret_cast<const BYTE*>(&enabled), 4)))
            +XError("WM_SetProperty_g_wszVBREnabled_FAILED");
        if (vbrMode == 1) {
            const DWORD q = DWORD(quality);
            if (FAILED(vault->SetProperty(g_wszVBRQuality, WMT_TYPE_DWORD,
                                          reinterpret_cast<const BYTE*>(&q), 4)))
                +XError("WM_SetProperty_g_wszVBRQuality_FAILED");
        }
        // Modes 1 and 3 write zero for both peaks. Other modes reuse the stream's own rate and
        // window: 2000 kilobits and 3 seconds give 2000000 and 3000.
        const bool unconstrained = vbrMode == 1 || vbrMode == 3;
        const DWORD peakRate = unconstrained ? 0 : bitsPerSecond;
        const DWORD peakWindow = unconstrained ? 0 : window;
        if (FAILED(vault->SetProperty(g_wszVBRBitrateMax, WMT_TYPE_DWORD,
                                      reinterpret_cast<const BYTE*>(&peakRate), 4)))
            +XError("WM_SetProperty_g_wszVBRBitrateMax_FAILED");
        if (FAILED(vault->SetProperty(g_wszVBRBufferWindowMax, WMT_TYPE_DWORD,
                                      reinterpret_cast<const BYTE*>(&peakWindow), 4)))
            +XError("WM_SetProperty_g_wszVBRBufferWindowMax_FAILED");
    }
    *out = stream.Detach();
}

// Makes the stream from the pixel format table instead of a codec. Here the size limits come from
// CreateUncompressedVideoMediaType, so the multiple-of-4 rule for compressed video does not apply.
void WMExportImpl::CreateVideoStream(IWMStreamConfig** out) {
    if (out == nullptr) +XError("WM_NULL_POINTER");
    const std::string& p = m_profileObjectPrefix;
    int32_t height = 0, width = 0, index = 0;
    double fps = 0;
    GetProfileInt(p, "WM_V_HeightIE", &height);
    GetProfileInt(p, "WM_V_WidthIE", &width);
    GetProfileDouble(p, "WM_V_FPSIE", &fps);
    GetProfileInt(p, "WM_V_UncompMenu", &index);
    GUID subtype;
    DWORD compression = 0;
    int32_t bits = 0;
    GetUncompressedPixelFormat(index, &subtype, &compression, &bits);
    WMPtr<IWMStreamConfig> stream;
    if (FAILED(mp_profile->CreateNewStream(WMMEDIATYPE_Video, stream.Out())))
        +XError("WM_CreateNewStream_FAILED");
    // Starting the product with a double keeps it out of int32_t arithmetic. A 12-bit format at
    // 640 by 480 and 25 frames a second gives 92160000 bits a second.
    if (FAILED(stream->SetBitrate(DWORD(double(bits) * width * height * fps))))
        +XError("WM_SetBitrate_FAILED");
    if (FAILED(stream->SetBufferWindow(0))) +XError("WM_SetBufferWindow_FAILED");
    // No palette is passed, which works because each row of kPixelFormats has at least 12 bits and
    // none uses bit fields. A row that broke this would be refused with E_INVALIDARG.
    WM_MEDIA_TYPE* made = nullptr;
    // The exact rate: a rate cut to an integer gives 29.97 frames a second
    // the time of 29.
    if (FAILED(CreateUncompressedVideoMediaType(&made, subtype, compression, bits, nullptr, 0, fps,
                                                width, height)) ||
        made == nullptr)
        +XError("WM_CreateUncompressedVideoMediaType_FAILED");
    // Takes ownership straight after the check, so the errors raised below still free the block.
    MediaTypePtr type(made);
    WMPtr<IWMVideoMediaProps> props;
    if (FAILED(stream->QueryInterface(IID_IWMVideoMediaProps, props.OutVoid())))
        +XError("WM_QI_IID_IWMVideoMediaProps_FAILED");
    if (FAILED(props->SetMediaType(type.get()))) +XError("WM_SetMediaType_FAILED");
    WMPtr<IWMPropertyVault> vault;
    // A stream without a property vault is accepted as it is. Where there is one, VBR is switched
    // off explicitly, and a failure to do that raises.
    if (SUCCEEDED(stream->QueryInterface(IID_IWMPropertyVault, vault.OutVoid()))) {
        if (!vault) +XError("WM_QI_IID_IWMPropertyVault_FAILED");
        const BOOL disabled = FALSE;
        if (FAILED(vault->SetProperty(g_wszVBREnabled, WMT_TYPE_BOOL,
                                      reinterpret_cast<const BYTE*>(&disabled), 4)))
            +XError("WM_SetProperty_FAILED");
    }
    *out = stream.Detach();
}
