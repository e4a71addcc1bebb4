#pragma once

// The QuickTime export's part of the export setting: its queries read keys of
// the setting's store (IExportSetting), so a caller sets an answer by setting
// its key; a missing key gives the default named. QTExportSetting adds what
// the store cannot hold: the export component's settings block and the
// host's progress callback object.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/FourCC.h"
#include "engine/IExportSetting.h"
#include "nux/NUXPtr.h"
#include "qtwrapper/QTWrapper.h"

namespace QTExportSettingKeys {
constexpr std::string_view kTrackFlags = "QTTrackFlags";  // bit 0 video, bit 1 audio; 3
constexpr std::string_view kFastStart = "QTFastStart";    // 0
constexpr std::string_view kNoQuestions = "QTNoQuestions";  // 0: dialogs may be shown
constexpr std::string_view kComponentSubType = "QTComponentSubType";  // 'MooV'
constexpr std::string_view kComponentManufacturer = "QTComponentManufacturer";  // 'appl'
constexpr std::string_view kKeyFrameRate = "QTKeyFrameRate";  // 0
constexpr std::string_view kFrameRate = "QTFrameRate";        // double; 0
constexpr std::string_view kDataRate = "QTDataRate";          // 0
}  // namespace QTExportSettingKeys

namespace QTExportSettingQueries {

inline int32_t TrackFlags(const IExportSetting& s) {
    return s.GetIntOr(QTExportSettingKeys::kTrackFlags, 3);
}
inline bool FastStart(const IExportSetting& s) {
    return s.GetIntOr(QTExportSettingKeys::kFastStart, 0) != 0;
}
inline void SetFastStart(IExportSetting& s, bool on) {
    s.SetInt(QTExportSettingKeys::kFastStart, on ? 1 : 0);
}
inline bool NoQuestions(const IExportSetting& s) {
    return s.GetIntOr(QTExportSettingKeys::kNoQuestions, 0) != 0;
}
inline uint32_t ComponentSubType(const IExportSetting& s) {
    return uint32_t(s.GetIntOr(QTExportSettingKeys::kComponentSubType, int32_t(FourCC("MooV"))));
}
inline uint32_t ComponentManufacturer(const IExportSetting& s) {
    return uint32_t(
        s.GetIntOr(QTExportSettingKeys::kComponentManufacturer, int32_t(FourCC("appl"))));
}
inline void SetComponent(IExportSetting& s, uint32_t subType, uint32_t manufacturer) {
    s.SetInt(QTExportSettingKeys::kComponentSubType, int32_t(subType));
    s.SetInt(QTExportSettingKeys::kComponentManufacturer, int32_t(manufacturer));
}

// The seven compression values of the export component.
struct CompressionValues {
    uint32_t codec = 0;
    int16_t depth = 24;
    uint32_t quality = 768;
    uint32_t keyFrameRate = 0;
    double frameRate = 0.0;
    uint32_t dataRate = 0;
    uint8_t fastStart = 0;
};

inline CompressionValues GetCompressionValues(const IExportSetting& s) {
    CompressionValues v;
    v.codec = s.GetCodecFourChar();
    v.depth = s.GetCodecDepth();
    v.quality = s.GetCodecQuality();
    v.keyFrameRate = uint32_t(s.GetIntOr(QTExportSettingKeys::kKeyFrameRate, 0));
    s.GetDouble(QTExportSettingKeys::kFrameRate, v.frameRate);
    v.dataRate = uint32_t(s.GetIntOr(QTExportSettingKeys::kDataRate, 0));
    v.fastStart = FastStart(s) ? 1 : 0;
    return v;
}
inline void SetCompressionValues(IExportSetting& s, const CompressionValues& v) {
    s.SetInt(IExportSetting::kKeyCodecFourChar, int32_t(v.codec));
    s.SetInt(IExportSetting::kKeyCodecDepth, v.depth);
    s.SetInt(IExportSetting::kKeyCodecQuality, int32_t(v.quality));
    s.SetInt(QTExportSettingKeys::kKeyFrameRate, int32_t(v.keyFrameRate));
    s.SetDouble(QTExportSettingKeys::kFrameRate, v.frameRate);
    s.SetInt(QTExportSettingKeys::kDataRate, int32_t(v.dataRate));
    SetFastStart(s, v.fastStart != 0);
}

}  // namespace QTExportSettingQueries

class QTExportSetting : public IExportSetting {
public:
    const std::vector<char>& GetComponentSettings() const { return m_componentSettings; }
    void SetComponentSettings(std::vector<char> block) { m_componentSettings = std::move(block); }
    void ResetComponentSettings() { m_componentSettings.clear(); }

    // The host's progress callback for the movie's finishing; null: none.
    const NUXPtr<QTWrapper::IQTProgressCallback>& GetQTProgressCallback() const {
        return m_progressCallback;
    }
    void SetQTProgressCallback(const NUXPtr<QTWrapper::IQTProgressCallback>& callback) {
        m_progressCallback = callback;
    }

private:
    std::vector<char> m_componentSettings;
    NUXPtr<QTWrapper::IQTProgressCallback> m_progressCallback;
};
