// The engine's MPEG-2 export setting and the console commands of the MPEG
// export options.

#include "engine/MPEGExportSetting.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

#include "core/XError.h"
#include "engine/VCInfo.h"
#include "qelsim/MediaStream.h"
#include "qelsim/Sim.h"

// Describes an MPEG export through values worked out on request, and holds the export options that
// console commands change. The raster, bit rate and GOP getters pass the setting itself to the
// qelsim functions on each call, so they keep no cached results. The options are static, shared by
// every setting, and go back to their defaults on a reset.
MPEGExportSetting::ExportOptions MPEGExportSetting::s_exportSetting;

namespace {

const qelsim::ResetRegistrar g_reset([] { MPEGExportSetting::s_exportSetting = {}; });

constexpr int32_t kLevelHigh = 4;
constexpr int32_t kLevelHigh1440 = 6;
constexpr int32_t kLevelMain = 8;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The text goes through "%s" so that a percent sign typed by the user is printed and not read as a
// format.
void Print(const std::string& text) { dprintf1("%s", text.c_str()); }

// "true"/"false", "yes"/"no", "on"/"off", "1"/"0".
bool ParseBoolean(const std::string& word, bool& value) {
    const std::string w = Lower(word);
    // The comma expression stores the value and then returns true; an unknown word leaves value as
    // it was.
    if (w == "true" || w == "yes" || w == "on" || w == "1") return value = true, true;
    if (w == "false" || w == "no" || w == "off" || w == "0") return value = false, true;
    return false;
}

}  // namespace

MPEGExportSetting::MPEGExportSetting(uint32_t vcid, videoFormat_t videoFormat, ExactEditRate_t rate,
                                     bool forceReencode)
    : m_vcid(vcid), m_videoFormat(videoFormat), m_rate(rate), m_forceReencode(forceReencode) {}

void MPEGExportSetting::SetParameters(int32_t hdvType) {
    if (hdvType < kHDV720p2997 || hdvType > kHDV720p5994) {
        +XError("CORE_INVALID_VALUE")
             .AddParam("str className", "MPEGExportSetting")
             .AddParam("str methodName", "SetParameters")
             .AddParam("int32 hdvType", hdvType);
    }
    m_hdvType = hdvType;
}

int16_t MPEGExportSetting::GetDestWidth() const { return qelsim::CodedRasterOf(*this).width; }
int16_t MPEGExportSetting::GetDestHeight() const { return qelsim::CodedRasterOf(*this).height; }
int16_t MPEGExportSetting::GetFieldOrder() const { return qelsim::CodedRasterOf(*this).fieldOrder; }

int32_t MPEGExportSetting::GetVideoBitRate() const {
    const auto s = qelsim::EncoderSettingsForSplicer(*this);
    // The higher of the average and maximum rates is reported, or 0 when there are no encoder
    // settings.
    return s ? int32_t(std::max(s->bitRate, s->maxRate)) : 0;
}

int32_t MPEGExportSetting::GetGOPLength() const {
    const auto s = qelsim::EncoderSettingsForSplicer(*this);
    return s ? s->gopLength : 0;
}

uint8_t MPEGExportSetting::GetProfileLevelIdentification(int32_t profile, int32_t level) {
    if (level != kLevelHigh && level != kLevelHigh1440 && level != kLevelMain) return 0;
    // The main profile puts 4 in the high four bits and the level in the low four: level 8 gives
    // 0x48, level 4 gives 0x44.
    if (profile == kVCProfile_Main) return uint8_t((4 << 4) | level);
    // The 4:2:2 profile has fixed codes instead of the bit pattern above, and none for High 1440,
    // which falls through to 0.
    if (profile == kVCProfile_422 && level != kLevelHigh1440) {
        return level == kLevelMain ? 0x85 : 0x82;
    }
    return 0;
}

uint8_t MPEGExportSetting::GetProfileLevelIdentification(const VCInfo& compression) {
    const auto s =
        qelsim::EncoderSettingsForCompression(compression.GetID(), compression.GetVideoFormat());
    // Missing settings or a codec other than MPEG-2 give 0, the same answer as an unsupported pair
    // above.
    return s && s->codec == qelsim::VideoCodec::Mpeg2 ? s->mpeg2ProfileAndLevel : 0;
}

// Flips the named option, so giving the same command twice restores it. The name is matched
// without regard to case; a missing or unknown one prints a message and changes nothing.
void MPEGExportSetting::MpegExportOptions(const ConsoleArgs& args) {
    const std::string word = args.empty() ? std::string() : Lower(args[0]);
    ExportOptions& o = s_exportSetting;
    bool* option = word == "verbose"      ? &o.verbose
                   : word == "elementary" ? &o.keepElementary
                   : word == "splicing"   ? &o.splicing
                   : word == "vbv"        ? &o.observeVBV
                                          : nullptr;
    if (!option) {
        Print("MpegExportOptions: unknown option \"" + (args.empty() ? "" : args[0]) +
              "\" (verbose, elementary, splicing, VBV)\n");
        return;
    }
    *option = !*option;
    Print("MPEG export option " + args[0] + (*option ? " on\n" : " off\n"));
}

void MPEGExportSetting::StavroOptions(const ConsoleArgs& args) {
    bool override = false, scenes = false;
    uint32_t quality = 0;
    // The size test comes first because the later terms index args.
    bool ok = args.size() == 3 && ParseBoolean(args[0], override) && ParseBoolean(args[2], scenes);
    if (ok) {
        // A plain decimal 32-bit value: no sign, no blanks, nothing after it.
        const std::string& text = args[1];
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), quality);
        ok = ec == std::errc() && end == text.data() + text.size();
    }
    // Nothing has been stored yet, so a bad argument leaves all three options unchanged.
    if (!ok) {
        Print(
            "StavroOptions: expected Boolean overrideStavroQual, uint32 stavroQual, Boolean "
            "sceneDetection\n");
        return;
    }
    s_exportSetting.overrideQuality = override;
    // The quality is stored even when override is false, though the message then says "default".
    s_exportSetting.quality = quality;
    s_exportSetting.sceneDetection = scenes;
    Print("MPEG encoder: quality " + (override ? std::to_string(quality) : std::string("default")) +
          ", scene detection " + (scenes ? "on\n" : "off\n"));
}
