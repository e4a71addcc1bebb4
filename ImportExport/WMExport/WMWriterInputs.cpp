// The writer inputs: their uncompressed formats (PCM audio in the export's
// rate, depth and channel layout, UYVY video in the export's raster and rate),
// the mix-down of the audio, the pixel aspect ratio, the passes each input
// asks for and interlaced coding.

#include <cstdlib>
#include <cstring>

#include "core/Assert.h"
#include "core/Translate.h"
#include "engine/AudioCompUtils.h"
#include "engine/AudioMixdownFormat.h"
#include "engine/AudioProjectSetting.h"
#include "engine/ProjectGlobals.h"
#include "engine/SequenceQueries.h"
#include "engine/TrackGroupAudioMode.h"
#include "win/System.h"

#include "ImportExport/WMExport/WMExportImpl.h"
#include "ImportExport/common/ExportCommon.h"
#include "base/ErrorBoundary.h"

namespace {

constexpr std::string_view kGlobalPrefix = "WM";
constexpr size_t kNameBytes = 256;

struct PixelAspect {
    const char* name;
    int32_t x;
    int32_t y;
};
// The order matters: WM_V_PixelARMenu counts these rows from 1, so a stored 2 means "DV NTSC 4:3"
// with 10:11. Moving a row would change what saved settings mean.
constexpr PixelAspect kPixelAspects[] = {
    {"Square 1:1", 1, 1},      {"DV NTSC 4:3", 10, 11}, {"DV NTSC 16:9", 40, 33},
    {"DV PAL 4:3", 12, 11},    {"DV PAL 16:9", 16, 11}, {"Anamorphic 2:1", 2, 1},
    {"Anamorphic 16:9", 4, 3},
};

// The media type is one calloc block with its format data behind the struct, so it has to go back
// through free, not delete.
struct MediaTypeFree {
    void operator()(WM_MEDIA_TYPE* t) const { std::free(t); }
};
using MediaTypePtr = std::unique_ptr<WM_MEDIA_TYPE, MediaTypeFree>;

// The input's name, narrowed to the 8-bit key prefix of its settings.
std::string InputName(IWMStreamConfig* stream) {
    // The first call, without a buffer, asks for the length; the second fills a string of that
    // size. The loop below ends at the terminator, which the length includes.
    WORD length = 0;
    if (FAILED(stream->GetStreamName(nullptr, &length)) || length == 0)
        +XError("WM_GetStreamName_FAILED");
    std::u16string name(length, u'\0');
    if (FAILED(stream->GetStreamName(name.data(), &length))) +XError("WM_GetStreamName_FAILED");
    std::string out;
    for (char16_t c : name) {
        if (c == u'\0') break;
        // Leaves room for a terminator: 255 characters pass and a 256th raises.
        if (out.size() + 1 >= kNameBytes)
            +XError("WM_GetStreamName_FAILED").AddParam("int32 capacity", int32_t(kNameBytes));
        // Works on UTF-16 units, so a character stored as a surrogate pair becomes two question
        // marks.
        out += c < 0x80 ? char(c) : '?';
    }
    return out;
}

// A writer input's properties, as its stream: the key prefix of its settings
// is its name.
struct InputStream {
    WMPtr<IWMInputMediaProps> props;
    WMPtr<IWMStreamConfig> config;
    std::string prefix;
    GUID type;
};

// Reads the properties, stream configuration, name and type of input i. A step that fails raises
// its own code, so an InputStream that is returned is complete.
InputStream OpenInput(IWMWriter* writer, DWORD i) {
    InputStream in;
    if (FAILED(writer->GetInputProps(i, in.props.Out()))) +XError("WM_GetInputProps_FAILED");
    if (FAILED(in.props->QueryInterface(IID_IWMStreamConfig, in.config.OutVoid())))
        +XError("WM_QI_IID_IWMStreamConfig_FAILED");
    in.prefix = InputName(in.config.Get());
    if (FAILED(in.config->GetStreamType(&in.type))) +XError("WM_GetStreamType_FAILED");
    return in;
}

// The writer's input count; without a writer the inputs cannot be set.
DWORD InputCount(IWMWriter* writer) {
    DWORD count = 0;
    if (writer == nullptr || FAILED(writer->GetInputCount(&count)))
        +XError("WMUpdateWriterInputs_ipWMWriter_IS_NULL");
    return count;
}

}  // namespace

// Needs the audio setting of the running export, which binExportWM1 registers before it creates
// the writer object; without one this raises instead of assuming a rate.
int32_t WMBaseSampleRate() {
    AudioProjectSetting* audioProjectSetting = GetNewAudioExportSetting();
    FTL_ASSERT(audioProjectSetting);
    if (audioProjectSetting == nullptr) +XError("AOBJSMARTPTR_POINTEE_NULL");
    AudioProjectSetting::CheckValidity(audioProjectSetting, "GetBaseSampleRate");
    return audioProjectSetting->GetSampleRate();
}

// Speaker bits as WAVEFORMATEXTENSIBLE defines them. 0x60F is front left, right, centre and low
// frequency (0xF) plus the two side speakers (0x600), six bits for six channels; 0x63F adds the
// two back speakers (0x30) for eight. Other kinds, direct out among them, get 0, which assigns no
// speakers.
uint32_t ChannelMaskForMixKind(uint8_t kind) {
    switch (kind) {
        case kMixdownMono:
            return 0x4;
        case kMixdownStereo:
            return 0x3;
        case kMixdown51:
            return 0x60F;
        case kMixdown71:
            return 0x63F;
        default:
            return 0;
    }
}

// Gives the frame duration as a fraction, duration / scale seconds, and either pointer may be
// null. The four rates in the table use microseconds: 25 fps gives 40000 / 1000000. The return
// value is a constant and does not depend on the rate.
int32_t GetFrameDuration(int32_t* duration, int32_t* scale) {
    const ExactEditRate_t rate =
        QelTargetFormat::TargetRate::GetExactRateFromTrueRate(Qel_gTargetFormat().trueRate);
    struct Row {
        ExactEditRate_t rate;
        int32_t duration;
    };
    static constexpr Row kRows[] = {
        {ER_24, 41666}, {ER_25, 40000}, {ER_23_976, 41708}, {ER_59_940, 16683}};
    // A duration of 0 marks a rate that the table does not hold.
    int32_t d = 0, s = 1000000;
    for (const Row& row : kRows) {
        if (EqualExactEditRate(rate, row.rate)) d = row.duration;
    }
    if (d == 0) {
        // Every other rate by its own duration, in 100 ns units.
        const double r = EditRateFromExactEditRate(rate);
        s = 10000000;
        // At 30 fps this truncates to 333333. A rate that is not positive falls back to 333667,
        // about 29.97 fps, so callers can divide by the duration.
        d = r > 0 ? int32_t(10000000.0 / r) : 333667;
    }
    if (duration != nullptr) *duration = d;
    if (scale != nullptr) *scale = s;
    return 2400;
}

// Which 0 counts audio, anything else video. Audio is counted in streams as the audio code
// computes them, video in track labels of that kind. Without a track list the count is 0, which
// makes ConfigureInput refuse a profile that has such an input.
int16_t CountExportStreams(ATrackGroup* trackGroup, IExportSetting* setting, int which) {
    const int16_t kind = which == 0 ? kTrackKindAudio : kTrackKindVideo;
    ATrackLabelList* enabledTracks =
        CMGetTracks(trackGroup, setting != nullptr && setting->GetTrackMode() ? 5 : 1);
    FTL_ASSERT(enabledTracks != NULL);
    // Takes over the list, so it is released on every return below.
    AObjPtr<ATrackLabelList> tracks(enabledTracks);
    if (tracks.Get() == nullptr) return 0;
    tracks->SelectKinds(kind, 0);
    if (kind == kTrackKindAudio)
        return int16_t(mcAudCompUtils::CalcAudioStreamCountForTrackList(trackGroup, tracks.Get()));
    return int16_t(tracks->CountKind(kind));
}

// Walks the formats the writer offers for the input and gives the first one of the wanted subtype.
// On success the caller owns the reference; on a failure past the pointer check *format is null.
HRESULT FindInputFormat(IWMWriter* writer, DWORD input, const GUID& subtype,
                        IWMInputMediaProps** format) {
    if (writer == nullptr || format == nullptr) return E_POINTER;
    *format = nullptr;
    DWORD count = 0;
    HRESULT hr = writer->GetInputFormatCount(input, &count);
    // A failed count is asked for once more, and the second answer decides.
    if (FAILED(hr)) hr = writer->GetInputFormatCount(input, &count);
    if (FAILED(hr)) return hr;
    for (DWORD i = 0; i < count; ++i) {
        WMPtr<IWMInputMediaProps> props;
        hr = writer->GetInputFormat(input, i, props.Out());
        if (FAILED(hr)) return hr;
        DWORD size = 0;
        hr = props->GetMediaType(nullptr, &size);
        if (FAILED(hr)) return hr;
        // The size comes from the call without a buffer, because the format data behind the struct
        // varies in length.
        MediaTypePtr type(static_cast<WM_MEDIA_TYPE*>(std::calloc(1, size)));
        if (!type) return E_OUTOFMEMORY;
        hr = props->GetMediaType(type.get(), &size);
        if (FAILED(hr)) return hr;
        if (type->subtype == subtype) {
            *format = props.Detach();
            return S_OK;
        }
    }
    return NS_E_INVALID_INPUT_FORMAT;
}

// Settles the mix-down first and then configures the inputs in the writer's order, since
// ConfigureInput takes its channel count and speaker mask from m_audioChannels and
// m_mixdownFormat. Whatever is raised on the way ends in Report.
void WMExportImpl::WMUpdateWriterInputs(ATrackGroup* trackGroup) {
    XError kept = GuardXError(__FILE__, __LINE__, [&] {
        const DWORD count = InputCount(mp_writer.Get());
        int32_t prxFlag = 0, templatesFlag = 0;
        const bool prx = GetProfileInt(kGlobalPrefix, "WM_PRXRB", &prxFlag) && prxFlag != 0;
        const bool templates =
            GetProfileInt(kGlobalPrefix, "WM_TemplatesRB", &templatesFlag) && templatesFlag != 0;
        const int16_t audioStreams = CountExportStreams(trackGroup, mp_exportSetting, 0);
        const int16_t videoTracks = CountExportStreams(trackGroup, mp_exportSetting, 1);

        // A format that is already set is kept together with its channel count; otherwise the
        // track group's mix mode decides.
        if (m_mixdownFormat.GetFormat() == kMixdownNone) {
            const int32_t mode = GetTrackGroupAudioMixMode(trackGroup);
            uint8_t kind = kMixdownStereo;
            int16_t channels = 2;
            // Comes before the mode, so a single stream is mono even when the mode is 5.1. With
            // four streams, direct out gives four channels, and a mode not named here gives
            // stereo.
            if (audioStreams == 1) {
                kind = kMixdownMono;
                channels = 1;
            } else if (mode == kAudioMixMode_DirectOut) {
                kind = kMixdownDirectOut;
                channels = audioStreams;
            } else if (mode == kAudioMixMode_51) {
                kind = kMixdown51;
                channels = 6;
            } else if (mode == kAudioMixMode_71) {
                kind = kMixdown71;
                channels = 8;
            }
            m_mixdownFormat.SetFormat(kind);
            m_audioChannels = channels;
        }
        m_mixdownFormat.m_option1 = 1;
        m_mixdownFormat.m_option2 = 0;
        m_mixdownFormat.m_value = 0;

        m_inputs.clear();
        bool anyAudio = false;
        for (DWORD i = 0; i < count; ++i) {
            ConfigureInput(trackGroup, i, audioStreams, videoTracks, prx, templates);
            // Relies on ConfigureInput appending exactly one entry whenever it returns.
            anyAudio = anyAudio || m_inputs.back().kind == kWMKindAudio;
        }
        // Set last, so a raise part way through the inputs does not get here.
        m_hasInputList = true;
        if (!anyAudio) m_audioChannels = 0;
    });
    if (!kept.IsEmpty()) Report(kept);
}

// Takes the uncompressed format the writer offers for input i, rewrites its media type with the
// export's own values, sets it on the input and records the input with its pass count.
void WMExportImpl::ConfigureInput(ATrackGroup*, DWORD i, int16_t audioStreams, int16_t videoTracks,
                                  bool prx, bool templates) {
    const InputStream in = OpenInput(mp_writer.Get(), i);
    const std::string& prefix = in.prefix;
    const GUID& type = in.type;
    IWMStreamConfig* config = in.config.Get();

    // The pass counts and the pixel aspect are read from the settings only when neither a PRX file
    // nor a template is in use.
    const bool custom = !prx && !templates;
    WMPtr<IWMInputMediaProps> format;
    uint32_t kind = kWMKindVideo;
    int32_t uncompressed = 0, passes = 0;
    HRESULT hr = S_OK;
    if (type == WMMEDIATYPE_Audio) {
        if (audioStreams == 0) Refuse("The Current Profile Requires Audio");
        kind = kWMKindAudio;
        if (FAILED(FindInputFormat(mp_writer.Get(), i, WMMEDIASUBTYPE_PCM, format.Out())))
            +XError("FindInputFormat_Audio_FAILED");
        GetProfileInt(prefix, "WM_A_UncompCBox", &uncompressed);  // missing: compressed
        // An uncompressed stream keeps 0 passes, whatever its menu says.
        if (custom && uncompressed == 0) GetProfileInt(prefix, "WM_A_PassesMenu", &passes);
    } else if (type == WMMEDIATYPE_Video) {
        if (videoTracks == 0) Refuse("The Current Profile Requires Video");
        if (FAILED(FindInputFormat(mp_writer.Get(), i, WMMEDIASUBTYPE_UYVY, format.Out())))
            +XError("FindInputFormat_Video_FAILED");
        GetProfileInt(prefix, "WM_V_UncompCBox", &uncompressed);
        if (custom && uncompressed == 0) GetProfileInt(prefix, "WM_V_PassesMenu", &passes);
    } else {
        // An input that is neither audio nor video has no format and raises below.
        hr = E_INVALIDARG;
    }
    if (FAILED(hr)) +XError("WM_FindInputFormat_FAILED");

    DWORD size = 0;
    // The format data is addressed directly behind the struct, so a size smaller than the struct
    // is refused.
    if (FAILED(format->GetMediaType(nullptr, &size)) || size < sizeof(WM_MEDIA_TYPE))
        +XError("WM_GetMediaType_FAILED");
    // Room for a multichannel wave format behind a plain one.
    const DWORD room = size >= 88 && size < 128 ? size + 40 : size;
    // At least 176 bytes, zeroed: on 64-bit the struct takes 88, and a VIDEOINFOHEADER, the larger
    // of the formats written below, takes another 88.
    MediaTypePtr media(static_cast<WM_MEDIA_TYPE*>(std::calloc(1, std::max<DWORD>(room, 88 + 88))));
    if (!media) +XError("WM_GetMediaType_FAILED");
    if (FAILED(format->GetMediaType(media.get(), &size))) +XError("WM_GetMediaType_FAILED");
    BYTE* block = reinterpret_cast<BYTE*>(media.get()) + sizeof(WM_MEDIA_TYPE);
    media->pbFormat = block;

    if (media->formattype == WMFORMAT_WaveFormatEx) {
        const int32_t rate = WMBaseSampleRate();
        const int32_t channels = m_audioChannels;
        // Rounds up to whole bytes: 16 bits give 2, 20 and 24 bits give 3.
        const int32_t bytes = (m_audioBits - 1) / 8 + 1;
        WAVEFORMATEXTENSIBLE wave{};
        wave.Format.wFormatTag = WAVE_FORMAT_PCM;
        wave.Format.nChannels = WORD(channels);
        wave.Format.nSamplesPerSec = DWORD(rate);
        wave.Format.wBitsPerSample = WORD(m_audioBits);
        // Six channels of 24 bits make blocks of 18 bytes, which is 864000 bytes a second at 48000
        // Hz.
        wave.Format.nBlockAlign = WORD(bytes * channels);
        wave.Format.nAvgBytesPerSec = DWORD(wave.Format.nBlockAlign) * DWORD(rate);
        wave.Format.cbSize = 0;
        DWORD formatSize = sizeof(WAVEFORMATEX);
        // A plain WAVEFORMATEX cannot say which speaker a channel belongs to, so three or more
        // channels use the extensible form. Its cbSize of 22 is the part beyond the plain 18
        // bytes.
        if (channels >= 3) {
            wave.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
            wave.Format.cbSize = 22;
            wave.wValidBitsPerSample = WORD(m_audioBits);
            wave.dwChannelMask = ChannelMaskForMixKind(m_mixdownFormat.GetFormat());
            wave.SubFormat = WMMEDIASUBTYPE_PCM;
            formatSize = sizeof(WAVEFORMATEXTENSIBLE);
        }
        std::memcpy(block, &wave, formatSize);
        media->cbFormat = formatSize;
        media->lSampleSize = wave.Format.nBlockAlign;
    } else if (media->formattype == WMFORMAT_VideoInfo) {
        const int32_t width = mp_exportSetting->GetDestWidth();
        const int32_t height = mp_exportSetting->GetDestHeight();
        int32_t duration = 0, scale = 0;
        GetFrameDuration(&duration, &scale);
        VIDEOINFOHEADER v{};
        // Starts from the writer's own header, so fields not set below, such as biCompression and
        // biPlanes, keep the values it offered.
        std::memcpy(&v, block, std::min<size_t>(media->cbFormat, sizeof v));
        const DWORD imageSize = DWORD(width) * DWORD(height) * 2;
        // MulDiv keeps the product in 64 bits before it divides. For 1920 x 1080 at 25 fps,
        // 33177600 bits a frame become 829440000 bits a second.
        v.dwBitRate = DWORD(MulDiv(width * height * 16, scale, duration));
        // Converts to 100 ns units, in 64 bits because the product exceeds 32: 41666 at scale
        // 1000000 becomes 416660.
        v.AvgTimePerFrame = int64_t(duration) * 10000000 / scale;
        v.rcSource = {0, 0, width, height};
        v.rcTarget = v.rcSource;
        v.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        v.bmiHeader.biWidth = width;
        v.bmiHeader.biHeight = height;
        v.bmiHeader.biBitCount = 16;
        v.bmiHeader.biSizeImage = imageSize;
        std::memcpy(block, &v, sizeof v);
        media->cbFormat = sizeof v;
        media->lSampleSize = imageSize;
        // Row 1 is square pixels and also the default; it writes no attributes.
        int32_t aspect = 1;
        if (custom) GetProfileInt(prefix, "WM_V_PixelARMenu", &aspect);
        if (custom && aspect > 1) {
            // Rows beyond the table name no ratio.
            if (size_t(aspect) > std::size(kPixelAspects))
                +XError("CORE_INVALID_VALUE")
                     .AddParam("str valName", "WM_V_PixelARMenu")
                     .AddParam("int32 val", aspect);
            // Header attributes go by stream number, which is not the input index i.
            WORD number = 0;
            if (FAILED(config->GetStreamNumber(&number))) +XError("WM_GetStreamNumber_FAILED");
            WMPtr<IWMHeaderInfo3> header;
            if (FAILED(mp_writer->QueryInterface(IID_IWMHeaderInfo3, header.OutVoid())))
                +XError("WM_QI_IID_IWMHeaderInfo3_FAILED");
            const PixelAspect& row = kPixelAspects[aspect - 1];
            const DWORD x = DWORD(row.x), y = DWORD(row.y);
            if (FAILED(header->AddAttribute(number, g_wszAspectRatioX, nullptr, WMT_TYPE_DWORD, 0,
                                            reinterpret_cast<const BYTE*>(&x), 4)) ||
                FAILED(header->AddAttribute(number, g_wszAspectRatioY, nullptr, WMT_TYPE_DWORD, 0,
                                            reinterpret_cast<const BYTE*>(&y), 4)))
                +XError("WM_AddAttribute_FAILED");
        }
    }
    if (FAILED(format->SetMediaType(media.get()))) +XError("WM_SetMediaType_FAILED");
    // The changed type reaches the writer only with this call, so it has to follow SetMediaType.
    if (FAILED(mp_writer->SetInputProps(i, format.Get()))) +XError("WM_SetInputProps_FAILED");
    // Appended last, so the list holds only inputs whose format the writer accepted; a negative
    // pass count is stored as 0.
    m_inputs.push_back({i, kind, uint32_t(std::max(passes, 0)), 0});
}

// Switches on interlaced coding for the video inputs whose setting asks for it. It finds the
// inputs through the writer and does not use m_inputs. Nothing is changed when WM_CustomProfileRB
// is set.
void WMExportImpl::WMDoInterlacedCodingSetup() {
    XError kept = GuardXError(__FILE__, __LINE__, [&] {
        int32_t custom = 0;
        if (GetProfileInt(kGlobalPrefix, "WM_CustomProfileRB", &custom) && custom != 0) return;
        const DWORD count = InputCount(mp_writer.Get());
        for (DWORD i = 0; i < count; ++i) {
            const InputStream in = OpenInput(mp_writer.Get(), i);
            if (in.type == WMMEDIATYPE_Audio) continue;
            if (!(in.type == WMMEDIATYPE_Video)) +XError("WM_Unsupported_Stream_type");
            // A missing setting stays at 1, and any value but 2 leaves the input as it is.
            int32_t interlace = 1;
            GetProfileInt(in.prefix, "WM_V_ProgInterMenu", &interlace);
            if (interlace != 2) continue;
            WMPtr<IWMWriterAdvanced2> advanced;
            if (FAILED(mp_writer->QueryInterface(IID_IWMWriterAdvanced2, advanced.OutVoid())))
                +XError("WM_QI_IID_IWMWriterAdvanced2_FAILED");
            // WMT_TYPE_BOOL expects the four-byte Win32 BOOL, matching the size of 4 passed below;
            // a C++ bool would be too short.
            const BOOL on = TRUE;
            if (FAILED(advanced->SetInputSetting(i, g_wszInterlacedCoding, WMT_TYPE_BOOL,
                                                 reinterpret_cast<const BYTE*>(&on), 4)))
                +XError("WM_SetInputSetting_FAILED");
        }
    });
    if (!kept.IsEmpty()) Report(kept);
}
