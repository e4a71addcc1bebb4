// Stream configurations, profiles, the profile manager and the codec
// enumeration of the Windows Media stand-in.

#include <algorithm>
#include <cstring>

#include "wm/WmSim.h"

namespace qelsim::wmsim {
namespace {

constexpr HRESULT kBufferTooSmall = static_cast<HRESULT>(0xC00D07D1u);

inline constexpr GUID kSubtypeWma2 = GuidFromString("00000161-0000-0010-8000-00AA00389B71");
inline constexpr GUID kSubtypeWmaVoice = GuidFromString("0000000A-0000-0010-8000-00AA00389B71");
inline constexpr GUID kSubtypeWmv3 = GuidFromString("33564D57-0000-0010-8000-00AA00389B71");
inline constexpr GUID kSubtypeWvc1 = GuidFromString("31435657-0000-0010-8000-00AA00389B71");

template <class T>
std::vector<uint8_t> Bytes(const T& block) {
    std::vector<uint8_t> out(sizeof block);
    std::memcpy(out.data(), &block, sizeof block);
    return out;
}

WmMediaType AudioType(const GUID& subtype, WORD tag, int32_t channels, int32_t rate, int32_t bits) {
    WAVEFORMATEX w{};
    w.wFormatTag = tag;
    w.nChannels = WORD(channels);
    w.nSamplesPerSec = DWORD(rate);
    w.wBitsPerSample = WORD(bits);
    w.nBlockAlign = WORD(channels * bits / 8);
    w.nAvgBytesPerSec = w.nBlockAlign * w.nSamplesPerSec;
    return {WMMEDIATYPE_Audio,     subtype, true, false, w.nBlockAlign,
            WMFORMAT_WaveFormatEx, Bytes(w)};
}

WmMediaType VideoType(const GUID& subtype, DWORD compression, int32_t bits, int32_t width,
                      int32_t height, bool compressed) {
    VIDEOINFOHEADER v{};
    v.rcSource = {0, 0, width, height};
    v.rcTarget = v.rcSource;
    v.AvgTimePerFrame = 333667;
    v.bmiHeader.biSize = 40;
    v.bmiHeader.biWidth = width;
    v.bmiHeader.biHeight = height;
    v.bmiHeader.biPlanes = 1;
    v.bmiHeader.biBitCount = WORD(bits);
    v.bmiHeader.biCompression = compression;
    v.bmiHeader.biSizeImage = DWORD(width * height * bits / 8);
    return {WMMEDIATYPE_Video,
            subtype,
            !compressed,
            compressed,
            compressed ? 0 : v.bmiHeader.biSizeImage,
            WMFORMAT_VideoInfo,
            Bytes(v)};
}

struct CodecFormat {
    const char16_t* description;
    int32_t channels;
    int32_t rate;
    uint32_t bitrate;
};
struct Codec {
    const char16_t* name;
    GUID subtype;
    uint32_t fourcc;
    std::vector<CodecFormat> formats;
};

const std::vector<Codec>& AudioCodecs() {
    static const std::vector<Codec> codecs{
        {u"Windows Media Audio 9.2",
         kSubtypeWma2,
         0x161,
         {{u"48 kbps, 44 kHz, mono CBR", 1, 44100, 48000},
          {u"128 kbps, 44 kHz, stereo CBR", 2, 44100, 128000},
          {u"192 kbps, 48 kHz, 5.1 channel 24 bit CBR", 6, 48000, 192000},
          {u"256 kbps, 48 kHz, 7.1 channel 24 bit CBR", 8, 48000, 256000}}},
        {u"Windows Media Audio 9 Voice",
         kSubtypeWmaVoice,
         0xA,
         {{u"16 kbps, 16 kHz, mono", 1, 16000, 16000}}},
    };
    return codecs;
}

const std::vector<Codec>& VideoCodecs() {
    static const std::vector<Codec> codecs{
        {u"Windows Media Video 9",
         kSubtypeWmv3,
         0x33564D57,
         {{u"", 0, 0, 250000}, {u"", 0, 0, 500000}}},
        {u"Windows Media Video 9 Advanced Profile",
         kSubtypeWvc1,
         0x31435657,
         {{u"", 0, 0, 250000}, {u"", 0, 0, 500000}}},
    };
    return codecs;
}

const std::vector<Codec>* CodecsOf(const GUID& type) {
    if (type == WMMEDIATYPE_Audio) return &AudioCodecs();
    if (type == WMMEDIATYPE_Video) return &VideoCodecs();
    return nullptr;
}

StreamData CodecStream(const GUID& type, const Codec& codec, const CodecFormat& format) {
    StreamData d;
    d.major = type;
    d.bitrate = format.bitrate;
    d.bufferWindow = 3000;
    if (type == WMMEDIATYPE_Audio) {
        d.type = AudioType(codec.subtype, WORD(codec.fourcc), format.channels, format.rate, 16);
    } else {
        d.type = VideoType(codec.subtype, codec.fourcc, 24, 320, 240, true);
    }
    return d;
}

HRESULT CopyText(std::u16string_view text, WCHAR* out, WORD* length) {
    if (length == nullptr) return E_POINTER;
    const size_t need = text.size() + 1;
    if (need > 0xFFFF) return E_UNEXPECTED;
    if (out == nullptr) {
        *length = WORD(need);
        return S_OK;
    }
    if (*length < need) {
        *length = WORD(need);
        return kBufferTooSmall;
    }
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = u'\0';
    *length = WORD(need);
    return S_OK;
}

HRESULT CopyText(std::u16string_view text, WCHAR* out, DWORD* length) {
    if (length == nullptr) return E_POINTER;
    const DWORD need = DWORD(text.size() + 1);
    if (out == nullptr) {
        *length = need;
        return S_OK;
    }
    if (*length < need) {
        *length = need;
        return kBufferTooSmall;
    }
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = u'\0';
    *length = need;
    return S_OK;
}

std::string Arg(const WCHAR* text) { return text ? Utf8(text) : "null"; }

// --- the profile ------------------------------------------------------------------------

class WmProfile final : public detail::StandInObject<IWMProfile3> {
public:
    WmProfile(std::u16string name, std::vector<StreamData> streams)
        : StandInObject(&LiveObjects()), m_name(std::move(name)), m_streams(std::move(streams)) {}

    HRESULT SetName(const WCHAR* name) override {
        return Call("IWMProfile.SetName", Arg(name), [&] {
            if (name == nullptr) return E_POINTER;
            m_name = name;
            return S_OK;
        });
    }
    HRESULT GetStreamCount(DWORD* count) override {
        return Call("IWMProfile.GetStreamCount", "", [&] {
            if (count == nullptr) return E_POINTER;
            *count = DWORD(m_streams.size());
            return S_OK;
        });
    }
    HRESULT GetStreamByNumber(WORD number, IWMStreamConfig** stream) override {
        return Call("IWMProfile.GetStreamByNumber", std::to_string(number), [&] {
            if (stream == nullptr) return E_POINTER;
            *stream = nullptr;
            for (const StreamData& d : m_streams) {
                if (d.number == number) {
                    *stream = static_cast<IWMStreamConfig3*>(NewStream(d).Detach());
                    return S_OK;
                }
            }
            return E_INVALIDARG;
        });
    }
    HRESULT ReconfigStream(IWMStreamConfig* stream) override {
        return Call("IWMProfile.ReconfigStream", "", [&] {
            const StreamData* d = DataOf(stream);
            if (d == nullptr) return E_POINTER;
            for (StreamData& s : m_streams) {
                if (s.number == d->number) {
                    s = *d;
                    return S_OK;
                }
            }
            return E_INVALIDARG;
        });
    }
    HRESULT CreateNewStream(const GUID& type, IWMStreamConfig** stream) override {
        return Call("IWMProfile.CreateNewStream", GuidText(type), [&] {
            if (stream == nullptr) return E_POINTER;
            *stream = nullptr;
            if (!(type == WMMEDIATYPE_Audio || type == WMMEDIATYPE_Video)) return E_INVALIDARG;
            *stream = static_cast<IWMStreamConfig3*>(NewStream(DefaultStream(type)).Detach());
            return S_OK;
        });
    }
    HRESULT AddStream(IWMStreamConfig* stream) override {
        return Call("IWMProfile.AddStream", "", [&] {
            const StreamData* d = DataOf(stream);
            if (d == nullptr) return E_POINTER;
            if (d->number == 0 || d->number > 63) return E_INVALIDARG;
            for (const StreamData& s : m_streams) {
                if (s.number == d->number) return E_INVALIDARG;
            }
            m_streams.push_back(*d);
            return S_OK;
        });
    }

    const std::u16string& Name() const { return m_name; }
    const std::vector<StreamData>& Streams() const { return m_streams; }

    static const StreamData* DataOf(IWMStreamConfig* stream) {
        // Every stream configuration there is is the stand-in's own.
        auto* s = stream ? dynamic_cast<WmStream*>(stream) : nullptr;
        return s ? &s->Data() : nullptr;
    }

protected:
    void* FindInterface(const _nuxUID& iid) override {
        if (iid == IID_IWMProfile) return static_cast<IWMProfile*>(this);
        return StandInObject::FindInterface(iid);
    }

private:
    std::u16string m_name;
    std::vector<StreamData> m_streams;
};

std::vector<StreamData> SystemStreams(const WmSystemProfile& p) {
    std::vector<StreamData> streams;
    if (p.audio) {
        StreamData a = CodecStream(WMMEDIATYPE_Audio, AudioCodecs()[0],
                                   {u"", p.channels, p.sampleRate, 64000});
        a.number = 1;
        a.name = a.connection = u"Audio1";
        streams.push_back(a);
    }
    if (p.video) {
        StreamData v;
        v.major = WMMEDIATYPE_Video;
        v.bitrate = 300000;
        v.bufferWindow = 5000;
        v.type = VideoType(kSubtypeWmv3, 0x33564D57, 24, p.width, p.height, true);
        v.number = uint16_t(streams.size() + 1);
        v.name = v.connection = u"Video1";
        streams.push_back(v);
    }
    return streams;
}

// --- the profile manager and codec enumeration ------------------------------------------

class WmProfileManager final : public detail::StandInObject<IWMProfileManager2, IWMCodecInfo3> {
public:
    WmProfileManager() : StandInObject(&LiveObjects()) {}

    HRESULT CreateEmptyProfile(WMT_VERSION version, IWMProfile** profile) override {
        return Call("IWMProfileManager.CreateEmptyProfile", Hex(version), [&] {
            if (profile == nullptr) return E_POINTER;
            *profile = nullptr;
            if (version != WMT_VER_7_0 && version != WMT_VER_8_0 && version != WMT_VER_9_0)
                return E_INVALIDARG;
            *profile = new WmProfile(u"", {});
            (*profile)->AddRef();
            return S_OK;
        });
    }
    HRESULT LoadProfileByData(const WCHAR* text, IWMProfile** profile) override {
        return Call("IWMProfileManager.LoadProfileByData", "", [&] {
            if (text == nullptr || profile == nullptr) return E_POINTER;
            *profile = nullptr;
            std::u16string_view view(text);
            if (view.size() > kMaxPrxCharacters) return E_INVALIDARG;
            std::optional<std::vector<StreamData>> streams = ParsePrx(view);
            if (!streams) return NS_E_INVALID_OUTPUT_FORMAT;
            *profile = new WmProfile(u"", std::move(*streams));
            (*profile)->AddRef();
            return S_OK;
        });
    }
    HRESULT GetSystemProfileCount(DWORD* count) override {
        return Call("IWMProfileManager.GetSystemProfileCount", "", [&] {
            if (count == nullptr) return E_POINTER;
            *count = DWORD(SystemProfiles(m_version).size());
            return S_OK;
        });
    }
    HRESULT LoadSystemProfile(DWORD index, IWMProfile** profile) override {
        return Call("IWMProfileManager.LoadSystemProfile", std::to_string(index), [&] {
            if (profile == nullptr) return E_POINTER;
            *profile = nullptr;
            const std::vector<WmSystemProfile> table = SystemProfiles(m_version);
            if (index >= table.size()) return E_INVALIDARG;
            *profile = new WmProfile(Utf16(table[index].name), SystemStreams(table[index]));
            (*profile)->AddRef();
            return S_OK;
        });
    }
    HRESULT SetSystemProfileVersion(WMT_VERSION version) override {
        return Call("IWMProfileManager2.SetSystemProfileVersion", Hex(version), [&] {
            if (version != WMT_VER_7_0 && version != WMT_VER_8_0) return E_INVALIDARG;
            m_version = version;
            return S_OK;
        });
    }

    HRESULT GetCodecInfoCount(const GUID& type, DWORD* count) override {
        return Call("IWMCodecInfo3.GetCodecInfoCount", GuidText(type), [&] {
            const auto* codecs = CodecsOf(type);
            if (codecs == nullptr || count == nullptr) return E_INVALIDARG;
            *count = DWORD(codecs->size());
            return S_OK;
        });
    }
    HRESULT GetCodecFormatCount(const GUID& type, DWORD codec, DWORD* count) override {
        return Call("IWMCodecInfo3.GetCodecFormatCount", std::to_string(codec), [&] {
            const Codec* c = Find(type, codec);
            if (c == nullptr || count == nullptr) return E_INVALIDARG;
            *count = DWORD(c->formats.size());
            return S_OK;
        });
    }
    HRESULT GetCodecFormat(const GUID& type, DWORD codec, DWORD format,
                           IWMStreamConfig** stream) override {
        return Call("IWMCodecInfo3.GetCodecFormat",
                    std::to_string(codec) + "," + std::to_string(format),
                    [&] { return Format(type, codec, format, stream); });
    }
    HRESULT GetCodecName(const GUID& type, DWORD codec, WCHAR* name, DWORD* length) override {
        return Call("IWMCodecInfo3.GetCodecName", std::to_string(codec), [&] {
            const Codec* c = Find(type, codec);
            if (c == nullptr) return E_INVALIDARG;
            return CopyText(c->name, name, length);
        });
    }
    HRESULT GetCodecFormatDesc(const GUID& type, DWORD codec, DWORD format,
                               IWMStreamConfig** stream, WCHAR* text, DWORD* length) override {
        return Call("IWMCodecInfo3.GetCodecFormatDesc",
                    std::to_string(codec) + "," + std::to_string(format), [&] {
                        const Codec* c = Find(type, codec);
                        if (c == nullptr || format >= c->formats.size()) return E_INVALIDARG;
                        if (stream != nullptr) {
                            const HRESULT hr = Format(type, codec, format, stream);
                            if (FAILED(hr)) return hr;
                        }
                        return CopyText(c->formats[format].description, text, length);
                    });
    }
    HRESULT SetCodecEnumerationSetting(const GUID& type, DWORD codec, const WCHAR* name,
                                       WMT_ATTR_DATATYPE dataType, const BYTE* value,
                                       DWORD size) override {
        uint32_t v = 0;
        if (value != nullptr && size == 4) std::memcpy(&v, value, 4);
        return Call("IWMCodecInfo3.SetCodecEnumerationSetting",
                    std::to_string(codec) + "," + Arg(name) + "," + std::to_string(dataType) + "," +
                        std::to_string(v) + "," + std::to_string(size),
                    [&] {
                        if (Find(type, codec) == nullptr || name == nullptr || value == nullptr)
                            return E_INVALIDARG;
                        return S_OK;
                    });
    }

private:
    static const Codec* Find(const GUID& type, DWORD codec) {
        const auto* codecs = CodecsOf(type);
        return codecs != nullptr && codec < codecs->size() ? &(*codecs)[codec] : nullptr;
    }
    static HRESULT Format(const GUID& type, DWORD codec, DWORD format, IWMStreamConfig** stream) {
        if (stream == nullptr) return E_POINTER;
        *stream = nullptr;
        const Codec* c = Find(type, codec);
        if (c == nullptr || format >= c->formats.size()) return E_INVALIDARG;
        *stream = static_cast<IWMStreamConfig3*>(
            NewStream(CodecStream(type, *c, c->formats[format])).Detach());
        return S_OK;
    }

    WMT_VERSION m_version = WMT_VER_8_0;
};

}  // namespace

bool ProfileContents(IWMProfile* profile, std::u16string& name, std::vector<StreamData>& streams) {
    auto* p = profile ? dynamic_cast<WmProfile*>(profile) : nullptr;
    if (p == nullptr) return false;
    name = p->Name();
    streams = p->Streams();
    return true;
}

// --- stream configurations ---------------------------------------------------------------

Ref<WmStream> NewStream(StreamData data) {
    auto* s = new WmStream(std::move(data));
    s->AddRef();
    return Ref<WmStream>(s);
}

StreamData DefaultStream(const GUID& major) {
    StreamData d;
    d.major = major;
    if (major == WMMEDIATYPE_Audio) {
        d.type = AudioType(WMMEDIASUBTYPE_PCM, WAVE_FORMAT_PCM, 2, 44100, 16);
    } else {
        d.type = VideoType(WMMEDIASUBTYPE_UYVY, 0x59565955, 16, 320, 240, false);
    }
    return d;
}

void* WmStream::FindInterface(const _nuxUID& iid) {
    if (iid == IID_IWMStreamConfig || iid == IID_IWMStreamConfig2)
        return static_cast<IWMStreamConfig3*>(this);
    if (iid == IID_IWMMediaProps) return static_cast<IWMVideoMediaProps*>(this);
    // Only video streams have video properties; only streams of profiles and
    // codecs have a property vault (as the SDK's).
    if (iid == IID_IWMVideoMediaProps && !(m_data.major == WMMEDIATYPE_Video)) return nullptr;
    return StandInObject::FindInterface(iid);
}

namespace {

template <class T>
HRESULT GetField(const char* name, T* out, const T& field) {
    return Call(name, "", [&] {
        if (out == nullptr) return E_POINTER;
        *out = field;
        return S_OK;
    });
}
template <class T>
HRESULT SetField(const char* name, T& field, T value) {
    return Call(name, std::to_string(value), [&] {
        field = value;
        return S_OK;
    });
}
HRESULT SetTextField(const char* name, std::u16string& field, const WCHAR* text) {
    return Call(name, Arg(text), [&] {
        if (text == nullptr) return E_POINTER;
        field = text;
        return S_OK;
    });
}

}  // namespace

HRESULT WmStream::GetStreamType(GUID* type) {
    return GetField("IWMStreamConfig.GetStreamType", type, m_data.major);
}
HRESULT WmStream::GetStreamNumber(WORD* number) {
    return GetField("IWMStreamConfig.GetStreamNumber", number, WORD(m_data.number));
}
HRESULT WmStream::SetStreamNumber(WORD number) {
    return SetField("IWMStreamConfig.SetStreamNumber", m_data.number, uint16_t(number));
}
HRESULT WmStream::GetStreamName(WCHAR* name, WORD* length) {
    return Call("IWMStreamConfig.GetStreamName", name ? "buffer" : "null",
                [&] { return CopyText(m_data.name, name, length); });
}
HRESULT WmStream::SetStreamName(const WCHAR* name) {
    return SetTextField("IWMStreamConfig.SetStreamName", m_data.name, name);
}
HRESULT WmStream::GetConnectionName(WCHAR* name, WORD* length) {
    return Call("IWMStreamConfig.GetConnectionName", name ? "buffer" : "null",
                [&] { return CopyText(m_data.connection, name, length); });
}
HRESULT WmStream::SetConnectionName(const WCHAR* name) {
    return SetTextField("IWMStreamConfig.SetConnectionName", m_data.connection, name);
}
HRESULT WmStream::GetBitrate(DWORD* bitrate) {
    return GetField("IWMStreamConfig.GetBitrate", bitrate, DWORD(m_data.bitrate));
}
HRESULT WmStream::SetBitrate(DWORD bitrate) {
    return SetField("IWMStreamConfig.SetBitrate", m_data.bitrate, uint32_t(bitrate));
}
HRESULT WmStream::GetBufferWindow(DWORD* milliseconds) {
    return GetField("IWMStreamConfig.GetBufferWindow", milliseconds, DWORD(m_data.bufferWindow));
}
HRESULT WmStream::SetBufferWindow(DWORD milliseconds) {
    return SetField("IWMStreamConfig.SetBufferWindow", m_data.bufferWindow, uint32_t(milliseconds));
}
HRESULT WmStream::AddDataUnitExtension(GUID extension, WORD size, const BYTE* info,
                                       DWORD infoSize) {
    return Call("IWMStreamConfig2.AddDataUnitExtension",
                GuidText(extension) + "," + std::to_string(size) + "," + std::to_string(infoSize),
                [&] {
                    if (infoSize != 0 && info == nullptr) return E_POINTER;
                    m_data.extensions.push_back(extension);
                    m_data.extensionSizes.push_back(size);
                    return S_OK;
                });
}
HRESULT WmStream::SetLanguage(const WCHAR* rfc1766) {
    return SetTextField("IWMStreamConfig3.SetLanguage", m_data.language, rfc1766);
}
HRESULT WmStream::GetLanguage(WCHAR* rfc1766, WORD* length) {
    return Call("IWMStreamConfig3.GetLanguage", "",
                [&] { return CopyText(m_data.language, rfc1766, length); });
}
HRESULT WmStream::GetType(GUID* type) {
    return GetField("IWMMediaProps.GetType", type, m_data.type.majortype);
}
HRESULT WmStream::GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) {
    return Call("IWMMediaProps.GetMediaType", type ? "buffer" : "null", [&] {
        if (size == nullptr) return E_POINTER;
        const DWORD need = DWORD(sizeof(WM_MEDIA_TYPE) + m_data.type.format.size());
        if (type == nullptr) {
            *size = need;
            return S_OK;
        }
        if (*size < need) {
            *size = need;
            return kBufferTooSmall;
        }
        const WmMediaType& t = m_data.type;
        type->majortype = t.majortype;
        type->subtype = t.subtype;
        type->bFixedSizeSamples = t.fixedSizeSamples;
        type->bTemporalCompression = t.temporalCompression;
        type->lSampleSize = t.sampleSize;
        type->formattype = t.formattype;
        type->pUnk = nullptr;
        type->cbFormat = ULONG(t.format.size());
        type->pbFormat = reinterpret_cast<BYTE*>(type) + sizeof(WM_MEDIA_TYPE);
        if (!t.format.empty()) std::memcpy(type->pbFormat, t.format.data(), t.format.size());
        *size = need;
        return S_OK;
    });
}
HRESULT WmStream::SetMediaType(const WM_MEDIA_TYPE* type) {
    return Call("IWMMediaProps.SetMediaType", type ? GuidText(type->subtype) : "null", [&] {
        if (type == nullptr) return E_POINTER;
        if (type->cbFormat != 0 && type->pbFormat == nullptr) return E_POINTER;
        if (!(type->majortype == m_data.major)) return E_INVALIDARG;
        WmMediaType& t = m_data.type;
        t.majortype = type->majortype;
        t.subtype = type->subtype;
        t.fixedSizeSamples = type->bFixedSizeSamples != 0;
        t.temporalCompression = type->bTemporalCompression != 0;
        t.sampleSize = type->lSampleSize;
        t.formattype = type->formattype;
        t.format.assign(type->pbFormat, type->pbFormat + type->cbFormat);
        return S_OK;
    });
}
HRESULT WmStream::GetMaxKeyFrameSpacing(LONGLONG* time) {
    return GetField("IWMVideoMediaProps.GetMaxKeyFrameSpacing", time,
                    LONGLONG(m_data.maxKeyFrameSpacing));
}
HRESULT WmStream::SetMaxKeyFrameSpacing(LONGLONG time) {
    return SetField("IWMVideoMediaProps.SetMaxKeyFrameSpacing", m_data.maxKeyFrameSpacing,
                    int64_t(time));
}
HRESULT WmStream::GetQuality(DWORD* quality) {
    return GetField("IWMVideoMediaProps.GetQuality", quality, DWORD(m_data.quality));
}
HRESULT WmStream::SetQuality(DWORD quality) {
    return SetField("IWMVideoMediaProps.SetQuality", m_data.quality, uint32_t(quality));
}
HRESULT WmStream::SetProperty(const WCHAR* name, WMT_ATTR_DATATYPE type, const BYTE* value,
                              DWORD size) {
    uint32_t v = 0;
    if (value != nullptr && size == 4) std::memcpy(&v, value, 4);
    const std::string entry = Arg(name) + "=" + std::to_string(v);
    return Call("IWMPropertyVault.SetProperty", entry + "," + std::to_string(type), [&] {
        if (name == nullptr || value == nullptr) return E_POINTER;
        m_data.properties.push_back(entry);
        return S_OK;
    });
}

}  // namespace qelsim::wmsim

HRESULT WMCreateProfileManager(IWMProfileManager** manager) {
    using namespace qelsim::wmsim;
    return Call("WMCreateProfileManager", "", [&] {
        if (manager == nullptr) return E_POINTER;
        *manager = new WmProfileManager;
        (*manager)->AddRef();
        return S_OK;
    });
}

namespace qelsim {

std::vector<WmSystemProfile> SystemProfiles(uint32_t version) {
    if (version == WMT_VER_7_0) {
        return {{"Video for Local Area Network (256 Kbps)", true, true, 2, 44100, 320, 240},
                {"Audio for Dial-up Modem (28.8 Kbps)", true, false, 1, 22050, 0, 0}};
    }
    if (version == WMT_VER_8_0) {
        return {
            {"Windows Media Video 8 for Local Area Network (384 Kbps)", true, true, 2, 44100, 320,
             240},
            {"Windows Media Video 8 for Broadband (PAL, 700 Kbps)", true, true, 2, 48000, 384, 288},
            {"Windows Media Audio 8 for ISDN (Music, 64 Kbps)", true, false, 2, 44100, 0, 0}};
    }
    return {};
}

}  // namespace qelsim
