/*
 * Converts and checks values for the QuickTime exports and keeps no state between calls, so the
 * functions can be called in any order. ReportUnsupportedQTCodec gets its text from
 * UnsupportedQTCodecText, cuts it to what the dialog holds and leaves by raising;
 * ExactEditRateToFixed raises too when a rate does not fit. The support check and the four-char
 * mapping give their answer as a return value instead.
 */
#include "ImportExport/QTExport/QTExport.h"

#include <string>
#include <vector>

#include "core/Dialog.h"
#include "core/Translate.h"
#include "core/XError.h"
#include "engine/SequenceQueries.h"
#include "engine/VCInfo.h"

bool AreAllVideoTypesSupportedInQT(ATrackGroup* trackGroup, int32_t in, int32_t out, bool flag,
                                   QuickTimeFourCharContext_t context) {
    std::vector<uint32_t> ids;
    GetVideoTypes(ids, trackGroup, in, out, false, false, flag);
    for (const uint32_t id : ids) {
        if (!CompressionManagerQuery::vcIsSupportedForQuickTimeContext(id, context)) return false;
    }
    return true;
}

namespace {

// The dialog's text holds at most this many bytes.
constexpr size_t kReportTextMax = 511;

}  // namespace

std::string UnsupportedQTCodecText(const char* message, uint32_t compressionId) {
    char name[kVCNameSize];
    vcSName(compressionId, name, kVCLabel_Short);
    std::string text = stx_func(message != nullptr ? message : "");
    // Only the first "%s" is replaced, and the result is not searched again, so a '%' in the name
    // stays as it is.
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, name);
    return text;
}

void ReportUnsupportedQTCodec(const char* message, uint32_t compressionId) {
    std::string text = UnsupportedQTCodecText(message, compressionId);
    if (text.size() > kReportTextMax) {
        // Cut between characters, never inside a UTF-8 sequence.
        size_t cut = kReportTextMax;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        // The byte at cut is the first one dropped. With a two-byte character at 510 and 511, the
        // loop steps back from 511 to 510 and the whole character goes.
        text.resize(cut);
    }
    UIdialog(text.c_str(), "OK", 1, 0, nullptr, true, "QTExport");
    +XError("BASE_USER_ABORT");
}

namespace {

[[noreturn]] void RaiseRateOutOfRange(ExactEditRate_t rate) {
    +XError("CORE_INVALID_VALUE")
         .AddParam("str className", "QTExport")
         .AddParam("str methodName", "ExactEditRateToFixed")
         .AddParam("str valName", "rate")
         .AddParam("int32 val", rate.count)
         .AddParam("int32 power", static_cast<int32_t>(rate.exponent));
}

}  // namespace

// For example, count 2997 with exponent -2 gives 196411392 after the shift, and dividing by 100
// gives 1964113, the fixed-point form of 29.97.
uint32_t ExactEditRateToFixed(ExactEditRate_t rate) {
    if (rate.count < 0) RaiseRateOutOfRange(rate);
    // The largest 16.16 value with a 16-bit signed integer part.
    constexpr uint64_t kLimit = 0x7FFFFFFFu;
    uint64_t value = static_cast<uint64_t>(rate.count) << 16;  // below 2^47
    if (rate.exponent >= 0) {
        for (int16_t i = 0; i < rate.exponent && value != 0; ++i) {
            // Checking after each step keeps the product from overflowing 64 bits, however large
            // the exponent.
            value *= 10;
            if (value > kLimit) RaiseRateOutOfRange(rate);
        }
    } else {
        // 10^19 passes every value: the quotient is then 0.
        uint64_t scale = 1;
        for (int32_t i = 0; i < -static_cast<int32_t>(rate.exponent) && value != 0; ++i) {
            if (scale > value) {
                value = 0;
                break;
            }
            scale *= 10;
        }
        if (value != 0) value /= scale;
    }
    if (value > kLimit) RaiseRateOutOfRange(rate);
    return static_cast<uint32_t>(value);
}

uint32_t MapCompressionToQTFourChar(uint32_t compressionId, videoFormat_t videoFormat, bool kind,
                                    QuickTimeFourCharContext_t context) {
    // Stays 0 if the query writes nothing; the codec type it reports is dropped.
    uint32_t fourChar = 0;
    QuickTimeCodecType_t codecType = kQTCodecType1;
    CompressionManagerQuery::vcMapToQuickTimeFourChar(
        compressionId, videoFormat, kind ? kQTCodecType2 : kQTCodecType1, context, &fourChar,
        &codecType);
    return fourChar;
}
