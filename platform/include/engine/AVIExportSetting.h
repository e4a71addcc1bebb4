/*
 * Turns entries of a key-value export setting into typed answers for an AVI export. Each query
 * takes the setting by const reference, looks up its key on every call and keeps nothing, so a
 * changed key shows in the next call and the queries can run in any order. Defaults live in the
 * queries, not in the store.
 */
#pragma once

// The AVI export's queries of the export setting: each reads one key of the
// setting's store (IExportSetting), so a caller sets an answer by setting its
// key; a missing key gives the default named.

#include <cstdint>
#include <string_view>

#include "core/FourCC.h"
#include "engine/IExportSetting.h"

namespace AVIExportSettingKeys {
constexpr std::string_view kExportKinds = "AVIExportKinds";  // bit 0 video, bit 1 audio; 3
constexpr std::string_view kSourceCompression = "AVISourceCompression";  // 1 asks for it; 0
constexpr std::string_view kFrameRate = "AVIFrameRate";                  // double; 29.97
constexpr std::string_view kCCIRLevels = "AVICCIRLevels";                // 0
constexpr std::string_view kBothFields = "AVIBothFields";                // 0
constexpr std::string_view kCodec = "AVICodec";                          // FOURCC; 'DIB '
constexpr std::string_view kCompressorValue1 = "AVICompressorValue1";    // 0
constexpr std::string_view kCompressorValue2 = "AVICompressorValue2";    // 0
constexpr std::string_view kCompressorValue3 = "AVICompressorValue3";    // 0
constexpr std::string_view kAudioBitDepth = "AVIAudioBitDepth";          // 16
constexpr std::string_view kMono = "AVIMono";                            // 0
}  // namespace AVIExportSettingKeys

namespace AVIExportSettingQueries {

// The bits combine: 1 is video alone, 2 audio alone, 3 both. The value is not masked, so test
// single bits.
inline int32_t ExportKinds(const IExportSetting& s) {
    return s.GetIntOr(AVIExportSettingKeys::kExportKinds, 3);
}
// Returned as stored, not reduced to 0 or 1 as the uint8_t queries do.
inline int32_t SourceCompressionMode(const IExportSetting& s) {
    return s.GetIntOr(AVIExportSettingKeys::kSourceCompression, 0);
}
// GetDouble's result is ignored: the default stands only because rate is set before the call.
inline double FrameRate(const IExportSetting& s) {
    double rate = 29.97;
    s.GetDouble(AVIExportSettingKeys::kFrameRate, rate);
    return rate;
}
// Any nonzero value, negative ones included, becomes 1.
inline uint8_t CCIRLevels(const IExportSetting& s) {
    return s.GetIntOr(AVIExportSettingKeys::kCCIRLevels, 0) != 0 ? 1 : 0;
}
inline uint8_t BothFields(const IExportSetting& s) {
    return s.GetIntOr(AVIExportSettingKeys::kBothFields, 0) != 0 ? 1 : 0;
}
// The store holds signed integers, so the code is cast in and back out; its 32 bits survive even
// when the stored number is negative.
inline uint32_t Codec(const IExportSetting& s) {
    return uint32_t(s.GetIntOr(AVIExportSettingKeys::kCodec, int32_t(FourCCLE("DIB "))));
}
inline int32_t CompressorValue(const IExportSetting& s, int which) {
    switch (which) {
        case 1:
            return s.GetIntOr(AVIExportSettingKeys::kCompressorValue1, 0);
        case 2:
            return s.GetIntOr(AVIExportSettingKeys::kCompressorValue2, 0);
        // Any selector but 1 and 2 lands here, 0 included.
        default:
            return s.GetIntOr(AVIExportSettingKeys::kCompressorValue3, 0);
    }
}
// Stored depths must fit 16 signed bits.
inline int16_t AudioBitDepth(const IExportSetting& s) {
    return int16_t(s.GetIntOr(AVIExportSettingKeys::kAudioBitDepth, 16));
}
inline uint8_t Mono(const IExportSetting& s) {
    return s.GetIntOr(AVIExportSettingKeys::kMono, 0) != 0 ? 1 : 0;
}

}  // namespace AVIExportSettingQueries
