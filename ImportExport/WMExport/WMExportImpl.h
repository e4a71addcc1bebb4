#pragma once

// The writer object of the Windows Media export: it chooses the profile from
// the export setting's "WM" keys, configures the SDK's writer and its inputs,
// runs the preprocessing passes and the writing pass (each a play of the
// range through the engine) and copies every sample it is handed into an SDK
// sample for the preprocessor or the writer.
//
// Errors. Each step that reports to the user shows its error once and raises
// "BASE_USER_ABORT" so that its callers stop without a second dialog; with a
// stop-if set (an unattended export) nothing is shown and the error itself is
// raised. "AUDIO_EXPORT_CANNOT_PROCEED" always passes through unshown. A
// failed export leaves no file.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/FileLocator.h"
#include "core/XError.h"
#include "engine/AObject.h"
#include "engine/ATrackGroup.h"
#include "engine/AudioMixdownFormat.h"
#include "engine/AudioMixdownWindowsMedia.h"
#include "engine/IExportSetting.h"
#include "engine/PrecomputeChooser.h"
#include "engine/VideoVitals.h"
#include "wmsdk/WMSdk.h"

#include "ImportExport/WMExport/WMVideoExpConsumerStrategy.h"

class AConsumer;

// One writer input as the passes see it.
struct WMInputRecord {
    uint32_t input;
    uint32_t kind;                 // 0 audio, 1 video
    uint32_t requestedPasses;      // 0 when the input's settings ask for none
    uint32_t preprocessingPasses;  // what the preprocessor allows, 0 while none
};
constexpr uint32_t kWMKindAudio = 0;
constexpr uint32_t kWMKindVideo = 1;

// A reference to an SDK object, released when it goes.
template <class I>
class WMPtr {
public:
    WMPtr() = default;
    WMPtr(const WMPtr&) = delete;
    WMPtr& operator=(const WMPtr&) = delete;
    WMPtr(WMPtr&& o) noexcept : mp(o.Detach()) {}
    WMPtr& operator=(WMPtr&& o) noexcept {
        Reset(o.Detach());
        return *this;
    }
    ~WMPtr() { Reset(); }
    I* Get() const { return mp; }
    I* operator->() const { return mp; }
    explicit operator bool() const { return mp != nullptr; }
    I** Out() {
        Reset();
        return &mp;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    I* Detach() { return std::exchange(mp, nullptr); }
    void Reset(I* p = nullptr) {
        if (mp != nullptr) mp->Release();
        mp = p;
    }

private:
    I* mp = nullptr;
};

class WMExportImpl : public Qel_WMExportInterface, public AObject {
public:
    // Raises "WindowsMediaExport: pExpSetting == NULL" without a setting,
    // "WM_WMCreateProfileManager_FAILED" and "COULD_NOT_CREATE_LCID_TABLE";
    // the profile objects' video values go into the setting under the
    // writer's convention.
    WMExportImpl(const PrecomputeChooser* chooser, IExportSetting* setting,
                 std::set<std::string>* stopIfs = nullptr);

    void ChooseProfile(std::set<std::string>* stopIfs);
    void ConfigureAndRun(ATrackGroup* trackGroup, AFileLocator* file, int32_t in, int32_t out,
                         uint8_t mixFlag, const videoVitals_t& vitals,
                         std::set<std::string>* stopIfs);
    void WriteSample(const char* data, uint32_t size, const int32_t* inputs, uint64_t time,
                     bool isVideo) override;

    // Passes and consumers.
    void RunPreprocessingPasses(ATrackGroup* trackGroup, int32_t in, int32_t out);
    void RunWritingPass(ATrackGroup* trackGroup, int32_t in, int32_t out);
    // Fills a null-terminated consumer array (allocated when *consumers is
    // empty) with the consumers of a pass; mode 0 audio, 1 video, 2 both.
    void WMAddConsumer(ATrackGroup* trackGroup, std::vector<AConsumer*>& consumers, int32_t pass,
                       int32_t mode);

    // Writer inputs.
    void WMUpdateWriterInputs(ATrackGroup* trackGroup);
    void WMDoInterlacedCodingSetup();

    // Profiles and settings keys.
    static std::string MakeProfileKey(std::string_view prefix, std::string_view name);
    bool GetProfileInt(std::string_view prefix, std::string_view name, int32_t* out) const;
    bool GetProfileDouble(std::string_view prefix, std::string_view name, double* out) const;
    bool GetProfileText(std::string_view prefix, std::string_view name, std::string* out,
                        size_t capacity) const;
    HRESULT AddSMPTETimecodeExtension(IWMStreamConfig* stream);
    // A language menu value (1 to the table's length) as its LCID; 0 for any
    // other value, which sets no language.
    LCID LanguageForMenu(int32_t menuValue) const;
    HRESULT SetStreamLanguage(IWMStreamConfig* stream, LCID lcid);

    // Custom profile streams.
    void AddAudioStreamFromProfileObject(IWMStreamConfig** stream);
    void AddVideoStreamFromProfileObject(IWMStreamConfig** stream);
    HRESULT SetCodecEnumSettings(const GUID& major, IWMCodecInfo3* codecInfo, DWORD codec, BOOL vbr,
                                 DWORD passes);
    HRESULT CheckStreamMediaType(IWMStreamConfig* stream);

    // What the consumers read.
    IExportSetting* ExportSetting() const { return mp_exportSetting; }
    int16_t AudioChannels() const { return m_audioChannels; }
    uint64_t FrameDuration() const { return m_frameDuration; }
    uint64_t AudioTime() const { return m_audioTime; }
    bool PassFeedsAudio() const { return m_passFeedsAudio; }
    bool Interlaced() const { return m_interlaced != 0; }
    const std::vector<WMInputRecord>& Inputs() const { return m_inputs; }
    const AudioMixdownFormat_t& MixdownFormat() const { return m_mixdownFormat; }
    void SetAudioBits(int32_t bits) { m_audioBits = bits; }

    // The stop-if convention of this object: shows the error in an "OK"
    // dialog and raises "BASE_USER_ABORT" (an abort is raised again, and
    // "AUDIO_EXPORT_CANNOT_PROCEED" when passAudioError); with a stop-if set
    // the error is raised unshown.
    [[noreturn]] void Report(const XError& error, bool passAudioError = false) const;
    // A message that is a dialog of its own, then "BASE_USER_ABORT".
    [[noreturn]] void Refuse(const char* text) const;

protected:
    ~WMExportImpl() override;

private:
    void InitProfileManager();
    void BuildLCIDTable();
    void ReadProfileObjectsIntoSetting();
    void LoadSystemProfile();
    void LoadPRXProfile();
    void CreateCustomProfile();
    void ReadProfileObject(int32_t n);
    void ConfigureWriter(ATrackGroup* trackGroup, AFileLocator* file);
    void EndWriting(const XError& kept, AFileLocator* file, std::set<std::string>* stopIfs);
    void PlayRange(ATrackGroup* trackGroup, std::vector<AConsumer*>& consumers, int32_t in,
                   int32_t out, int32_t bitDepth, uint32_t flags);
    void ReleasePass(std::vector<AConsumer*>& consumers);
    void ConfigureInput(ATrackGroup* trackGroup, DWORD input, int16_t audioStreams,
                        int16_t videoTracks, bool prx, bool templates);

    template <class Body>
    void MakeProfileStream(IWMStreamConfig** out, Body&& body);
    void CreateCompressedAudioStream(IWMStreamConfig** stream);
    void CreateAudioStream(IWMStreamConfig** stream);
    void ConfigureVideoStream(IWMStreamConfig** stream);
    void CreateVideoStream(IWMStreamConfig** stream);

    std::string m_profileObjectPrefix;  // at most 127 bytes
    WMPtr<IWMCodecInfo3> mp_codecInfo;
    WMPtr<IWMWriter> mp_writer;
    std::vector<WMInputRecord> m_inputs;
    bool m_hasInputList = false;
    int32_t m_in = 0;
    int32_t m_out = 0;
    uint8_t m_mixFlag = 0;
    videoVitals_t m_videoVitals;
    int16_t m_interlaced = 0;
    uint64_t m_frameDuration = 0;
    uint64_t m_videoTime = 0;
    uint64_t m_audioTime = 0;
    int32_t m_frameCount = 0;
    std::vector<LCID> m_languages;
    std::unique_ptr<AFileLocator> mp_prxFile;
    WMPtr<IWMProfile> mp_profile;
    WMPtr<IWMProfileManager> mp_profileManager;
    WMPtr<IWMWriterPreprocessor> mp_preprocessor;
    IExportSetting* mp_exportSetting = nullptr;
    const PrecomputeChooser* mp_chooser = nullptr;
    int16_t m_audioChannels = 0;
    AudioMixdownFormat_t m_mixdownFormat;
    int32_t m_audioBits = 16;
    std::set<std::string>* mp_stopIfs = nullptr;
    bool m_passFeedsAudio = false;
    std::vector<std::unique_ptr<WMVideoExpConsumerStrategy>> m_strategies;
};

// The raster of the export: the first video media's vitals, else fallback.
videoVitals_t GetExportVideoVitals(ATrackGroup* trackGroup, const videoVitals_t& fallback);

// The writer inputs' helpers.
HRESULT FindInputFormat(IWMWriter* writer, DWORD input, const GUID& subtype,
                        IWMInputMediaProps** format);
int16_t CountExportStreams(ATrackGroup* trackGroup, IExportSetting* setting, int which);
uint32_t ChannelMaskForMixKind(uint8_t kind);
// The audio export setting's sample rate, checked first.
int32_t WMBaseSampleRate();
// The frame duration of the target format's rate in units of *scale per
// second: 24, 25, 23.976 and 59.94 from their table (scale 1,000,000), any
// other rate 10,000,000 / rate (scale 10,000,000). Either pointer may be null.
int32_t GetFrameDuration(int32_t* duration, int32_t* scale);

// The custom streams' helpers.
void GetUncompressedWaveFormat(int32_t index, int32_t* rate, int32_t* channels, int32_t* bits);
void GetUncompressedPixelFormat(int32_t index, GUID* subtype, DWORD* compression, int32_t* bits);
HRESULT CreateUncompressedVideoMediaType(WM_MEDIA_TYPE** type, const GUID& subtype,
                                         DWORD compression, int32_t bits, const BYTE* palette,
                                         DWORD paletteSize, double fps, int32_t width,
                                         int32_t height);
HRESULT CopyMediaType(WM_MEDIA_TYPE** copy, const WM_MEDIA_TYPE* source);

int32_t MaxConsumersOfKind(int16_t kind);
