#pragma once

// The engine's export setting: a typed key/value store of the export dialog's
// controls, and the queries exporters ask of it. Every query reads a key of the
// store (kKey...), so a caller sets a query's answer by setting its key; a
// missing key gives the query's default.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/AudioMixdownFormat.h"
#include "engine/ProjectGlobals.h"

class IExportSetting {
public:
    IExportSetting() = default;
    virtual ~IExportSetting() = default;

    // The store. Integers and yes/no values share one kind (yes is 1).
    void SetInt(std::string_view key, int32_t value);
    void SetDouble(std::string_view key, double value);
    void SetText(std::string_view key, std::string_view value);
    bool GetInt(std::string_view key, int32_t& out) const;  // false when missing or not an integer
    bool GetDouble(std::string_view key, double& out) const;
    bool GetText(std::string_view key, std::string& out) const;
    bool Has(std::string_view key) const;
    void Remove(std::string_view key);
    int32_t GetIntOr(std::string_view key, int32_t fallback) const;

    static constexpr std::string_view kKeyDestWidth = "DestWidth";
    static constexpr std::string_view kKeyDestHeight = "DestHeight";
    static constexpr std::string_view kKeyFieldOrder = "FieldOrder";
    static constexpr std::string_view kKeyFullFrame = "FullFrame";
    static constexpr std::string_view kKeyTrackMode = "TrackMode";
    static constexpr std::string_view kKeyKeepDisabledAudio = "KeepDisabledAudio";
    static constexpr std::string_view kKeyUseInOut = "UseInOut";
    static constexpr std::string_view kKeySameAsSource = "SameAsSource";
    static constexpr std::string_view kKeyAspect = "Aspect";
    static constexpr std::string_view kKeyQuickTimeCodecKind = "QuickTimeCodecKind";
    static constexpr std::string_view kKeyCodecFourChar = "CodecFourChar";
    static constexpr std::string_view kKeyKeepsVideoLevels = "KeepsVideoLevels";
    static constexpr std::string_view kKeyImageSizing = "ImageSizing";
    static constexpr std::string_view kKeyAudioSampleRate = "AudioSampleRate";
    static constexpr std::string_view kKeyAudioSampleSize = "AudioSampleSize";
    static constexpr std::string_view kKeyStereoscopicFormat = "StereoscopicFormat";
    static constexpr std::string_view kKeyCodecDepth = "CodecDepth";
    static constexpr std::string_view kKeyCodecQuality = "CodecQuality";
    static constexpr std::string_view kKeyKeepRaster = "KeepRaster";

    int16_t GetDestWidth() const;
    void SetDestWidth(int16_t width);
    int16_t GetDestHeight() const;
    void SetDestHeight(int16_t height);
    int16_t GetFieldOrder() const;  // 1: field one first
    void SetFieldOrder(int16_t order);
    bool GetFullFrame() const;  // two fields are merged into one frame
    void SetFullFrame(bool fullFrame);
    bool GetTrackMode() const;  // export the enabled tracks (not the monitored ones)
    void SetTrackMode(bool enabledTracks);
    bool GetKeepDisabledAudio() const;
    bool GetUseInOut() const;  // the range is the IN and OUT marks
    bool IsSameAsSource() const;
    void SetSameAsSource(bool sameAsSource);
    bool HasAspect() const;
    int32_t GetAspect() const;  // 1 = 4:3, 2 = 16:9, 0 = not set
    void SetAspect(int32_t aspect);
    bool GetQuickTimeCodecKind() const;
    uint32_t GetCodecFourChar() const;
    bool KeepsVideoLevels() const;
    int32_t GetImageSizing() const;  // 2: centred crop or pad instead of a resize
    // The QuickTime codec's depth (default 24) and quality (default 768).
    int16_t GetCodecDepth() const;
    uint32_t GetCodecQuality() const;
    int32_t GetAudioSampleRate() const;
    int32_t GetAudioSampleSize() const;  // bytes per sample
    Stereoscopic::SSProjectFormat_e GetStereoscopicProjectFormat() const;
    // The sources' raster is kept (no DV height correction; QuickTime codec type 2).
    bool GetKeepRaster() const;

    AudioMixdownFormat_t GetAudioMixdownFormat() const { return m_mixdownFormat; }
    void SetAudioMixdownFormat(const AudioMixdownFormat_t& format) { m_mixdownFormat = format; }

private:
    using Value = std::variant<int32_t, double, std::string>;
    const Value* Find(std::string_view key) const;

    std::map<std::string, Value, std::less<>> m_values;
    AudioMixdownFormat_t m_mixdownFormat{kMixdownStereo};
};
